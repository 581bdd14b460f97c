// The closed-solid test, container labels and the reasons a container is not a solid.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "model/Solids.h"
#include "model/src/entities/HandleAccess.h"
#include "model/src/state/FlatIdMap.h"

namespace model {
namespace {

/// The valid group or component instance the element names, as a container handle.
std::optional<Container> AsContainer(const DrawingElement& element) {
  if (!element.IsValid()) return std::nullopt;
  if (element.Kind() != EntityKind::Group && element.Kind() != EntityKind::ComponentInstance) {
    return std::nullopt;
  }
  return Container(element.State(), element.Id(), element.Kind());
}

/// The first group of the context, else its first component instance.
std::optional<DrawingElement> FirstNestedContainer(const Entities& context) {
  const std::vector<Group> groups = context.Groups();
  if (!groups.empty()) return groups.front();
  const std::vector<ComponentInstance> instances = context.Instances();
  if (!instances.empty()) return instances.front();
  return std::nullopt;
}

}  // namespace

bool IsSolid(const Entities& context) {
  if (!context.Groups().empty() || !context.Instances().empty()) return false;
  const std::vector<Face> faces = context.Faces();
  if (faces.empty()) return false;
  // Each edge's first two uses, by face and direction, and how many uses it has; read from
  // the records, since a handle per loop and use would cost more than the test.
  struct EdgeUses {
    std::uint64_t count = 0;
    std::uint64_t face[2] = {0, 0};
    bool reversed[2] = {false, false};
  };
  const detail::ModelState& state = *detail::ResolveState(context.State());
  detail::FlatIdMap<EdgeUses> byEdge;
  byEdge.reserve(2 * faces.size());
  for (std::uint64_t i = 0; i < faces.size(); ++i) {
    for (EntityId loop : detail::ReadPayload<detail::FaceData>(state, faces[i].Id(), EntityKind::Face).loops) {
      for (EntityId useId : detail::ReadPayload<detail::LoopData>(state, loop, EntityKind::Loop).edge_uses) {
        const auto& use = detail::ReadPayload<detail::EdgeUseData>(state, useId, EntityKind::EdgeUse);
        if (!use.edge.IsValid()) continue;  // no edge of the context
        EdgeUses& seen = byEdge[use.edge];
        if (seen.count < 2) {
          seen.face[seen.count] = i;
          seen.reversed[seen.count] = use.reversed;
        }
        ++seen.count;
      }
    }
  }
  for (const Edge& edge : context.Edges()) {
    const EdgeUses* seen = byEdge.Find(edge.Id());
    if (seen == nullptr || seen->count != 2) return false;
    if (seen->reversed[0] == seen->reversed[1] || seen->face[0] == seen->face[1]) return false;
  }
  return true;
}

std::string ContainerLabel(const DrawingElement& element) {
  std::string name;
  std::string fallback = "a group";
  if (const std::optional<Container> container = AsContainer(element)) {
    name = container->Name();
    if (element.Kind() == EntityKind::ComponentInstance) {
      fallback = "a component";
      if (name.empty()) name = container->Definition().Name();
    }
  }
  return name.empty() ? fallback : "\"" + name + "\"";
}

std::optional<std::string> SolidDiagnostics(const DrawingElement& element) {
  const std::optional<Container> container = AsContainer(element);
  if (!container) return "solid tools work on solid groups or components";
  const Entities context = container->Definition().Entities();
  const std::string label = ContainerLabel(element);
  if (const std::optional<DrawingElement> nested = FirstNestedContainer(context)) {
    const std::string inner = ContainerLabel(*nested);
    const char* kind = element.Kind() == EntityKind::Group ? "group" : "component";
    const std::string around = inner.starts_with('"') ? inner : std::string("it");
    return label + " holds " + inner +
           " inside it; a solid holds only faces and edges, so explode the " + kind + " around " +
           around + " first";
  }
  if (context.Faces().empty()) return label + " has no faces, so it is not a solid";
  if (IsSolid(context)) return std::nullopt;
  return label + " is not a closed solid; each of its edges must join exactly two faces";
}

}  // namespace model
