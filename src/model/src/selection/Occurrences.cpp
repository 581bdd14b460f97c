// Occurrence traversal with an explicit stack (nesting depth comes from files), the search
// for the first camera-facing instance, and face loop reading.
#include "model/Occurrences.h"

#include <unordered_set>
#include <utility>

#include "model/src/state/Check.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/Resolve.h"

namespace model {
namespace {

/// What a step's container contributes: its definition, placement and material.
struct ContainerParts {
  ComponentDefinition definition;
  // Placement relative to the parent context; callers multiply it onto the parent's
  // transformation.
  cgmath::Affine3<double> transformation;
  std::optional<Material> material;
};

// Yields nothing for invalid elements and for kinds other than groups and component instances,
// which lets callers use it as the test for a container step.
std::optional<ContainerParts> PartsOf(const DrawingElement& element) {
  if (!element.IsValid()) return std::nullopt;
  if (element.Kind() == EntityKind::Group) {
    const Group group(element.State(), element.Id());
    return ContainerParts{group.Definition(), group.Transformation(), group.Material()};
  }
  if (element.Kind() == EntityKind::ComponentInstance) {
    const ComponentInstance instance(element.State(), element.Id(), EntityKind::ComponentInstance);
    return ContainerParts{instance.Definition(), instance.Transformation(), instance.Material()};
  }
  return std::nullopt;
}

/// The innermost material with one wins; a material without texture clears the texture.
void Inherit(ContextOccurrence& occurrence, const std::optional<Material>& material) {
  // Without a valid material the values inherited so far stay in force.
  if (!material || !material->IsValid()) return;
  occurrence.inherited_color = material->Color();
  if (material->HasTexture()) {
    occurrence.inherited_texture_material = *material;
  } else {
    // Colour and texture change together. A plain red material inside a textured container gives
    // red without texture, not red under the outer texture.
    occurrence.inherited_texture_material.reset();
  }
}

/// One occurrence whose containers are being walked: first the instances, then the groups,
/// each list read when its turn comes.
struct Frame {
  ContextOccurrence occurrence;
  std::vector<DrawingElement> children;
  // Index of the next child to enter. It is advanced before the child is walked, so the frame
  // resumes with the following one.
  std::size_t next = 0;
  // False while `children` holds instances, true once it holds groups.
  bool groups = false;
};

std::vector<DrawingElement> InstancesOf(const Entities& context) {
  std::vector<DrawingElement> result;
  for (const ComponentInstance& instance : context.Instances()) result.push_back(instance);
  return result;
}

std::vector<DrawingElement> GroupsOf(const Entities& context) {
  std::vector<DrawingElement> result;
  for (const Group& group : context.Groups()) result.push_back(group);
  return result;
}

const detail::ModelState& StateOf(const Face& face) {
  const detail::ModelState* state = detail::ResolveState(face.State());
  // The check has to precede the dereference below, because a null state is among the conditions
  // it is given.
  detail::CheckEntityResolves(state != nullptr && face.IsValid() && face.Kind() == EntityKind::Face,
                              face.Id());
  return *state;
}

}  // namespace

[[nodiscard]] std::expected<void, ModelError> VisitContextOccurrences(
    const InstancePath& path, const std::function<void(const ContextOccurrence&)>& visit) {
  // A path with a leaf names a single element rather than a context to walk, so it is refused
  // before anything is visited.
  if (!path.IsValid() || path.HasLeaf()) {
    return std::unexpected(ModelError(ModelError::kInvalidEntity,
                                      "occurrence traversal requires a valid drawing context"));
  }
  // The three empty values are the definition, colour and texture material. The loop below fills
  // them from the path's steps, and at the root they stay empty.
  ContextOccurrence first{path,         path.Context(), path.Transformation(),         std::nullopt,
                          std::nullopt, std::nullopt,   FindFacingCameraInstance(path)};
  // Steps run from the root inwards, so the innermost definition and the innermost valid material
  // end up in place.
  for (const DrawingElement& step : path.Steps()) {
    const std::optional<ContainerParts> parts = PartsOf(step);
    if (!parts) continue;
    first.definition = parts->definition;
    Inherit(first, parts->material);
  }

  visit(first);
  std::vector<Frame> stack;
  stack.push_back(Frame{std::move(first), {}, 0, false});
  // Read from the frame's copy, since `first` has been moved from by now.
  stack.back().children = InstancesOf(stack.back().occurrence.context);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    // A used-up instance list is replaced by the group list, and a used-up group list ends the
    // frame. All instances and their contents are therefore visited before the first group of the
    // same context.
    if (frame.next == frame.children.size()) {
      if (frame.groups) {
        stack.pop_back();
      } else {
        frame.groups = true;
        frame.children = GroupsOf(frame.occurrence.context);
        frame.next = 0;
      }
      continue;
    }
    const DrawingElement container = frame.children[frame.next++];
    const ContextOccurrence& parent = frame.occurrence;
    std::expected<InstancePath, ModelError> childPath = parent.path.Append(container);
    // Occurrences already passed to `visit` are not taken back when the walk fails here.
    if (!childPath) return std::unexpected(std::move(childPath.error()));
    const std::optional<ContainerParts> parts = PartsOf(container);
    CHECK(parts.has_value(), "an appended container resolves");

    ContextOccurrence child{std::move(*childPath),
                            parts->definition.Entities(),
                            parent.transformation * parts->transformation,
                            parts->definition,
                            parent.inherited_color,
                            parent.inherited_texture_material,
                            parent.facing_camera};
    Inherit(child, parts->material);
    // The outermost camera-facing instance wins, as a value inherited from the parent is kept. The
    // step count includes this instance, matching the i + 1 in FindFacingCameraInstance.
    if (!child.facing_camera && container.Kind() == EntityKind::ComponentInstance &&
        parts->definition.FacingCamera()) {
      child.facing_camera = FacingCameraInstance{child.path.Steps().size(), child.transformation};
    }
    // A parent is visited before its contents, and `child` must be reported before it is moved
    // into the next frame.
    visit(child);
    // `frame` may dangle once the stack grows.
    Frame next{std::move(child), {}, 0, false};
    next.children = InstancesOf(next.occurrence.context);
    stack.push_back(std::move(next));
  }
  return {};
}

std::optional<FacingCameraInstance> FindFacingCameraInstance(const InstancePath& path) {
  if (!path.IsValid()) return std::nullopt;
  cgmath::Affine3<double> transformation = cgmath::Affine3<double>::Identity();
  const std::vector<DrawingElement>& steps = path.Steps();
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const std::optional<ContainerParts> parts = PartsOf(steps[i]);
    if (!parts) continue;
    transformation = transformation * parts->transformation;
    if (steps[i].Kind() == EntityKind::ComponentInstance && parts->definition.FacingCamera()) {
      // The transformation includes this step. For a group, then a camera-facing instance, then a
      // plain instance, the result is step count 2 and the product of the first two
      // transformations.
      return FacingCameraInstance{i + 1, transformation};
    }
  }
  return std::nullopt;
}

std::vector<std::vector<cgmath::Point3<double>>> FaceLoopPoints(
    const Face& face, const cgmath::Affine3<double>& transformation) {
  // An unresolvable face goes to the check in StateOf here, whereas FaceBoundary reports it as an
  // error value.
  return detail::FaceLoopPoints(StateOf(face), face.Id(), transformation);
}

[[nodiscard]] std::expected<std::vector<std::vector<cgmath::Point3<double>>>, ModelError> FaceBoundary(
    const Face& face, const cgmath::Affine3<double>& transformation) {
  const detail::ModelState* state = detail::ResolveState(face.State());
  // The order matters: the state must be known to exist, and the face to be valid, before its
  // record is read.
  if (state == nullptr || !face.IsValid() || state->RecordAt(face.Id()).Kind() != EntityKind::Face) {
    return std::unexpected(
        ModelError(ModelError::kInvalidEntity, "face is deleted or expired", {face.Id()}));
  }
  const std::vector<std::vector<EntityId>> loops = detail::FaceLoopVertices(*state, face.Id());
  for (const std::vector<EntityId>& loop : loops) {
    // The set starts afresh for each loop, so a vertex shared by two loops is accepted. A loop A,
    // B, C, B fails at its fourth entry. Identity is compared, not position.
    std::unordered_set<EntityId> seen;
    for (EntityId vertex : loop) {
      if (!seen.insert(vertex).second) {
        return std::unexpected(
            ModelError(ModelError::kGeometry, "face boundary revisits a vertex", {face.Id()}));
      }
    }
  }
  return detail::FaceLoopPoints(*state, face.Id(), transformation);
}

}  // namespace model
