// Edits of a component definition: its name, its camera-facing flag, its plugin data read,
// and moving its origin and axes without moving any instance on screen.
#include <cmath>

#include "cgmath/Affine3.h"
#include "model/ChangeCategories.h"
#include "model/Entities.h"
#include "model/Entity.h"
#include "model/ModelOperation.h"
#include "model/TransformationCheck.h"
#include "model/src/edits/LookupGuard.h"
#include "model/src/entities/ContainerEdits.h"
#include "model/src/entities/EditFrame.h"
#include "model/src/entities/HandleAccess.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace model {
namespace {

// Applied to squared lengths and dot products, so an axis length may be off by about half of this:
// 1 + 1e-11 squares to about 1 + 2e-11 and passes, 1 + 1e-10 squares to about 1 + 2e-10 and fails.
constexpr double kRigidTolerance = 1e-10;

/// The live definition record behind `definition`, or code 0 "invalid component".
std::expected<const detail::DefinitionData*, ModelError> LiveDefinition(const detail::ModelState& state,
                                                                        const ComponentDefinition& definition) {
  const auto* data = detail::LivePayload<detail::DefinitionData>(state, definition.Id(),
                                                                 EntityKind::ComponentDefinition);
  if (data == nullptr) return std::unexpected(ModelError(ModelError::kInvalidEntity, "invalid component"));
  return data;
}

/// Finite, invertible, unit orthogonal axes and a positive determinant.
bool IsRightHandedRigidFrame(const cgmath::Affine3<double>& axes) {
  if (!IsValidTransformation(axes)) return false;
  // The images of the unit vectors are the frame's axes. Translation does not affect vectors, so
  // the new origin may lie anywhere.
  const cgmath::Vector3<double> x = axes.ApplyVector({1, 0, 0});
  const cgmath::Vector3<double> y = axes.ApplyVector({0, 1, 0});
  const cgmath::Vector3<double> z = axes.ApplyVector({0, 0, 1});
  for (const auto& axis : {x, y, z}) {
    // Written as a negated comparison so that a NaN fails the test.
    if (!(std::abs(cgmath::Dot(axis, axis) - 1.0) <= kRigidTolerance)) return false;
  }
  for (const double dot : {cgmath::Dot(x, y), cgmath::Dot(x, z), cgmath::Dot(y, z)}) {
    if (!(std::abs(dot) <= kRigidTolerance)) return false;
  }
  // A mirrored frame such as x, y, -z passes the length and angle tests, and only its determinant
  // of -1 gives it away.
  return axes.Determinant() > 0.0;
}

/// The definition's contents in the order they are moved: vertices, guides, texts,
/// dimensions, section planes, then instances and groups by id.
std::vector<DrawingElement> DefinitionContents(const Entities& contents) {
  std::vector<DrawingElement> elements;
  // Edges are not listed, because an edge takes its position from its vertices; adding one would
  // name the same geometry twice.
  for (const Vertex& v : contents.Vertices()) elements.emplace_back(v.State(), v.Id(), EntityKind::Vertex);
  for (const Guide& g : contents.Guides()) elements.push_back(g);
  for (const Text& t : contents.Texts()) elements.push_back(t);
  for (const LinearDimension& d : contents.Dimensions()) elements.push_back(d);
  for (const SectionPlane& s : contents.SectionPlanes()) elements.push_back(s);
  for (ElementIterator it = contents.Containers(); !it.AtEnd(); ++it) elements.push_back(it.Current());
  return elements;
}

}  // namespace

std::optional<std::string> ComponentDefinition::PluginData(std::string_view pluginId) const {
  return detail::FindPluginData(detail::ReadPayload<detail::DefinitionData>(*this).plugin_data, pluginId);
}

std::expected<void, ModelError> ComponentDefinition::SetName(ModelOperation& op, std::string name) const {
  auto locked = detail::LockEntityForEdit(State(), op, "invalid rename operation");
  if (!locked) return std::unexpected(std::move(locked.error()));
  // The reference stays valid because `locked` holds the shared pointer until the method returns.
  detail::ModelState& state = **locked;
  auto data = LiveDefinition(state, *this);
  if (!data) return std::unexpected(std::move(data.error()));
  // Setting the present name succeeds without opening a writer or marking a change.
  if ((*data)->name == name) return {};
  // Copied out ahead of the write, because `data` points into the record that is about to be
  // modified.
  const std::uint64_t context = (*data)->context;
  detail::MutationWriter writer(state);
  writer.Modify(Id()).As<detail::DefinitionData>().name = std::move(name);
  writer.Commit();
  // Marked after the commit, against the context the definition belongs to and under this
  // operation's serial.
  state.MarkChanged(op.Serial(), context, kNameChange);
  return {};
}

std::expected<void, ModelError> ComponentDefinition::SetFacingCamera(ModelOperation& op, bool facing) const {
  auto locked = detail::LockEntityForEdit(State(), op, "invalid camera facing operation");
  if (!locked) return std::unexpected(std::move(locked.error()));
  detail::ModelState& state = **locked;
  auto data = LiveDefinition(state, *this);
  if (!data) return std::unexpected(std::move(data.error()));
  // An unchanged flag returns success before a writer is opened.
  if ((*data)->faces_camera == facing) return {};
  detail::MutationWriter writer(state);
  writer.Modify(Id()).As<detail::DefinitionData>().faces_camera = facing;
  writer.Commit();
  return {};
}

std::expected<void, ModelError> ComponentDefinition::ChangeAxes(ModelOperation& op,
                                                                const cgmath::Affine3<double>& axes) const {
  auto locked = detail::LockEntityForEdit(State(), op, "invalid change axes operation");
  if (!locked) return std::unexpected(std::move(locked.error()));
  const std::shared_ptr<detail::ModelState> state = std::move(*locked);
  if (!IsValid() || !LiveDefinition(*state, *this)) {
    return std::unexpected(ModelError(ModelError::kInvalidEntity, "invalid component definition"));
  }
  // Checked before anything is written. Scale, skew or mirroring would otherwise pass into the
  // contents through the inverse and into each instance's placement.
  if (!IsRightHandedRigidFrame(axes)) {
    return std::unexpected(
        ModelError(ModelError::kTransform, "axes must be a finite right-handed rigid frame"));
  }
  // The comparison is exact, so a frame that differs from identity only by rounding still goes
  // through the full edit.
  if (axes == cgmath::Affine3<double>::Identity()) return {};
  return detail::GuardLookups("changing axes", [&]() -> std::expected<void, ModelError> {
    // Opened before both stages, since contents and instances have to change together: either
    // stage alone would shift what is seen on screen.
    detail::MutationWriter writer(*state);
    const std::vector<DrawingElement> contents = DefinitionContents(Entities());
    // A definition without contents skips to the instances, whose placements still take the new
    // axes.
    if (!contents.empty()) {
      // Contents move by the inverse and instances by the axes, and the two cancel: (T * A) *
      // (A^-1 * p) = T * p. With axes shifted by 2 along x and an instance at x = 10, a point at 5
      // becomes 3, the instance moves to 12, and the point still appears at 15.
      if (auto moved = Entities().ApplyTransform(op, contents, axes.Inverse(), AttachedAnnotations::Follow);
          !moved) {
        return moved;
      }
    }
    const std::span<const EntityId> instances = state->InstancesOfDefinition(Id());
    // The ids are copied because the span views a list held by the state, and the loop writes to
    // that state.
    for (EntityId instance : std::vector<EntityId>(instances.begin(), instances.end())) {
      // The axes stand on the right because they are given in the definition's own space. For an
      // instance turned 90 degrees about z, axes shifted by (2,0,0) move its origin by (0,2,0) in
      // the parent.
      const auto& placed = state->RecordAt(instance).As<detail::ContainerData>();
      if (auto set = detail::SetContainerTransformation(*state, instance, op.Serial(),
                                                        placed.transformation * axes);
          !set) {
        return set;
      }
    }
    // Reached only when the contents and all instances were updated; a failure in either stage
    // returns earlier.
    writer.Commit();
    return {};
  });
}

}  // namespace model
