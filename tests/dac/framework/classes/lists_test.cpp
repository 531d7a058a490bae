/*
 * Checks TStringList splitting and joining of text, the duplicates rules of sorted lists, lookup,
 * custom sorting, bounds errors and the pairing of change notifications. It also checks when
 * TCollection calls Update and Notify: LoggedCollection writes each call as characters into its
 * log, and tests compare that log with the sequence they expect.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dac/framework/classes/collection.h"
#include "dac/framework/classes/string_list.h"
#include "tests/dac/framework/error_text.h"

namespace dac {
namespace {

// Copies the lines out so that EXPECT_EQ can compare whole lists.
std::vector<std::string> Lines(const TStringList& list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list.Strings(i));
  return lines;
}

TEST(StringList, TextRoundTrips) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
    std::string written;
  };
  // Empty text gives no lines, a last line with no break gets CR LF, and the embedded NUL survives
  // because the string is built with its length.
  const std::vector<Case> cases = {
      {"", {}, ""},
      {"a", {"a"}, "a\r\n"},
      {"a\r\nb\r\n", {"a", "b"}, "a\r\nb\r\n"},
      // Each line keeps its own break; one the text lacks at its end is CR LF.
      {"a\nb\rc", {"a", "b", "c"}, "a\nb\rc\r\n"},
      {"\r\n", {""}, "\r\n"},
      {"a\r\r\nb\n\n", {"a", "", "b", ""}, "a\r\r\nb\n\n"},
      {std::string("x\0y", 3), {std::string("x\0y", 3)}, std::string("x\0y\r\n", 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    TStringList list;
    list.SetText(c.text);
    EXPECT_EQ(Lines(list), c.lines);
    EXPECT_EQ(list.Text(), c.written);
  }
}

TEST(StringList, SortedListsKeepTheirDuplicatesRule) {
  struct Case {
    TDuplicates duplicates;
    bool case_sensitive;
    std::vector<std::string> lines;
    std::string error;
  };
  // Without case sensitivity "B" duplicates "b". dupAccept keeps both, with the new one first;
  // dupIgnore keeps the old one; dupError throws. With case sensitivity "B" sorts before the
  // lowercase lines and is not a duplicate.
  const std::vector<Case> cases = {
      {dupIgnore, false, {"a", "b", "c"}, "no error"},
      {dupAccept, false, {"a", "B", "b", "c"}, "no error"},
      {dupError, false, {"a", "b", "c"}, "List does not allow duplicates"},
      {dupError, true, {"B", "a", "b", "c"}, "no error"},
  };
  for (const Case& c : cases) {
    TStringList list;
    list.SetDuplicates(c.duplicates);
    list.SetCaseSensitive(c.case_sensitive);
    list.SetSorted(true);
    list.Add("c");
    list.Add("b");
    list.Add("a");
    int added = -1;
    EXPECT_EQ(ErrorOf([&] { added = list.Add("B"); }), c.error);
    if (c.duplicates == dupIgnore) {
      // dupIgnore returns the index of the existing "b" instead of adding.
      EXPECT_EQ(added, 1);  // the line already there
    }
    EXPECT_EQ(Lines(list), c.lines);
  }
}

TEST(StringList, LooksUpSortsAndRefusesOutOfBounds) {
  TStringList list;
  int kept = 7;
  list.AddObject("beta", &kept);
  list.Add("ALPHA");
  list.Add("gamma");
  // Lookup ignores case, so "alpha" finds "ALPHA".
  EXPECT_EQ(list.IndexOf("alpha"), 1);
  EXPECT_EQ(list.IndexOfObject(&kept), 0);
  // Longer strings sort first; here the equal-length "ALPHA" and "gamma" keep their order.
  list.CustomSort([](const TStringList& l, int a, int b) {
    return static_cast<int>(l.Strings(b).size()) - static_cast<int>(l.Strings(a).size());
  });
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"ALPHA", "gamma", "beta"}));
  EXPECT_EQ(list.Objects(2), &kept);
  // Turning sorting on re-sorts without case to ALPHA, beta, gamma, so Find fails for "b" and
  // gives 1, the place where it would go.
  list.SetSorted(true);
  int at = -1;
  EXPECT_FALSE(list.Find("b", at));
  EXPECT_EQ(at, 1);
  EXPECT_EQ(ErrorOf([&] { list.Insert(0, "x"); }), "Operation not allowed on sorted list");
  EXPECT_EQ(ErrorOf([&] { list.Strings(3); }), "List index out of bounds (3)");
  EXPECT_EQ(ErrorOf([&] { list.Delete(-1); }), "List index out of bounds (-1)");
}

TEST(StringList, UpdatePairsNotifyOnce) {
  TStringList list;
  std::string log;
  list.SetOnChanging([&](TObject*) { log += "<"; });
  list.SetOnChange([&](TObject*) { log += ">"; });
  list.Add("a");
  EXPECT_EQ(log, "<>");
  log.clear();
  list.BeginUpdate();
  // Updates nest: a change fires OnChanging once at the start, and OnChange fires only at the
  // outermost EndUpdate, however many edits come in between.
  list.BeginUpdate();
  list.Add("b");
  list.EndUpdate();
  list.Delete(0);
  list.EndUpdate();
  EXPECT_EQ(log, "<>");
  log.clear();
  TStringList other;
  other.SetText("x\ny\nz");
  list.Assign(&other);
  // Adding the list to itself doubles it, and each line keeps its own break.
  list.AddStrings(list);
  EXPECT_EQ(log, "<><>");
  EXPECT_EQ(list.Text(), "x\ny\nz\r\nx\ny\nz\r\n");
}

// A collection that logs its updates and notifications.
class Item : public TCollectionItem {
  DAC_DECLARE_CLASS();

 public:
  void Touch() { Changed(false); }
};
DAC_DEFINE_CLASS(Item, TCollectionItem, ::dac::TMetaClassOf<Item>)

class LoggedCollection : public TCollection {
 public:
  LoggedCollection() : TCollection(Item::ClassInfo()) {}
  std::string log;

 protected:
  // Logs the changed item's index, or "U*" when the whole collection is updated.
  void Update(TCollectionItem* item) override { log += item ? "U" + std::to_string(item->Index()) : "U*"; }
  // Each notification action is logged as a single character taken from "+xd".
  void Notify(TCollectionItem*, TCollectionNotification action) override { log += "+xd"[action]; }
};

TEST(Collection, ChangesNotifyAndUpdatePairsCount) {
  LoggedCollection items;
  items.Add();
  // An Add notifies first and then updates the whole collection.
  EXPECT_EQ(items.log, "+U*");
  items.log.clear();
  items.BeginUpdate();
  items.Add();
  items.Insert(0);
  static_cast<Item*>(items.Items(1))->Touch();
  items.BeginUpdate();
  items.EndUpdate();
  // Inside an update, notifications still log, but Touch and the nested pair log no Update.
  EXPECT_EQ(items.log, "++");
  items.EndUpdate();
  // The outermost EndUpdate sends one whole-collection update.
  EXPECT_EQ(items.log, "++U*");
  items.log.clear();
  static_cast<Item*>(items.Items(2))->Touch();
  items.Items(2)->SetIndex(0);
  // A touch outside an update logs its item's index, and moving an item updates the whole
  // collection.
  EXPECT_EQ(items.log, "U2U*");
  // IDs follow creation order, not position: the third item made, which has ID 1, was moved to
  // index 0.
  EXPECT_EQ(items.Items(0)->ID(), 1);

  LoggedCollection other;
  items.Items(0)->SetCollection(&other);
  delete items.Items(0);
  items.Delete(0);
  // Moving the item to another collection logs "x", while freeing an item or deleting one logs
  // "d"; each is followed by a whole update.
  EXPECT_EQ(items.log, "U2U*xU*dU*dU*");
  EXPECT_EQ(items.Count(), 0);
  EXPECT_EQ(other.Count(), 1);
  EXPECT_EQ(ErrorOf([&] { items.Items(0); }), "List index out of bounds (0)");
}

}  // namespace
}  // namespace dac
