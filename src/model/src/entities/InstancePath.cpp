// Instance paths: building, validity, parent, context and world transformation.
#include "model/InstancePath.h"

#include "model/Model.h"
#include "model/src/entities/PathError.h"
#include "model/src/state/History.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/Resolve.h"
#include "model/src/values/KindTable.h"

namespace model {
namespace detail {

// The element is optional because some failures, such as an invalid model, concern no particular
// entity; the error's id list is then empty.
[[nodiscard]] ModelError MakePathError(std::string message, std::optional<EntityId> element) {
  std::vector<EntityId> ids;
  if (element) ids.push_back(*element);
  return ModelError(ModelError::kInvalidEntity, std::move(message), std::move(ids));
}

}  // namespace detail

namespace {

using detail::IsContainerKind;

// Returns null for a missing or deleted record and for any kind that is not a container, so
// callers can use a single null test.
const detail::ContainerData* ContainerPayload(const detail::ModelState& state, EntityId id) {
  detail::ConstRecordPtr record = state.entity_table.Find(id);
  if (record == nullptr || record->IsDeleted() || !IsContainerKind(record->Kind())) return nullptr;
  return record->If<detail::ContainerData>();
}

/// The drawing context of the container's definition: container → definition → context.
std::optional<std::uint64_t> DefinitionContextOf(const detail::ModelState& state, EntityId container) {
  const detail::ContainerData* data = ContainerPayload(state, container);
  if (data == nullptr) return std::nullopt;
  // The definition is a separate record from the container, so it gets its own test for existence,
  // deletion and kind before its payload is read.
  detail::ConstRecordPtr record = state.entity_table.Find(data->definition);
  if (record == nullptr || record->IsDeleted() || record->Kind() != EntityKind::ComponentDefinition) {
    return std::nullopt;
  }
  const auto* definition = record->If<detail::DefinitionData>();
  if (definition == nullptr) return std::nullopt;
  return definition->context;
}

/// The current context of `steps` when every step is valid where it stands; empty otherwise.
std::optional<std::uint64_t> WalkSteps(const detail::ModelState& state, const std::weak_ptr<detail::ModelState>& model,
                                       const std::vector<DrawingElement>& steps) {
  // Each walk starts in context 0, the one an empty path stands in. For steps A and B, A must be
  // in context 0 and B in the context of A's definition; the result is the context of B's
  // definition.
  std::uint64_t context = 0;
  for (const DrawingElement& step : steps) {
    if (!IsContainerKind(step.Kind()) || !detail::SameModel(step.State(), model)) return std::nullopt;
    // Contains also requires a live element of this very model state.
    if (!Entities(model, context).Contains(step)) return std::nullopt;
    const std::optional<std::uint64_t> next = DefinitionContextOf(state, step.Id());
    if (!next) return std::nullopt;
    context = *next;
  }
  return context;
}

/// The current context of a valid path; empty for an invalid one.
std::optional<std::uint64_t> CurrentContext(const std::weak_ptr<detail::ModelState>& model,
                                            const std::vector<DrawingElement>& steps,
                                            const std::optional<DrawingElement>& leaf) {
  const detail::ModelState* state = detail::ResolveState(model);
  if (state == nullptr) return std::nullopt;
  const std::optional<std::uint64_t> context = WalkSteps(*state, model, steps);
  if (!context) return std::nullopt;
  // The leaf must lie in the context the steps lead to, but it does not change that context: a
  // path with a leaf gives the same number as the path without it.
  if (leaf && (!detail::SameModel(leaf->State(), model) || !Entities(model, *context).Contains(*leaf))) {
    return std::nullopt;
  }
  return context;
}

/// Why `container` cannot be the next step of a path whose current context is `context`
/// (empty for an invalid or leaf path); empty when it can.
std::optional<ModelError> RefuseStep(const std::weak_ptr<detail::ModelState>& state,
                                     const std::optional<std::uint64_t>& context, const DrawingElement& container) {
  // This test has to come first, since the context is dereferenced further down.
  if (!context) return detail::MakePathError("cannot append to an invalid or leaf path", container.Id());
  if (!detail::SameModel(container.State(), state) || !container.IsValid() || !IsContainerKind(container.Kind())) {
    return detail::MakePathError("path step must be a valid container from the same model", container.Id());
  }
  if (!Entities(state, *context).Contains(container)) {
    return detail::MakePathError("container does not belong to the current drawing context", container.Id());
  }
  return std::nullopt;
}

/// Why `element` cannot end a path whose current context is `context`; empty when it can.
std::optional<ModelError> RefuseLeaf(const std::weak_ptr<detail::ModelState>& state,
                                     const std::optional<std::uint64_t>& context, const DrawingElement& element) {
  if (!context) {
    return detail::MakePathError("cannot attach a leaf to an invalid or complete path", element.Id());
  }
  // Unlike RefuseStep, this does not ask for a container kind, and it does not refuse one either:
  // a group or instance can be attached as a leaf through WithLeaf.
  if (!detail::SameModel(element.State(), state) || !element.IsValid()) {
    return detail::MakePathError("path leaf must be valid and belong to the same model", element.Id());
  }
  if (!Entities(state, *context).Contains(element)) {
    return detail::MakePathError("path leaf does not belong to the current drawing context", element.Id());
  }
  return std::nullopt;
}

}  // namespace

std::expected<InstancePath, ModelError> InstancePath::Root(const Model& model) {
  if (!model.State()) return std::unexpected(detail::MakePathError("model is not valid"));
  return InstancePath(model.State(), {}, std::nullopt);
}

std::expected<InstancePath, ModelError> InstancePath::Make(const Model& model,
                                                           const std::vector<DrawingElement>& elements) {
  std::expected<InstancePath, ModelError> root = Root(model);
  // An empty element list gives the root path, and a failed Root hands on its own error.
  if (!root || elements.empty()) return root;
  // One walk down: each element is checked against the context the steps before it reach,
  // so a path of depth d costs O(d) rather than one re-walk per step.
  const std::weak_ptr<detail::ModelState>& state = root->state_;
  const detail::ModelState* resolved = detail::ResolveState(state);
  std::optional<std::uint64_t> context;
  // If the state does not resolve, the context stays empty and the first element is refused, so
  // `resolved` is not dereferenced while null.
  if (resolved != nullptr) context = 0;
  std::vector<DrawingElement> steps;
  steps.reserve(elements.size());
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const DrawingElement& element = elements[i];
    // A leaf is possible in the last position alone. Any earlier element that is not a container
    // goes on to RefuseStep and is refused there. A container in last place becomes a step, so the
    // path then ends inside it: a group followed by a face gives one step and a leaf.
    if (i + 1 == elements.size() && !IsContainerKind(element.Kind())) {
      if (std::optional<ModelError> refused = RefuseLeaf(state, context, element)) {
        return std::unexpected(std::move(*refused));
      }
      return InstancePath(state, std::move(steps), element);
    }
    if (std::optional<ModelError> refused = RefuseStep(state, context, element)) {
      return std::unexpected(std::move(*refused));
    }
    // The handle is rebuilt on the path's own state instead of copying the one passed in.
    steps.emplace_back(state, element.Id(), element.Kind());
    // Moves down into the container's definition for the next element. If that definition does not
    // resolve, the context becomes empty and a following element is refused.
    context = DefinitionContextOf(*resolved, element.Id());
  }
  return InstancePath(state, std::move(steps), std::nullopt);
}

std::expected<InstancePath, ModelError> InstancePath::Append(const DrawingElement& container) const {
  // With a leaf the walk is skipped and the context left empty, which RefuseStep turns into the
  // error for a leaf path.
  const std::optional<std::uint64_t> context = leaf_ ? std::nullopt : CurrentContext(state_, steps_, leaf_);
  if (std::optional<ModelError> refused = RefuseStep(state_, context, container)) {
    return std::unexpected(std::move(*refused));
  }
  // The steps are copied into a new path and this one stays as it is; the extra slot reserved
  // avoids a second allocation for the added step.
  std::vector<DrawingElement> steps;
  steps.reserve(steps_.size() + 1);
  steps.assign(steps_.begin(), steps_.end());
  steps.emplace_back(state_, container.Id(), container.Kind());
  return InstancePath(state_, std::move(steps), std::nullopt);
}

std::expected<InstancePath, ModelError> InstancePath::WithLeaf(const DrawingElement& element) const {
  const std::optional<std::uint64_t> context = leaf_ ? std::nullopt : CurrentContext(state_, steps_, leaf_);
  if (std::optional<ModelError> refused = RefuseLeaf(state_, context, element)) {
    return std::unexpected(std::move(*refused));
  }
  return InstancePath(state_, steps_, element);
}

// Nothing is cached: each call walks the steps again against the model's present state. A path can
// therefore become invalid after an edit, for example when one of its steps is deleted.
bool InstancePath::IsValid() const { return CurrentContext(state_, steps_, leaf_).has_value(); }

bool InstancePath::IsRoot() const { return steps_.empty() && !leaf_ && IsValid(); }

std::optional<InstancePath> InstancePath::Parent() const {
  // The root path has no parent, and neither has an invalid path.
  if (!IsValid() || (steps_.empty() && !leaf_)) return std::nullopt;
  std::vector<DrawingElement> steps = steps_;
  // A leaf counts as the last level. From steps A, B with a leaf, repeated calls give A, B without
  // the leaf, then A, then the root path, then nothing.
  if (!leaf_) steps.pop_back();
  return InstancePath(state_, std::move(steps), std::nullopt);
}

Entities InstancePath::Context() const {
  // A path that ends in a leaf has no context to work in, so it gets the same default handle as an
  // invalid path.
  if (leaf_) return Entities();
  const std::optional<std::uint64_t> context = CurrentContext(state_, steps_, leaf_);
  if (!context) return Entities();
  return Entities(state_, *context);
}

// Multiplies the containers' transformations from the outermost step inwards: steps A and B give A
// * B. The order matters because rotations and translations do not commute. A leaf's own
// transformation is not included, and an invalid path gives the identity.
cgmath::Affine3<double> InstancePath::Transformation() const {
  cgmath::Affine3<double> result = cgmath::Affine3<double>::Identity();
  if (steps_.empty() || !IsValid()) return result;
  const detail::ModelState& state = *detail::ResolveState(state_);
  for (const DrawingElement& step : steps_) {
    // The payload is dereferenced without a null test. That relies on IsValid above, which has
    // just found each step to be a live container with a payload.
    result = result * ContainerPayload(state, step.Id())->transformation;
  }
  return result;
}

// Needs a model that resolves, not a valid path, so the revision can still be read after a step
// has been deleted.
std::optional<std::uint64_t> InstancePath::ModelRevision() const {
  const detail::ModelState* state = detail::ResolveState(state_);
  if (state == nullptr) return std::nullopt;
  return state->revision;
}

bool InstancePath::HasOpenOperation() const {
  const detail::ModelState* state = detail::ResolveState(state_);
  return state != nullptr && state->history->active.has_value();
}

// Compares model, steps and leaf by identity and does not test validity, so two equal paths stay
// equal when one of their steps is deleted.
bool operator==(const InstancePath& a, const InstancePath& b) {
  if (!detail::SameModel(a.state_, b.state_) || a.steps_.size() != b.steps_.size()) return false;
  for (std::size_t i = 0; i < a.steps_.size(); ++i) {
    if (!(a.steps_[i] == b.steps_[i])) return false;
  }
  // Two leaves are compared with each other. If just one path has a leaf the paths differ, even
  // when their steps are the same.
  if (a.leaf_ && b.leaf_) return *a.leaf_ == *b.leaf_;
  return !a.leaf_ && !b.leaf_;
}

}  // namespace model
