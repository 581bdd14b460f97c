// Counting placed faces and edges over the definition graph, and the machine's budget.
#include "application/PlacementBudget.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/SystemMemory.h"

namespace application {
namespace {

constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();

std::uint64_t Add(std::uint64_t a, std::uint64_t b) { return a > kMost - b ? kMost : a + b; }

struct ContextCounts {
  PlacedCounts own;
  std::vector<model::Entities> children;  ///< the context of each container, once per container
  PlacedCounts placed;
  int state = 0;  ///< 0 not reached, 1 on the walk's stack, 2 counted
};

ContextCounts ReadContext(const model::Entities& context) {
  ContextCounts counts;
  counts.own.faces = context.Faces().size();
  counts.own.edges = context.Edges().size();
  for (const model::ComponentInstance& instance : context.Instances()) {
    counts.children.push_back(instance.Definition().Entities());
  }
  for (const model::Group& group : context.Groups()) {
    counts.children.push_back(group.Definition().Entities());
  }
  return counts;
}

}  // namespace

PlacedCounts CountPlaced(const model::Model& model) {
  // Each context is read once, when first reached, and counted once all its children are,
  // however often it is placed; depth first from the root without recursion. Elements of
  // the map keep their place as it grows.
  std::unordered_map<std::uint64_t, ContextCounts> contexts;
  const model::Entities root = model.RootContext();
  contexts.emplace(root.Context(), ReadContext(root));
  std::vector<std::pair<std::uint64_t, std::size_t>> stack = {{root.Context(), 0}};
  contexts.at(root.Context()).state = 1;
  while (!stack.empty()) {
    auto& [index, next] = stack.back();
    ContextCounts& counts = contexts.at(index);
    if (next < counts.children.size()) {
      const model::Entities& child = counts.children[next++];
      auto found = contexts.find(child.Context());
      if (found == contexts.end()) found = contexts.emplace(child.Context(), ReadContext(child)).first;
      // A context on the stack again would be a cycle, which a model never holds; it adds nothing.
      if (found->second.state == 0) {
        found->second.state = 1;
        stack.emplace_back(child.Context(), 0);
      }
      continue;
    }
    counts.placed = counts.own;
    for (const model::Entities& child : counts.children) {
      const auto found = contexts.find(child.Context());
      if (found == contexts.end() || found->second.state != 2) continue;
      counts.placed.faces = Add(counts.placed.faces, found->second.placed.faces);
      counts.placed.edges = Add(counts.placed.edges, found->second.placed.edges);
    }
    counts.state = 2;
    stack.pop_back();
  }
  return contexts.at(root.Context()).placed;
}

PlacementBudget BudgetForMemory(std::uint64_t physicalBytes) {
  if (physicalBytes == 0) return {};
  const std::uint64_t half = physicalBytes / 2;
  return {std::max<std::uint64_t>(half / kBytesPerPlacedFace, 1),
          std::max<std::uint64_t>(half / kBytesPerPlacedEdge, 1)};
}

PlacementBudget DefaultPlacementBudget() { return BudgetForMemory(platform::PhysicalMemoryBytes()); }

std::optional<std::string> CheckPlacementBudget(const model::Model& model, const PlacementBudget& budget) {
  const PlacedCounts placed = CountPlaced(model);
  if (budget.faces != 0 && placed.faces > budget.faces) {
    return fmt::format("This model places {} faces, more than this computer can show (at most {})", placed.faces,
                       budget.faces);
  }
  if (budget.edges != 0 && placed.edges > budget.edges) {
    return fmt::format("This model places {} edges, more than this computer can show (at most {})", placed.edges,
                       budget.edges);
  }
  return std::nullopt;
}

}  // namespace application
