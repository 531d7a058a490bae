// TMemData: the rows of the cached-update list kept over a reopen. The
// listed items (and their rollback copies) stay in their blocks while the
// other rows go; the rows the new read brings are matched against them by
// key as they are linked, and what no read brings waits, hidden, at the end.
#include <algorithm>
#include <utility>

#include "dac/framework/classes/exceptions.h"
#include "dac/store/record/data_type_traits.h"
#include "dac/store/record/mem_data.h"
#include "dac/store/runtime/shared_object.h"
#include "dac/store/runtime/unaligned.h"

namespace dac {

namespace {

// A column with a slot of its own in the record: neither a child field nor calculated. TakeLayout
// and SameLayout both filter with it, so they walk the same columns.
bool HasSlot(const TFieldDesc& desc) { return !desc.HasParent() && desc.GetFieldDescKind() != fdkCalculated; }

}  // namespace

// The request holds for one reopen only: Reopen clears it with std::exchange.
void TMemData::KeepUpdatesOnReopen(std::vector<std::string> key_names) {
  kept_.requested = true;
  kept_.key_names = std::move(key_names);
}

// PlaceUnmatched keeps an unmatched appended row in view only when its cache item's View equals
// this value.
void TMemData::SetView(const Variant& view) { view_ = view; }

// Updated and deleted rows the server knows by their old key, applied ones
// by their new one; an appended row not applied and a deleted one applied
// are on no server.
void* TMemData::ServerKey(const TCacheItem& cache) {
  // Returns the record whose key the rows read will carry, or nullptr when no server row exists.
  // An updated row not yet applied is matched by its rollback copy's old values; once applied, by
  // its current values.
  PItemHeader item = cache.Item;
  const bool applied = item->UpdateResult == urApplied;
  switch (item->Status) {
    case isUpdated: return !applied && cache.Rollback ? Rec(cache.Rollback) : Rec(item);
    case isAppended: return applied ? Rec(item) : nullptr;
    case isDeleted: return applied ? nullptr : Rec(item);
    default: return Rec(item);
  }
}

bool TMemData::HasListedServerRows() {
  for (TCacheItem* cache = first_cache_item_; cache; cache = cache->Next) {
    if (ServerKey(*cache)) return true;
  }
  return false;
}

void TMemData::Reopen() {
  // Keeping also needs cached updates on and a non-empty cache list; otherwise the plain base
  // reopen runs.
  const bool keep = std::exchange(kept_.requested, false) && cached_updates_ && first_cache_item_;
  if (!keep) {
    TData::Reopen();
  } else {
    // Rows a failed reopen kept are still in the layout taken then.
    if (kept_.unplaced.empty()) TakeLayout();
    // keeping is true only while the base Reopen runs and is cleared on both the success and the
    // exception path.
    kept_.keeping = true;
    try {
      TData::Reopen();
    } catch (...) {
      // They wait, out of the order, for the next reopen; a close lets them go.
      kept_.keeping = false;
      throw;
    }
    kept_.keeping = false;
    PlaceUnmatched();
  }
  // Sorting follows either path, so matched and placed rows take their sorted places.
  if (!sort_columns_.empty()) SortItems();
}

// Every listed item starts unplaced; only those with a server key are awaited, each paired with
// the record that holds that key.
void TMemData::StartKeeping() {
  kept_.unplaced.clear();
  kept_.awaited.clear();
  kept_.resolved = false;
  out_of_view_.clear();
  for (TCacheItem* cache = first_cache_item_; cache; cache = cache->Next) {
    kept_.unplaced.insert(cache->Item);
    if (void* key = ServerKey(*cache)) kept_.awaited.push_back({key, cache->Item});
  }
}

// Frees each row in the order that has no cache item; listed rows survive for matching.
void TMemData::ReleaseUnlisted() {
  order_.ForEach([this](PItemHeader item) {
    if (!cache_of_.contains(item)) ReleaseItem(item);
  });
}

// With an unchanged layout the current field descriptions free the references; otherwise the
// layout taken before the reopen does, since the records were built under it.
void TMemData::ReleaseUnplaced() {
  if (kept_.unplaced.empty()) return;
  const bool same = SameLayout();
  const auto release = [&](PItemHeader item) {
    if (same) {
      if (GetHasComplexFields()) FreeComplexFields(Rec(item), true);
    } else {
      ReleaseByLayout(Rec(item));
    }
    block_man_.FreeItem(item);
  };
  for (TCacheItem* cache = first_cache_item_; cache; cache = cache->Next) {
    if (!kept_.unplaced.contains(cache->Item)) continue;
    // The rollback pointer is cleared as it is freed, so the cache item is not left pointing at a
    // freed record.
    if (cache->Rollback) release(std::exchange(cache->Rollback, nullptr));
    release(cache->Item);
  }
  kept_.unplaced.clear();
  kept_.awaited.clear();
}

// Runs once per keeping. A key name with no field clears the keys, so nothing is matched. The
// awaited list is sorted for the binary search, and the stable sort keeps list order among equal
// keys.
bool TMemData::ResolveKeys() {
  if (kept_.resolved) return !kept_.key_descs.empty();
  kept_.resolved = true;
  kept_.key_descs.clear();
  for (const std::string& name : kept_.key_names) {
    TFieldDesc* desc = FindField(name);
    if (!desc) {
      kept_.key_descs.clear();
      return false;
    }
    kept_.key_descs.push_back(desc);
  }
  std::stable_sort(kept_.awaited.begin(), kept_.awaited.end(),
                   [this](const KeptRows::Awaited& a, const KeptRows::Awaited& b) { return CompareKeys(a.key, b.key) < 0; });
  return !kept_.key_descs.empty();
}

// Key fields compare in order, and the first that differs decides: for keys (A, B) with equal A
// and B of 1 against 2, the result is -1.
int TMemData::CompareKeys(void* a, void* b) {
  for (TFieldDesc* desc : kept_.key_descs) {
    if (const int order = CompareFields(a, b, desc)) return order;
  }
  return 0;
}

// Each fetched row is looked up among the awaited keys; a match puts the kept item in its place
// and frees the fetched row. Each awaited entry is erased when used, so it matches once. Returns
// the kept item when it replaced first.
PItemHeader TMemData::MatchFetchedItems(PItemHeader first) {
  if (kept_.awaited.empty() || !ResolveKeys()) return first;
  PItemHeader new_first = first;
  for (TItemPlace place = order_.Find(first); place;) {
    PItemHeader fetched = TItemOrder::ItemAt(place);
    const auto match = std::lower_bound(
        kept_.awaited.begin(), kept_.awaited.end(), KeptRows::Awaited{Rec(fetched), nullptr},
        [this](const KeptRows::Awaited& a, const KeptRows::Awaited& b) { return CompareKeys(a.key, b.key) < 0; });
    // lower_bound gives the first key not less than the fetched one, so equality still has to be
    // checked.
    if (match == kept_.awaited.end() || CompareKeys(match->key, Rec(fetched)) != 0) {
      place = order_.Next(place);
      continue;
    }
    // The kept row takes the place of the one read for it.
    PItemHeader kept = match->item;
    kept_.awaited.erase(match);
    // An item not in unplaced already sits in the order, so it is taken out before being inserted
    // next to the fetched row.
    if (!kept_.unplaced.erase(kept)) order_.Erase(order_.Find(kept));
    out_of_view_.erase(kept);
    order_.Insert(order_.Find(fetched), kept, false);
    const TItemPlace fetched_place = order_.Find(fetched);
    // The next row is saved as an item and looked up again after the erase, rather than holding on
    // to its place.
    const TItemPlace next = order_.Next(fetched_place);
    PItemHeader next_item = next ? TItemOrder::ItemAt(next) : nullptr;
    order_.Erase(fetched_place);
    ReleaseItem(fetched);
    if (fetched == new_first) new_first = kept;
    place = next_item ? order_.Find(next_item) : TItemPlace{};
  }
  return new_first;
}

// Rows no read brought go to the end. Only an appended, unapplied row of the same view stays in
// view; the rest are out of view, and their visibility follows Hidden.
void TMemData::PlaceUnmatched() {
  for (TCacheItem* cache = first_cache_item_; cache; cache = cache->Next) {
    PItemHeader item = cache->Item;
    if (!kept_.unplaced.erase(item)) continue;
    const bool in_view = item->Status == isAppended && item->UpdateResult != urApplied && cache->View == view_;
    if (!in_view) out_of_view_.insert(item);
    order_.PushBack(item, false);
    order_.SetVisible(PlaceOf(item), !Hidden(item));
  }
  Counted();
  if (!current_item_) eof_ = record_count_ == 0;
}

// Cancel, commit and apply call this, so after a failed keeping reopen they refuse until the rows
// are placed.
void TMemData::CheckKeptPlaced() const {
  if (!kept_.unplaced.empty()) DataError("The rows are to be read again first: the pending cached updates wait for them");
}

void TMemData::ForgetKept(PItemHeader item) {
  // The early return skips both searches when nothing is kept.
  if (out_of_view_.empty() && kept_.awaited.empty()) return;
  out_of_view_.erase(item);
  // Its key record may go with it.
  std::erase_if(kept_.awaited, [item](const KeptRows::Awaited& awaited) { return awaited.item == item; });
}

// Returns true when it removed the row, which tells callers to skip Recount.
bool TMemData::DropOutOfView(PItemHeader item) {
  if (!out_of_view_.contains(item)) return false;
  RemoveItem(item);
  return true;
}

// ---- the layout of the kept records ----

void TMemData::TakeLayout() {
  // Records the record size and each slotted column's name, type, offset, size and whether it
  // holds a reference.
  kept_.record_size = GetRecordSize();
  kept_.layout.clear();
  for (int i = 0; i < GetFieldDescs().Count(); ++i) {
    const TFieldDesc* desc = GetFieldDescs().GetItems(i);
    if (!HasSlot(*desc)) continue;
    const uint16_t type = desc->GetDataType();
    kept_.layout.push_back({desc->GetName(), type, static_cast<int32_t>(desc->GetOffset()), desc->GetSize(),
                            IsComplexFieldType(type)});
  }
}

// Columns are compared pairwise in order: an added slotted column runs past the stored layout and
// gives false, and so does a removed one, through the final count check.
bool TMemData::SameLayout() {
  if (GetRecordSize() != kept_.record_size) return false;
  size_t column = 0;
  for (int i = 0; i < GetFieldDescs().Count(); ++i) {
    const TFieldDesc* desc = GetFieldDescs().GetItems(i);
    if (!HasSlot(*desc)) continue;
    if (column == kept_.layout.size()) return false;
    const KeptRows::Column& kept = kept_.layout[column++];
    if (kept.name != desc->GetName() || kept.type != desc->GetDataType() ||
        kept.offset != static_cast<int32_t>(desc->GetOffset()) || kept.size != desc->GetSize()) {
      return false;
    }
  }
  return column == kept_.layout.size();
}

// Heap-stored types go back to the string heap; other reference types release their shared object.
// Each slot is zeroed afterwards.
void TMemData::ReleaseByLayout(void* rec) {
  for (const KeptRows::Column& column : kept_.layout) {
    if (!column.reference) continue;
    uint8_t* slot = static_cast<uint8_t*>(rec) + column.offset;
    if (IsHeapDataType(column.type)) {
      if (!GetStringHeap().Empty()) GetStringHeap().DisposeBuf(LoadAt<void*>(slot));
    } else {
      FreeShared(TSharedObject::At(slot));
    }
    StoreAt<void*>(slot, 0, nullptr);
  }
}

// With a changed layout the unplaced rows are freed by the old layout, then rows and cache are
// released before the error is raised.
void TMemData::CheckKeptLayout() {
  if (!first_cache_item_ || SameLayout()) return;
  ReleaseUnplaced();
  ReleaseRowsAndCache(false);
  DataError("The columns read differ from those read before: the pending cached updates were dropped");
}

}  // namespace dac
