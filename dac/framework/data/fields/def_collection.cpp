/*
 * Holds a dataset's definitions as a collection of named items whose names must be unique,
 * ignoring ASCII case. Renaming an item first asks its collection to check the name. Lookups walk
 * the items in order and compare names with SameText.
 */
#include "dac/framework/data/fields/def_collection.h"

#include "dac/framework/classes/database_error.h"
#include "dac/framework/data/fields/dataset_base.h"
#include "platform/text/ascii.h"

namespace dac {

DAC_DEFINE_CLASS(TNamedItem, TCollectionItem, ::dac::TMetaClassOf<TNamedItem>)
DAC_DEFINE_CLASS(TDefCollection, TCollection, ::dac::TMetaClass)

void TNamedItem::SetName(const std::string& name) {
  // An unchanged name skips both the check and the Changed call.
  if (name == name_) return;
  // Only items inside a TDefCollection are checked, and a name that differs from another item's
  // only in case fails there.
  if (const auto* defs = dynamic_cast<const TDefCollection*>(Collection())) defs->CheckName(name, this);
  name_ = name;
  Changed(false);
}

TDefCollection::TDefCollection(const TMetaClass& item_class, TPersistent* owner, TDataSetBase* dataset)
    : TCollection(item_class, owner), dataset_(dataset) {
  DAC_ASSERT(item_class.InheritsFrom(TNamedItem::ClassInfo()), "Named item class expected");
}

int TDefCollection::IndexOf(const std::string& name) const {
  for (int i = 0; i < Count(); ++i) {
    if (plat::SameText(static_cast<const TNamedItem*>(Items(i))->Name(), name)) return i;
  }
  return -1;
}

void TDefCollection::CheckName(const std::string& name, const TNamedItem* except) const {
  const TNamedItem* other = FindItem(name);
  // The item being renamed is excluded, so changing only the case of its own name passes.
  if (other && other != except) {
    DatabaseErrorFmt(DataSet(), "Duplicate name '%s' in %s", name.c_str(), ClassName().c_str());
  }
}

TNamedItem* TDefCollection::FindItem(const std::string& name) const {
  const int index = IndexOf(name);
  return index < 0 ? nullptr : static_cast<TNamedItem*>(Items(index));
}

}  // namespace dac
