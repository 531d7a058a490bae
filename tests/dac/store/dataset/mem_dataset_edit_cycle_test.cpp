// The edit cycle's steps as a descendant and the application see them:
// every overridable step of Append, Insert, Post and Cancel runs, in its
// order, with or without handlers and links; required fields and default
// values are looked for while any field has them, however it got them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dac/framework/data/dataset/data_link.h"
#include "dac/framework/data/dataset/data_source.h"
#include "tests/dac/store/test_mem_dataset.h"

namespace dac {
namespace {

using testing::LinkRecorder;
using testing::CreateDefinedFields;
using testing::MakeDataSet;
using testing::TTestMemDataSet;

// Every dataset in these tests has these four columns, and the expected ID|NAME|AMOUNT|NOTE
// strings of the setting cases follow this order, so adding or reordering a column changes each of
// them.
std::vector<testing::Column> Columns() {
  return {{"ID", dtInteger, 4}, {"NAME", dtString, 11, 10}, {"AMOUNT", dtFloat, 8}, {"NOTE", dtString, 11, 10}};
}

// Logs each overridable step of the cycle, then runs the dataset's own.
class TStepLoggingDataSet : public TTestMemDataSet {
 public:
  using TTestMemDataSet::TTestMemDataSet;
  // Step names separated by single spaces, in the order the steps were entered, compared whole
  // against each case's expected string.
  std::string log;
  // Off while the test opens the dataset, wires handlers and calls Last, so the log holds only the
  // cycle under test.
  bool logging = false;

 protected:
  // The separator goes only between names, so the log has no leading space and matches the
  // expected strings exactly.
  void Step(const char* name) {
    if (logging) log += std::string(log.empty() ? "" : " ") + name;
  }
  // The event's value indexes kNames, so the table must list names in the order of the TDataEvent
  // values; a value past its end is logged as "event".
  void DataEvent(TDataEvent event, intptr_t info) override {
    static const char* const kNames[] = {"field", "record", "dataset", "scroll", "layout", "update-record",
                                         "state", "browse", "property", "field-list", "focus", "parent"};
    Step(event < std::size(kNames) ? kNames[event] : "event");
    TTestMemDataSet::DataEvent(event, info);
  }
  // Each override logs before calling the dataset's own step, so a step that runs inside another
  // appears after the one that called it.
  bool GetCanModify() override {
    Step("can-modify");
    return TTestMemDataSet::GetCanModify();
  }
  void InitRecord(TRecordBuffer buffer) override {
    Step("init");
    TTestMemDataSet::InitRecord(buffer);
  }
  void InternalInitRecord(TRecordBuffer buffer) override {
    Step("internal-init");
    TTestMemDataSet::InternalInitRecord(buffer);
  }
  void ClearCalcFields(TRecordBuffer buffer) override {
    Step("clear-calc");
    TTestMemDataSet::ClearCalcFields(buffer);
  }
  // The flag's value picks its name from kFlags, in the order of TBookmarkFlag's values.
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override {
    static const char* const kFlags[] = {"flag-current", "flag-bof", "flag-eof", "flag-inserted"};
    Step(kFlags[flag]);
    TTestMemDataSet::SetBookmarkFlag(buffer, flag);
  }
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override {
    Step("get-flag");
    return TTestMemDataSet::GetBookmarkFlag(buffer);
  }
  void GetBookmarkData(TRecordBuffer buffer, void* data) override {
    Step("get-bookmark");
    TTestMemDataSet::GetBookmarkData(buffer, data);
  }
  void InternalLast() override {
    Step("last");
    TTestMemDataSet::InternalLast();
  }
  void InternalSetToRecord(TRecordBuffer buffer) override {
    Step("to-record");
    TTestMemDataSet::InternalSetToRecord(buffer);
  }
  void InternalInsert() override {
    Step("internal-insert");
    TTestMemDataSet::InternalInsert();
  }
  void InternalPost() override {
    Step("internal-post");
    TTestMemDataSet::InternalPost();
  }
  void InternalCancel() override {
    Step("internal-cancel");
    TTestMemDataSet::InternalCancel();
  }
  void Resync(TResyncMode mode) override {
    Step("resync");
    TTestMemDataSet::Resync(mode);
  }
  bool KeepPostedRecord(TRecordBuffer buffer) override {
    Step("keep");
    return TTestMemDataSet::KeepPostedRecord(buffer);
  }
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool do_check) override {
    Step("get-record");
    return TTestMemDataSet::GetRecord(buffer, mode, do_check);
  }
  void SetDefaultExpressionValue(TField* field) override {
    Step("default");
    TTestMemDataSet::SetDefaultExpressionValue(field);
  }
  void DoBeforeInsert() override {
    Step("before-insert");
    TTestMemDataSet::DoBeforeInsert();
  }
  void DoAfterInsert() override {
    Step("after-insert");
    TTestMemDataSet::DoAfterInsert();
  }
  void DoBeforeScroll() override {
    Step("before-scroll");
    TTestMemDataSet::DoBeforeScroll();
  }
  void DoAfterScroll() override {
    Step("after-scroll");
    TTestMemDataSet::DoAfterScroll();
  }
  void DoOnNewRecord() override {
    Step("new-record");
    TTestMemDataSet::DoOnNewRecord();
  }
  void DoBeforePost() override {
    Step("before-post");
    TTestMemDataSet::DoBeforePost();
  }
  void DoAfterPost() override {
    Step("after-post");
    TTestMemDataSet::DoAfterPost();
  }
  void DoBeforeCancel() override {
    Step("before-cancel");
    TTestMemDataSet::DoBeforeCancel();
  }
  void DoAfterCancel() override {
    Step("after-cancel");
    TTestMemDataSet::DoAfterCancel();
  }
};

// The steps of one cycle, the same whether handlers and a link listen or
// not: the handlers and the link only add what they hear.
TEST(EditCycle, RunsEveryOverriddenStepInOrder) {
  // A named action on the dataset and the exact step log it must produce.
  struct Case {
    const char* name;
    std::function<void(TDataSet&)> run;
    const char* steps;
  };
  // Append logs flag-eof, and on post or cancel logs last; Insert has no flag-eof and logs
  // to-record instead of last. A cancel resyncs and then logs get-record three times where a post
  // logs keep. In the fourth case the second Append posts the first record before its own insert
  // begins.
  const std::vector<Case> cases = {
      {"append and post",
       [](TDataSet& ds) {
         ds.Append();
         ds.FieldByName("ID")->SetAsInteger(7);
         ds.Post();
       },
       "browse can-modify before-insert before-scroll get-flag get-bookmark init internal-init clear-calc "
       "flag-inserted flag-eof internal-insert state new-record dataset after-insert after-scroll field "
       "update-record browse before-post get-flag last internal-post state resync keep dataset after-post"},
      {"insert and post",
       [](TDataSet& ds) {
         ds.Insert();
         ds.FieldByName("ID")->SetAsInteger(8);
         ds.Post();
       },
       "browse can-modify before-insert before-scroll get-flag get-bookmark init internal-init clear-calc "
       "flag-inserted internal-insert state new-record dataset after-insert after-scroll field update-record "
       "browse before-post get-flag to-record internal-post state resync keep dataset after-post"},
      {"append and cancel",
       [](TDataSet& ds) {
         ds.Append();
         ds.Cancel();
       },
       "browse can-modify before-insert before-scroll get-flag get-bookmark init internal-init clear-calc "
       "flag-inserted flag-eof internal-insert state new-record dataset after-insert after-scroll browse "
       "before-cancel get-flag last internal-cancel state resync get-record get-record get-record dataset "
       "after-cancel"},
      {"append after append: the first posts",
       [](TDataSet& ds) {
         ds.Append();
         ds.FieldByName("ID")->SetAsInteger(9);
         ds.Append();
         ds.Cancel();
       },
       "browse can-modify before-insert before-scroll get-flag get-bookmark init internal-init clear-calc "
       "flag-inserted flag-eof internal-insert state new-record dataset after-insert after-scroll field "
       "browse update-record update-record browse before-post get-flag last internal-post state resync keep "
       "dataset after-post can-modify before-insert before-scroll get-flag get-bookmark init internal-init "
       "clear-calc flag-inserted flag-eof internal-insert state new-record dataset after-insert after-scroll "
       "browse before-cancel get-flag last internal-cancel state resync get-record get-record get-record dataset "
       "after-cancel"},
  };
  // Each case runs quiet, then with handlers and a link, against the same expected string:
  // listeners may only hear steps, never add or remove overridden ones.
  for (const bool listening : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (listening ? ", with handlers and a link" : ""));
      // A fresh dataset per case, so no log, state or record carries over between cases.
      TComponentPtr<TStepLoggingDataSet> ds(MakeComponent<TStepLoggingDataSet>(nullptr, Columns()));
      // One source row, so Last has a record to land on before the cycle starts.
      ds->AddSource({{1, "one"}});
      ds->Open();
      std::string handlers;
      LinkRecorder link;
      if (listening) {
        ds->SetBeforeInsert([&](TDataSet*) { handlers += "bi "; });
        ds->SetAfterInsert([&](TDataSet*) { handlers += "ai "; });
        ds->SetOnNewRecord([&](TDataSet*) { handlers += "nr "; });
        ds->SetBeforePost([&](TDataSet*) { handlers += "bp "; });
        ds->SetAfterPost([&](TDataSet*) { handlers += "ap "; });
        ds->SetBeforeScroll([&](TDataSet*) { handlers += "bs "; });
        ds->SetAfterScroll([&](TDataSet*) { handlers += "as "; });
        ds->FieldByName("ID")->SetOnChange([&](TField*) { handlers += "ch "; });
        // The data source is created with the dataset as owner and then pointed at it, so the link
        // receives the dataset's events.
        link.SetDataSource(MakeComponent<TDataSource>(ds.get()));
        link.DataSource()->SetDataSet(ds.get());
      }
      // Last's own scroll would otherwise be logged and heard; events the link got during setup
      // are cleared for the same reason.
      ds->Last();
      link.events.clear();
      ds->logging = true;
      c.run(*ds);
      EXPECT_EQ(ds->log, c.steps);
      // Handlers and the link both heard something exactly when they were installed, showing the
      // quiet run had no listeners.
      EXPECT_EQ(handlers.empty(), !listening);
      EXPECT_EQ(link.events.empty(), !listening);
    }
  }
}

// What the application sees of one Append and Post, through its handlers
// and a link, in order.
TEST(EditCycle, HandlersAndLinksHearAppendAndPostInOrder) {
  // No source rows, so each Append in the loop below adds the only record at the end.
  TComponentPtr<TStepLoggingDataSet> ds(MakeComponent<TStepLoggingDataSet>(nullptr, Columns()));
  ds->Open();
  std::string heard;
  // Writes each link callback into heard; RecordChanged logs "link:field" for a field change and
  // "link:record" when the field is null.
  struct Link : TDataLink {
    std::string* heard;
    void DataSetChanged() override { *heard += "link:changed "; }
    void EditingChanged() override { *heard += "link:editing "; }
    void RecordChanged(TField* field) override { *heard += field ? "link:field " : "link:record "; }
    void UpdateData() override { *heard += "link:update "; }
  } link;
  // Points at heard before the link is attached to a data source, so any callback from then on has
  // somewhere to write.
  link.heard = &heard;
  link.SetDataSource(MakeComponent<TDataSource>(ds.get()));
  link.DataSource()->SetDataSet(ds.get());
  ds->SetBeforeInsert([&](TDataSet*) { heard += "before-insert "; });
  ds->SetAfterInsert([&](TDataSet*) { heard += "after-insert "; });
  ds->SetOnNewRecord([&](TDataSet* d) {
    heard += "new-record ";
    // Set in insert state by the new-record handler; the test below checks this neither makes the
    // record modified nor is lost on post.
    d->FieldByName("AMOUNT")->SetAsFloat(1.5);  // a value of its own, in insert state
  });
  ds->SetBeforePost([&](TDataSet*) { heard += "before-post "; });
  ds->SetAfterPost([&](TDataSet*) { heard += "after-post "; });
  ds->SetBeforeScroll([&](TDataSet*) { heard += "before-scroll "; });
  ds->SetAfterScroll([&](TDataSet*) { heard += "after-scroll "; });
  ds->FieldByName("ID")->SetOnChange([&](TField*) { heard += "change "; });
  // Each round appends after the records already posted, so after post RecNo and RecordCount both
  // equal the round number.
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    heard.clear();
    ds->Append();
    EXPECT_FALSE(ds->Modified());  // the new record's own values do not count
    ds->FieldByName("ID")->SetAsInteger(i);
    EXPECT_TRUE(ds->Modified());
    ds->Post();
    // "change" comes from setting ID, between the insert's after-scroll and Post's before-post;
    // the link hears "link:update" before before-post.
    EXPECT_EQ(heard,
              "before-insert before-scroll link:editing new-record link:field link:changed after-insert "
              "after-scroll change link:field link:update before-post link:editing link:changed after-post ");
    EXPECT_EQ(ds->GetState(), dsBrowse);
    EXPECT_EQ(ds->RecNo(), i);
    EXPECT_EQ(ds->RecordCount(), i);
    EXPECT_EQ(ds->FieldByName("AMOUNT")->AsFloat(), 1.5);
  }
}

// How the fields come by their settings, and what Append and Post then do,
// twice over.
struct FieldSettingCase {
  // Shown by SCOPED_TRACE, so a failure names the case.
  const char* name;
  // On the closed dataset with its fields made, and once it is open.
  std::function<void(TTestMemDataSet&)> before_open;
  std::function<void(TTestMemDataSet&)> after_open;
  const char* appended;  // ID|NAME|AMOUNT|NOTE after Append, null as "-"
  const char* error;     // Post's error after ID is set; "" for none
  const char* appended_again = nullptr;  // after the second Append, when it differs
};

// The case lambdas reach the fields CreateDefinedFields made through this.
TField* FieldOf(TTestMemDataSet& ds, const char* name) { return ds.FindField(name); }

// Appends and posts twice, checking the values Append gives and the error
// Post raises; a refused record is cancelled.
void ExpectAppendAndPost(const FieldSettingCase& c) {
  SCOPED_TRACE(c.name);
  auto ds = MakeDataSet(Columns());
  // Field objects exist before Open, so before_open can change or detach fields of a closed
  // dataset.
  CreateDefinedFields(*ds);
  if (c.before_open) c.before_open(*ds);
  ds->Open();
  if (c.after_open) c.after_open(*ds);
  // A second round shows a setting still holds after the first record was posted or cancelled, not
  // only for the first insert.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ds->Append();
    std::string appended;
    // Iterates the dataset's fields as they now stand, so a freed field drops out of the string
    // (three values instead of four).
    for (int i = 0; i < ds->Fields().Count(); ++i) {
      TField* f = ds->Fields().Fields(i);
      appended += (i ? "|" : "") + (f->IsNull() ? std::string("-") : f->AsString());
    }
    // appended_again replaces the expected string only in the second round and only when set, for
    // settings that a handler changes during the first Append.
    EXPECT_EQ(appended, round == 1 && c.appended_again ? c.appended_again : c.appended);
    // ID is set each round, so a required ID passes while any other required field left null is
    // refused.
    ds->FieldByName("ID")->SetAsInteger(round + 1);
    std::string error;
    // Only EDatabaseError is caught; any other exception escapes and fails the test.
    try {
      ds->Post();
    } catch (const EDatabaseError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error);
    // A refused Post leaves the record in insert state, and Cancel drops it; because an error case
    // fails both rounds, no record ever reaches the dataset.
    if (!error.empty()) {
      // Nothing was posted; the insert goes on until cancelled.
      EXPECT_EQ(ds->GetState(), dsInsert);
      ds->Cancel();
      EXPECT_EQ(ds->RecordCount(), 0);
    } else {
      // Both rounds posted, so the count is 1 then 2.
      EXPECT_EQ(ds->RecordCount(), round + 1);
    }
  }
}

// Post refuses a required field without a value, however the field came by
// the setting: before or after joining the dataset, while open, or changed
// again.
TEST(EditCycle, RequiredFieldsFollowEverySetting) {
  // The error names the display label when one is set; a required field that is also read-only is
  // not refused; setting Required true or false twice has no cumulative effect, the last call
  // decides.
  const std::vector<FieldSettingCase> cases = {
      {"nothing", nullptr, nullptr, "-|-|-|-", ""},
      {"required, null", nullptr, [](TTestMemDataSet& ds) { FieldOf(ds, "NAME")->SetRequired(true); }, "-|-|-|-",
       "Field 'NAME' must have a value"},
      {"required before open", [](TTestMemDataSet& ds) { FieldOf(ds, "NOTE")->SetRequired(true); }, nullptr,
       "-|-|-|-", "Field 'NOTE' must have a value"},
      {"required and labelled", nullptr,
       [](TTestMemDataSet& ds) {
         FieldOf(ds, "NOTE")->SetRequired(true);
         FieldOf(ds, "NOTE")->SetDisplayLabel("Remark");
       },
       "-|-|-|-", "Field 'Remark' must have a value"},
      {"required, then not", nullptr,
       [](TTestMemDataSet& ds) {
         FieldOf(ds, "NAME")->SetRequired(true);
         FieldOf(ds, "NAME")->SetRequired(false);
       },
       "-|-|-|-", ""},
      {"required twice, then not once", nullptr,
       [](TTestMemDataSet& ds) {
         FieldOf(ds, "NAME")->SetRequired(true);
         FieldOf(ds, "NAME")->SetRequired(true);
         FieldOf(ds, "NAME")->SetRequired(false);
       },
       "-|-|-|-", ""},
      {"not required twice, then required", nullptr,
       [](TTestMemDataSet& ds) {
         FieldOf(ds, "NAME")->SetRequired(false);
         FieldOf(ds, "NAME")->SetRequired(false);
         FieldOf(ds, "NAME")->SetRequired(true);
       },
       "-|-|-|-", "Field 'NAME' must have a value"},
      {"required and given", nullptr, [](TTestMemDataSet& ds) { FieldOf(ds, "ID")->SetRequired(true); }, "-|-|-|-",
       ""},
      {"required but read-only", nullptr,
       [](TTestMemDataSet& ds) {
         FieldOf(ds, "NAME")->SetRequired(true);
         FieldOf(ds, "NAME")->SetReadOnly(true);
       },
       "-|-|-|-", ""},
      {"two required, one leaves",
       [](TTestMemDataSet& ds) {
         // NAME is detached from the dataset before it is freed, leaving NOTE as the only required
         // field and three fields in the appended string.
         FieldOf(ds, "NAME")->SetRequired(true);
         FieldOf(ds, "NOTE")->SetRequired(true);
         TField* name = FieldOf(ds, "NAME");
         name->SetDataSet(nullptr);
         name->Free();
       },
       nullptr, "-|-|-", "Field 'NOTE' must have a value"},
      {"required outside the dataset, then joins",
       [](TTestMemDataSet& ds) {
         // Required is set while the field has no dataset, and is still enforced once it joins
         // again.
         TField* note = FieldOf(ds, "NOTE");
         note->SetDataSet(nullptr);
         note->SetRequired(true);
         note->SetDataSet(&ds);
       },
       nullptr, "-|-|-|-", "Field 'NOTE' must have a value"},
      {"left required, no longer required outside, joins again",
       [](TTestMemDataSet& ds) {
         // NOTE leaves while required and comes back unrequired, so only NAME, required
         // afterwards, is refused.
         TField* note = FieldOf(ds, "NOTE");
         note->SetRequired(true);
         note->SetDataSet(nullptr);
         note->SetRequired(false);
         note->SetDataSet(&ds);
         FieldOf(ds, "NAME")->SetRequired(true);
       },
       nullptr, "-|-|-|-", "Field 'NAME' must have a value"},
  };
  // Each case builds its own dataset, so cases cannot affect each other.
  for (const FieldSettingCase& c : cases) ExpectAppendAndPost(c);
}

// Append gives default values, however the fields came by them: before or
// after joining the dataset, while open, changed again, or from a handler
// of the insert; a default field may be required too.
TEST(EditCycle, DefaultsFollowEverySetting) {
  // Defaults are written into the fields when Append runs; AMOUNT's text default comes back as the
  // float 2.5. The last call to SetDefaultExpression wins, and clearing an already empty default
  // twice changes nothing.
  const std::vector<FieldSettingCase> cases = {
      {"default", nullptr, [](TTestMemDataSet& ds) { FieldOf(ds, "NAME")->SetDefaultExpression("dflt"); },
       "-|dflt|-|-", ""},
      {"default before open", [](TTestMemDataSet& ds) { FieldOf(ds, "AMOUNT")->SetDefaultExpression("2.5"); },
       nullptr, "-|-|2.5|-", ""},
      {"default replaced, then another", nullptr,
       [](TTestMemDataSet& ds) {
         FieldOf(ds, "NAME")->SetDefaultExpression("a");
         FieldOf(ds, "NAME")->SetDefaultExpression("b");
         FieldOf(ds, "NOTE")->SetDefaultExpression("n");
       },
       "-|b|-|n", ""},
      {"default cleared", nullptr,
       [](TTestMemDataSet& ds) {
         FieldOf(ds, "NAME")->SetDefaultExpression("a");
         FieldOf(ds, "NOTE")->SetDefaultExpression("n");
         FieldOf(ds, "NAME")->SetDefaultExpression("");
         FieldOf(ds, "NAME")->SetDefaultExpression("");
       },
       "-|-|-|n", ""},
      {"default outside the dataset, then joins",
       [](TTestMemDataSet& ds) {
         // A default given while the field is outside the dataset still applies after it rejoins.
         TField* note = FieldOf(ds, "NOTE");
         note->SetDataSet(nullptr);
         note->SetDefaultExpression("n");
         note->SetDataSet(&ds);
       },
       nullptr, "-|-|-|n", ""},
      {"a default's handler gives a later field a default", nullptr,
       [](TTestMemDataSet& ds) {
         FieldOf(ds, "NAME")->SetDefaultExpression("a");
         // Setting NAME's default during Append fires its change handler, which gives NOTE a
         // default; NOTE comes after NAME, so it gets "late" in that same Append.
         FieldOf(ds, "NAME")->SetOnChange([&ds](TField*) { ds.FindField("NOTE")->SetDefaultExpression("late"); });
       },
       "-|a|-|late", ""},
      {"a default's handler takes its own away", nullptr,
       [](TTestMemDataSet& ds) {
         FieldOf(ds, "NAME")->SetDefaultExpression("a");
         // The handler clears NAME's own default while the first Append is applying it, so the
         // first record still gets "a" and the second gets none, hence appended_again.
         FieldOf(ds, "NAME")->SetOnChange([](TField* f) { f->SetDefaultExpression(""); });
       },
       "-|a|-|-", "", "-|-|-|-"},
      {"a default and a required field", nullptr,
       [](TTestMemDataSet& ds) {
         // The default fills NOTE on Append, so Post's required check finds a value and raises
         // nothing.
         FieldOf(ds, "NOTE")->SetDefaultExpression("n");
         FieldOf(ds, "NOTE")->SetRequired(true);
       },
       "-|-|-|n", ""},
  };
  // The same two-round check as for required fields, with an expected error of "" in every case.
  for (const FieldSettingCase& c : cases) ExpectAppendAndPost(c);
}

}  // namespace
}  // namespace dac
