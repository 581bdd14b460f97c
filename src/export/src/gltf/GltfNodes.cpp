// The node tree of groups and component instances, walked with an explicit stack.
#include "export/GltfNodes.h"

#include <cmath>
#include <utility>

#include "export/GltfMeshes.h"

namespace gltf {
namespace {

using Affine = cgmath::Affine3<double>;

/// A group or instance met in a context, with what its node needs once its content is done.
struct Element {
  model::Container container;
  std::string name;
  std::optional<model::Material> material;
  Affine world;
  bool orthogonal = false;
  std::optional<std::uint64_t> mesh;
};

/// One drawing context being walked: its groups then instances, the next one to take, and
/// the nodes made for them so far.
struct Frame {
  std::vector<model::Container> containers;
  std::size_t next = 0;
  std::optional<model::Material> material;
  Affine pending;
  std::vector<std::uint64_t> nodes;
  /// The element whose content this frame walks; none for the walk's own context.
  std::optional<Element> owner;
};

Frame MakeFrame(const model::Entities& entities, std::optional<model::Material> material, const Affine& pending) {
  Frame frame;
  for (const model::Group& group : entities.Groups()) frame.containers.push_back(group);
  for (const model::ComponentInstance& instance : entities.Instances()) frame.containers.push_back(instance);
  frame.material = std::move(material);
  frame.pending = pending;
  return frame;
}

std::string NameOf(const model::Container& container) {
  std::string name = container.Name();
  if (!name.empty()) return name;
  if (container.Kind() == model::EntityKind::Group) return "Group";
  return container.Definition().Name();
}

bool IsIdentity(const Affine& m) {
  return m.x_axis.x == 1.0 && m.x_axis.y == 0.0 && m.x_axis.z == 0.0 && m.y_axis.x == 0.0 && m.y_axis.y == 1.0 &&
         m.y_axis.z == 0.0 && m.z_axis.x == 0.0 && m.z_axis.y == 0.0 && m.z_axis.z == 1.0 &&
         m.translation.x == 0.0 && m.translation.y == 0.0 && m.translation.z == 0.0;
}

}  // namespace

bool IsOrthogonal(const Affine& placement) {
  const auto rightAngle = [](const cgmath::Vector3<double>& a, const cgmath::Vector3<double>& b) {
    // Written so that a NaN anywhere fails the test.
    return std::abs(Dot(a, b)) <= 1e-6 * Length(a) * Length(b);
  };
  return rightAngle(placement.x_axis, placement.y_axis) && rightAngle(placement.x_axis, placement.z_axis) &&
         rightAngle(placement.y_axis, placement.z_axis);
}

std::uint64_t AddNode(ExportContext& context, std::string name, const std::optional<Affine>& placement,
                      std::optional<std::uint64_t> mesh, const std::vector<std::uint64_t>& children) {
  nlohmann::json node = {{"name", std::move(name)}};
  if (placement && !IsIdentity(*placement)) {
    // R·M·R⁻¹ with R taking (x, y, z) to (x, z, -y), column-major.
    const std::array<double, 12> m = placement->ToArray();
    node["matrix"] = {m[0], m[2], -m[1], 0.0, m[6], m[8], -m[7], 0.0, -m[3], -m[5], m[4], 0.0, m[9], m[11], -m[10], 1.0};
  }
  if (mesh) node["mesh"] = *mesh;
  if (!children.empty()) node["children"] = children;
  context.nodes.push_back(std::move(node));
  return context.nodes.size() - 1;
}

std::expected<std::vector<std::uint64_t>, std::string> BuildNodes(ExportContext& context,
                                                                  const model::Entities& entities,
                                                                  const std::optional<model::Material>& inheritedMaterial,
                                                                  const Affine& pendingTransform) {
  // Script-built models nest without bound, so the walk keeps its own stack: a frame per
  // context entered, its element's node made once the frame's content is done.
  std::vector<Frame> stack;
  stack.push_back(MakeFrame(entities, inheritedMaterial, pendingTransform));
  while (true) {
    Frame& frame = stack.back();
    if (frame.next == frame.containers.size()) {
      if (!frame.owner) return std::move(frame.nodes);
      Element owner = std::move(*frame.owner);
      std::vector<std::uint64_t> children = std::move(frame.nodes);
      stack.pop_back();
      if (!children.empty() || owner.mesh) {
        const std::uint64_t node =
            AddNode(context, std::move(owner.name), owner.orthogonal ? std::optional<Affine>(owner.world) : std::nullopt,
                    owner.mesh, children);
        stack.back().nodes.push_back(node);
      }
      continue;
    }
    const model::Container container = frame.containers[frame.next++];
    Element element;
    element.name = NameOf(container);
    if (!container.IsVisible()) continue;
    element.material = container.Material();
    if (!element.material) element.material = frame.material;
    element.world = frame.pending * container.Transformation();
    element.orthogonal = IsOrthogonal(element.world);
    const model::Entities content = container.Definition().Entities();
    auto mesh = BuildMeshes(context, content, element.name, element.material,
                            element.orthogonal ? std::nullopt : std::optional<Affine>(element.world));
    if (!mesh) return std::unexpected(std::move(mesh.error()));
    element.mesh = *mesh;
    const Affine pending = element.orthogonal ? Affine::Identity() : element.world;
    Frame inner = MakeFrame(content, element.material, pending);
    element.container = container;
    inner.owner = std::move(element);
    stack.push_back(std::move(inner));  // `frame` is not used past this point
  }
}

}  // namespace gltf
