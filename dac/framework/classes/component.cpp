/*
 * Keeps the ownership tree, names and free-notification links of components. Each owned component
 * sits in its owner's components_. The free_notifies_ lists are kept symmetric: FreeNotification
 * adds this to the other's list and the other to this one, and Unlink removes both entries. Free
 * marks the whole subtree csDestroying, then runs BeforeDestruction and sends any error to the
 * application hook. It then frees the children latest first, tells each linked component, leaves
 * the owner and deletes the object.
 */
#include "dac/framework/classes/component.h"

#include <algorithm>

#include "dac/framework/classes/application.h"
#include "platform/text/ascii.h"

namespace dac {

namespace {

// Removes only the first match and reports whether there was one; FreeNotification never adds
// duplicates, so one removal is enough.
bool Erase(std::vector<TComponent*>& list, TComponent* component) {
  const auto it = std::find(list.begin(), list.end(), component);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

}  // namespace

DAC_DEFINE_CLASS(TComponent, TPersistent, ::dac::TComponentClass)

TComponent* TComponentClass::Create(TComponent*) const {
  // The base metaclass cannot make components; TComponentClassOf<T> overrides this with
  // MakeComponent<T>.
  throw NotSupportedException("Cannot create an instance of " + ClassName());
}

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  // Only the list entry is made here; MakeComponent sends the owner opInsert once Init has run.
  if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  // Reached without Free only for components ended as plain objects; the
  // links still have to go, but nothing virtual of this object runs.
  if (freed_) return;
  // A component that went through Free has freed_ set and returned above, so this cleanup never
  // runs twice.
  FreeOwnedComponents();
  SendFreeNotifications();
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::Free() {
  // A second Free, or one reached again while freeing the children, does nothing.
  if (freed_) return;
  freed_ = true;
  // The whole subtree is flagged before any closing code runs, so BeforeDestruction of this and of
  // the children sees csDestroying.
  MarkDestroying();
  try {
    BeforeDestruction();
  } catch (const std::exception& error) {
    ApplicationHandleException(this, error);
  } catch (...) {
    ApplicationHandleException(this, Exception("Unknown error while closing " + ClassName()));
  }
  // Children go while this object is still whole; then the linked components, then the owner,
  // whose RemoveComponent sends opRemove. Nothing touches this after the delete.
  FreeOwnedComponents();
  SendFreeNotifications();
  if (owner_) owner_->RemoveComponent(this);
  delete this;
}

void TComponent::MarkDestroying() {
  state_.Include(csDestroying);
  for (TComponent* child : components_) child->MarkDestroying();
}

void TComponent::FreeOwnedComponents() {
  // Each pass must remove the back child; a normal child Free does this through RemoveComponent,
  // and the check below covers the child that returned at once.
  while (!components_.empty()) {
    TComponent* child = components_.back();
    child->Free();
    // A child already inside its own Free stays listed: let it go here.
    if (!components_.empty() && components_.back() == child) {
      components_.pop_back();
      child->owner_ = nullptr;
    }
  }
}

void TComponent::SendFreeNotifications() {
  while (!free_notifies_.empty()) {
    TComponent* other = free_notifies_.back();
    // The entry is popped, and this is erased from the other's list, before Notification runs, so
    // the handler cannot reach back into a half-removed link.
    free_notifies_.pop_back();
    Erase(other->free_notifies_, this);
    other->Notification(this, opRemove);
  }
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount()) ListIndexError(index);
  return components_[static_cast<size_t>(index)];
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  // An empty name never matches, so any number of unnamed components can share an owner.
  if (name.empty()) return nullptr;
  for (TComponent* child : components_) {
    if (plat::SameText(child->name_, name)) return child;
  }
  return nullptr;
}

void TComponent::SetName(const std::string& name) {
  // A change of case alone, such as "Query1" to "query1", finds this component itself, and that is
  // allowed.
  if (name == name_) return;
  if (owner_) {
    const TComponent* other = owner_->FindComponent(name);
    if (other && other != this) throw EComponentError(Format("A component named %s already exists", name.c_str()));
  }
  name_ = name;
}

void TComponent::InsertComponent(TComponent* component) {
  if (!component || component->owner_ == this) return;
  const TComponent* other = FindComponent(component->name_);
  // The name is checked before the old owner lets go, so a clash leaves the component where it
  // was.
  if (other) throw EComponentError(Format("A component named %s already exists", component->name_.c_str()));
  if (component->owner_) component->owner_->RemoveComponent(component);
  components_.push_back(component);
  component->owner_ = this;
  // Only the new owner hears opInsert; the old owner heard opRemove in RemoveComponent.
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  if (!component || component->owner_ != this) return;
  // The owner is told while the component is still listed; the base Notification passes the news
  // to every other child.
  Notification(component, opRemove);
  Erase(components_, component);
  component->owner_ = nullptr;
}

void TComponent::SetDesigning(bool value, bool set_children) {
  if (value) {
    state_.Include(csDesigning);
  } else {
    state_.Exclude(csDesigning);
  }
  if (!set_children) return;
  for (TComponent* child : components_) child->SetDesigning(value, true);
}

void TComponent::BeginLoading() { state_.Include(csLoading).Include(csReading); }

void TComponent::Loaded() { state_.Exclude(csLoading); }

// Null and self are ignored; links go both ways, so whichever of the two is freed first tells the
// other.
void TComponent::FreeNotification(TComponent* component) {
  if (!component || component == this) return;
  if (std::find(free_notifies_.begin(), free_notifies_.end(), component) == free_notifies_.end()) {
    free_notifies_.push_back(component);
  }
  if (std::find(component->free_notifies_.begin(), component->free_notifies_.end(), this) ==
      component->free_notifies_.end()) {
    component->free_notifies_.push_back(this);
  }
}

void TComponent::RemoveFreeNotification(TComponent* component) { Unlink(component); }

void TComponent::Unlink(TComponent* component) {
  if (!component) return;
  Erase(free_notifies_, component);
  Erase(component->free_notifies_, this);
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  // The link to a departing component is dropped first, so its own SendFreeNotifications will not
  // call back into this one.
  if (operation == opRemove) Unlink(component);
  // Handlers may free siblings: walk by index and recheck the bound.
  for (size_t i = components_.size(); i-- > 0;) {
    if (i >= components_.size()) continue;
    TComponent* child = components_[i];
    if (child != component) child->Notification(component, operation);
  }
}

}  // namespace dac
