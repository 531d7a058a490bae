/*
 * Drives a RowDataSet through random cursor moves and edits beside a small model of the expected
 * ids, cursor row and BOF/EOF flags, at ring sizes 1, 3 and 10. It also checks the order of
 * dataset events and link notices for each operation. A further test checks that a failing post
 * follows the action set by the error handler. Another checks that an exception from an event
 * handler leaves state, ring and current record as they were. RandomMove and RandomEdit apply each
 * operation to both dataset and model, and ExpectMatches compares them after each step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "dac/framework/data/fields/string_fields.h"
#include "tests/dac/framework/error_text.h"
#include "tests/dac/framework/row_dataset.h"

namespace dac {
namespace {

// What the dataset should show: its rows' ids in order, the cursor's row, BOF, EOF.
struct Model {
  // The ids in the dataset's row order.
  std::vector<int> ids;
  // The zero-based index of the current row in ids, or 0 when the model is empty.
  int pos = 0;
  bool bof = false;
  bool eof = false;

  int Count() const { return static_cast<int>(ids.size()); }
  // After an edit, insert, delete or refresh, pos is clamped to the rows (0 when empty), and BOF
  // and EOF are set only for an empty set. For example, deleting the last of 5 rows at pos 4
  // leaves 4 rows and pos 3.
  void Settle() {
    pos = std::clamp(pos, 0, std::max(Count() - 1, 0));
    bof = eof = ids.empty();
  }
  // This is the expected result of MoveBy. A move towards a side already flagged, or a distance of
  // 0, does nothing. Otherwise the move is clamped to the rows and flags the side it fell short
  // at. For example, at pos 10 of 12 a distance of 5 clamps to 1, sets eof and returns 1.
  int MoveBy(int distance) {
    if (!((distance > 0 && !eof) || (distance < 0 && !bof))) return 0;
    bof = eof = false;
    const int moved = std::clamp(distance, -pos, Count() - 1 - pos);
    (distance > 0 ? eof : bof) = moved != distance;
    pos += moved;
    return moved;
  }
};

// ASSERT failures return only from this helper, so the caller must check HasFatalFailure.
void ExpectMatches(RowDataSet* ds, const TDataLink& link, const Model& model, int ring_size) {
  ASSERT_EQ(ds->GetBOF(), model.bof);
  ASSERT_EQ(ds->GetEOF(), model.eof);
  ASSERT_EQ(ds->RecordCount(), model.Count());
  const std::vector<int> ring = ds->RingIds();
  // The ring holds ring_size records, or fewer when the dataset has fewer rows.
  ASSERT_EQ(static_cast<int>(ring.size()), std::min(ring_size, model.Count()));
  if (model.ids.empty()) return;
  ASSERT_EQ(ds->FieldByName("id")->AsInteger(), model.ids[static_cast<size_t>(model.pos)]);
  ASSERT_EQ(ds->RecNo(), model.pos + 1);
  // ActiveSlot is the cursor's index within the ring, so first is the model index of the ring's
  // first record. The ring must lie inside the rows and match them in order.
  const int first = model.pos - ds->ActiveSlot();
  ASSERT_GE(first, 0);
  ASSERT_LE(first + static_cast<int>(ring.size()), model.Count());
  for (size_t i = 0; i < ring.size(); ++i) ASSERT_EQ(ring[i], model.ids[static_cast<size_t>(first) + i]);
  ASSERT_GE(link.ActiveRecord(), 0);
  ASSERT_LT(link.ActiveRecord(), link.RecordCount());
  // While open, one buffer beyond the ring is expected to be live.
  ASSERT_EQ(ds->live_buffers, ring_size + 1);
}

// What a random run keeps beside the model: the next new id, a bookmark and
// the id of its record.
struct RingRun {
  // Seeding with the ring size makes each ring size replay its own fixed sequence.
  explicit RingRun(unsigned seed) : random(seed) {}

  std::mt19937 random;
  // New ids start at 13, after the 12 rows made by MakeNames(12).
  int next_id = 13;
  TBookmark saved;
  // 0 marks a bookmark taken on an empty dataset.
  int saved_id = 0;
};

// Moves the cursor or goes to a bookmark (op 0 to 6), the model alike.
void RandomMove(RowDataSet* ds, Model& model, RingRun& run, int op) {
  const bool empty = model.ids.empty();
  switch (op) {
    case 0:
      // First sets BOF, and also EOF when there are no rows.
      ds->First();
      model.pos = 0;
      model.bof = true;
      model.eof = empty;
      break;
    case 1:
      // Last sets EOF, and also BOF when there are no rows.
      ds->Last();
      model.pos = std::max(model.Count() - 1, 0);
      model.eof = true;
      model.bof = empty;
      break;
    case 2:
      ds->Next();
      model.MoveBy(1);
      break;
    case 3:
      ds->Prior();
      model.MoveBy(-1);
      break;
    case 4: {
      // The distances run from -6 to 6, including 0.
      const int distance = static_cast<int>(run.random() % 13) - 6;
      ASSERT_EQ(ds->MoveBy(distance), model.MoveBy(distance));
      break;
    }
    case 5:
      run.saved = ds->GetBookmark();
      run.saved_id = empty ? 0 : model.ids[static_cast<size_t>(model.pos)];
      break;
    case 6: {
      // With no bookmark taken yet, the op is skipped.
      if (run.saved.empty()) break;
      const auto it = std::find(model.ids.begin(), model.ids.end(), run.saved_id);
      // The bookmarked record has been deleted, so going to it must fail and leave the model
      // unchanged.
      if (it == model.ids.end()) {
        ASSERT_EQ(ErrorOf([&] { ds->GotoBookmark(run.saved); }), "DS: Record not found");
        break;
      }
      ds->GotoBookmark(run.saved);
      model.pos = static_cast<int>(it - model.ids.begin());
      model.Settle();
      break;
    }
  }
}

// Edits, inserts, appends, deletes or refreshes (op 7 to 11), the model alike.
void RandomEdit(RowDataSet* ds, Model& model, RingRun& run, int op, int step) {
  const bool empty = model.ids.empty();
  switch (op) {
    case 7:
      // Edit is skipped on an empty set, and a posted edit moves no row.
      if (empty) break;
      ds->Edit();
      ds->FieldByName("name")->SetAsString("e" + std::to_string(step));
      ds->Post();
      model.Settle();
      break;
    case 8:
    case 9: {
      // Every fourth new record is cancelled: an appended one leaves the cursor on the last record.
      const bool cancel = step % 4 == 0;
      if (op == 8) {
        ds->Insert();
        // An inserted record goes before the current row and takes its index, so pos stays and now
        // points at the new id. A cancelled insert leaves the ids as they were.
        if (!cancel) model.ids.insert(model.ids.begin() + model.pos, run.next_id);
      } else {
        ds->Append();
        if (!cancel) model.ids.push_back(run.next_id);
        model.pos = model.Count() - 1;
      }
      ds->FieldByName("id")->SetAsInteger(run.next_id);
      if (cancel) {
        ds->Cancel();
      } else {
        ds->Post();
        // Ids advance only once posted, so a cancelled record's id is used again.
        ++run.next_id;
      }
      model.Settle();
      break;
    }
    case 10:
      if (empty) {
        ASSERT_EQ(ErrorOf([&] { ds->Delete(); }), "DS: Cannot perform this operation on an empty dataset");
        break;
      }
      ds->Delete();
      // The current row is dropped, and Settle moves pos back when that row was the last.
      model.ids.erase(model.ids.begin() + model.pos);
      model.Settle();
      break;
    default:
      // Op 11 is a refresh, which changes no row, only the flags through Settle.
      ds->Refresh();
      model.Settle();
  }
}

TEST(DataSetRing, RandomRunsFollowTheModelAtEveryRingSize) {
  // A single buffer, a window smaller than the data, and one almost as large as the 12 rows.
  for (const int ring_size : {1, 3, 10}) {
    SCOPED_TRACE("ring " + std::to_string(ring_size));
    RowDataSet* ds = MakeNames(12);
    ds->Close();
    TDataLink link;
    // The link is attached while the dataset is closed, and Open then builds the ring.
    Attach(link, ds, ring_size);
    ds->Open();
    Model model;
    for (int i = 1; i <= 12; ++i) model.ids.push_back(i);
    // Open leaves the cursor on the first row with BOF set.
    model.bof = true;
    RingRun run(static_cast<unsigned>(ring_size));
    for (int step = 0; step < 600; ++step) {
      // Ops 0 to 6 move the cursor and ops 7 to 11 edit the data.
      const int op = static_cast<int>(run.random() % 12);
      SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op));
      if (op < 7) {
        RandomMove(ds, model, run, op);
      } else {
        RandomEdit(ds, model, run, op, step);
      }
      // A fatal failure inside a helper only returns from that helper, so the loop stops here
      // instead of running on in a broken state.
      if (HasFatalFailure()) break;
      ExpectMatches(ds, link, model, ring_size);
      if (HasFatalFailure()) break;
    }
    ds->Close();
    EXPECT_EQ(ds->live_buffers, 0);
    ds->Free();
    // Freeing the dataset is expected to leave the link with no data source.
    EXPECT_EQ(link.DataSource(), nullptr);
  }
}

// A link that writes down what it hears.
class LogLink : public TDataLink {
 public:
  // The log is held by reference, so it must outlive the link.
  explicit LogLink(std::vector<std::string>& log) : log_(log) {}

 protected:
  void ActiveChanged() override { log_.push_back(Active() ? "link active" : "link inactive"); }
  void EditingChanged() override { log_.push_back(Editing() ? "link editing" : "link browsing"); }
  void RecordChanged(TField* field) override { log_.push_back(field ? "link field " + field->FieldName() : "link record"); }
  void DataSetChanged() override { log_.push_back("link changed"); }
  void DataSetScrolled(int distance) override { log_.push_back("link scrolled " + std::to_string(distance)); }
  void LayoutChanged() override { log_.push_back("link layout"); }
  void CheckBrowseMode() override { log_.push_back("link check"); }
  void UpdateData() override { log_.push_back("link update"); }

 private:
  std::vector<std::string>& log_;
};

// Sets a handler on each listed dataset event that appends the event's name. It shares the log
// with LogLink, so events and link notices interleave in the order they are sent.
void LogEvents(TDataSet* ds, std::vector<std::string>& log) {
  using Setter = void (TDataSet::*)(TDataSetNotifyEvent);
  const std::vector<std::pair<Setter, const char*>> events = {
      {&TDataSet::SetBeforeOpen, "BeforeOpen"},       {&TDataSet::SetAfterOpen, "AfterOpen"},
      {&TDataSet::SetBeforeClose, "BeforeClose"},     {&TDataSet::SetAfterClose, "AfterClose"},
      {&TDataSet::SetBeforeInsert, "BeforeInsert"},   {&TDataSet::SetAfterInsert, "AfterInsert"},
      {&TDataSet::SetBeforeEdit, "BeforeEdit"},       {&TDataSet::SetAfterEdit, "AfterEdit"},
      {&TDataSet::SetBeforePost, "BeforePost"},       {&TDataSet::SetAfterPost, "AfterPost"},
      {&TDataSet::SetBeforeCancel, "BeforeCancel"},   {&TDataSet::SetAfterCancel, "AfterCancel"},
      {&TDataSet::SetBeforeDelete, "BeforeDelete"},   {&TDataSet::SetAfterDelete, "AfterDelete"},
      {&TDataSet::SetBeforeScroll, "BeforeScroll"},   {&TDataSet::SetAfterScroll, "AfterScroll"},
      {&TDataSet::SetBeforeRefresh, "BeforeRefresh"}, {&TDataSet::SetAfterRefresh, "AfterRefresh"},
      {&TDataSet::SetOnNewRecord, "OnNewRecord"},
  };
  // Each setter is called through a pointer to member. The lambda copies name and refers to log,
  // so log must outlive the dataset's handlers.
  for (const auto& [set, name] : events) (ds->*set)([&log, name](TDataSet*) { log.emplace_back(name); });
}

TEST(DataSetEvents, EachOperationSendsItsEventsInOrder) {
  RowDataSet* ds = MakeNames(5);
  ds->Close();
  std::vector<std::string> log;
  LogLink link(log);
  Attach(link, ds);
  LogEvents(ds, log);
  const auto set_name = [](TDataSet* d, const char* text) { d->FieldByName("name")->SetAsString(text); };
  struct Step {
    const char* name;
    std::function<void(TDataSet*)> action;
    std::vector<std::string> log;
    int id_after;
  };
  // Each step lists the notices expected in order, and an id_after of 0 skips the id check.
  // Insert's record is new, so Cancel goes back to id 2. Deleting id 2 lands on 3 and leaves rows
  // 1, 3, 4 and 5, which is why First and then two Nexts reach 4. An edit with no change is
  // cancelled, not posted, by the browse check before Next.
  const std::vector<Step> steps = {
      {"open", [](TDataSet* d) { d->Open(); }, {"BeforeOpen", "link active", "link layout", "AfterOpen", "AfterScroll"}, 1},
      {"next", [](TDataSet* d) { d->Next(); }, {"link check", "BeforeScroll", "link scrolled 1", "AfterScroll"}, 2},
      {"edit", [](TDataSet* d) { d->Edit(); }, {"link check", "BeforeEdit", "link editing", "link record", "AfterEdit"}, 2},
      {"set a field", [&](TDataSet* d) { set_name(d, "x"); }, {"link field name"}, 2},
      {"post",
       [](TDataSet* d) { d->Post(); },
       {"link update", "link check", "BeforePost", "link browsing", "link changed", "AfterPost"},
       2},
      {"insert",
       [](TDataSet* d) { d->Insert(); },
       {"link check", "BeforeInsert", "BeforeScroll", "link editing", "OnNewRecord", "link changed", "AfterInsert",
        "AfterScroll"},
       0},
      {"cancel",
       [](TDataSet* d) { d->Cancel(); },
       {"link check", "BeforeCancel", "link browsing", "link changed", "AfterCancel"},
       2},
      {"delete",
       [](TDataSet* d) { d->Delete(); },
       {"link check", "BeforeDelete", "BeforeScroll", "link changed", "AfterDelete", "AfterScroll"},
       3},
      {"refresh", [](TDataSet* d) { d->Refresh(); }, {"link check", "BeforeRefresh", "link changed", "AfterRefresh"}, 3},
      {"first", [](TDataSet* d) { d->First(); }, {"link check", "BeforeScroll", "link changed", "AfterScroll"}, 1},
      {"block read",
       [](TDataSet* d) {
         // With a block read size set, the moves raise scroll events but send no link notices, and
         // setting the size back to 0 sends one link changed.
         d->SetBlockReadSize(10);
         d->Next();
         d->Next();
         d->SetBlockReadSize(0);
       },
       {"link check", "BeforeScroll", "AfterScroll", "BeforeScroll", "AfterScroll", "link changed"},
       4},
      {"controls disabled",
       [&](TDataSet* d) {
         // While controls are disabled, links hear nothing but dataset events still fire, and
         // EnableControls sends one link changed for all of it. Two Priors from 4 reach 1.
         d->DisableControls();
         d->Prior();
         d->Prior();
         d->Edit();
         set_name(d, "y");
         d->Post();
         d->EnableControls();
       },
       {"BeforeScroll", "AfterScroll", "BeforeScroll", "AfterScroll", "BeforeEdit", "AfterEdit", "BeforePost",
        "AfterPost", "link changed"},
       1},
      {"edit again", [](TDataSet* d) { d->Edit(); }, {"link check", "BeforeEdit", "link editing", "link record", "AfterEdit"}, 1},
      {"next drops an untouched edit",
       [](TDataSet* d) { d->Next(); },
       {"link check", "link update", "link check", "BeforeCancel", "link browsing", "link changed", "AfterCancel",
        "BeforeScroll", "link scrolled 1", "AfterScroll"},
       3},
      {"close", [](TDataSet* d) { d->Close(); }, {"BeforeClose", "link inactive", "AfterClose"}, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    log.clear();
    step.action(ds);
    EXPECT_EQ(log, step.log);
    if (step.id_after > 0) {
      EXPECT_EQ(ds->FieldByName("id")->AsInteger(), step.id_after);
    }
  }
  // Close frees all record buffers.
  EXPECT_EQ(ds->live_buffers, 0);
  ds->Free();
}

TEST(DataSetEvents, PostFailuresFollowTheErrorHandlersAction) {
  struct Case {
    TDataAction action;
    int failures;
    std::string error;
    TDataSetState state;
    int handler_calls;
  };
  // c.failures is how many Posts fail in a row. daFail rethrows the post error and daAbort raises
  // a silent abort, both leaving the record in edit. With daRetry, the handler is asked after each
  // of two failures and the third attempt posts.
  const std::vector<Case> cases = {
      {daFail, 1, "DS: Post failed", dsEdit, 1},
      {daAbort, 1, "Operation aborted", dsEdit, 1},
      {daRetry, 2, "no error", dsBrowse, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    RowDataSet* ds = MakeNames(4);
    TDataLink link;
    Attach(link, ds, 3);
    ds->First();
    ds->Next();
    const std::vector<int> ring = ds->RingIds();
    int calls = 0;
    ds->SetOnPostError([&](TDataSet*, EDatabaseError& error, TDataAction& action) {
      EXPECT_EQ(std::string(error.what()), "DS: Post failed");
      ++calls;
      action = c.action;
    });
    ds->Edit();
    ds->FieldByName("name")->SetAsString("x");
    ds->post_failures = c.failures;
    EXPECT_EQ(ErrorOf([&] { ds->Post(); }), c.error);
    EXPECT_EQ(ds->GetState(), c.state);
    EXPECT_EQ(calls, c.handler_calls);
    // However the post ends, the ring stays on the same records.
    EXPECT_EQ(ds->RingIds(), ring);
    EXPECT_EQ(ds->FieldByName("name")->AsString(), "x");
    ds->Cancel();
    // After a failed post, Cancel restores the stored name n2, while after a successful retry the
    // posted x remains.
    EXPECT_EQ(ds->FieldByName("name")->AsString(), c.state == dsBrowse ? "x" : "n2");
    ds->Free();
  }
}

TEST(DataSetEvents, AFailingHandlerLeavesStateAndRingAsTheyWere) {
  // This handler throws refused from whichever event it is set on.
  const auto refuse = [](TDataSet*) { throw EDatabaseError("refused"); };
  struct Case {
    const char* name;
    std::function<void(RowDataSet*)> arm;
    std::function<void(RowDataSet*)> action;
    TDataSetState state;
    std::vector<int> ring;
    int id;
  };
  // Each case arms one handler, runs the action with the cursor on id 2 in a ring of 3, and gives
  // the state, ring and id expected after the refusal. The calculated tag field makes OnCalcFields
  // run while scrolling. A calculation that fails during MoveBy(3) leaves the cursor on id 3 and
  // the ring at 1 to 3.
  const std::vector<Case> cases = {
      {"new record on insert", [&](RowDataSet* d) { d->SetOnNewRecord(refuse); }, [](RowDataSet* d) { d->Insert(); },
       dsBrowse, {1, 2, 3}, 2},
      {"new record on append", [&](RowDataSet* d) { d->SetOnNewRecord(refuse); }, [](RowDataSet* d) { d->Append(); },
       dsBrowse, {1, 2, 3}, 2},
      {"before post", [&](RowDataSet* d) { d->SetBeforePost(refuse); },
       [](RowDataSet* d) {
         d->Edit();
         d->FieldByName("name")->SetAsString("x");
         d->Post();
       },
       dsEdit, {1, 2, 3}, 2},
      {"before delete", [&](RowDataSet* d) { d->SetBeforeDelete(refuse); }, [](RowDataSet* d) { d->Delete(); },
       dsBrowse, {1, 2, 3}, 2},
      {"calculation while scrolling", [&](RowDataSet* d) { d->SetOnCalcFields(refuse); },
       [](RowDataSet* d) { d->MoveBy(3); }, dsBrowse, {1, 2, 3}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RowDataSet* ds = MakeNames(5);
    MakePersistentFields(ds);
    AddField(ds, MakeComponent<TStringField>(ds), "tag", fkCalculated);
    TDataLink link;
    Attach(link, ds, 3);
    ds->Open();
    ds->Next();
    c.arm(ds);
    EXPECT_EQ(ErrorOf([&] { c.action(ds); }), "refused");
    EXPECT_EQ(ds->GetState(), c.state);
    EXPECT_FALSE(ds->Calculating());
    EXPECT_EQ(ds->RingIds(), c.ring);
    EXPECT_EQ(ds->FieldByName("id")->AsInteger(), c.id);
    EXPECT_EQ(ds->RecordCount(), 5);
    // Unarmed, the dataset goes on from where it stood.
    ds->SetOnNewRecord(nullptr);
    ds->SetBeforePost(nullptr);
    ds->SetOnCalcFields(nullptr);
    // This ends the edit left open by the before post case, so Next can move on.
    ds->CheckBrowseMode();
    ds->Next();
    EXPECT_EQ(ds->FieldByName("id")->AsInteger(), c.id + 1);
    ds->Free();
  }
}

}  // namespace
}  // namespace dac
