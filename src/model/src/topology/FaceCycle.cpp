// Walking the face cycle to the left of a half-edge among the edges of one plane.
#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "model/src/topology/FaceSplit.h"

namespace model::detail {
namespace {

struct FanEntry {
  double angle;
  EntityId edge;
  bool reversed;
};

}  // namespace

// Adds the edges of the cycle to `output` without clearing it. The walk ends when a half-edge
// comes round again or when the current edge is not found in the fan at its head.
void TraceFaceCycle(const SplitFacesState& split, const Plane& plane, EntityId edge,
                    bool reversed, std::unordered_set<EntityId, IdHash>& output) {
  ModelState& state = *split.state;
  // Direction is part of the key, so a dangling edge can be walked out and back before the walk
  // counts as closed.
  std::set<std::pair<EntityId, bool>> visited;
  EntityId current = edge;
  bool currentReversed = reversed;
  std::vector<FanEntry> fan;
  while (visited.insert({current, currentReversed}).second) {
    const EdgeData& data = PayloadOf<EdgeData>(state, current);
    const EntityId s = data.start;
    const EntityId t = data.end;
    const EntityId head = currentReversed ? s : t;

    const std::span<const EntityId> between = state.EdgesBetween(split.context, s, t);
    const std::vector<EntityId> parallel(between.begin(), between.end());
    // Edges of the plane that join the same two vertices are all collected, not just the one being
    // walked.
    for (EntityId id : parallel) {
      if (EdgeLiesInPlane(split, plane, id)) output.insert(id);
    }

    const cgmath::Point2<double> h = plane.Project(PayloadOf<VertexData>(state, head).position);
    const std::span<const EntityId> at = state.EdgesAtVertex(split.context, head);
    const std::vector<EntityId> around(at.begin(), at.end());
    fan.clear();
    for (EntityId id : around) {
      const EdgeData& f = PayloadOf<EdgeData>(state, id);
      if (f.start == f.end || !EdgeLiesInPlane(split, plane, id)) continue;
      // Each fan entry is seen as leaving the head, so an edge that ends there is entered as
      // reversed.
      const bool leaves = f.start == head;
      const EntityId far = leaves ? f.end : f.start;
      const cgmath::Point2<double> o = plane.Project(PayloadOf<VertexData>(state, far).position);
      const double angle = std::atan2(o.y - h.y, o.x - h.x);
      // A NaN angle (non-finite position) sorts last, keeping the order strict and weak.
      fan.push_back({std::isnan(angle) ? 4.0 : angle, id, !leaves});
    }
    std::sort(fan.begin(), fan.end(), [](const FanEntry& x, const FanEntry& y) {
      return std::tie(x.angle, x.edge, x.reversed) < std::tie(y.angle, y.edge, y.reversed);
    });
    // The twin is the current edge looking back from the head; an edge off the plane or with equal
    // ends has none.
    const auto twin = std::find_if(fan.begin(), fan.end(), [&](const FanEntry& entry) {
      return entry.edge == current && entry.reversed != currentReversed;
    });
    if (twin == fan.end()) return;
    const std::size_t n = fan.size();
    const std::size_t i = static_cast<std::size_t>(twin - fan.begin());
    // The entry before the twin in ascending angle is the next one clockwise, which keeps the face
    // on the left. Arriving eastwards with a fan at 0, π/2 and π, the twin is π (i = 2), and (2 +
    // 3 - 1) % 3 = 1 picks the left turn at π/2. With one entry the twin itself is chosen and the
    // walk turns back.
    const FanEntry& next = fan[(i + n - 1) % n];
    current = next.edge;
    currentReversed = next.reversed;
  }
}

}  // namespace model::detail
