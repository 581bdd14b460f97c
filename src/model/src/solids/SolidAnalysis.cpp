// The closed-solid test, container labels and the reasons a container is not a solid.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "model/Solids.h"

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
  struct EdgeUses {
    std::vector<std::uint64_t> faces;
    std::uint32_t reversed = 0;
  };
  std::unordered_map<std::uint64_t, EdgeUses> uses;
  for (std::uint64_t i = 0; i < faces.size(); ++i) {
    for (const Loop& loop : faces[i].Loops()) {
      for (const EdgeUse& use : loop.EdgeUses()) {
        EdgeUses& entry = uses[use.Edge().Id().GetValue()];
        entry.faces.push_back(i);
        if (use.IsReversed()) ++entry.reversed;
      }
    }
  }
  for (const Edge& edge : context.Edges()) {
    const auto it = uses.find(edge.Id().GetValue());
    if (it == uses.end()) return false;
    const EdgeUses& entry = it->second;
    if (entry.faces.size() != 2 || entry.reversed != 1 || entry.faces[0] == entry.faces[1]) {
      return false;
    }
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
