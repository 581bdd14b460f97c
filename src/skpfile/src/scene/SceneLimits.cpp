// Depth-first walk over the definitions that the root's placements expand, with an explicit
// stack and each definition's totals computed once.
#include "skpfile/src/scene/SceneLimits.h"

#include <algorithm>
#include <unordered_map>

#include "skpfile/Scene.h"
#include "skpfile/SceneOperations.h"
#include "skpfile/src/records/Limits.h"
#include "skpfile/src/scene/InstanceFacts.h"

namespace skpfile::detail {

namespace {

// What expanding one geometry places below it.
struct Totals {
  // Counts placements, not definitions: a definition placed ten times adds ten, plus ten times
  // what lies below it.
  std::uint64_t nodes = 0;
  std::uint64_t triangles = 0;
  std::uint64_t height = 0;  // definitions on the longest chain below, this one included
};

// One geometry being walked. The root's frame is at the bottom of the stack, and those above it
// are the chain of open definitions.
struct Frame {
  const GeometryBuilder* geometry = nullptr;
  std::optional<std::int64_t> id;  // empty for the root
  std::size_t next = 0;            // next instance to visit
  Totals totals;
};

enum class Visit { Open, Done };

[[noreturn]] void ThrowTooDeep(std::int64_t id) {
  throw SceneError("Component instances nest deeper than " + std::to_string(kMaxNesting) + " levels", id);
}

// Counts add up over siblings, but height takes the larger, since only nested definitions deepen a
// chain.
void Add(Totals& to, const Totals& child) {
  to.nodes = AddCapped(to.nodes, child.nodes);
  to.triangles = AddCapped(to.triangles, child.triangles);
  to.height = std::max(to.height, child.height);
}

}  // namespace

std::uint64_t TriangleBound(const RawParsed& raw, const GeometryBuilder& geometry) {
  std::uint64_t bound = 0;
  for (const auto& [id, face] : geometry.faces) {
    std::uint64_t corners = 0;
    for (const auto& loop : face.loops) corners += loop.size();
    // Each hole adds two bridge corners; a ring of n corners gives at most n − 2 triangles.
    corners += 2 * (face.loops.empty() ? 0 : face.loops.size() - 1);
    // Also keeps the unsigned `corners - 2` below from wrapping around.
    if (corners < 3) continue;
    const auto color = [&](const std::optional<std::uint64_t>& m) {
      std::optional<std::int64_t> signedId;
      if (m) signedId = static_cast<std::int64_t>(*m);
      return material_color(find_material(raw, signedId));
    };
    const std::optional<Rgba> front = color(face.front_material), back = color(face.back_material);
    // Sides of equal colour count once. A square with a square hole has 4 + 4 + 2 = 10 corners, so
    // at most 8 triangles, or 16 when the two sides differ.
    const std::uint64_t sides = front == back ? 1 : 2;
    bound = AddCapped(bound, (corners - 2) * sides);
  }
  return bound;
}

// Each definition is walked once and its totals reused. If the root places A ten times, A places B
// ten times and B places C ten times, the totals are 10 for B, 110 for A and 1110 nodes for the
// root, without visiting 1110 placements.
void CheckSceneLimits(const RawParsed& raw, SceneKind kind) {
  std::unordered_map<std::int64_t, Visit> visits;
  std::unordered_map<std::int64_t, Totals> done;
  std::vector<Frame> stack;
  stack.push_back({&raw.root.geometry, std::nullopt, 0,
                   {0, kind == SceneKind::Flat ? TriangleBound(raw, raw.root.geometry) : 0, 0}});
  Totals all;
  while (!stack.empty()) {
    // This reference is invalid after the push_back below, so that branch continues without
    // touching it again.
    Frame& frame = stack.back();
    if (frame.next < frame.geometry->instances.size()) {
      const RawInstance& instance = frame.geometry->instances[frame.next++];
      // Counted before the definition is looked up, because an instance without one still becomes
      // a node.
      frame.totals.nodes = AddCapped(frame.totals.nodes, 1);
      const RawDefinition* definition = DefinitionOf(raw, instance);
      if (!definition) continue;
      const auto id = static_cast<std::int64_t>(*instance.definition_id);
      const auto visit = visits.find(id);
      // Open means that the definition is still on the stack, so this placement lies inside
      // itself.
      if (visit != visits.end() && visit->second == Visit::Open) {
        throw SceneError("Recursive component definition", id);
      }
      if (visit != visits.end()) {  // done before: its totals hold for this placement too
        const Totals& below = done.at(id);
        // The root's frame is not a level, hence the − 1: with three frames open and a height of 4
        // below, the chain is 2 + 4 = 6 deep.
        if (stack.size() - 1 + below.height > kMaxNesting) ThrowTooDeep(id);
        Add(frame.totals, below);
        continue;
      }
      // Here the size already equals the new definition's depth: with only the root open it is 1.
      if (stack.size() > kMaxNesting) ThrowTooDeep(id);
      visits.emplace(id, Visit::Open);
      const std::uint64_t own = kind == SceneKind::Flat ? TriangleBound(raw, definition->geometry) : 0;
      stack.push_back({&definition->geometry, id, 0, {0, own, 0}});
      continue;
    }
    Frame finished = std::move(stack.back());
    stack.pop_back();
    if (!finished.id) {
      all = finished.totals;
      break;
    }
    // Counts the definition itself, so one that places no known definition has height 1.
    finished.totals.height += 1;
    visits[*finished.id] = Visit::Done;
    done.emplace(*finished.id, finished.totals);
    // The top frame is now the one that placed this definition; the placement itself was counted
    // there already.
    Add(stack.back().totals, finished.totals);
  }
  if (all.nodes > kMaxSceneNodes) {
    throw SceneError("The scene would hold more than " + std::to_string(kMaxSceneNodes) +
                     " instance nodes");
  }
  if (all.triangles > kMaxSceneTriangles) {
    throw SceneError("The scene would hold more than " + std::to_string(kMaxSceneTriangles) +
                     " triangles");
  }
}

}  // namespace skpfile::detail
