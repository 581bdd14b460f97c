// The last planning step: planned faces merge with each other and with connected coplanar
// faces of equal attributes (unless a third face runs along the seam), every planned face is
// checked, the preview is taken, and the faces are mapped into the drawing context.
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "cgmath/Tolerance.h"
#include "model/Occurrences.h"
#include "model/src/extrusion/ClosedShellJunctions.h"
#include "model/src/extrusion/CoplanarMerge.h"
#include "model/src/extrusion/ExtrusionPreparation.h"
#include "model/src/intersection/FaceIntersectionStages.h"
#include "model/src/polygons/ExtrusionValidation.h"
#include "model/src/pushpull/FaceExtrusionPlanner.h"
#include "model/src/state/FaceCache.h"

namespace model::detail {

namespace {

bool MergeCandidates(const TopologyPolygon& a, const TopologyPolygon& b) {
  return a.material == b.material && a.hidden == b.hidden && a.texturePlacement == b.texturePlacement &&
         PluginDataEqual(a.pluginData, b.pluginData) && a.layer == b.layer;
}

std::vector<EntityId> QueryBox(const ExtrudePlannerState& state, const cgmath::BBox3<double>& box) {
  return QueryFaces(*state.faceCache, box, state.fromWorld);
}

// What a merge would remove: the partner a planned face is merged with, planned or existing.
struct MergePartner {
  const PolygonSet& loops;
  std::optional<std::size_t> plannedIndex;
  std::optional<EntityId> face;
};

// Merging would remove an edge that a third face, existing or planned, still runs along.
bool SeamIsShared(ExtrudePlannerState& state, std::size_t plannedIndex, const MergePartner& partner) {
  const std::vector<TopologyPolygon>& planned = state.plan.plannedFaces;
  for (const Segment3& seam : extrusion::CollinearOverlaps(planned[plannedIndex].loops, partner.loops)) {
    cgmath::BBox3<double> box = cgmath::BBox3<double>::FromPoint(seam.a);
    box.Extend(seam.b);
    const PolygonSet segment{{seam.a, seam.b}};
    for (EntityId id : QueryBox(state, box)) {
      if (id == partner.face || state.plan.retiredFaces.contains(id)) continue;
      if (!extrusion::CollinearOverlaps(WorldPolygon(state, id).loops, segment).empty()) return true;
    }
    const cgmath::BBox3<double> grown = PadBox(box, cgmath::kBoxPad);
    for (std::size_t j = 0; j < planned.size(); ++j) {
      if (j == plannedIndex || j == partner.plannedIndex) continue;
      if (BoxOfLoops(planned[j].loops).Overlaps(grown) &&
          !extrusion::CollinearOverlaps(planned[j].loops, segment).empty()) {
        return true;
      }
    }
  }
  return false;
}

// Only faces in one plane, facing one way, merge: the cheap half of MergeCoplanar's test.
bool SharePlane(const Plane& a, const Plane& b) {
  return a.IsCoplanar(b) && cgmath::Dot(a.normal, b.normal) >= 0.0;
}

// Planned faces after `i` merge into planned face `i`; true when any did. `planes` holds the
// plane of every planned face and follows the merges.
std::expected<bool, ModelError> MergePlanned(ExtrudePlannerState& state, std::vector<Plane>& planes,
                                             std::size_t i) {
  std::vector<TopologyPolygon>& planned = state.plan.plannedFaces;
  std::optional<std::size_t>& capIndex = state.plan.capIndex;
  bool changed = false;
  cgmath::BBox3<double> box = PadBox(BoxOfLoops(planned[i].loops), cgmath::kBoxPad);
  for (std::size_t j = i + 1; j < planned.size();) {
    // Faces that share no piece of boundary never merge; most pairs fail on their boxes.
    if (!MergeCandidates(planned[i], planned[j]) || !SharePlane(planes[i], planes[j]) ||
        !box.Overlaps(BoxOfLoops(planned[j].loops))) {
      ++j;
      continue;
    }
    std::expected<std::optional<PolygonSet>, ModelError> merged =
        extrusion::MergeCoplanar(planned[i].loops, planned[j].loops);
    if (!merged) return std::unexpected(std::move(merged.error()));
    if (!*merged || SeamIsShared(state, i, MergePartner{planned[j].loops, j, std::nullopt})) {
      ++j;
      continue;
    }
    planned[i].loops = std::move(**merged);
    box = PadBox(BoxOfLoops(planned[i].loops), cgmath::kBoxPad);
    planes[i] = PlaneOfPolygon(planned[i].loops);
    planes.erase(planes.begin() + static_cast<std::ptrdiff_t>(j));
    if (capIndex == j) {
      capIndex = i;
    } else if (capIndex && *capIndex > j) {
      --*capIndex;
    }
    planned.erase(planned.begin() + static_cast<std::ptrdiff_t>(j));
    changed = true;
  }
  return changed;
}

// Connected existing faces merge into planned face `i` and are retired; true when any did.
std::expected<bool, ModelError> MergeExisting(ExtrudePlannerState& state, std::vector<Plane>& planes,
                                              std::size_t i, const std::vector<EntityId>& connected) {
  TopologyPolygon& face = state.plan.plannedFaces[i];
  std::vector<EntityId> near = QueryBox(state, BoxOfLoops(face.loops));
  bool changed = false;
  for (EntityId c : connected) {
    if (state.plan.retiredFaces.contains(c) || !std::binary_search(near.begin(), near.end(), c)) continue;
    const TopologyPolygon& existing = WorldPolygon(state, c);
    if (!MergeCandidates(face, existing)) continue;
    std::expected<std::optional<PolygonSet>, ModelError> merged =
        extrusion::MergeCoplanar(face.loops, existing.loops);
    if (!merged) return std::unexpected(std::move(merged.error()));
    if (!*merged || SeamIsShared(state, i, MergePartner{existing.loops, std::nullopt, c})) continue;
    face.loops = std::move(**merged);
    planes[i] = PlaneOfPolygon(face.loops);
    state.plan.retiredFaces.insert(c);
    near = QueryBox(state, BoxOfLoops(face.loops));
    changed = true;
  }
  return changed;
}

std::expected<void, ModelError> MergeFaces(ExtrudePlannerState& state) {
  const std::expected<std::vector<EntityId>, ModelError> connected =
      CollectClosedShell(state.cacheHandle, state.plan.retiredFaces, {}, ShellWalk::Connected);
  if (!connected) return std::unexpected(connected.error());
  std::vector<Plane> planes;
  for (const TopologyPolygon& face : state.plan.plannedFaces) planes.push_back(PlaneOfPolygon(face.loops));
  bool changed = true;
  while (changed) {
    changed = false;
    for (std::size_t i = 0; i < state.plan.plannedFaces.size(); ++i) {
      const std::expected<bool, ModelError> planned = MergePlanned(state, planes, i);
      if (!planned) return std::unexpected(planned.error());
      const std::expected<bool, ModelError> existing = MergeExisting(state, planes, i, *connected);
      if (!existing) return std::unexpected(existing.error());
      changed = changed || *planned || *existing;
    }
  }
  return {};
}

}  // namespace

std::expected<void, ModelError> PreparePreviewAndReplacements(ExtrudePlannerState& state) {
  if (auto merged = MergeFaces(state); !merged) return merged;
  ExtrusionPlan& plan = state.plan;
  for (EntityId id : plan.retiredFaces) {
    const auto boundary = FaceBoundary(Face(state.model, id), state.toWorld);
    if (!boundary) return std::unexpected(boundary.error());
  }
  for (const TopologyPolygon& face : plan.plannedFaces) {
    if (auto valid = ValidateExtrusionPolygons(face.loops); !valid) return valid;
    plan.previewPolygons.push_back(face.loops);
  }
  for (TopologyPolygon& face : plan.plannedFaces) {
    for (PointLoop& loop : face.loops) {
      for (cgmath::Point3<double>& p : loop) {
        p = state.fromWorld.ApplyPoint(p);
        if (!IsFinitePoint(p)) return std::unexpected(GeometryError("extrusion produces nonfinite geometry"));
      }
    }
  }
  return {};
}

}  // namespace model::detail
