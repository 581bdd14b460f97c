// Multi-face push/pull planning: the entry, reading the faces, joining and orienting
// surfaces, the stage driver, finishing the plan and resolving each planned edge.
#include "model/src/pushpull/MultiFacePlanner.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "cgmath/Tolerance.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/state/EdgesBetweenPairs.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/ParallelFor.h"
#include "model/src/state/SortedIdMap.h"

namespace model::detail {
namespace {

// Turns a selection of faces, a distance and a transform into a stamped plan for publication.
// PlanExtrudeFaces checks the context and the faces, drops repeats and runs one planner; Plan then
// drives the stages in a fixed order, which share the planner's members. ReadFaces fills `faces`
// and `faceOrder`, BuildSurfaces groups and orients them, later stages place vertices and build
// `plannedFaces`, the checks test those, and FinishPlan turns them into sorted tables. A planner
// serves one plan, because FinishPlan moves the planned faces out. A refusal in a stage ends the
// plan, while an unknown id throws.
bool LinearPartFinite(const cgmath::Affine3<double>& t) {
  return IsFinitePoint(t.x_axis) && IsFinitePoint(t.y_axis) && IsFinitePoint(t.z_axis);
}

// Two selected faces by position in the selection, and whether their loops run the shared
// edge the same way.
struct Adjacency {
  std::size_t f = 0;
  std::size_t g = 0;
  // Two faces that look to the same side run their shared edge in opposite directions, so true
  // means that one of them is turned against the other.
  bool same = false;
};

// A side of a planned loop for FinishPlan's sort: its edge key without the padding of the
// vertex keys, compared in the key's order, then its position.
struct Side {
  std::uint64_t firstVertex = 0;
  std::uint64_t secondVertex = 0;
  std::int32_t firstSurface = -1;
  std::int32_t secondSurface = -1;
  std::size_t position = 0;

  // The ends were put in order by OrderedEdge before they were stored, so the rebuilt key has its
  // smaller end first too.
  [[nodiscard]] EdgeKey Key() const {
    return {{EntityId(firstVertex), firstSurface}, {EntityId(secondVertex), secondSurface}};
  }
  [[nodiscard]] bool SameKey(const Side& o) const {
    return firstVertex == o.firstVertex && secondVertex == o.secondVertex && firstSurface == o.firstSurface &&
           secondSurface == o.secondSurface;
  }
  // This must stay the order of EdgeKey: first vertex, first surface, second vertex, second
  // surface. FinishPlan appends the keys to `newEdges` in this order and takes the last place as
  // the key's place. The position only breaks ties between sides of one edge.
  friend bool operator<(const Side& a, const Side& b) {
    if (a.firstVertex != b.firstVertex) return a.firstVertex < b.firstVertex;
    if (a.firstSurface != b.firstSurface) return a.firstSurface < b.firstSurface;
    if (a.secondVertex != b.secondVertex) return a.secondVertex < b.secondVertex;
    if (a.secondSurface != b.secondSurface) return a.secondSurface < b.secondSurface;
    return a.position < b.position;
  }
};

// Calls `side(key)` with the edge key of each side of every planned loop, in face, loop and
// side order.
template <typename SideFn>
void ForEachSideKey(const std::vector<PlannedFace>& faces, const SideFn& side) {
  // Positions are counted by the order of these calls, and `loopEdges` is indexed by them, so each
  // pass has to walk the faces the same way. A loop of n keys gives n sides, the last one running
  // back to the first key.
  for (const PlannedFace& face : faces) {
    for (const auto& loop : face.loops) {
      for (std::size_t j = 0; j < loop.size(); ++j) side(OrderedEdge(loop[j], loop[NextCorner(j, loop.size())]));
    }
  }
}

// Each side of the planned loops with its position, sorted. Where the sides' first vertex ids
// are dense enough, each side is written straight into the run of its first vertex (counted
// in a pass before) and each vertex's few sides are sorted among themselves; else they are
// listed and sorted whole.
std::vector<Side> SortedSides(const std::vector<PlannedFace>& faces) {
  std::size_t count = 0;
  std::uint64_t low = ~std::uint64_t{0};
  std::uint64_t high = 0;
  ForEachSideKey(faces, [&](const EdgeKey& key) {
    const std::uint64_t v = key.first.vertex.GetValue();
    low = std::min(low, v);
    high = std::max(high, v);
    ++count;
  });
  std::vector<Side> sides;
  const auto make = [](const EdgeKey& key, std::size_t position) {
    return Side{key.first.vertex.GetValue(), key.second.vertex.GetValue(), key.first.surface, key.second.surface,
                position};
  };
  // Without sides `low` and `high` still hold their starting values, and the range below would
  // mean nothing.
  if (count == 0) return sides;
  const std::uint64_t range = high - low + 1;
  // The counting table needs an entry for each vertex id in the range, so it is used only while
  // that stays in proportion to the sides: 1,000 sides allow a range of up to 12,096 ids. The
  // counts are held in 32 bits, which is why a very large number of sides is sorted whole instead.
  if (range > 8 * count + 4096 || count >= (std::size_t{1} << 31)) {
    sides.reserve(count);
    ForEachSideKey(faces, [&](const EdgeKey& key) { sides.push_back(make(key, sides.size())); });
    std::sort(sides.begin(), sides.end());
    return sides;
  }
  std::vector<std::uint32_t> starts(static_cast<std::size_t>(range) + 1, 0);
  ForEachSideKey(faces, [&](const EdgeKey& key) {
    // Counting one place further on lets the running sum turn counts into starts. With 2, 0 and 3
    // sides for three ids, `starts` goes from 0 2 0 3 to 0 2 2 5, so the third id's sides take
    // places 2 to 4.
    ++starts[static_cast<std::size_t>(key.first.vertex.GetValue() - low) + 1];
  });
  for (std::size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
  sides.resize(count);
  {
    std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
    std::size_t position = 0;
    ForEachSideKey(faces, [&](const EdgeKey& key) {
      // `next` advances inside each vertex's run, while `starts` keeps the bounds that the sort
      // below needs.
      sides[next[static_cast<std::size_t>(key.first.vertex.GetValue() - low)]++] = make(key, position++);
    });
  }
  for (std::size_t v = 0; v + 1 < starts.size(); ++v) {
    // The runs already ascend by first vertex, the leading field of the order, so sorting inside
    // each run sorts the whole array.
    if (starts[v + 1] - starts[v] > 1) std::sort(sides.begin() + starts[v], sides.begin() + starts[v + 1]);
  }
  return sides;
}

}  // namespace

// `toLocal` is not set here: Plan derives it once the transform is known to be invertible.
ExtrudeFacesPlanner::ExtrudeFacesPlanner(std::shared_ptr<ModelState> state, std::uint64_t context,
                                         const cgmath::Affine3<double>& toWorld, double distance,
                                         SeparateFaces separateFaces)
    : state(std::move(state)), context(context), toWorld(toWorld), distance(distance), separateFaces(separateFaces) {}

ConstRecordRef ExtrudeFacesPlanner::RecordOf(EntityId id) const {
  ConstRecordPtr record = state->entity_table.Find(id);
  // A missing id throws instead of returning a Status, so the readers built on this can use the
  // record without a test.
  if (record == nullptr) throw std::out_of_range("multi-face plan: entity id out of range");
  return *record;
}

// A reversed use runs its edge from end to start and therefore begins at the edge's end.
EntityId ExtrudeFacesPlanner::UseStart(const EdgeUseData& use) const {
  const EdgeData& edge = Read<EdgeData>(use.edge);
  return use.reversed ? edge.end : edge.start;
}

// Gives one entry per use, so a face that uses the edge twice is listed twice.
std::vector<EntityId> ExtrudeFacesPlanner::FacesOfEdge(EntityId edge) const {
  std::vector<EntityId> result;
  for (EntityId use : state->EdgeUsesOfEdge(context, edge)) {
    result.push_back(Read<EdgeUseData>(use).face);
  }
  return result;
}

// The span views `otherFaces_`, which the next call overwrites: finish with it before asking about
// another edge. It has one entry per use, not per face.
std::span<const EntityId> ExtrudeFacesPlanner::OtherFacesOfEdge(EntityId edge, EntityId face) {
  otherFaces_.clear();
  for (EntityId use : state->EdgeUsesOfEdge(context, edge)) {
    const EntityId f = Read<EdgeUseData>(use).face;
    if (f != face) otherFaces_.push_back(f);
  }
  return otherFaces_;
}

void KeyPositions::Set(const VertexKey& key, const cgmath::Point3<double>& p) {
  // An insertion shifts the entries behind it, so a built index no longer fits. Find goes back to
  // a binary search until Index is called again.
  indexed_ = false;
  if (keys_.empty() || keys_.back() < key) {
    keys_.push_back(key);
    positions_.push_back(p);
    return;
  }
  // The key is not above the last one here, so the search can't reach the end and `*it` can be
  // read.
  const auto it = std::ranges::lower_bound(keys_, key);
  const auto index = it - keys_.begin();
  if (*it == key) {
    positions_[static_cast<std::size_t>(index)] = p;
    return;
  }
  keys_.insert(it, key);
  positions_.insert(positions_.begin() + index, p);
}

// Gives null for an unknown key. The pointer leads into `positions_`, so a later Set that adds a
// key can invalidate it.
const cgmath::Point3<double>* KeyPositions::Find(const VertexKey& key) const {
  if (!indexed_) {
    const auto it = std::ranges::lower_bound(keys_, key);
    if (it == keys_.end() || *it != key) return nullptr;
    return &positions_[static_cast<std::size_t>(it - keys_.begin())];
  }
  const std::optional<std::size_t> k = index_.Find(key);
  return k ? &positions_[*k] : nullptr;
}

void KeyPositions::Index() {
  index_.Build(keys_);
  indexed_ = true;
}

const cgmath::Point3<double>& KeyPositions::at(const VertexKey& key) const {
  const cgmath::Point3<double>* p = Find(key);
  if (p == nullptr) throw std::out_of_range("multi-face plan: no position for the vertex key");
  return *p;
}

// `keys_` and `positions_` run in parallel, so the offset into the positions is also the key's
// place among the keys. An unknown key throws in `at`.
std::size_t KeyPositions::IndexOf(const VertexKey& key) const {
  return static_cast<std::size_t>(&at(key) - positions_.data());
}

// This is one lookup, not a chain: the key that an alias leads to is not looked up in its turn.
VertexKey ExtrudeFacesPlanner::Alias(const VertexKey& key) const {
  const auto it = vertexAliases.find(key);
  return it == vertexAliases.end() ? key : it->second;
}

// The key's surface is ignored, so for a new key this is where the vertex it was made from stands
// before the move.
cgmath::Point3<double> ExtrudeFacesPlanner::RestPosition(const VertexKey& key) const {
  return toWorld.ApplyPoint(Read<VertexData>(key.vertex).position);
}

// A new key needs its entry in `movedVertices` by now, or `at` throws.
cgmath::Point3<double> ExtrudeFacesPlanner::WorldPosition(const VertexKey& key) const {
  if (!key.IsNew()) return RestPosition(key);
  return movedVertices.at(key);
}

// Refills the caller's storage and keeps the room of loops already there. It only reads the
// planner, which lets CheckPlannedFaces call it from several threads, each with its own `out`.
void ExtrudeFacesPlanner::WorldLoopsInto(const KeyLoops& loops, PolygonSet& out) const {
  out.resize(loops.size());
  for (std::size_t l = 0; l < loops.size(); ++l) {
    out[l].clear();
    out[l].reserve(loops[l].size());
    for (const VertexKey& key : loops[l]) out[l].push_back(WorldPosition(key));
  }
}

PolygonSet ExtrudeFacesPlanner::WorldLoops(const KeyLoops& loops) const {
  PolygonSet result;
  result.reserve(loops.size());
  for (const auto& loop : loops) {
    PointLoop& points = result.emplace_back();
    points.reserve(loop.size());
    for (const VertexKey& key : loop) points.push_back(WorldPosition(key));
  }
  return result;
}

// The selected faces and the neighbours that planned faces replace. CheckCollisions leaves these
// out when it looks for other geometry, and FinishPlan hands the same list to publication.
std::vector<EntityId> ExtrudeFacesPlanner::ErasedFaces() const {
  std::vector<EntityId> erased(faceOrder.begin(), faceOrder.end());
  for (const auto& [index, face] : replacedFaces) erased.push_back(face);
  SortUniqueIds(erased);
  return erased;
}

// Each use gives its start vertex alone. The end is the next use's start, so a loop of four edges
// becomes four keys and closes by itself.
KeyLoops ExtrudeFacesPlanner::ExistingKeyLoops(EntityId face) const {
  KeyLoops loops;
  for (EntityId loop : Read<FaceData>(face).loops) {
    auto& keys = loops.emplace_back();
    for (EntityId use : Read<LoopData>(loop).edge_uses) {
      keys.push_back(VertexKey{UseStart(Read<EdgeUseData>(use)), -1});
    }
  }
  return loops;
}

PlannedFace ExtrudeFacesPlanner::ReplanFace(EntityId face, KeyLoops loops) const {
  PlannedFace planned{std::move(loops), Read<FaceData>(face), false};
  // These ids name the loops of the existing face. The new outline is in the planned face's own
  // `loops`.
  planned.attributes.loops.clear();
  return planned;
}

// Each corner is compared with the next one round the loop, the last with the first. After an
// erasure `j` stays, as the next corner has moved into its place. A B B C A loses one B, then the
// closing A, and ends as A B C. A loop of equal keys shrinks to a single key, and
// CheckPlannedFaces refuses loops of fewer than three.
void RemoveRepeatedCorners(std::vector<VertexKey>& loop) {
  bool erased = true;
  while (erased && loop.size() >= 2) {
    erased = false;
    for (std::size_t j = 0; j < loop.size() && loop.size() >= 2;) {
      if (loop[j] == loop[NextCorner(j, loop.size())]) {
        loop.erase(loop.begin() + static_cast<std::ptrdiff_t>(j));
        erased = true;
      } else {
        ++j;
      }
    }
  }
}

Status ExtrudeFacesPlanner::ReadFaces(std::span<const EntityId> ids) {
  faces.reserve(ids.size());
  for (EntityId id : ids) {
    const FaceData& data = Read<FaceData>(id);
    SelectedFace selected;
    selected.face = id;
    selected.data = data;
    std::vector<EntityId>& met = metEdges_;
    PointLoop& outer = outerScratch_;
    // The two scratch arrays keep their room from face to face, so they have to be emptied for
    // each one.
    met.clear();
    outer.clear();
    selected.loops.reserve(data.loops.size());
    for (std::size_t l = 0; l < data.loops.size(); ++l) {
      const auto& uses = Read<LoopData>(data.loops[l]).edge_uses;
      auto& oriented = selected.loops.emplace_back();
      oriented.reserve(uses.size());
      selectedSides += uses.size();
      for (EntityId useId : uses) {
        const EdgeUseData& use = Read<EdgeUseData>(useId);
        const EdgeData& edge = Read<EdgeData>(use.edge);
        met.push_back(use.edge);
        const EntityId from = use.reversed ? edge.end : edge.start;
        const EntityId to = use.reversed ? edge.start : edge.end;
        // `other` stays invalid until BuildSurfaces finds the face across the edge, and for good
        // where there is none.
        oriented.push_back(OrientedEdge{use.edge, from, to, EntityId::Invalid()});
        if (l == 0) outer.push_back(toWorld.ApplyPoint(Read<VertexData>(from).position));
      }
    }
    // The edges of all loops are sorted together, so an edge shared by the outer loop and a hole
    // is refused as well. BuildSurfaces relies on this when it looks for the one side of a
    // neighbour that runs along an edge.
    std::ranges::sort(met);
    if (std::adjacent_find(met.begin(), met.end()) != met.end()) {
      return std::unexpected(MakeModelError("Extrude can't move a face whose boundary runs along one edge twice."));
    }
    const std::optional<cgmath::Vector3<double>> normal = NewellNormal(outer);
    if (!normal) return std::unexpected(MakeModelError("Extrude can't move a degenerate face."));
    selected.normal = *normal;
    // Taken before the id is pushed, so that `faceOrder[order]` is this face.
    selected.order = faceOrder.size();
    faces.Add(std::move(selected));
    faceOrder.push_back(id);
  }
  return {};
}

Status ExtrudeFacesPlanner::BuildSurfaces(std::optional<EntityId> referenceFace) {
  // Faces are named by their position in the selection here. A union-find joins them; the
  // root of the second face's set goes under the root of the first's.
  const std::size_t count = faceOrder.size();
  std::vector<std::size_t> parent(count);
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  // The second loop hangs each entry it passed directly under the root, which keeps later searches
  // short. With 3 under 2 and 2 under 1, findRoot(3) returns 1 and leaves both 3 and 2 under 1.
  const auto findRoot = [&](std::size_t x) {
    std::size_t root = x;
    while (parent[root] != root) root = parent[root];
    while (x != root) x = std::exchange(parent[x], root);
    return root;
  };

  std::vector<Adjacency> adjacencies;
  for (EntityId f : faceOrder) {
    SelectedFace& face = faces.at(f);
    for (auto& loop : face.loops) {
      for (OrientedEdge& oriented : loop) {
        const std::span<const EntityId> others = OtherFacesOfEdge(oriented.edge, f);
        // Two uses by others plus this face's own make at least three, and such an edge has no
        // single face across it.
        if (others.size() >= 2) {
          return std::unexpected(
              MakeModelError("Extrude can't move faces along an edge shared by more than two faces."));
        }
        if (others.empty()) continue;
        const EntityId g = others.front();
        // Recorded before the tests below, so the edge also knows a neighbour that is unselected
        // or kept separate.
        oriented.other = g;
        const SelectedFace* other = faces.Find(g);
        // Both faces of a pair reach their shared edge in this walk. Only the one with the lower
        // id records it, so the adjacency is entered once.
        if (other == nullptr || g < f) continue;
        // With separate faces on, only nearly parallel faces join. The absolute value lets faces
        // with opposite normals through, since their winding is sorted out further down.
        if (separateFaces == SeparateFaces::kOn &&
            std::abs(cgmath::Dot(face.normal, other->normal)) < cgmath::kParallelCosine) {
          continue;
        }
        bool same = false;
        for (const auto& otherLoop : other->loops) {
          for (const OrientedEdge& o : otherLoop) {
            if (o.edge == oriented.edge) same = o.from == oriented.from;
          }
        }
        joinedEdges.insert(oriented.edge);
        adjacencies.push_back(Adjacency{face.order, other->order, same});
        const std::size_t rootB = findRoot(other->order);
        // Both roots are found before the link is made. If the faces are already in one set the
        // roots are equal and the assignment changes nothing.
        const std::size_t rootA = findRoot(face.order);
        parent[rootB] = rootA;
      }
    }
  }

  // Surfaces are numbered in the order their first face was selected.
  std::vector<std::int32_t> surfaceOfRoot(count, -1);
  std::vector<std::int32_t> surfaceOf(count);
  for (std::size_t p = 0; p < count; ++p) {
    // The reference writes into the root's entry, so the first face of a set gives it the next
    // number and the later ones find it there. Roots 0, 0, 2 give surfaces 0, 0, 1.
    std::int32_t& surface = surfaceOfRoot[findRoot(p)];
    if (surface < 0) surface = surfaceCount++;
    surfaceOf[p] = surface;
    faces.at(faceOrder[p]).surface = surface;
  }

  // Each face's neighbours in the order the adjacencies were found.
  std::vector<std::size_t> firstNeighbour(count + 1, 0);
  for (const Adjacency& a : adjacencies) {
    // Each adjacency counts for both faces. After the sums, the neighbours of `p` stand from
    // `firstNeighbour[p]` up to, but not including, `firstNeighbour[p + 1]`.
    ++firstNeighbour[a.f + 1];
    ++firstNeighbour[a.g + 1];
  }
  for (std::size_t p = 1; p <= count; ++p) firstNeighbour[p] += firstNeighbour[p - 1];
  std::vector<std::pair<std::size_t, bool>> neighbours(firstNeighbour.back());
  {
    std::vector<std::size_t> next(firstNeighbour.begin(), firstNeighbour.end() - 1);
    for (const Adjacency& a : adjacencies) {
      neighbours[next[a.f]++] = {a.g, a.same};
      neighbours[next[a.g]++] = {a.f, a.same};
    }
  }
  // Each surface's faces in selection order.
  std::vector<std::size_t> firstMember(static_cast<std::size_t>(surfaceCount) + 1, 0);
  for (std::size_t p = 0; p < count; ++p) ++firstMember[static_cast<std::size_t>(surfaceOf[p]) + 1];
  for (std::size_t s = 1; s < firstMember.size(); ++s) firstMember[s] += firstMember[s - 1];
  std::vector<std::size_t> members(count);
  {
    std::vector<std::size_t> next(firstMember.begin(), firstMember.end() - 1);
    for (std::size_t p = 0; p < count; ++p) members[next[static_cast<std::size_t>(surfaceOf[p])]++] = p;
  }

  // 1 for a face turned against its surface's start, 0 for one along it, −1 not reached yet.
  std::vector<std::int8_t> flip(count, -1);
  std::vector<std::size_t> stack;
  for (std::size_t s = 0; s + 1 < firstMember.size(); ++s) {
    const std::span<const std::size_t> surface(members.data() + firstMember[s], firstMember[s + 1] - firstMember[s]);
    // The members keep selection order, so without a reference face the surface starts from its
    // first selected face.
    std::size_t start = surface.front();
    bool hasReference = false;
    if (referenceFace) {
      const SelectedFace* reference = faces.Find(*referenceFace);
      if (reference != nullptr && surfaceOf[reference->order] == static_cast<std::int32_t>(s)) {
        // Starting from the reference face gives it flip 0, and `hasReference` rules out turning
        // the whole surface, so its normal is never negated here.
        start = reference->order;
        hasReference = true;
      }
    }
    flip[start] = 0;
    stack.assign(1, start);
    while (!stack.empty()) {
      const std::size_t f = stack.back();
      stack.pop_back();
      for (std::size_t k = firstNeighbour[f]; k < firstNeighbour[f + 1]; ++k) {
        const auto [g, same] = neighbours[k];
        // Faces that run the shared edge in opposite directions agree, so `g` takes the flip of
        // `f`; with `same` it takes the other one. From flip 0 with `same` the result is 1, from
        // flip 1 with `same` it is 0.
        const std::int8_t wanted = (flip[f] == 1) != same ? 1 : 0;
        if (flip[g] < 0) {
          flip[g] = wanted;
          stack.push_back(g);
        } else if (flip[g] != wanted) {
          // Two ways round the surface ask for different sides, as on a Möbius strip, so no choice
          // of flips fits all its faces.
          return std::unexpected(MakeModelError("Extrude can't orient the selected faces to one side."));
        }
      }
    }
    std::size_t flipped = 0;
    for (std::size_t p : surface) flipped += flip[p] == 1 ? 1 : 0;
    // Without a reference the majority decides. With 3 of 5 faces turned against the start, 6 > 5
    // holds: the start and the other face along it are reversed and the three stay as they are. A
    // tie keeps the start's side.
    const bool flipAll = !hasReference && 2 * flipped > surface.size();
    for (std::size_t p : surface) {
      if ((flip[p] == 1) != flipAll) {
        const EntityId id = faceOrder[p];
        // Only the normal is turned. The loops keep the winding they were read with, so later
        // stages have to look in `reversedFaces` for it.
        reversedFaces.insert(id);
        SelectedFace& face = faces.at(id);
        face.normal = -face.normal;
      }
    }
  }
  return {};
}

PlannedEdge ExtrudeFacesPlanner::ResolveEdge(const EdgeKey& key) const {
  EdgesBetweenMemo memo;
  return ResolveEdge(key, memo);
}

EdgeKey ExtrudeFacesPlanner::OriginalKey(const EdgeKey& start, bool& derived) const {
  // Follow the origins without recursion; a chain that comes back to a key met before ends
  // at the key whose origin was met.
  EdgeKey key = start;
  derived = false;
  if (auto it = edgeOrigins.find(key); it != edgeOrigins.end()) {
    std::set<EdgeKey> met{key};
    for (; it != edgeOrigins.end(); it = edgeOrigins.find(key)) {
      // `met` begins with the starting key. For origins A to B and B to A, a start at A moves to
      // B, meets A again and ends at B with `derived` true. A key that is its own origin stops at
      // once and counts as not derived.
      if (!met.insert(it->second).second) break;
      key = it->second;
      derived = true;
    }
  }
  return key;
}

// Decides what one planned edge is made from. A diagonal comes first, then a side between an
// existing and a new vertex, and last a side whose ends are both existing or both new, which looks
// for an existing edge between the same two vertices. If nothing is found the edge stays plain.
PlannedEdge ExtrudeFacesPlanner::ResolveEdge(const EdgeKey& start, EdgesBetweenMemo& memo) const {
  bool derived = false;
  const EdgeKey key = OriginalKey(start, derived);

  using Kind = PlannedEdge::Kind;
  PlannedEdge result;
  const VertexKey& a = key.first;
  const VertexKey& b = key.second;
  if (diagonalEdges.contains(key)) {
    result.kind = Kind::kSoftSmooth;
  } else if (a.surface != b.surface && (!a.IsNew() || !b.IsNew())) {
    // Only a joined edge can lend its softness.
    if (a.vertex == b.vertex && !joinedEdges.empty()) {
      // The surfaces differ and at least one end is an existing vertex with −1, so the larger
      // number is the surface of the new end.
      const std::int32_t s = std::max(a.surface, b.surface);
      bool found = false;
      const std::span<const EntityId> at = state->EdgesAtVertex(context, a.vertex);
      for (EntityId e : std::vector<EntityId>(at.begin(), at.end())) {
        if (found) break;
        if (!joinedEdges.contains(e) || !Read<EdgeData>(e).soft) continue;
        for (EntityId face : FacesOfEdge(e)) {
          const SelectedFace* selected = faces.Find(face);
          // The edge must border a face of the same surface as the new end. A soft edge joined
          // within another surface at this vertex lends nothing.
          if (selected != nullptr && selected->surface == s) {
            result = PlannedEdge{e, Kind::kSoftSmooth};
            found = true;
            break;
          }
        }
      }
    }
  } else if (memo.between != nullptr) {
    const std::span<const EntityId> between =
        memo.between->Find({std::min(a.vertex, b.vertex), std::max(a.vertex, b.vertex)});
    if (!between.empty()) {
      // Only with two existing ends can the edge found be used as it is. With new ends it runs
      // along the old place of the side and just lends its attributes.
      result = PlannedEdge{between.front(), !a.IsNew() && !b.IsNew() ? Kind::kReuse : Kind::kInherit};
    }
  } else {
    // The memo holds answers for one first vertex at a time, and another first vertex empties it.
    if (memo.from != a.vertex) {
      memo.from = a.vertex;
      memo.to.clear();
    }
    const auto known = std::ranges::find(memo.to, b.vertex, &std::pair<EntityId, EntityId>::first);
    EntityId first = EntityId::Invalid();
    if (known != memo.to.end()) {
      first = known->second;
    } else {
      const std::span<const EntityId> between = state->EdgesBetween(context, a.vertex, b.vertex);
      if (!between.empty()) first = between.front();
      // An invalid id is stored too, so a pair without an edge between its vertices is not looked
      // up again.
      memo.to.emplace_back(b.vertex, first);
    }
    if (first.IsValid()) result = PlannedEdge{first, !a.IsNew() && !b.IsNew() ? Kind::kReuse : Kind::kInherit};
  }
  // The edge was found under the key of an origin, not the one asked about. Reusing it would give
  // this side an edge with other ends, so it passes on its attributes instead.
  if (derived && result.Reuses()) result.kind = Kind::kInherit;
  return result;
}

Status ExtrudeFacesPlanner::FinishPlan(ExtrudeFacesPlanData& plan) {
  plan.erasedFaces = ErasedFaces();
  // Both tables fill in ascending key order, each entry placed at the end.
  plan.newVertexPositions.reserve(movedVertices.size());
  for (std::size_t k = 0; k < movedVertices.size(); ++k) {
    const VertexKey& key = movedVertices.Keys()[k];
    const cgmath::Point3<double> local = toLocal.ApplyPoint(movedVertices.Positions()[k]);
    // Tested after mapping back, because a finite world position can still overflow on the way
    // into the context's coordinates.
    if (!IsFinitePoint(local)) return std::unexpected(MakeModelError("Extrude would make nonfinite geometry."));
    plan.newVertexPositions.emplace(key, local);
  }
  // Each side's edge key with the side's position; sorted, the sides of one edge stand
  // together and each edge gets the next place in the table.
  {
    const std::vector<Side> sides = SortedSides(plannedFaces);
    std::size_t edgeCount = 0;
    // A new edge begins at the first side and wherever the key differs from the one before: sorted
    // keys A A B C C count three.
    for (std::size_t i = 0; i < sides.size(); ++i) edgeCount += i == 0 || !sides[i].SameKey(sides[i - 1]);
    plan.newEdges.reserve(edgeCount);
    plan.loopEdges.resize(sides.size());
    // Every edge's vertices asked about at once: on many faces one pass over the context's
    // edges answers them, where single lookups would build its whole edge topology.
    std::vector<VertexPair> pairs;
    pairs.reserve(edgeCount);
    for (std::size_t i = 0; i < sides.size(); ++i) {
      if (i != 0 && sides[i].SameKey(sides[i - 1])) continue;
      bool derived = false;
      // ResolveEdge searches by the vertices of the original key, so those are the pairs to ask
      // about, not the side's own.
      const EdgeKey key = OriginalKey(sides[i].Key(), derived);
      pairs.emplace_back(key.first.vertex, key.second.vertex);
    }
    const VertexPairLists between = EdgesBetweenPairs(*state, context, pairs);
    EdgesBetweenMemo memo;
    memo.between = &between;
    for (std::size_t i = 0; i < sides.size(); ++i) {
      if (i == 0 || !sides[i].SameKey(sides[i - 1])) {
        const EdgeKey key = sides[i].Key();
        plan.newEdges.emplace(key, ResolveEdge(key, memo));
      }
      // The edge of this key was the last one added, so its place is the size less one, for its
      // first side and for those after it. With A at positions 0 and 4 and B at 2, `loopEdges`
      // holds 0 at 0 and 4, and 1 at 2.
      plan.loopEdges[sides[i].position] = plan.newEdges.size() - 1;
    }
  }
  // The outlines of every face but the bases, once the sides are gone; the bases ascend, so
  // one walk beside the faces tells them apart.
  plan.previewPolygons.reserve(plannedFaces.size() - std::min(plannedFaces.size(), baseFaces.size()));
  auto base = baseFaces.begin();
  for (std::size_t i = 0; i < plannedFaces.size(); ++i) {
    while (base != baseFaces.end() && *base < i) ++base;
    if (base != baseFaces.end() && *base == i) continue;
    // The checks made each face's world loops; they move into the preview.
    plan.previewPolygons.push_back(plannedWorld_.size() == plannedFaces.size() ? std::move(plannedWorld_[i])
                                                                               : WorldLoops(plannedFaces[i].loops));
  }
  // Moved only now, as the preview loop above may still need the planned loops.
  plan.plannedFaces = std::move(plannedFaces);
  return {};
}

std::expected<ExtrudeFacesPlanData, ModelError> ExtrudeFacesPlanner::Plan(std::span<const EntityId> ids,
                                                                          std::optional<EntityId> referenceFace) {
  if (!std::isfinite(distance)) {
    return std::unexpected(MakeModelError("The extrusion distance must be finite."));
  }
  if (!LinearPartFinite(toWorld)) {
    return std::unexpected(ModelError(ModelError::kTransform, "extrusion transform must be finite"));
  }
  const double determinant = toWorld.Determinant();
  // Finite axes can still give a determinant that overflows, and one near zero has no usable
  // inverse, so both are refused before Inverse is called. The absolute value lets mirroring
  // transforms pass.
  if (!std::isfinite(determinant) || std::abs(determinant) <= 1e-15) {
    return std::unexpected(ModelError(ModelError::kTransform, "extrusion transform must be invertible"));
  }
  toLocal = toWorld.Inverse();
  if (Status read = ReadFaces(ids); !read) return std::unexpected(read.error());
  if (Status built = BuildSurfaces(referenceFace); !built) return std::unexpected(built.error());

  ExtrudeFacesPlanData plan;
  plan.context = context;
  // Within the tolerance the plan carries only the outlines of the selected faces and lists
  // nothing to erase or create. Refusals from reading and orienting the faces have already been
  // given by then.
  if (std::abs(distance) <= cgmath::kDistanceTolerance) {
    for (EntityId id : faceOrder) plan.previewPolygons.push_back(FaceLoopPoints(*state, id, toWorld));
    return plan;
  }

  // About a cap, a base and a wall per edge for each face.
  std::size_t edgeCount = 0;
  for (EntityId id : faceOrder) {
    // Holes count as well, since each of their sides can need a wall. One face with four sides
    // makes room for 4 + 2 = 6 planned faces.
    for (const auto& loop : faces.at(id).loops) edgeCount += loop.size();
  }
  // The checks below loop over the planned faces on the pool: its threads start while the
  // faces are planned.
  ReadyPoolForGrained(edgeCount + 2 * faceOrder.size(), kPlannedFacesPerThread);

  Status status;
  PlaceNewVertices(status);
  if (!status) return std::unexpected(status.error());
  // Each surface's members in selection order, gathered in one pass.
  std::vector<std::size_t> firstMember(static_cast<std::size_t>(surfaceCount) + 1, 0);
  for (EntityId id : faceOrder) ++firstMember[static_cast<std::size_t>(faces.at(id).surface) + 1];
  for (std::size_t s = 1; s < firstMember.size(); ++s) firstMember[s] += firstMember[s - 1];
  std::vector<const SelectedFace*> members(faceOrder.size());
  {
    std::vector<std::size_t> next(firstMember.begin(), firstMember.end() - 1);
    for (EntityId id : faceOrder) {
      const SelectedFace& face = faces.at(id);
      // These pointers lead into `faces`, so nothing may be added to it while PlanSurfaceFaces
      // uses them.
      members[next[static_cast<std::size_t>(face.surface)]++] = &face;
    }
  }
  plannedFaces.reserve(edgeCount + 2 * faceOrder.size());
  for (std::int32_t s = 0; s < surfaceCount; ++s) {
    const std::size_t begin = firstMember[static_cast<std::size_t>(s)];
    const std::size_t end = firstMember[static_cast<std::size_t>(s) + 1];
    PlanSurfaceFaces(status, s, std::span<const SelectedFace* const>(members.data() + begin, end - begin));
    if (!status) return std::unexpected(status.error());
  }
  MergeWalls();
  ExtendNeighbourFaces(status);
  if (!status) return std::unexpected(status.error());
  WeldVertices();
  SimplifyLoops();
  ResolveTJunctions();
  // Whatever changes `plannedFaces` has to run before this point: from here on the world loops and
  // planes are matched to the faces by position. CheckCollisions needs the valid outlines and
  // planes that this check leaves behind.
  CheckPlannedFaces(status);
  if (!status) return std::unexpected(status.error());
  CheckCollisions(status);
  if (!status) return std::unexpected(status.error());
  // The planes served the checks alone: their room goes to the plan's tables.
  plannedPlanes_.reset();
  if (Status finished = FinishPlan(plan); !finished) return std::unexpected(finished.error());
  return plan;
}

}  // namespace model::detail

namespace model {

std::expected<std::shared_ptr<detail::ExtrudeFacesPlanData>, ModelError> PlanExtrudeFaces(
    const Entities& context, std::span<const Face> faces, double distance, SeparateFaces separateFaces,
    const cgmath::Affine3<double>& toWorld, const std::optional<Face>& referenceFace) {
  // The shared pointer keeps the model alive for the whole call. The null and range tests below
  // come before `contexts` is indexed.
  const std::shared_ptr<detail::ModelState> state = context.State().lock();
  const std::uint64_t index = context.Context();
  if (!state || index >= state->ContextCount() || !state->contexts[index].alive) {
    return std::unexpected(ModelError(ModelError::kInvalidEntity, "drawing context is invalid", {}, {index}));
  }
  if (faces.empty()) return std::unexpected(MakeModelError("Select faces to extrude."));
  std::vector<EntityId> ids;
  std::set<EntityId> collected;
  for (const Face& face : faces) {
    if (face.State().lock() != state || !face.IsValid() || state->FindOwnerContext(face.Id()) != index) {
      return std::unexpected(
          ModelError(ModelError::kInvalidEntity, "face does not belong to this drawing context", {face.Id()}, {index}));
    }
    // A face given twice is kept once, at its first place: A B A becomes A B. That order also
    // numbers the surfaces.
    if (collected.insert(face.Id()).second) ids.push_back(face.Id());
  }
  std::optional<EntityId> reference;
  // A reference face that is invalid or from another model is ignored, not refused. One outside
  // the selection has no effect either, as BuildSurfaces looks for it among the selected faces.
  if (referenceFace && referenceFace->State().lock() == state && referenceFace->IsValid()) {
    reference = referenceFace->Id();
  }

  // The planner lives only inside this lambda, so its working tables are gone before the plan is
  // stamped and shared.
  std::expected<detail::ExtrudeFacesPlanData, ModelError> plan = [&] {
    detail::ExtrudeFacesPlanner planner(state, index, toWorld, distance, separateFaces);
    return planner.Plan(ids, reference);
  }();
  if (!plan) return std::unexpected(std::move(plan.error()));
  plan->stamp = detail::StampPlan(state, index);
  return std::make_shared<detail::ExtrudeFacesPlanData>(std::move(*plan));
}

// The reference leads into the plan, so it is good only as long as the plan lives.
const std::vector<PreviewPolygonSet>& PreviewPolygons(const detail::ExtrudeFacesPlanData& plan) {
  return plan.previewPolygons;
}

}  // namespace model
