/*
 * Tests parameter collections. Parameters whose names match ignoring case share value, bound state
 * and type through ParamRef, while each keeps its own direction. Clearing the name and resolving
 * the reference again separates them, as ResetParamRefs does for every parameter. A referenced
 * parameter that is deleted, destroyed or moved to another collection is let go. Other tests cover
 * not-found messages that name the owner, typed setters passing through the virtual SetDataType,
 * copying and value assignment between collections, and exchanging name, type and value with
 * dataset fields.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dac/framework/classes/component.h"
#include "dac/framework/classes/string_list.h"
#include "dac/framework/data/fields/string_fields.h"
#include "dac/framework/data/params/params.h"
#include "tests/dac/framework/error_text.h"
#include "tests/dac/framework/stub_dataset.h"

namespace dac {
namespace {

// Counts the calls of the virtual type setter.
class CountingParam : public TParam {
  DAC_DECLARE_CLASS();

 public:
  // Records the type, then lets TParam set it, so the test sees every call in order.
  void SetDataType(TFieldType type) override {
    types.push_back(type);
    TParam::SetDataType(type);
  }
  std::vector<TFieldType> types;
};
DAC_DEFINE_CLASS(CountingParam, TParam, ::dac::TMetaClassOf<CountingParam>)

class CountingParams : public TParams {
 public:
  // Passing CountingParam's class info makes the collection create CountingParam items; the casts
  // of Add's result in the tests rely on this.
  CountingParams() : TParams(CountingParam::ClassInfo(), nullptr) {}
};

// What the dataset does after building statements: every parameter
// made its own reference.
void ResetParamRefs(TParams& params) {
  // ParamRef called while the name is empty finds no other parameter and resolves to the parameter
  // itself. Restoring the name keeps that reference, as renaming in the first test shows.
  for (int i = 0; i < params.Count(); ++i) {
    TParam* param = params.Items(i);
    const std::string name = param->Name();
    param->SetName("");
    param->ParamRef();
    param->SetName(name);
  }
}

TEST(Params, SameNamesShareValueBoundAndTypeButNotDirection) {
  TParams params;
  TParam* first = params.CreateParam(ftInteger, "ID", ptInput);
  TParam* second = params.CreateParam(ftString, "id", ptOutput);
  EXPECT_EQ(params.Items(1), second);  // Items gives the item itself
  // "id" resolves to the first parameter named "ID", matched ignoring case.
  EXPECT_EQ(second->ParamRef(), first);
  second->SetValue(Variant(7));
  EXPECT_EQ(first->AsInteger(), 7);
  EXPECT_TRUE(first->Bound());
  first->Clear();
  EXPECT_TRUE(second->IsNull());
  // One name, one type: the one set last, through either.
  EXPECT_EQ(first->DataType(), ftString);
  first->SetAsInteger(5);
  // Setting an integer through first changes the type seen through second as well.
  EXPECT_EQ(second->DataType(), ftInteger);
  // Direction is not shared: second stays an output parameter.
  EXPECT_EQ(second->ParamType(), ptOutput);

  // Renaming to another name keeps the reference.
  second->SetName("other");
  EXPECT_EQ(second->ParamRef(), first);

  // Separated, each keeps the type it had.
  TParams two;
  TParam* a = two.CreateParam(ftUnknown, "a", ptInput);
  TParam* b = two.CreateParam(ftUnknown, "a", ptInput);
  a->SetAsInteger(6);
  EXPECT_EQ(b->DataType(), ftInteger);
  ResetParamRefs(two);
  // After separation b keeps the integer type it last took through the shared reference.
  EXPECT_EQ(b->DataType(), ftInteger);
  b->SetAsString("x");
  EXPECT_EQ(a->DataType(), ftInteger);
  EXPECT_EQ(a->AsInteger(), 6);
}

TEST(Params, ClearingTheNameSeparatesEvenOnceResolved) {
  // Runs both with and without reading b first, which resolves its reference before the reset.
  for (const bool resolved_first : {false, true}) {
    SCOPED_TRACE(resolved_first);
    TParams params;
    params.CreateParam(ftInteger, "A", ptInput)->SetAsInteger(1);
    TParam* b = params.CreateParam(ftInteger, "a", ptInput);
    TParam* c = params.CreateParam(ftInteger, "A", ptInput);
    if (resolved_first) {
      EXPECT_EQ(b->AsInteger(), 1);
    }
    ResetParamRefs(params);
    b->SetAsInteger(2);
    c->SetAsInteger(3);
    // Looking up "a" finds the first parameter of that name ignoring case, which still holds 1
    // after the separated b and c were set.
    EXPECT_EQ(params.GetParamValues("a"), Variant(1));
    EXPECT_EQ(b->ParamRef(), b);
    EXPECT_EQ(b->AsInteger(), 2);
    EXPECT_EQ(c->AsInteger(), 3);
  }
}

TEST(Params, AReferencedParameterThatLeavesIsLetGo) {
  TParams params;
  TParams elsewhere;
  // Three ways of leaving: removal by index, destruction, and a move to another collection.
  // Clearing params at the end of each pass makes the new "X" the first one again.
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    TParam* shared = params.CreateParam(ftInteger, "X", ptInput);
    TParam* user = params.CreateParam(ftInteger, "X", ptInput);
    user->SetAsInteger(5);  // written into shared
    EXPECT_EQ(user->ParamRef(), shared);
    if (way == 0) params.Delete(0);
    if (way == 1) delete shared;
    if (way == 2) shared->SetCollection(&elsewhere);
    EXPECT_EQ(user->ParamRef(), user);  // no read of the departed one
    EXPECT_TRUE(user->IsNull());
    user->SetAsInteger(6);
    if (way == 2) {
      // The moved parameter still exists, keeps its own value 5 and refers only to itself.
      EXPECT_EQ(shared->ParamRef(), shared);
      EXPECT_EQ(shared->AsInteger(), 5);
    }
    params.Clear();
  }
}

TEST(Params, NotFoundNamesTheOwner) {
  auto* owner = MakeComponent<StubDataSet>(nullptr);
  owner->SetName("Query1");
  TParams owned(owner);
  TParams free_standing;
  // With an owner, the message is prefixed by the owner's name and a colon.
  EXPECT_EQ(ErrorOf([&] { owned.ParamByName("X"); }), "Query1: Parameter X not found");
  EXPECT_EQ(ErrorOf([&] { free_standing.GetParamValues("X"); }), "Parameter X not found");
  owner->Free();
}

TEST(Params, TypedSettersGoThroughTheVirtualTypeSetter) {
  CountingParams params;
  auto* p = static_cast<CountingParam*>(params.Add());
  p->SetAsInteger(1);
  p->SetAsString("s");
  p->SetAsBlob("b");
  p->SetAsMemo("m");
  p->SetAsSQLTimeStamp({2004, 3, 5, 7, 8, 9, 250});
  p->SetAsBCD(Currency::FromInt(2));
  // The timestamp setter stores ftDateTime and the BCD setter stores ftBCD.
  EXPECT_EQ(p->types, (std::vector<TFieldType>{ftInteger, ftString, ftBlob, ftMemo, ftDateTime, ftBCD}));
  p->SetAsSQLTimeStamp({2004, 3, 5, 7, 8, 9, 250});
  const TSQLTimeStamp stamp = p->AsSQLTimeStamp();
  EXPECT_EQ(stamp.Day, 5);
  EXPECT_EQ(stamp.Fractions, 250u);
  // February 30 does not exist, so encoding the date raises.
  EXPECT_EQ(ErrorOf([&] { p->SetAsSQLTimeStamp({2004, 2, 30, 0, 0, 0, 0}); }), "Invalid argument to date encode");

  auto* q = static_cast<CountingParam*>(params.Add());
  // An int64 value gives the untyped parameter ftLargeint; SetText then keeps that type, so the
  // setter ran only once.
  q->SetValue(Variant(int64_t{3}));  // an unknown type follows the value
  q->SetText("4");
  EXPECT_EQ(q->types, (std::vector<TFieldType>{ftLargeint}));
  EXPECT_EQ(q->AsInteger(), 4);
}

TEST(Params, CopiesWriteTheirOwnValues) {
  TParams source;
  source.CreateParam(ftInteger, "A", ptInput)->SetAsInteger(1);
  TParam* second = source.CreateParam(ftInteger, "A", ptOutput);
  // Separated, the two "A" parameters hold 1 and 2 on their own, so the copy shows whether each
  // wrote its own value.
  ResetParamRefs(source);
  second->SetAsInteger(2);

  TParams copy;
  copy.Assign(&source);
  EXPECT_EQ(copy.Items(0)->AsInteger(), 1);
  EXPECT_EQ(copy.Items(1)->AsInteger(), 2);
  EXPECT_EQ(copy.Items(1)->ParamType(), ptOutput);
  EXPECT_TRUE(copy.IsEqual(source));

  TParams target;
  target.CreateParam(ftUnknown, "A", ptInput);
  target.CreateParam(ftString, "B", ptInput);
  // Both source parameters named "A" are matched by name to the one here. B has no match in the
  // source and stays null.
  target.AssignValues(source);
  // Both of the source's "A" are given to the one here: the last stays.
  EXPECT_EQ(target.GetParamValues("A;B"), Variant(std::vector<Variant>{Variant(2), Variant::Null()}));
  // The names and the array's values pair up in order: B takes "b", A takes 9.
  target.SetParamValues("B;A", Variant(std::vector<Variant>{Variant("b"), Variant(9)}));
  EXPECT_EQ(target.Items(1)->AsString(), "b");

  TStringList lines;
  lines.SetText("x\ny");
  // Assigning a string list makes the parameter a memo holding the list's text.
  target.Items(0)->Assign(&lines);
  EXPECT_EQ(target.Items(0)->DataType(), ftMemo);
  EXPECT_EQ(target.Items(0)->AsString(), "x\ny\r\n");
}

TEST(Params, FieldsGiveTheirTypeNameAndValue) {
  auto* dataset = MakeComponent<StubDataSet>(nullptr);
  auto* fixed = static_cast<TStringField*>(dataset->FieldDefs().Add("CODE", ftFixedChar, 4)->CreateField(dataset));
  TField* memo = dataset->FieldDefs().Add("NOTE", ftMemo, 300)->CreateField(dataset);
  fixed->SetAsString("ab");
  TParams params;
  TParam* p = params.CreateParam(ftUnknown, "", ptInput);
  // AssignField takes the field's name, type and value.
  p->AssignField(fixed);
  EXPECT_EQ(p->Name(), "CODE");
  EXPECT_EQ(p->DataType(), ftFixedChar);
  EXPECT_EQ(p->AsString(), "ab");
  // Given a memo field and its null value, the parameter becomes ftString, null yet bound.
  p->AssignFieldValue(memo, memo->Value());
  EXPECT_EQ(p->DataType(), ftString);
  EXPECT_TRUE(p->IsNull());
  EXPECT_TRUE(p->Bound());

  p->SetAsString("xy");
  // The field takes the parameter's value the other way round.
  fixed->Assign(p);
  EXPECT_EQ(fixed->AsString(), "xy");
  dataset->Free();
}

}  // namespace
}  // namespace dac
