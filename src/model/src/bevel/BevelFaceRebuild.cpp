// Rebuilt face loops and corner patch orientation.
#include "model/src/bevel/BevelFaceRebuild.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "cgmath/Tolerance.h"
#include "model/src/bevel/BevelFaceGeometry.h"
#include "model/src/geometry/PlanarPrimitives.h"

namespace model::detail {

namespace {

using Point = cgmath::Point3<double>;

// Consecutive samples of a rebuilt loop must lie at least this far apart.
constexpr double kSamplePointTolerance = 10.0 * cgmath::kDistanceTolerance;

ModelError UnsupportedCornerError() { return GeometryError("Bevel does not support this corner."); }
ModelError AdjacentFaceError() {
  return GeometryError("Bevel distance is too large for an adjacent face.");
}

// Null means the edge is not bevelled; RebuildLoop tells its corner cases apart by this. The
// pointer leads into state.edgePlans, so it is good only while that entry stays there.
const BevelEdgePlan* PlanOf(const BevelPlanningState& state, EntityId edge) {
  const auto found = state.edgePlans.find(edge);
  return found == state.edgePlans.end() ? nullptr : &found->second;
}

// The cut points along `unbevelled` from the far side up to the bevel's section sample on the
// face (or from it outward, when the bevelled edge is the corner's incoming edge).
std::expected<void, ModelError> AppendCutRun(const BevelPlanningState& state, EntityId face,
                                             const FaceCorner& corner, const BevelEdgePlan& bevelled,
                                             EntityId unbevelled, SampleLoop& loop) {
  // A bevelled edge has one section per end, so the one to use depends on which of its ends this
  // corner is.
  const SampleLoop& section = bevelled.start == corner.vertex ? bevelled.startSection : bevelled.endSection;
  const auto cuts = state.edgeCuts.find({corner.vertex, unbevelled});
  if (section.empty() || cuts == state.edgeCuts.end()) return std::unexpected(UnsupportedCornerError());
  const std::size_t n = SectionIntervals(state.options);
  // Sections run from face A's side, so the first sample lies on face A and the last on the other
  // face. With 4 intervals there are samples 0 to 4: face A reads sample 0, the other face sample
  // 4.
  const Point& onFace = section[bevelled.faceA.face == face ? 0 : n].point;
  auto vertex = MappedPosition(state, corner.vertex);
  if (!vertex) return std::unexpected(std::move(vertex.error()));
  const double reach = cgmath::Distance(onFace, *vertex);
  std::vector<std::pair<double, Point>> run;
  for (const Point& q : cuts->second) {
    const double distance = cgmath::Distance(q, *vertex);
    // Cuts nearer the vertex than the section sample fall in the part the bevel removes from this
    // face. The sample itself is at exactly the reach, so the strict comparison would drop it
    // without the equality test. With a reach of 2 and cuts at 1, 2 (the sample) and 3, the run
    // keeps 3 and 2.
    if (q == onFace || distance > reach) run.emplace_back(distance, q);
  }
  // Farthest first; equal distances by the point, so every platform builds the same loop.
  std::sort(run.begin(), run.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return ComparePoints(a.second, b.second) < 0;
  });
  // The loop enters the corner along its incoming edge. When the outgoing edge is bevelled, the
  // walk comes in along the unbevelled edge, so farthest first is right; when the incoming edge is
  // bevelled, the walk leaves along the unbevelled one and needs nearest first.
  if (bevelled.edge == corner.incoming) std::reverse(run.begin(), run.end());
  for (const auto& [distance, q] : run) loop.push_back(BevelSample{q, std::nullopt});
  return {};
}

// Corner points and profiles are looked up before the edge plans, so a corner between two bevelled
// edges gets through only if it has one of them.
std::expected<SampleLoop, ModelError> RebuildLoop(BevelPlanningState& state, EntityId face,
                                                  const std::vector<FaceCorner>& corners) {
  SampleLoop loop;
  for (const FaceCorner& corner : corners) {
    const IdPair key{face, corner.vertex};
    if (const auto point = state.cornerPoints.find(key); point != state.cornerPoints.end()) {
      loop.push_back(BevelSample{point->second, std::nullopt});
      continue;
    }
    if (const auto profile = state.cornerProfiles.find(key); profile != state.cornerProfiles.end()) {
      const SampleLoop& samples = profile->second.samples;
      // The samples are stored in the order that suits a loop arriving by the reference edge; a
      // loop arriving by the other edge walks them backwards.
      if (profile->second.referenceEdge == corner.incoming) {
        loop.insert(loop.end(), samples.begin(), samples.end());
      } else {
        loop.insert(loop.end(), samples.rbegin(), samples.rend());
      }
      continue;
    }
    const BevelEdgePlan* incoming = PlanOf(state, corner.incoming);
    const BevelEdgePlan* outgoing = PlanOf(state, corner.outgoing);
    if (incoming == nullptr && outgoing == nullptr) {
      // Both of this face's edges here are unbevelled, but another edge at the same vertex may be
      // bevelled. The old vertex can stay only if none is.
      if (const auto edges = state.vertexEdges.find(corner.vertex); edges != state.vertexEdges.end()) {
        for (EntityId edge : edges->second) {
          if (PlanOf(state, edge) != nullptr) return std::unexpected(UnsupportedCornerError());
        }
      }
      auto position = MappedPosition(state, corner.vertex);
      if (!position) return std::unexpected(std::move(position.error()));
      // This is the one case that keeps the existing vertex id; samples made from points or cuts
      // carry none.
      loop.push_back(BevelSample{*position, corner.vertex});
      continue;
    }
    if (incoming != nullptr && outgoing != nullptr) return std::unexpected(UnsupportedCornerError());
    const BevelEdgePlan& bevelled = incoming != nullptr ? *incoming : *outgoing;
    const EntityId unbevelled = incoming != nullptr ? corner.outgoing : corner.incoming;
    if (auto run = AppendCutRun(state, face, corner, bevelled, unbevelled, loop); !run) {
      return std::unexpected(std::move(run.error()));
    }
  }
  // The modulo includes the closing side from the last sample to the first. A loop reduced to one
  // sample is measured against itself, gives distance 0 and is refused.
  for (std::size_t i = 0; i < loop.size(); ++i) {
    if (cgmath::Distance(loop[i].point, loop[(i + 1) % loop.size()].point) < kSamplePointTolerance) {
      return std::unexpected(AdjacentFaceError());
    }
  }
  return loop;
}

}  // namespace

// Faces are appended as they are finished, so when a later face is refused the earlier ones remain
// in state.workFaces.
std::expected<void, ModelError> RebuildCornerFaces(BevelPlanningState& state) {
  for (EntityId face : state.cornerFaces) {
    auto record = GetBevelFaceRecord(state, face);
    if (!record) return std::unexpected(std::move(record.error()));
    std::vector<SampleLoop> loops;
    for (const std::vector<FaceCorner>& corners : (*record)->corners) {
      auto loop = RebuildLoop(state, face, corners);
      if (!loop) return std::unexpected(std::move(loop.error()));
      loops.push_back(std::move(*loop));
    }
    std::vector<Point> outer;
    if (!loops.empty()) {
      for (const BevelSample& sample : loops.front()) outer.push_back(sample.point);
    }
    const std::optional<cgmath::Vector3<double>> normal = NewellNormal(outer);
    // A bevel too large for the face can turn its outline inside out. If the old normal is (0, 0,
    // 1) and the rebuilt loop runs clockwise about it, the new normal is (0, 0, -1) and the dot
    // product is negative. Negating the comparison also refuses a NaN.
    if (!normal || !(cgmath::Dot(*normal, (*record)->normal) > 0.0)) {
      return std::unexpected(AdjacentFaceError());
    }
    state.workFaces.push_back(
        BevelWorkFace{std::move(loops), (*record)->data, BevelWorkFaceKind::Settled, true});
  }
  return {};
}

// Neighbouring faces with consistent orientation run along their shared side in opposite
// directions, so a patch side running the same way as a settled one shows the patch is backwards.
// Settled faces must already be in state.workFaces, since patches are compared only with those
// present.
void OrientCornerPatches(BevelPlanningState& state) {
  // Each side of a settled face as it runs, from one sample to the next.
  SegmentTable settledSides;
  std::size_t sides = 0;
  for (const BevelWorkFace& face : state.workFaces) {
    if (face.kind != BevelWorkFaceKind::Settled) continue;
    for (const SampleLoop& loop : face.loops) sides += loop.size();
  }
  settledSides.Reserve(sides);
  for (const BevelWorkFace& face : state.workFaces) {
    if (face.kind != BevelWorkFaceKind::Settled) continue;
    for (const SampleLoop& loop : face.loops) {
      for (std::size_t i = 0; i < loop.size(); ++i) {
        settledSides.Add(PointPair{loop[i].point, loop[(i + 1) % loop.size()].point});
      }
    }
  }
  settledSides.Seal();
  for (BevelWorkFace& patch : state.workFaces) {
    if (patch.kind != BevelWorkFaceKind::CornerPatch) continue;
    const bool runsAlong = std::any_of(patch.loops.begin(), patch.loops.end(), [&](const SampleLoop& loop) {
      for (std::size_t i = 0; i < loop.size(); ++i) {
        // The pair is left in walking order, because direction is what is being tested: a settled
        // side P to Q matches a patch side P to Q, but not Q to P.
        if (settledSides.contains(PointPair{loop[i].point, loop[(i + 1) % loop.size()].point})) return true;
      }
      return false;
    });
    if (!runsAlong) continue;
    // One matching side decides for the whole patch, and all its loops turn together so that their
    // directions relative to each other are kept. A patch without a match stays as it was.
    for (SampleLoop& loop : patch.loops) std::reverse(loop.begin(), loop.end());
  }
}

}  // namespace model::detail
