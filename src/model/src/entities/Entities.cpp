// The drawing-context handle: validity, containment and the lists of what a context holds.
#include "model/Entities.h"

#include <algorithm>

#include "model/src/state/ModelState.h"
#include "model/src/state/Resolve.h"

namespace model {
namespace {

// Reads one id list of a context and builds a Handle for each live record, keeping the list's
// order. An expired model or a context number past the end gives an empty vector. The context's
// alive flag is not looked at here, so a caller that must hide a dead context has to test IsValid
// before calling.
template <typename Handle>
std::vector<Handle> ListHandles(const std::weak_ptr<detail::ModelState>& weak,
                                std::uint64_t context, detail::ContextList list,
                                std::optional<EntityKind> kind) {
  std::vector<Handle> result;
  const std::shared_ptr<detail::ModelState> state = weak.lock();
  if (!state || context >= state->contexts.size()) return result;
  for (EntityId id : state->GetList(context, list)) {
    detail::ConstRecordPtr record = state->entity_table.Find(id);
    // Ids whose record is missing or marked deleted are passed over, so the result can be shorter
    // than the stored list.
    if (record == nullptr || record->IsDeleted()) continue;
    // The filter separates lists that mix kinds: Texts, Dimensions and SectionPlanes read the same
    // Annotations list and differ in the kind they pass. With nullopt every live record is taken.
    if (kind && record->Kind() != *kind) continue;
    // ComponentInstance is constructed with an explicit kind, the other handles from model and id
    // alone. The choice has to be made at compile time, because both calls would otherwise have to
    // compile for every Handle.
    if constexpr (std::is_same_v<Handle, ComponentInstance>) {
      result.emplace_back(weak, id, EntityKind::ComponentInstance);
    } else {
      result.emplace_back(weak, id);
    }
  }
  return result;
}

}  // namespace

// The range test stands before the index, so a context number past the end yields false instead of
// reading outside the vector.
bool Entities::IsValid() const {
  const detail::ModelState* state = detail::ResolveState(state_);
  return state != nullptr && context_ < state->contexts.size() && state->contexts[context_].alive;
}

bool Entities::Contains(const DrawingElement& element) const {
  const detail::ModelState* state = detail::ResolveState(state_);
  if (state == nullptr) return false;
  // Compares the resolved states, so an element of another model is refused even when the same id
  // also occurs in this one.
  if (detail::ResolveState(element.State()) != state) return false;
  if (!element.IsValid()) return false;
  if (context_ >= state->contexts.size() || !state->contexts[context_].alive) return false;
  const detail::DrawingContextData& contents = state->contexts[context_];
  const auto inList = [&](const detail::IdList& ids) { return ids.Contains(element.Id()); };
  // Kinds that have their own list in the context are answered from that list; texts, dimensions
  // and section planes share the annotations list. The other kinds break out to the owner look-up
  // below. As there is no default label, a compiler that warns about unhandled enumerators can
  // point out a newly added kind.
  switch (element.Kind()) {
    case EntityKind::Group: return inList(contents.groups);
    case EntityKind::ComponentInstance: return inList(contents.instances);
    case EntityKind::Guide: return inList(contents.guides);
    case EntityKind::Text:
    case EntityKind::LinearDimension:
    case EntityKind::SectionPlane: return inList(contents.annotations);
    case EntityKind::Vertex:
    case EntityKind::Edge:
    case EntityKind::Curve:
    case EntityKind::ArcCurve:
    case EntityKind::Loop:
    case EntityKind::EdgeUse:
    case EntityKind::Face:
    case EntityKind::ComponentDefinition:
    case EntityKind::Material:
    case EntityKind::Layer: break;
  }
  // When no owner is found, the empty optional compares unequal to any context number, so the
  // answer is false.
  return state->FindOwnerContext(element.Id()) == context_;
}

// Unlike ListHandles, this tests the alive flag itself. The kind comes from each record, since
// elements of different kinds end up in one result.
std::vector<DrawingElement> Entities::Elements() const {
  std::vector<DrawingElement> result;
  const std::shared_ptr<detail::ModelState> state = state_.lock();
  if (!state || context_ >= state->contexts.size() || !state->contexts[context_].alive) {
    return result;
  }
  for (EntityId id : state->contexts[context_].elements) {
    detail::ConstRecordPtr record = state->entity_table.Find(id);
    if (record == nullptr || record->IsDeleted()) continue;
    result.emplace_back(state_, id, record->Kind());
  }
  return result;
}

std::vector<Vertex> Entities::Vertices() const {
  return ListHandles<Vertex>(state_, context_, detail::ContextList::Vertices, std::nullopt);
}
// Guides and annotations of a context that died with its definition are not listed, as its
// elements are not; the geometry and container lists still show what such a context holds.
std::vector<Guide> Entities::Guides() const {
  if (!IsValid()) return {};
  return ListHandles<Guide>(state_, context_, detail::ContextList::Guides, std::nullopt);
}
std::vector<Text> Entities::Texts() const {
  if (!IsValid()) return {};
  return ListHandles<Text>(state_, context_, detail::ContextList::Annotations, EntityKind::Text);
}
std::vector<LinearDimension> Entities::Dimensions() const {
  if (!IsValid()) return {};
  return ListHandles<LinearDimension>(state_, context_, detail::ContextList::Annotations,
                                      EntityKind::LinearDimension);
}
std::vector<SectionPlane> Entities::SectionPlanes() const {
  if (!IsValid()) return {};
  return ListHandles<SectionPlane>(state_, context_, detail::ContextList::Annotations,
                                   EntityKind::SectionPlane);
}
std::vector<Edge> Entities::Edges() const {
  return ListHandles<Edge>(state_, context_, detail::ContextList::Edges, std::nullopt);
}
std::vector<Edge> Entities::EdgesInBox(const cgmath::BBox3<double>& box) const {
  std::vector<Edge> result;
  const std::shared_ptr<detail::ModelState> state = state_.lock();
  // An empty box is answered before the query runs.
  if (!state || context_ >= state->contexts.size() || box.IsEmpty()) return result;
  std::vector<EntityId> ids = state->EdgesInBox(context_, box);
  // Sorting by id makes the order of the result independent of the order in which the box query
  // reports its hits.
  std::ranges::sort(ids);
  result.reserve(ids.size());
  for (EntityId id : ids) result.emplace_back(state_, id);
  return result;
}
std::vector<Loop> Entities::Loops() const {
  return ListHandles<Loop>(state_, context_, detail::ContextList::Loops, std::nullopt);
}
std::vector<Face> Entities::Faces() const {
  return ListHandles<Face>(state_, context_, detail::ContextList::Faces, std::nullopt);
}
std::vector<ComponentInstance> Entities::Instances() const {
  return ListHandles<ComponentInstance>(state_, context_, detail::ContextList::Instances,
                                        std::nullopt);
}
std::vector<Group> Entities::Groups() const {
  return ListHandles<Group>(state_, context_, detail::ContextList::Groups, std::nullopt);
}

std::optional<SectionPlane> Entities::ActiveSectionPlane() const {
  // The first active plane in list order wins. The vector returned by SectionPlanes lives until
  // the loop ends, and the plane is returned as a copy.
  for (const SectionPlane& plane : SectionPlanes()) {
    if (plane.IsActive()) return plane;
  }
  return std::nullopt;
}

std::optional<cgmath::BBox3<double>> Entities::Bounds() const {
  const std::shared_ptr<detail::ModelState> state = state_.lock();
  // The derived records use the same context number as the contexts but are a separate vector, so
  // both sizes are checked before either one is indexed.
  if (!state || context_ >= state->derived_records.size() || context_ >= state->contexts.size() ||
      !state->contexts[context_].alive) {
    return std::nullopt;
  }
  const auto& bounds = state->derived_records[context_].bounds;
  // A missing box and an empty box both become nullopt, so a caller that gets a value can rely on
  // a box that is not empty.
  if (!bounds || bounds->IsEmpty()) return std::nullopt;
  return bounds;
}

// No validity test is needed here: the iterator finds no id when the model does not resolve or the
// context number is out of range.
ElementIterator Entities::Containers() const { return ElementIterator(state_, context_); }

}  // namespace model
