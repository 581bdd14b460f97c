// Shared operations of entity handles and the container iterator.
#include "model/Entity.h"

#include "model/ElementCasts.h"
#include "model/src/entities/TypedRead.h"
#include "model/src/state/Check.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/Resolve.h"

namespace model {

// The false passed here makes a deleted record count as unresolved. IsDeleted passes true instead,
// so that it gets such a record and can look at its mark.
bool Entity::IsValid() const { return detail::ResolveRecord(state_, id_, false) != nullptr; }

// An id with no record at all is neither valid nor deleted: both methods return false for it.
bool Entity::IsDeleted() const {
  detail::ConstRecordPtr record = detail::ResolveRecord(state_, id_, true);
  return record != nullptr && record->IsDeleted();
}

std::optional<DrawingElement> Entity::AsDrawingElement() const {
  if (!IsValid() || !IsDrawingElementKind(kind_)) return std::nullopt;
  return DrawingElement(state_, id_, kind_);
}

// Kept apart from the TryAs template below because this handle's constructor also takes the kind.
std::optional<ComponentInstance> TryAsComponentInstance(const DrawingElement& element) {
  if (element.Kind() != EntityKind::ComponentInstance || !element.IsValid()) return std::nullopt;
  return ComponentInstance(element.State(), element.Id(), EntityKind::ComponentInstance);
}

namespace {

// The new handle takes the element's own state and id, so both refer to the same entity and
// compare equal. A deleted element gives nullopt even when its kind matches.
template <typename Handle>
std::optional<Handle> TryAs(const DrawingElement& element, EntityKind kind) {
  if (element.Kind() != kind || !element.IsValid()) return std::nullopt;
  return Handle(element.State(), element.Id());
}

}  // namespace

std::optional<Text> TryAsText(const DrawingElement& element) { return TryAs<Text>(element, EntityKind::Text); }
std::optional<LinearDimension> TryAsLinearDimension(const DrawingElement& element) {
  return TryAs<LinearDimension>(element, EntityKind::LinearDimension);
}
std::optional<SectionPlane> TryAsSectionPlane(const DrawingElement& element) {
  return TryAs<SectionPlane>(element, EntityKind::SectionPlane);
}
std::optional<Face> TryAsFace(const DrawingElement& element) { return TryAs<Face>(element, EntityKind::Face); }
std::optional<Group> TryAsGroup(const DrawingElement& element) { return TryAs<Group>(element, EntityKind::Group); }

// The kind takes no part in the comparison, so a Face and a DrawingElement made from it are equal.
bool operator==(const Entity& a, const Entity& b) { return detail::SameModel(a.state_, b.state_) && a.id_ == b.id_; }

std::optional<cgmath::BBox3<double>> DrawingElement::Bounds() const {
  const std::shared_ptr<detail::ModelState> state = State().lock();
  if (!state) return std::nullopt;
  detail::ConstRecordPtr record = state->entity_table.Find(Id());
  if (record == nullptr || record->IsDeleted()) return std::nullopt;
  // A definition has its bounds stored with the drawing context it owns, so they are read from
  // that context's derived record. They are returned as stored, without the test for an empty box
  // that Entities::Bounds makes.
  if (record->Kind() == EntityKind::ComponentDefinition) {
    const auto* definition = record->If<detail::DefinitionData>();
    if (definition == nullptr || definition->context >= state->derived_records.size()) {
      return std::nullopt;
    }
    return state->derived_records[definition->context].bounds;
  }
  return state->EntityBoundsOf(Id());
}

// This read demands a live section plane rather than returning a fallback, so the handle must be
// valid when it is called.
bool SectionPlane::IsActive() const {
  return detail::ReadPayload<detail::SectionPlaneData>(State(), Id(), EntityKind::SectionPlane).active;
}

ElementIterator::ElementIterator(std::weak_ptr<detail::ModelState> state, std::uint64_t context)
    : state_(std::move(state)), context_(context) {
  // Moves on at once to the first container that resolves, so that a new iterator stands either on
  // a readable element or at the end.
  SkipUnresolved();
}

// Merges the two lists without copying them: it takes the first live slot at or after each cursor
// and returns the smaller id. With instances 3 and 8 and group 5, successive steps give 3, 5 and
// 8. The cursors themselves are not moved here.
EntityId ElementIterator::IdAt() const {
  const detail::ModelState* state = detail::ResolveState(state_);
  if (state == nullptr || context_ >= state->contexts.size()) return EntityId::Invalid();
  const auto& instances = state->contexts[context_].instances;
  const auto& groups = state->contexts[context_].groups;
  const std::size_t instance = instances.LiveSlotFrom(instance_);
  const std::size_t group = groups.LiveSlotFrom(group_);
  const bool hasInstance = instance < instances.SlotCount();
  const bool hasGroup = group < groups.SlotCount();
  if (hasInstance && (!hasGroup || instances.AtSlot(instance) < groups.AtSlot(group))) {
    return instances.AtSlot(instance);
  }
  return hasGroup ? groups.AtSlot(group) : EntityId::Invalid();
}

// `id` must be what IdAt has just returned. That also guarantees that the state resolves and the
// context is in range, neither of which is tested again.
void ElementIterator::StepPast(EntityId id) {
  const detail::ModelState* state = detail::ResolveState(state_);
  const auto& instances = state->contexts[context_].instances;
  const std::size_t instance = instances.LiveSlotFrom(instance_);
  // Just the cursor of the list that supplied the id moves; the candidate of the other list stays
  // for the next comparison. If the id is not at the instance cursor, it came from the groups.
  if (instance < instances.SlotCount() && instances.AtSlot(instance) == id) {
    instance_ = instance + 1;
  } else {
    group_ = state->contexts[context_].groups.LiveSlotFrom(group_) + 1;
  }
}

bool ElementIterator::AtEnd() const {
  const EntityId id = IdAt();
  return !id.IsValid() || detail::ResolveRecord(state_, id, false) == nullptr;
}

DrawingElement ElementIterator::Current() const {
  const EntityId id = IdAt();
  detail::ConstRecordPtr record = detail::ResolveRecord(state_, id, false);
  // The check has to come before the record is dereferenced for its kind. Reading an iterator that
  // is at the end is caught here.
  detail::CheckEntityResolves(record != nullptr, id);
  return DrawingElement(state_, id, record->Kind());
}

// At the end, or once the model is gone, the iterator is left unchanged. These tests also meet the
// preconditions of StepPast.
ElementIterator& ElementIterator::operator++() {
  const detail::ModelState* state = detail::ResolveState(state_);
  if (state == nullptr || context_ >= state->contexts.size()) return *this;
  const EntityId id = IdAt();
  if (!id.IsValid()) return *this;
  StepPast(id);
  SkipUnresolved();
  return *this;
}

// Every pass moves one cursor beyond the slot just looked at, so the loop ends when both lists are
// used up. A valid id implies that IdAt found the state and context, which StepPast needs.
void ElementIterator::SkipUnresolved() {
  for (EntityId id = IdAt(); id.IsValid() && detail::ResolveRecord(state_, id, false) == nullptr; id = IdAt()) {
    StepPast(id);
  }
}

}  // namespace model
