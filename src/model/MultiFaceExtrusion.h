// Push/pull of several faces of one drawing context at once, and the extrusion of one face
// along any direction.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Vector3.h"
#include "model/Entities.h"
#include "model/Entity.h"
#include "model/FaceExtrusion.h"
#include "model/ModelError.h"
#include "model/ModelOperation.h"

namespace model {

namespace detail {
struct ExtrudeFacesPlanData;
}  // namespace detail

/// The Extrude tool's "Separate faces" option.
enum class SeparateFaces : std::uint32_t {
  kOff = 0,  // faces meeting at an angle move as one surface
  kOn = 1,   // only coplanar (or exactly opposite) neighbours join
};

/// @name Multi-face push/pull
/// Plans moving `faces` of `context` (duplicates allowed; the first occurrence counts) by the
/// signed `distance` along each surface's oriented normal, in the frame `toWorld` maps the
/// context into. Faces sharing an edge form surfaces; `referenceFace`, when it is one of
/// them, keeps its orientation. Writes nothing. A distance of at most 1e-9 gives a plan
/// whose preview is the faces and whose publication writes nothing.
///
/// Refusals: code 0 "drawing context is invalid" (the context index); code 1 "Select faces
/// to extrude."; code 0 "face does not belong to this drawing context" (the face, the
/// context); code 1 "The extrusion distance must be finite."; code 2 "extrusion transform
/// must be finite" / "... invertible"; and the sentences of the planning stages, among them
/// "Extrude can't move faces that fold back onto each other.", "The distance is too large:
/// a face would turn inside out.", "Extrude would run into other geometry; try a smaller
/// distance." and "The extruded faces would run into each other; try a smaller distance.".
[[nodiscard]] std::expected<std::shared_ptr<detail::ExtrudeFacesPlanData>, ModelError> PlanExtrudeFaces(
    const Entities& context, std::span<const Face> faces, double distance,
    SeparateFaces separateFaces, const cgmath::Affine3<double>& toWorld,
    const std::optional<Face>& referenceFace);

/// The outlines a tool draws for `plan`, world coordinates, in the planner's order.
[[nodiscard]] const std::vector<PreviewPolygonSet>& PreviewPolygons(const detail::ExtrudeFacesPlanData& plan);

/// Writes `plan` into `context` inside the open `operation`, all or nothing, and returns
/// the moved copies of the selected faces in planned order. Code 4 "Extrude requires the
/// active model operation."; code 4 "extrusion plan is expired, foreign or stale" for a
/// missing plan, one of another model or context, or one made before any later change of
/// the model or the context (so a plan publishes once); code 2 "extrusion plan does not
/// match the model" when the plan names what the model lacks (nothing is written).
[[nodiscard]] std::expected<std::vector<Face>, ModelError> PublishExtrudeFaces(
    const Entities& context, ModelOperation& operation,
    const std::shared_ptr<detail::ExtrudeFacesPlanData>& plan);

/// @name Extrusion along a direction
/// Sweeps `face`'s boundary along `direction` (context coordinates; its length is the
/// distance) into side faces painted like the face, closes the moved outline with a face
/// carrying the face's material and texture, and settles the face: a free face stays as the
/// back, turned away from the new solid; a joined face is erased and side faces coplanar
/// with a neighbour of the same material merge with it. Returns the moved face. All or
/// nothing.
///
/// Refusals: code 4 "Extrude requires the active model operation."; code 0 "the face must
/// belong to this context"; code 1 "The face has no plane to extrude from.", "the extrusion
/// distance must not be zero", "A face can't be extruded along its own plane.", "A face
/// joined to other faces can only be extruded outward along a direction.", "Extrude
/// couldn't close the moved face."; and the errors of the editing operations it calls.
[[nodiscard]] std::expected<std::optional<Face>, ModelError> ExtrudeFaceAlong(
    const Entities& context, ModelOperation& operation, const Face& face,
    const cgmath::Vector3<double>& direction);

}  // namespace model
