// sorted_*: in a dataset sorted by KEY, per operation: Locate + Edit + Post
// of AMOUNT, of KEY (the row moves), Append + Post, Insert + Post in the
// middle and Delete in the middle, against a sorted vector and SQLite.
#include <algorithm>

#include "bench/memdata_fixture.h"
#include "bench/memdata_tasks.h"

namespace bench {
namespace {

// One peer set of a sorted_* task: the task's name, the dataset's and the vector's operation for
// draw i, and SQLite's binding of the parameters of `sqlite_sql` for draw i, run against one
// prepared statement.
struct Edit {
  const char* task;
  // The dataset operation i and the vector's.
  std::function<void(DataSet&, const Fields&, Drawn, size_t)> ds_op;
  std::function<void(std::vector<Row>&, Drawn, size_t)> vector_op;
  std::function<void(Statement&, Drawn, size_t)> sqlite_op;
  const char* sqlite_sql;
};

bool KeyLess(const Row& a, const Row& b) { return a.key < b.key; }

// Where the record set puts a row whose key changed from `old_key` (it moves
// past the rows it sorts after, or before): before equal keys going forward,
// after them going back.
void MoveInVector(std::vector<Row>& v, size_t at, int32_t new_key) {
  Row row = v[at];
  const int32_t old_key = row.key;
  row.key = new_key;
  v.erase(v.begin() + static_cast<std::ptrdiff_t>(at));
  auto begin = v.begin() + static_cast<std::ptrdiff_t>(at);
  if (new_key > old_key) {
    v.insert(std::lower_bound(begin, v.end(), row, KeyLess), row);
  } else if (new_key < old_key) {
    v.insert(std::upper_bound(v.begin(), begin, row, KeyLess), row);
  } else {
    v.insert(begin, row);
  }
}

// Where the record set puts a row inserted in front of v[at]: moved on past
// the rows it sorts after (before equal keys), or back past those it sorts
// before (after equal keys).
void InsertInVector(std::vector<Row>& v, size_t at, const Row& row) {
  auto here = v.begin() + static_cast<std::ptrdiff_t>(at);
  if (here != v.end() && row.key > here->key) {
    v.insert(std::lower_bound(here, v.end(), row, KeyLess), row);
  } else if (here != v.end() && row.key < here->key) {
    v.insert(std::upper_bound(v.begin(), here, row, KeyLess), row);
  } else {
    v.insert(here, row);
  }
}

// Writes all four fields of the current record, so the dataset must already be in Insert or Append
// state.
void SetRow(const Fields& f, const Row& row) {
  f.key->SetAsInteger(row.key);
  f.name->SetAsString(row.name);
  f.amount->SetAsFloat(row.amount);
  f.stamp->SetAsDateTime(row.stamp);
}

// Uses the next draw, not the key's, so the new amount does not follow from the key. E.g. a draw
// of 1234567 gives 1234567 % 100000 = 34567, which is 345.67, always within 0.00 to 999.99.
double NewAmount(Drawn draws, size_t i) { return static_cast<double>(draws[(i + 1) % draws.size()] % 100000) / 100; }

Edit AmountEdit() {
  return {"sorted_edit (Locate+Edit+Post)",
          [](DataSet& ds, const Fields& f, Drawn draws, size_t i) {
            if (!ds.Locate("KEY", dac::Variant(static_cast<int32_t>(draws[i])), {})) return;
            ds.Edit();
            f.amount->SetAsFloat(NewAmount(draws, i));
            ds.Post();
          },
          [](std::vector<Row>& v, Drawn draws, size_t i) {
            Row probe;
            probe.key = static_cast<int32_t>(draws[i]);
            auto it = std::lower_bound(v.begin(), v.end(), probe, KeyLess);
            it->amount = NewAmount(draws, i);
          },
          [](Statement& st, Drawn draws, size_t i) {
            sqlite3_bind_double(st.Get(), 1, NewAmount(draws, i));
            sqlite3_bind_int(st.Get(), 2, static_cast<int>(draws[i]));
          },
          "UPDATE t SET amount = ? WHERE key = ?"};
}

Edit KeyEdit(int n) {
  // Every key maps to the one half the key range away, computed in unsigned arithmetic: with n =
  // 10, key 3 goes to (3 + 5) % 10 = 8 and key 7 to (7 + 5) % 10 = 2, so rows move both forward
  // and back.
  const auto moved = [n](Drawn draws, size_t i) {
    return static_cast<int32_t>((draws[i] + static_cast<uint32_t>(n) / 2) % static_cast<uint32_t>(n));
  };
  return {"sorted_edit_key (the row moves)",
          [moved](DataSet& ds, const Fields& f, Drawn draws, size_t i) {
            if (!ds.Locate("KEY", dac::Variant(static_cast<int32_t>(draws[i])), {})) return;
            ds.Edit();
            f.key->SetAsInteger(moved(draws, i));
            ds.Post();
          },
          [moved](std::vector<Row>& v, Drawn draws, size_t i) {
            Row probe;
            probe.key = static_cast<int32_t>(draws[i]);
            auto it = std::lower_bound(v.begin(), v.end(), probe, KeyLess);
            if (it == v.end() || it->key != probe.key) return;
            MoveInVector(v, static_cast<size_t>(it - v.begin()), moved(draws, i));
          },
          [moved](Statement& st, Drawn draws, size_t i) {
            sqlite3_bind_int(st.Get(), 1, moved(draws, i));
            sqlite3_bind_int(st.Get(), 2, static_cast<int>(draws[i]));
          },
          "UPDATE t SET key = ? WHERE rowid = (SELECT rowid FROM t WHERE key = ? LIMIT 1)"};
}

Edit AppendEdit(int n) {
  return {"sorted_append (Append+Post)",
          [n](DataSet& ds, const Fields& f, Drawn draws, size_t i) {
            ds.Append();
            SetRow(f, F(n).rows[draws[i]]);
            ds.Post();
          },
          [n](std::vector<Row>& v, Drawn draws, size_t i) {
            const Row& row = F(n).rows[draws[i]];
            // upper_bound puts the row after any rows with an equal key.
            v.insert(std::upper_bound(v.begin(), v.end(), row, KeyLess), row);
          },
          [n](Statement& st, Drawn draws, size_t i) { BindRow(st, F(n).rows[draws[i]]); },
          "INSERT INTO t VALUES (?, ?, ?, ?)"};
}

Edit InsertEdit(int n) {
  return {"sorted_insert (Insert+Post, middle)",
          [n](DataSet& ds, const Fields& f, Drawn draws, size_t i) {
            // SetRecNo counts from 1 and the vector counts from 0, so both sides pick the same
            // row. E.g. 100 records and a draw of 250 give record 51 here and index 50 in the
            // vector. The inserted row comes from the next draw.
            ds.SetRecNo(static_cast<int>(draws[i] % static_cast<uint32_t>(ds.RecordCount())) + 1);
            ds.Insert();
            SetRow(f, F(n).rows[draws[(i + 1) % draws.size()]]);
            ds.Post();
          },
          [n](std::vector<Row>& v, Drawn draws, size_t i) {
            InsertInVector(v, draws[i] % v.size(), F(n).rows[draws[(i + 1) % draws.size()]]);
          },
          [n](Statement& st, Drawn draws, size_t i) { BindRow(st, F(n).rows[draws[(i + 1) % draws.size()]]); },
          "INSERT INTO t VALUES (?, ?, ?, ?)"};
}

Edit DeleteEdit() {
  return {"sorted_delete (middle)",
          [](DataSet& ds, const Fields&, Drawn draws, size_t i) {
            // Picks the same position as InsertEdit: draw % count, plus 1 for the dataset. SQLite
            // deletes one row by the draw taken as a key, not by its position.
            ds.SetRecNo(static_cast<int>(draws[i] % static_cast<uint32_t>(ds.RecordCount())) + 1);
            ds.Delete();
          },
          [](std::vector<Row>& v, Drawn draws, size_t i) {
            v.erase(v.begin() + static_cast<std::ptrdiff_t>(draws[i] % v.size()));
          },
          [](Statement& st, Drawn draws, size_t i) { sqlite3_bind_int(st.Get(), 1, static_cast<int>(draws[i])); },
          "DELETE FROM t WHERE rowid = (SELECT rowid FROM t WHERE key = ? LIMIT 1)"};
}

// The statement of an edit inside a transaction that is rolled back when the
// round is over, so that SQLite keeps the fixture's rows.
struct RolledBack {
  // The statement is prepared after BEGIN, inside the transaction that will be rolled back.
  RolledBack(Sqlite& db, const char* sql) : db(db) {
    db.Exec("BEGIN");
    st.emplace(db, sql);
  }
  // The statement is destroyed before ROLLBACK, so no statement prepared in the transaction is
  // still open when it ends.
  ~RolledBack() {
    st.reset();
    db.Exec("ROLLBACK");
  }
  Sqlite& db;
  std::optional<Statement> st;
};

void RegisterEdit(int n, int rounds, const Edit& edit) {
  const RowTask task{edit.task, edit.task};
  // The first edit changes values the keys do not show.
  const bool content = std::string(edit.task).rfind("sorted_edit (", 0) == 0;
  // The dataset and vector sides are compared by checksum: the key order, plus the row contents
  // for the amount edit, whose changes the key order does not show.
  RowTaskPeer(n, rounds, task, "dataset", RowRole::kSubject, 1, [n, edit, content](Drawn draws) {
    // The shared_ptr frees the component through dac::TComponentFree. The work lambda holds it, so
    // the dataset lives as long as the work.
    std::shared_ptr<DataSet> ds(SortedDataSet(F(n)).release(), dac::TComponentFree());
    auto f = std::make_shared<const Fields>(*ds);
    return RowWork{[ds, f, &draws, op = edit.ds_op](size_t i) { op(*ds, *f, draws, i); },
                   [ds, content] { return DataSetKeys(*ds) ^ (content ? DataSetContent(*ds) : 0); }};
  });
  RowTaskPeer(n, rounds, task, "vector", RowRole::kPeer, 1, [n, edit, content](Drawn draws) {
    auto v = std::make_shared<std::vector<Row>>(F(n).by_key);
    return RowWork{[v, &draws, op = edit.vector_op](size_t i) { op(*v, draws, i); },
                   [v, content] { return VectorKeys(*v) ^ (content ? VectorContent(*v) : 0); }};
  });
  // The SQLite side returns no checksum (nullptr), so it is timed but not compared.
  RowTaskPeer(n, rounds, task, "sqlite", RowRole::kPeer, 1, [n, edit](Drawn draws) {
    auto edits = std::make_shared<RolledBack>(SqliteRO(F(n)), edit.sqlite_sql);
    // Binds, steps once and resets for each draw. Reset keeps the statement prepared for the next
    // draw, whose binds overwrite all of the parameters.
    return RowWork{[edits, &draws, op = edit.sqlite_op](size_t i) {
                     op(*edits->st, draws, i);
                     edits->st->Step();
                     edits->st->Reset();
                   },
                   nullptr};
  });
}

}  // namespace

void RegisterSortedEdits(int n, int rounds) {
  // Registers the five tasks in this order, one RegisterEdit each.
  for (const Edit& edit : {AmountEdit(), KeyEdit(n), AppendEdit(n), InsertEdit(n), DeleteEdit()}) {
    RegisterEdit(n, rounds, edit);
  }
}

}  // namespace bench
