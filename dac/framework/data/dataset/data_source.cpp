/*
 * Connects a dataset to its data links: dataset events enter DataEvent and go to every attached
 * link before the source's own handlers. The source's state mirrors the dataset's while enabled
 * and is dsInactive otherwise, and each change reaches the links first. SetDataSet refuses a
 * dataset whose master chain leads back to this source, and attaching or detaching a link makes
 * the dataset update its buffer count.
 */
#include "dac/framework/data/dataset/data_source.h"

#include <algorithm>

#include "dac/framework/classes/application.h"
#include "dac/framework/data/dataset/data_link.h"
#include "dac/framework/data/dataset/dataset.h"

namespace dac {

namespace {

// start, the dataset of the source it follows, that one's master, and so
// on; a chain that comes round again stops there.
std::vector<const TDataSet*> MasterChain(const TDataSet* start) {
  std::vector<const TDataSet*> chain;
  for (const TDataSet* dataset = start; dataset;) {
    // The visited check ends the walk on a loop, so a circular chain cannot make it run forever.
    if (std::find(chain.begin(), chain.end(), dataset) != chain.end()) break;
    chain.push_back(dataset);
    const TDataSource* source = dataset->GetDataSource();
    dataset = source ? source->DataSet() : nullptr;
  }
  return chain;
}

template <typename T, typename U>
bool Contains(const std::vector<T>& list, const U& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

DAC_DEFINE_CLASS(TDataSource, TComponent, ::dac::TComponentClassOf<TDataSource>)

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

void TDataSource::BeforeDestruction() {
  on_state_change_ = nullptr;
  on_data_change_ = nullptr;
  on_update_data_ = nullptr;
  // Each step detaches before it calls out, so a failing link stops nothing.
  try {
    SetDataSet(nullptr);
  } catch (const std::exception& error) {
    ApplicationHandleException(this, error);
  }
  while (!links_.empty()) {
    try {
      RemoveDataLink(links_.back());
    } catch (const std::exception& error) {
      ApplicationHandleException(this, error);
    }
  }
}

void TDataSource::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == dataset_) SetDataSet(nullptr);
}

bool TDataSource::IsLinkedTo(const TDataSet* dataset) const {
  const std::vector<const TDataSet*> chain = MasterChain(dataset_);
  return dataset && Contains(chain, dataset);
}

bool TDataSource::FollowedBy(const TDataSet* dataset) const {
  for (const TDataSet* master : MasterChain(dataset)) {
    // If any dataset on the candidate's master chain takes its data from this source, linking the
    // candidate here would close a loop.
    if (master->GetDataSource() == this) return true;
  }
  return false;
}

void TDataSource::SetDataSet(TDataSet* dataset) {
  if (dataset == dataset_) return;
  if (dataset && FollowedBy(dataset)) DatabaseError("Circular datalinks are not allowed", this);
  if (TDataSet* old = dataset_) {
    // dataset_ is cleared before the old dataset is told, so calls that come back in meanwhile see
    // no dataset.
    dataset_ = nullptr;
    RemoveFreeNotification(old);
    old->RemoveDataSource(this);
  }
  if (dataset) {
    dataset_ = dataset;
    // FreeNotification makes Notification clear dataset_ when the dataset is removed.
    FreeNotification(dataset);
    dataset->AddDataSource(this);
  }
  UpdateState();
}

void TDataSource::SetEnabled(bool value) {
  enabled_ = value;
  UpdateState();
}

void TDataSource::Edit() {
  // Only a browsing dataset is put into edit, and only with auto_edit_ set.
  if (auto_edit_ && state_ == dsBrowse) dataset_->Edit();
}

void TDataSource::UpdateState() {
  const TDataSetState state = enabled_ && dataset_ ? dataset_->GetState() : dsInactive;
  if (state == state_) return;
  const TDataSetState prior = state_;
  state_ = state;
  NotifyDataLinks(deUpdateState, 0);
  if (on_state_change_) on_state_change_(this);
  // Coming out of inactive, the links also get a layout change, so they take up the dataset's
  // layout and records afresh.
  if (prior == dsInactive) NotifyDataLinks(deLayoutChange, 0);
}

void TDataSource::DataEvent(TDataEvent event, intptr_t info) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  // An inactive source drops every event except deUpdateState.
  if (state_ == dsInactive) return;
  NotifyDataLinks(event, info);
  switch (event) {
    case deFieldChange:
      if (on_data_change_) on_data_change_(this, reinterpret_cast<TField*>(info));
      break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      if (on_data_change_) on_data_change_(this, nullptr);
      break;
    case deUpdateRecord:
      if (on_update_data_) on_update_data_(this);
      break;
    default:
      break;
  }
}

void TDataSource::NotifyDataLinks(TDataEvent event, intptr_t info) {
  // Handlers may detach links: only those still attached hear the event.
  const std::vector<TDataLink*> links = links_;
  for (TDataLink* link : links) {
    if (Contains(links_, link)) link->DataEvent(event, info);
  }
}

void TDataSource::AddDataLink(TDataLink* link) {
  links_.push_back(link);
  link->source_ = this;
  // The link is listed and knows its source before the dataset updates its buffer count and before
  // UpdateState reads the source's state.
  if (dataset_) dataset_->UpdateBufferCount();
  link->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
  // The link is forgotten first, so UpdateState sees no source and makes the link inactive.
  ForgetDataLink(link);
  link->UpdateState();
  if (dataset_) dataset_->UpdateBufferCount();
}

void TDataSource::ForgetDataLink(TDataLink* link) noexcept {
  const auto it = std::find(links_.begin(), links_.end(), link);
  if (it != links_.end()) links_.erase(it);
  link->source_ = nullptr;
}

}  // namespace dac
