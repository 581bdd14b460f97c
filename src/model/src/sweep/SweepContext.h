// How a sweep's profile sits in its drawing context: attachment, the path sheets the swept
// solid trims, the faces that fill the profile's holes, and the nonmanifold refusal.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <vector>

#include "cgmath/Point3.h"
#include "model/Entity.h"
#include "model/Id.h"
#include "model/ModelError.h"
#include "model/src/geometry/PlanarMeasures.h"

namespace model::detail {

class ModelState;

/// How much of the context an analysis reads: all of it, or only what the path, the profile
/// and the faces connected to them reach. Both give the same results.
enum class SweepReach { Whole, Reached };

/// What the sweep planner learns of the profile's owner context. Faces and edges are ids of
/// that context that resolve. With SweepReach::Whole the maps and sets below cover the whole
/// context; with SweepReach::Reached they hold what was read so far, and SweepFacesAt reads
/// more on demand.
struct SweepContext {
  std::uint64_t ownerContext = 0;
  EntityId profile{};
  SweepReach reach = SweepReach::Whole;
  /// Per edge, the face of each of its live uses in the context.
  std::map<EntityId, std::vector<EntityId>> edgeFaces;
  /// Faces other than the profile whose points all lie within 1e-9 of their outer loop's plane.
  std::map<EntityId, Plane> planarFaces;
  /// Planar faces whose every neighbour across an edge (the profile aside) is coplanar.
  std::set<EntityId> sheetFaces;
  /// SweepReach::Reached: the faces whose planarity, and those whose sheet test, was read.
  std::set<EntityId> readFaces;
  std::set<EntityId> readSheets;
  /// Sheet faces along one of whose edges the path runs, and the sheet faces edge-connected
  /// to them.
  std::set<EntityId> pathSheets;
  /// Faces inside one of the profile's holes in a flat, edge-connected surface around it.
  std::set<EntityId> holeFillingFaces;
  /// Some profile edge is used by the profile and exactly one face that fills no hole, and no
  /// path sheet has an edge of the profile.
  bool attached = false;
};

/// Reads the context of the live face `profile` in `state` for a sweep along `path` (2 to
/// 4096 points; non-finite points touch no edge), as far as `reach` says. Changes nothing but
/// the model's lookup indexes. Refuses only a profile edge used three times or more: "The
/// profile already has a nonmanifold boundary.".
[[nodiscard]] std::expected<SweepContext, ModelError> AnalyzeSweepContext(const Face& profile,
                                                                          const std::shared_ptr<ModelState>& state,
                                                                          std::span<const cgmath::Point3<double>> path,
                                                                          SweepReach reach);

/// The faces of the live uses of `edge` (in `context.edgeFaces`, read first when the reach
/// is SweepReach::Reached); none for an edge without uses. Valid while `context` lives.
[[nodiscard]] const std::vector<EntityId>& SweepFacesAt(SweepContext& context, ModelState& state, EntityId edge);

}  // namespace model::detail
