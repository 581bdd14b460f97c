// Face reads (loops, normal, area, material and texture) and the reverse, texture placement
// and element plugin-data edits.
#include <algorithm>
#include <cmath>

#include "model/Entity.h"
#include "model/ModelOperation.h"
#include "model/TextureCarry.h"
#include "model/TextureFrame.h"
#include "model/TexturePlacement.h"
#include "model/src/entities/ContainerEdits.h"
#include "model/src/entities/EditFrame.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/entities/HandleAccess.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/geometry/PlanarPrimitives.h"

namespace model {
namespace {

using detail::FaceData;

const FaceData& Data(const Face& face) {
  return detail::ReadPayload<FaceData>(face.State(), face.Id(), EntityKind::Face);
}

/// The face's state; the face was resolved just before, so the state is alive.
const detail::ModelState& StateOf(const Face& face) {
  return *detail::ResolveState(face.State());
}

/// The outer loop's points in the face's own coordinates.
detail::PointLoop OuterLoopPoints(const Face& face) {
  Data(face);  // checks the face before the records behind it are read
  auto loops = detail::FaceLoopPoints(StateOf(face), face.Id(), cgmath::Affine3<double>::Identity());
  if (loops.empty()) return {};
  return std::move(loops.front());
}

[[nodiscard]] ModelError FaceError(ModelErrorCode code, std::string message, EntityId face) {
  return ModelError(code, std::move(message), {face});
}

/// Determinant of the row-major 3x3 matrix.
double Determinant(const UvTransform& t) {
  const auto& m = t.m;
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
         m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// The determinant is tested for being finite on its own, because finite entries can still overflow
// when multiplied: entries near 1e200 give an infinite product. As for the limit, scaling both
// axes by 1e-7 gives 1e-14 and passes, while 1e-8 gives 1e-16 and is refused.
bool IsFiniteInvertible(const UvTransform& t) {
  if (!std::ranges::all_of(t.m, [](double v) { return std::isfinite(v); })) return false;
  const double det = Determinant(t);
  return std::isfinite(det) && std::abs(det) >= 1e-15;
}

/// Equal as optional placements; a NaN entry always differs.
bool SamePlacement(const std::optional<UvTransform>& a, const std::optional<UvTransform>& b) {
  if (a.has_value() != b.has_value()) return false;
  // Both sides are known to be filled or empty alike at this point, so an empty `a` means two
  // empty placements, and the dereference happens when both hold a value.
  return !a || *a == *b;
}

/// Area of one loop: half the length of the summed cross products of its transformed uses,
/// taken about the first use's start.
double LoopArea(const detail::ModelState& state, EntityId loop,
                const cgmath::Affine3<double>& transform) {
  const auto& uses = detail::ReadPayload<detail::LoopData>(state, loop, EntityKind::Loop);
  if (uses.edge_uses.empty()) return 0.0;
  const auto position = [&](EntityId vertex) {
    return transform.ApplyPoint(
        detail::ReadPayload<detail::VertexData>(state, vertex, EntityKind::Vertex).position);
  };
  // Gives the two vertices in the direction the loop runs through the edge: a reversed use swaps
  // the edge's stored start and end.
  const auto ends = [&](EntityId useId) {
    const auto& use = detail::ReadPayload<detail::EdgeUseData>(state, useId, EntityKind::EdgeUse);
    const auto& edge = detail::ReadPayload<detail::EdgeData>(state, use.edge, EntityKind::Edge);
    return use.reversed ? std::pair(edge.end, edge.start) : std::pair(edge.start, edge.end);
  };
  // For a closed loop the summed cross products do not depend on the reference point. Taking a
  // point of the loop itself keeps the factors small, and so the rounding error too, when the face
  // lies far from the origin.
  const cgmath::Point3<double> p0 = position(ends(uses.edge_uses.front()).first);
  cgmath::Vector3<double> sum{};
  for (EntityId use : uses.edge_uses) {
    const auto [start, end] = ends(use);
    // The vectors are summed before the length is taken, so opposite contributions at concave
    // corners cancel as they should. For a rectangle of 2 by 1 starting at a corner, the four
    // terms have the lengths 0, 2, 2 and 0; the sum is 4 and the area 2.
    sum += cgmath::Cross(position(start) - p0, position(end) - p0);
  }
  // The length drops the loop's direction, so outer loops and holes both give a positive area,
  // whichever way they run.
  return 0.5 * cgmath::Length(sum);
}

}  // namespace

std::vector<Loop> Face::Loops() const {
  const FaceData& data = Data(*this);
  std::vector<Loop> loops;
  loops.reserve(data.loops.size());
  for (EntityId id : data.loops) loops.emplace_back(State(), id);
  return loops;
}

Loop Face::OuterLoop() const {
  const FaceData& data = Data(*this);
  // The face's first loop is its outer loop. The check guards front(), which is undefined on an
  // empty list.
  detail::CheckEntityResolves(!data.loops.empty(), Id());
  return Loop(State(), data.loops.front());
}

// The direction follows the order of the outer loop's points, so Reverse turns this normal round.
// The result is empty when the points define no plane.
std::optional<cgmath::Vector3<double>> Face::Normal() const {
  return detail::NewellNormal(OuterLoopPoints(*this));
}

// The points are transformed before they are measured, so scaling counts: a uniform scale by 2
// makes the area four times as large.
double Face::Area(const cgmath::Affine3<double>& transform) const {
  const FaceData& data = Data(*this);
  const detail::ModelState& state = StateOf(*this);
  double area = 0.0;
  for (std::size_t i = 0; i < data.loops.size(); ++i) {
    const double loopArea = LoopArea(state, data.loops[i], transform);
    // The first loop sets the area and each later loop is subtracted as a hole: an outer loop of
    // 10 with holes of 2 and 1 leaves 7.
    area = i == 0 ? loopArea : area - loopArea;
  }
  return area > 0.0 ? area : 0.0;  // also turns NaN into 0
}

std::optional<Material> Face::Material() const {
  const std::optional<EntityId>& id = Data(*this).Material();
  if (!id) return std::nullopt;
  // Inside Face the plain name Material means this member function, so the type has to be
  // qualified.
  return model::Material(State(), *id);
}

std::optional<UvTransform> Face::TexturePlacement() const { return Data(*this).TexturePlacement(); }

std::optional<UvTransform> Face::ResolveTexturePlacement() const {
  const FaceData& data = Data(*this);
  const std::optional<UvTransform> stored = data.TexturePlacement();
  const std::optional<EntityId> materialId = data.Material();
  const detail::PointLoop outer = OuterLoopPoints(*this);
  const std::optional<cgmath::Vector3<double>> normal = detail::NewellNormal(outer);
  // Without a normal there is no plane to project on, and the stored placement is handed back
  // unchanged.
  if (!normal) return stored;
  // With no stored placement, there is something to carry over when a live material has a texture.
  // Otherwise the result stays empty, and Reverse then finds no change of placement to write.
  if (!stored) {
    const auto* material =
        materialId ? detail::LivePayload<detail::MaterialData>(StateOf(*this), *materialId,
                                                               EntityKind::Material)
                   : nullptr;
    if (material == nullptr || material->texture == nullptr) return stored;
  }
  // Projects the mapping from the present normal to its opposite, anchored at the first outer
  // point. The result is therefore the placement for the face after it has been turned round.
  return ProjectTextureMapping(stored, outer.front(), *normal,
                               cgmath::Affine3<double>::Identity(), -*normal);
}

// The fallback of 1 by 1 applies without a material or without a texture, and it leaves
// coordinates scaled by it unchanged.
cgmath::Point2<double> Face::TextureSize() const {
  if (const std::optional<model::Material> material = Material()) {
    if (const std::shared_ptr<const ImageTexture> texture = material->Texture()) {
      return {texture->width, texture->height};
    }
  }
  return {1.0, 1.0};
}

cgmath::Point2<double> Face::TextureCoordinates(const cgmath::Point3<double>& point) const {
  // A face with no usable normal falls back to the z axis, so the call still returns coordinates.
  const cgmath::Vector3<double> normal = Normal().value_or(cgmath::Vector3<double>{0.0, 0.0, 1.0});
  return TextureCoordinatesAt(point, normal, TextureSize(), TexturePlacement());
}

Color Face::DisplayColor() const {
  if (const std::optional<model::Material> material = Material()) return material->Color();
  return kDefaultColor;
}

std::optional<std::string> Face::PluginData(std::string_view pluginId) const {
  return detail::FindSharedPluginData(Data(*this).PluginData(), pluginId);
}

std::map<std::string, std::string> Face::AllPluginData() const {
  const detail::SharedPluginData& data = Data(*this).PluginData();
  if (!data) return {};
  return detail::CopyPluginData(*data);
}

std::expected<void, ModelError> Face::Reverse(ModelOperation& op) const {
  auto state = detail::LockEntityForEdit(State(), op, "reversing a face requires the active operation");
  if (!state) return std::unexpected(std::move(state.error()));
  // The face is tested here because the reads below stop on a dead entity, whereas this reports an
  // ordinary error to the caller.
  if (detail::LivePayload<FaceData>(**state, Id(), EntityKind::Face) == nullptr) {
    return std::unexpected(FaceError(ModelError::kInvalidEntity, "face is deleted", Id()));
  }
  // Must run before the loops are touched: it derives the normal from their present order, and
  // after the flip it would project from the wrong side.
  const std::optional<UvTransform> resolved = ResolveTexturePlacement();
  const FaceData& data = Data(*this);
  const bool placementChanges = !SamePlacement(resolved, data.TexturePlacement());
  // The ids are copied out, so that the loop below does not read through `data` after the writer
  // has modified the face's record.
  const std::vector<EntityId> loops = data.loops.ToVector();

  detail::MutationWriter writer(**state);
  if (placementChanges) {
    writer.Modify(Id()).As<FaceData>().SetTexturePlacement(resolved);
  }
  for (EntityId loop : loops) {
    auto& uses = writer.Modify(loop).As<detail::LoopData>().edge_uses;
    // Reversing the order and flipping each use belong together; with just one of them the uses
    // would no longer join end to start. The uses A to B, B to C, C to A become A to C, C to B, B
    // to A.
    std::ranges::reverse(uses);
    // Works from a copy, so no reference into the loop's record is used while the writer opens the
    // records of the uses.
    const std::vector<EntityId> reversedUses = uses.ToVector();
    for (EntityId use : reversedUses) {
      bool& reversed = writer.Modify(use).As<detail::EdgeUseData>().reversed;
      reversed = !reversed;
    }
  }
  // The face, loop and use changes go through one writer and are committed together. The change is
  // marked for the owner context after that. The error returns above come before the writer
  // exists, so a refused call changes nothing.
  writer.Commit();
  detail::MarkOwnerChanged(**state, op.Serial(), Id(), kGeometryChange);
  return {};
}

std::expected<void, ModelError> Face::SetTexturePlacement(
    ModelOperation& op, const std::optional<UvTransform>& placement) const {
  auto state =
      detail::LockEntityForEdit(State(), op, "texture placement requires the active operation");
  if (!state) return std::unexpected(std::move(state.error()));
  const FaceData* data = detail::LivePayload<FaceData>(**state, Id(), EntityKind::Face);
  if (data == nullptr) {
    return std::unexpected(FaceError(ModelError::kInvalidEntity, "face is deleted", Id()));
  }
  // An empty placement skips this test, since it clears the stored one.
  if (placement && !IsFiniteInvertible(*placement)) {
    return std::unexpected(FaceError(ModelError::kTransform,
                                     "texture placement must be finite and invertible", Id()));
  }
  // Setting the placement that is already there succeeds without a write and without marking the
  // owner as changed.
  if (SamePlacement(data->TexturePlacement(), placement)) return {};
  detail::MutationWriter writer(**state);
  writer.Modify(Id()).As<FaceData>().SetTexturePlacement(placement);
  writer.Commit();
  detail::MarkOwnerChanged(**state, op.Serial(), Id(), kMaterialChange);
  return {};
}

std::expected<void, ModelError> Face::PositionTexture(ModelOperation& op,
                                                      std::span<const TexturePin> pins) const {
  const auto invalidFace = [&] {
    return std::unexpected(
        FaceError(ModelError::kGeometry, "texture placement requires a valid face", Id()));
  };
  // Validity is tested first because Normal reads the face's record and would stop on a deleted
  // face instead of returning an error.
  if (!IsValid()) return invalidFace();
  const std::optional<cgmath::Vector3<double>> normal = Normal();
  if (!normal) return invalidFace();
  const cgmath::Point2<double> size = TextureSize();
  // Pin coordinates count in whole textures and are multiplied by the texture's size before
  // solving: u = 0.5 on a texture 2 wide becomes 1. The work is done on a copy, as the caller's
  // span is read-only.
  std::vector<TexturePin> scaled(pins.begin(), pins.end());
  for (TexturePin& pin : scaled) {
    pin.uv.x *= size.x;
    pin.uv.y *= size.y;
  }
  std::expected<UvTransform, ModelError> solved =
      TexturePlacementFromPins(scaled, *normal, TexturePlacement());
  if (!solved) return std::unexpected(std::move(solved.error()));
  std::optional<UvTransform> placement;
  // A solution equal to the identity projection is stored as no placement at all.
  if (!IsIdentityProjection(*solved)) placement = *solved;
  // The check of the operation and the write itself are left to this call, so an operation that is
  // not active is reported after the pins have been solved.
  return SetTexturePlacement(op, placement);
}

[[nodiscard]] std::expected<void, ModelError> SetElementPluginData(const DrawingElement& element,
                                                     ModelOperation& op,
                                                     std::string_view pluginId,
                                                     std::optional<std::string> value) {
  auto state = detail::LockEntityForEdit(element.State(), op, "invalid plugin data operation");
  if (!state) return std::unexpected(std::move(state.error()));
  if (!element.IsValid()) {
    return std::unexpected(detail::OperationError("invalid plugin data operation"));
  }
  // The qualifier selects the function that works on the locked state; without it the name would
  // refer to this handle-level function.
  return detail::SetElementPluginData(**state, element.Id(), op.Serial(), pluginId,
                                      std::move(value));
}

}  // namespace model
