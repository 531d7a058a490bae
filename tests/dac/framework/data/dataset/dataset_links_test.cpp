/*
 * Tests how datasets work with their links. It covers calculated and lookup fields filling each
 * buffer of a link's ring, refusal of circular lookups and circular master sources, and checks of
 * persistent fields on open. It also covers a detail dataset following its master, data sources
 * forgetting freed partners, definition updates on a closed dataset and the provider helpers.
 * Datasets come from MakeNames or the Staff fixture and are joined through TDataLink and
 * TDataSource. Errors are compared as text through ErrorOf.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "dac/framework/data/dataset/table_name_scanner.h"
#include "dac/framework/data/fields/numeric_fields.h"
#include "tests/dac/framework/error_text.h"
#include "tests/dac/framework/row_dataset.h"

namespace dac {
namespace {

// Departments (id, name) and employees (id, name, dept) with a calculated
// upper-case name and a lookup of the department's name.
class Staff : public ::testing::Test {
 protected:
  // The departments get ids 1 and 2 with names of the form n2. Department 1 is renamed sales so
  // that a lookup hit on it can be told apart from the generated name.
  Staff() : depts_(MakeNames(2, "Depts")), staff_(MakeComponent<RowDataSet>(nullptr)) {
    depts_->First();
    depts_->Edit();
    depts_->FieldByName("name")->SetAsString("sales");
    depts_->Post();
    staff_->SetName("Staff");
    // Columns are given as name, type and optional size. Update reads them into definitions while
    // closed, and one field is made per definition so the dataset has persistent rather than
    // default fields.
    staff_->columns = {{"id", ftInteger}, {"name", ftString, 10}, {"dept", ftInteger}};
    staff_->FieldDefs().Update();
    for (int i = 0; i < staff_->FieldDefs().Count(); ++i) staff_->FieldDefs().Items(i)->CreateField(staff_);
    // shout is filled from name in OnCalcFields. Its size of 12 exceeds the name's 10, so an
    // upper-cased name fits.
    auto* shout = AddField(staff_, MakeComponent<TStringField>(staff_), "shout", fkCalculated);
    shout->SetSize(12);
    // dept_name maps the staff's dept to the departments' id and shows their name. A dept with no
    // matching department gives null.
    dept_name_ = AddField(staff_, MakeComponent<TStringField>(staff_), "dept_name", fkLookup);
    dept_name_->SetLookupDataSet(depts_);
    dept_name_->SetKeyFields("dept");
    dept_name_->SetLookupKeyFields("id");
    dept_name_->SetLookupResultField("name");
    staff_->SetOnCalcFields([](TDataSet* d) {
      std::string name = d->FieldByName("name")->AsString();
      // The cast to unsigned char keeps toupper's argument in range for bytes above 127.
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      d->FieldByName("shout")->SetAsString(name);
    });
    staff_->Open();
    // ann and di are in department 1, bob is in 2, and cy is in 9, which has no department.
    staff_->AddRows({{1, "ann", 1}, {2, "bob", 2}, {3, "cy", 9}, {4, "di", 1}});
  }
  ~Staff() override {
    if (staff_) staff_->Free();
    if (depts_) depts_->Free();
  }
  // The calculated and looked-up values of every record of the ring, through a link's window.
  std::vector<std::string> RingValues(TDataLink& link) {
    std::vector<std::string> values;
    // The link's active record is restored afterwards, so walking the window does not change which
    // record the test sees as current.
    const int active = link.ActiveRecord();
    for (int i = 0; i < link.RecordCount(); ++i) {
      // Setting the link's active record switches the dataset to that ring buffer, so the field
      // reads below see that record.
      link.SetActiveRecord(i);
      const Variant dept = staff_->FieldByName("dept_name")->Value();
      // Each entry is SHOUT/department, with null for a missing lookup, for example BOB/n2.
      values.push_back(staff_->FieldByName("shout")->AsString() + "/" + (dept.IsNull() ? "null" : dept.AsString()));
    }
    link.SetActiveRecord(active);
    return values;
  }

  RowDataSet* depts_;
  RowDataSet* staff_;
  TField* dept_name_;
};

TEST_F(Staff, CalculatedAndLookupValuesFillEveryRingBufferAndFollowChanges) {
  EXPECT_EQ(staff_->field_def_reads, 2);  // FieldDefs.Update on the closed dataset, then the open
  EXPECT_FALSE(staff_->DefaultFields());
  TDataLink link;
  // With a ring of 3 buffers, First leaves ann, bob and cy in the window.
  Attach(link, staff_, 3);
  staff_->First();
  EXPECT_EQ(RingValues(link), (std::vector<std::string>{"ANN/sales", "BOB/n2", "CY/null"}));
  // The ring holds 3 records, so index 3 is one past its end.
  EXPECT_EQ(ErrorOf([&] { link.SetActiveRecord(3); }), "List index out of bounds (3)");
  // The edit changes both the lookup key and the calculation's source. The ring's first record
  // must show both new values, and Cancel must bring the old ones back.
  staff_->Edit();
  staff_->FieldByName("dept")->SetAsInteger(2);
  staff_->FieldByName("name")->SetAsString("zed");
  EXPECT_EQ(RingValues(link).front(), "ZED/n2");
  staff_->Cancel();
  EXPECT_EQ(RingValues(link).front(), "ANN/sales");
  // Freed, the lookup dataset is forgotten and its values become null.
  depts_->Free();
  depts_ = nullptr;
  EXPECT_EQ(dept_name_->LookupDataSet(), nullptr);
  // Refresh rebuilds the buffers with no lookup dataset, so each department shows null.
  staff_->Refresh();
  EXPECT_EQ(RingValues(link), (std::vector<std::string>{"ANN/null", "BOB/null", "CY/null"}));
}

TEST_F(Staff, LookupsInACircleAreRefused) {
  // Closing first allows the lookup dataset to be changed, and pointing it at the staff dataset
  // itself makes a loop of length one.
  staff_->Close();
  dept_name_->SetLookupDataSet(staff_);
  EXPECT_EQ(ErrorOf([&] { staff_->Open(); }), "Staff: Circular datalinks are not allowed");
  EXPECT_FALSE(staff_->GetActive());
  // The refused open must not leave record buffers allocated.
  EXPECT_EQ(staff_->live_buffers, 0);
  // Through another dataset: the departments look the staff up in turn.
  dept_name_->SetLookupDataSet(depts_);
  depts_->Close();
  MakePersistentFields(depts_);
  TField* back = AddField(depts_, MakeComponent<TStringField>(depts_), "who", fkLookup);
  back->SetLookupDataSet(staff_);
  back->SetKeyFields("id");
  back->SetLookupKeyFields("dept");
  back->SetLookupResultField("name");
  // The departments open with a lookup on the closed staff dataset, so only opening staff closes
  // the loop staff to depts to staff.
  depts_->Open();
  EXPECT_EQ(ErrorOf([&] { staff_->Open(); }), "Staff: Circular datalinks are not allowed");
  // After the refusal, neither dataset may be left marked as calculating.
  EXPECT_FALSE(staff_->Calculating());
  EXPECT_FALSE(depts_->Calculating());
}

TEST(DataSetFields, PersistentFieldsMustMatchTheirDefinitions) {
  struct Case {
    const char* name;
    std::function<TField*(TComponent*)> make;
    std::string error;
  };
  // Each case adds one persistent field to a two-row dataset and names the error that Open should
  // raise, or no error. An autoinc field on the integer id column is accepted.
  const std::vector<Case> cases = {
      {"name", [](TComponent* o) { return MakeComponent<TIntegerField>(o); },
       "DS: Type mismatch for field 'name', expecting: Integer actual: String"},
      {"id", [](TComponent* o) { return MakeComponent<TStringField>(o); },
       "DS: Type mismatch for field 'id', expecting: String actual: Integer"},
      {"ghost", [](TComponent* o) { return MakeComponent<TIntegerField>(o); }, "DS: Field ghost not found"},
      {"id", [](TComponent* o) { return MakeComponent<TAutoIncField>(o); }, "no error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    RowDataSet* ds = MakeNames(2);
    ds->Close();
    AddField(ds, c.make(ds), c.name, fkData);
    // A refused open must close the dataset exactly once more, free its buffers and keep the
    // single added field.
    const int closes = ds->closes;
    EXPECT_EQ(ErrorOf([&] { ds->Open(); }), c.error);
    EXPECT_EQ(ds->GetActive(), c.error == "no error");
    if (!ds->GetActive()) {
      EXPECT_EQ(ds->closes, closes + 1);
      EXPECT_EQ(ds->live_buffers, 0);
      EXPECT_EQ(ds->FieldCount(), 1);
    }
    ds->Free();
  }
}

// A detail dataset that shows the staff of the master's current department.
class DeptLink : public TDetailDataLink {
 public:
  explicit DeptLink(RowDataSet* detail) : detail_(detail) {}
  TDataSet* GetDetailDataSet() override { return detail_; }

 protected:
  // This is called with no field for a whole-record change, and the detail then goes back to its
  // first row so that its filter is applied again.
  void RecordChanged(TField* field) override {
    if (!field && detail_->GetActive()) detail_->First();
  }
  // The master's browse check calls this. Passing it on to the detail is what leaves the detail in
  // browse mode with its edit kept, as the test checks.
  void CheckBrowseMode() override {
    if (detail_->GetActive()) detail_->CheckBrowseMode();
  }

 private:
  RowDataSet* detail_;
};

// The walk runs from the first row to EOF, so it leaves the cursor at the end.
std::vector<int> Ids(TDataSet* ds) {
  std::vector<int> ids;
  for (ds->First(); !ds->GetEOF(); ds->Next()) ids.push_back(ds->FieldByName("id")->AsInteger());
  return ids;
}

TEST_F(Staff, ADetailFollowsItsMasterAndIsPostedBeforeTheMasterMoves) {
  auto* master = MakeComponent<TDataSource>(depts_);
  master->SetDataSet(depts_);
  staff_->master = master;
  // The filter compares against the departments' current id, so the detail shows only the staff of
  // that department.
  staff_->SetOnFilterRecord([this](TDataSet* d, bool& accept) {
    accept = d->FieldByName("dept")->AsInteger() == depts_->FieldByName("id")->AsInteger();
  });
  staff_->SetFiltered(true);
  DeptLink link(staff_);
  link.SetDataSource(master);
  depts_->First();
  EXPECT_EQ(Ids(staff_), (std::vector<int>{1, 4}));
  depts_->Next();
  EXPECT_EQ(Ids(staff_), (std::vector<int>{2}));
  staff_->Edit();
  staff_->FieldByName("name")->SetAsString("bo");
  // Moving the master while the detail holds an unposted edit must post that edit first, and
  // Lookup then finds the new name bo.
  depts_->Prior();
  EXPECT_EQ(staff_->GetState(), dsBrowse);
  EXPECT_EQ(Ids(staff_), (std::vector<int>{1, 4}));
  EXPECT_EQ(staff_->Lookup("id", 2, "name").AsString(), "bo");
  // A source refuses a dataset that already follows it, however far round.
  EXPECT_TRUE(master->IsLinkedTo(depts_));
  EXPECT_FALSE(master->IsLinkedTo(staff_));
  auto* staff_source = MakeComponent<TDataSource>(staff_);
  // Giving the master source the staff dataset would make staff follow itself through its own
  // master, so it is refused.
  EXPECT_EQ(ErrorOf([&] { master->SetDataSet(staff_); }), "Circular datalinks are not allowed");
  // With depts following staff_source, giving that source the staff dataset would close staff to
  // depts to staff. It is refused and the source is left without a dataset.
  depts_->master = staff_source;
  EXPECT_EQ(ErrorOf([&] { staff_source->SetDataSet(staff_); }), "Circular datalinks are not allowed");
  EXPECT_EQ(staff_source->DataSet(), nullptr);
  depts_->master = nullptr;
  // Once depts no longer follows it, the same assignment succeeds, and the source reaches depts
  // through the staff dataset's own master.
  staff_source->SetDataSet(staff_);
  EXPECT_TRUE(staff_source->IsLinkedTo(depts_));
  // Freed, the master source lets its link go.
  master->Free();
  EXPECT_EQ(link.DataSource(), nullptr);
  EXPECT_FALSE(link.Active());
  // This is reset because the source it pointed to has just been freed.
  staff_->master = nullptr;
}

TEST(DataSources, FreedPartnersAreForgottenAndTheRingFollowsTheLinks) {
  RowDataSet* ds = MakeNames(6);
  auto* source = MakeComponent<TDataSource>(nullptr);
  source->SetDataSet(ds);
  auto* wide = new TDataLink;
  // wide asks for 4 buffers and narrow takes the default, and the dataset's ring is sized for the
  // wider of the two.
  wide->SetBufferCount(4);
  wide->SetDataSource(source);
  TDataLink narrow;
  narrow.SetDataSource(source);
  EXPECT_TRUE(narrow.Active());
  ds->First();
  // With six rows, the 4-buffer ring holds ids 1 to 4 at First and 3 to 6 at Last, with the cursor
  // in slot 3.
  EXPECT_EQ(ds->RingIds(), (std::vector<int>{1, 2, 3, 4}));
  ds->Last();
  EXPECT_EQ(ds->RingIds(), (std::vector<int>{3, 4, 5, 6}));
  EXPECT_EQ(wide->ActiveRecord(), 3);
  delete wide;
  // With the wide link gone, the ring shrinks to the narrow link's single buffer on the current
  // record 6. Two buffers stay live: the ring plus one.
  EXPECT_EQ(ds->RingIds(), (std::vector<int>{6}));
  EXPECT_EQ(ds->live_buffers, 2);
  // Disabling the source deactivates its links without detaching them.
  source->SetEnabled(false);
  EXPECT_FALSE(narrow.Active());
  source->SetEnabled(true);
  // Freeing the dataset clears the source's dataset and leaves it inactive, and freeing the source
  // then detaches the link.
  ds->Free();
  EXPECT_EQ(source->DataSet(), nullptr);
  EXPECT_FALSE(narrow.Active());
  EXPECT_EQ(source->State(), dsInactive);
  source->Free();
  EXPECT_EQ(narrow.DataSource(), nullptr);
}

TEST(DataSetDefinitions, UpdateWhileClosedUsesAnInformationCursorAndLoadingDefersOpening) {
  RowDataSet* ds = MakeNames(1);
  // Because the fields are persistent, a later definition update adds a definition but no field.
  MakePersistentFields(ds);
  const int reads = ds->field_def_reads;
  const int closes = ds->closes;
  ds->columns.push_back({"extra", ftFloat});
  // Updating while closed opens a cursor only to read the definitions (one read) and closes it
  // again (one close). The dataset is left inactive with no buffers.
  ds->FieldDefs().Update();
  EXPECT_EQ(ds->field_def_reads, reads + 1);
  EXPECT_EQ(ds->closes, closes + 1);
  EXPECT_FALSE(ds->GetActive());
  EXPECT_EQ(ds->FieldDefs().Count(), 3);
  EXPECT_EQ(ds->FieldCount(), 2);  // the persistent fields stay
  EXPECT_EQ(ds->live_buffers, 0);
  // Read from a stream, the dataset opens only once it is loaded.
  ds->BeginLoading();
  ds->SetActive(true);
  EXPECT_FALSE(ds->GetActive());
  ds->EndReading();
  ds->Loaded();
  EXPECT_TRUE(ds->GetActive());
  ds->Free();
}

TEST(DataSetProvider, TheBaseAnswersKeyFieldsAndTheTableOfItsStatement) {
  RowDataSet* ds = MakeNames(1);
  // Key fields are those flagged pfInKey, joined with semicolons in field order.
  ds->FieldByName("id")->SetProviderFlags({pfInKey, pfInWhere});
  ds->FieldByName("name")->SetProviderFlags({pfInKey});
  EXPECT_EQ(ds->PSGetKeyFields(), "id;name");
  EXPECT_EQ(ErrorOf([&] { ds->PSExecute(); }), "DS: Operation not supported");
  EXPECT_EQ(ErrorOf([&] { ds->PSExecuteStatement("DELETE FROM t", nullptr); }), "DS: Operation not supported");
  EXPECT_EQ(ErrorOf([&] { ds->CreateBlobStream(ds->FieldByName("name"), bmRead); }), "DS: Operation not supported");
  ds->Free();
  // Each statement is paired with the table expected after the first FROM outside quotes, brackets
  // and comments, and fromage shows that FROM must be a whole word. A subquery, no FROM or nothing
  // after FROM gives an empty name, and an unterminated quote runs to the end.
  const std::vector<std::pair<std::string, std::string>> statements = {
      {"SELECT * FROM orders WHERE id = 1", "orders"},
      {"select a from\n  shop.orders o", "shop.orders"},
      {"SELECT 'FROM x', \"from y\" /* FROM z */ FROM `my table`", "`my table`"},
      {"SELECT a -- FROM x\nFROM [t 1].b", "[t 1].b"},
      {"SELECT 'it''s', 'a\\'b' FROM t", "t"},
      {"SELECT fromage FROM cheese", "cheese"},
      {"SELECT * FROM (SELECT 1) s", ""},
      {"SELECT 1", ""},
      {"SELECT * FROM", ""},
      {"SELECT * FROM \"unterminated", "\"unterminated"},
  };
  for (const auto& [sql, table] : statements) EXPECT_EQ(GetTableNameFromSQL(sql), table) << sql;
}

}  // namespace
}  // namespace dac
