// The solid boolean driver, in its stages: capture, clear, paste, imprint, validate, drop
// stray faces, intersect, classify, apply, clean up, conclude.
#include "model/src/solids/BooleanEvaluation.h"

#include <vector>

#include "model/ChangeCategories.h"
#include "model/EntitySnapshot.h"
#include "model/FaceOccurrence.h"
#include "model/LoopNormal.h"
#include "model/Occurrences.h"
#include "model/Solids.h"
#include "model/src/edits/EntitySnapshotData.h"
#include "model/src/intersection/FaceIntersection.h"
#include "model/src/solids/BooleanCleanup.h"
#include "model/src/solids/SurfaceQueries.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/validation/ModelValidator.h"

namespace model::detail {
namespace {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;

constexpr ChangeCategories kSolidChange = kGeometryChange | kTransformChange;

/// A face's normal and a point strictly inside it, in target coordinates.
struct FaceProbe {
  Vector normal;
  Point point;
};

/// The face's normal (the outer loop's) and the point, from its loops.
std::optional<FaceProbe> ProbeLoops(const std::vector<std::vector<Point>>& loops) {
  const std::optional<Vector> normal = loops.empty() ? std::nullopt : NewellNormal(loops.front());
  if (!normal) return std::nullopt;
  const std::optional<Point> p = InteriorPoint(loops, *normal);
  if (!p) return std::nullopt;
  return FaceProbe{*normal, *p};
}

std::vector<DrawingElement> FacesAndEdges(const Entities& context) {
  std::vector<DrawingElement> elements = context.Elements();
  std::erase_if(elements, [](const DrawingElement& e) {
    return e.Kind() != EntityKind::Face && e.Kind() != EntityKind::Edge;
  });
  return elements;
}

/// Step 1: each operand's faces and edges, copied before the target is touched (the target
/// may be the first operand's own context).
std::expected<std::vector<EntitySnapshot>, ModelError> CaptureOperands(
    const SolidBooleanOperands& operands) {
  std::vector<EntitySnapshot> snapshots;
  for (std::uint64_t slot = 0; slot < operands.count; ++slot) {
    const Entities context = operands.operands[slot].value_or(Entities());
    auto snapshot = EntitySnapshot::Capture(context, FacesAndEdges(context));
    if (!snapshot) return std::unexpected(std::move(snapshot.error()));
    snapshots.push_back(std::move(*snapshot));
  }
  return snapshots;
}

/// Step 2: the target's faces, edges and the vertices they leave; other elements stay.
std::expected<void, ModelError> ClearTarget(ModelState& state, ModelOperation& operation,
                                            MutationWriter& writer, Entities target) {
  const std::vector<DrawingElement> old = FacesAndEdges(target);
  if (old.empty()) return {};
  if (auto erased = target.EraseElements(operation, old); !erased) return erased;
  DeleteOrphanVertices(state, operation.Serial(), target.Context(), writer, target);
  return {};
}

/// The operand's layer and material on a pasted face or edge that has none of its own.
void InheritAttributes(MutationWriter& writer, const DrawingElement& element,
                       const std::optional<EntityId>& layer, const std::optional<EntityId>& material) {
  const auto fill = [&](auto& data) {
    const bool needsLayer = !data.Layer() && layer;
    const bool needsMaterial = !data.Material() && material;
    if (!needsLayer && !needsMaterial) return;
    using Data = std::decay_t<decltype(data)>;
    Data& written = writer.Modify(element.Id()).As<Data>();
    if (needsLayer) written.SetLayer(layer);
    if (needsMaterial) written.SetMaterial(material);
  };
  RecordRef record = writer.Record(element.Id());
  if (auto* face = record.If<FaceData>()) {
    fill(*face);
  } else if (auto* edge = record.If<EdgeData>()) {
    fill(*edge);
  }
}

/// Step 3: every operand pasted under its placement, first operand's elements first. The
/// paste itself turns faces a mirroring placement would show back side out. The target is
/// validated once after the last paste, not by each paste.
std::expected<std::vector<DrawingElement>, ModelError> PasteOperands(ModelOperation& operation, MutationWriter& writer,
                                                                     Entities target,
                                                                     const SolidBooleanOperands& operands,
                                                                     const std::vector<EntitySnapshot>& snapshots) {
  const PasteSettings settings{DefaultSnapshotThreads(), BulkPaste::Allowed, PastedVertices::Apart,
                               PasteCheck::ByCaller};
  std::vector<DrawingElement> pasted;
  for (std::uint64_t slot = 0; slot < operands.count; ++slot) {
    auto elements = PasteSnapshot(target, operation, snapshots[slot], operands.placements[slot], settings);
    if (!elements) return std::unexpected(std::move(elements.error()));
    for (const DrawingElement& element : *elements) {
      InheritAttributes(writer, element, operands.layers[slot], operands.materials[slot]);
    }
    pasted.insert(pasted.end(), elements->begin(), elements->end());
  }
  return pasted;
}

/// Where a face of the target lies: its loops as they were read, its probe and the normals
/// of the operand surfaces its interior point lies on; no probe when the face has no normal
/// or interior point. The probe and the surfaces' answers follow from the loops alone.
struct FaceSide {
  Face face;
  std::vector<std::vector<Point>> loops;
  std::optional<FaceProbe> probe;
  std::optional<Vector> onFirst;
  std::optional<Vector> onSecond;

  bool OnEither() const { return onFirst || onSecond; }
  /// The tag of the one operand the face comes from; 0 when unknown or both.
  std::uint64_t Source() const {
    if (!probe || onFirst.has_value() == onSecond.has_value()) return 0;
    return onFirst ? 1 : 2;
  }
};

FaceSide SideOf(const Face& face, std::vector<std::vector<Point>> loops, const SolidBooleanOperands& operands) {
  FaceSide side{face, std::move(loops), std::nullopt, std::nullopt, std::nullopt};
  side.probe = ProbeLoops(side.loops);
  if (side.probe) {
    side.onFirst = FindSurfaceAt(operands.surfaces[0], side.probe->point);
    side.onSecond = FindSurfaceAt(operands.surfaces[1], side.probe->point);
  }
  return side;
}

std::vector<FaceSide> SidesOfFaces(Entities target, const SolidBooleanOperands& operands) {
  std::vector<FaceSide> sides;
  for (const Face& face : target.Faces()) {
    sides.push_back(SideOf(face, FaceLoopPoints(face, cgmath::Affine3<double>::Identity()), operands));
  }
  return sides;
}

/// Step 7: faces without a normal or interior point, or lying on neither operand surface.
/// Whether any was erased.
std::expected<bool, ModelError> EraseStrayFaces(ModelOperation& operation, Entities target,
                                                const std::vector<FaceSide>& sides) {
  std::vector<DrawingElement> stray;
  for (const FaceSide& side : sides) {
    if (!side.probe || !side.OnEither()) stray.push_back(side.face);
  }
  if (stray.empty()) return false;
  if (auto erased = target.EraseElements(operation, stray); !erased) return std::unexpected(std::move(erased.error()));
  return true;
}

/// Step 8: every face against every other, except faces known to come from one operand.
/// `sides` are the target's faces as they are now. When every face is known to come from the
/// same operand no pair is left, and nothing is drawn.
std::expected<void, ModelError> IntersectOperands(ModelOperation& operation, Entities target,
                                                  const std::vector<FaceSide>& sides) {
  std::vector<FaceOccurrence> occurrences;
  bool oneSource = true;
  for (const FaceSide& side : sides) {
    const std::uint64_t tag = side.Source();
    if (tag == 0 || (!occurrences.empty() && tag != occurrences.front().source)) oneSource = false;
    occurrences.push_back({side.face, cgmath::Affine3<double>::Identity(), tag});
  }
  if (oneSource) return {};
  return DrawFaceCrossings(target, operation, occurrences);
}

/// The normal a face at a point so classified must show to be kept; none to erase it.
std::optional<Vector> KeptNormal(SolidBooleanMode mode, const PointClass& first,
                                 const PointClass& second) {
  const bool onFirst = first.surfaceNormal.has_value();
  const bool onSecond = second.surfaceNormal.has_value();
  if (onFirst && !onSecond) {
    const bool keep = mode == SolidBooleanMode::Intersect ? second.inside : !second.inside;
    return keep ? first.surfaceNormal : std::nullopt;
  }
  if (onSecond && !onFirst) {
    switch (mode) {
      case SolidBooleanMode::Union:
        return first.inside ? std::nullopt : second.surfaceNormal;
      case SolidBooleanMode::Subtract:
        return first.inside ? std::optional<Vector>(-*second.surfaceNormal) : std::nullopt;
      case SolidBooleanMode::Intersect:
        return first.inside ? second.surfaceNormal : std::nullopt;
    }
    return std::nullopt;
  }
  if (onFirst && onSecond) {
    const bool agree = cgmath::Dot(*first.surfaceNormal, *second.surfaceNormal) > 0.0;
    const bool keep = mode == SolidBooleanMode::Subtract ? !agree : agree;
    return keep ? first.surfaceNormal : std::nullopt;
  }
  return std::nullopt;
}

/// Steps 9 and 10: each face kept as it is, turned over or erased. A face whose loops are
/// as `sides` read them before the intersection keeps the side found then.
std::expected<void, ModelError> ClassifyAndApply(ModelOperation& operation, Entities target,
                                                 const SolidBooleanOperands& operands,
                                                 SolidBooleanMode mode, std::vector<FaceSide> sides) {
  std::ranges::sort(sides, {}, [](const FaceSide& side) { return side.face.Id(); });
  std::vector<DrawingElement> erase;
  std::vector<Face> reverse;
  for (const Face& face : target.Faces()) {
    std::vector<std::vector<Point>> loops = FaceLoopPoints(face, cgmath::Affine3<double>::Identity());
    const auto known = std::ranges::lower_bound(sides, face.Id(), {}, [](const FaceSide& side) { return side.face.Id(); });
    std::optional<FaceSide> fresh;
    if (known == sides.end() || known->face.Id() != face.Id() || known->loops != loops) {
      fresh = SideOf(face, std::move(loops), operands);
    }
    const FaceSide& side = fresh ? *fresh : *known;
    if (!side.probe) {
      erase.push_back(face);
      continue;
    }
    const PointClass second = ClassifyPoint(operands.surfaces[1], side.probe->point, side.onSecond);
    const PointClass first = ClassifyPoint(operands.surfaces[0], side.probe->point, side.onFirst);
    const std::optional<Vector> kept = KeptNormal(mode, first, second);
    if (!kept) {
      erase.push_back(face);
    } else if (cgmath::Dot(side.probe->normal, *kept) < 0.0) {
      reverse.push_back(face);
    }
  }
  if (!erase.empty()) {
    if (auto erased = target.EraseElements(operation, erase); !erased) return erased;
  }
  for (const Face& face : reverse) {
    if (auto turned = face.Reverse(operation); !turned) return turned;
  }
  return {};
}

/// Step 11.
std::expected<void, ModelError> CleanUp(ModelState& state, ModelOperation& operation,
                                        std::uint64_t serial, MutationWriter& writer,
                                        Entities target, const SolidBooleanOperands& operands) {
  if (auto removed = RemoveDuplicateFaces(target, operation); !removed) return removed;
  MergeCoplanarSeams(state, operation, target, operands.surfaces);
  if (auto erased = EraseLooseEdges(state, operation, target); !erased) return erased;
  DeleteOrphanVertices(state, serial, target.Context(), writer, target);
  return {};
}

}  // namespace

std::expected<bool, ModelError> EvaluateSolidBoolean(const std::shared_ptr<ModelState>& state,
                                                     ModelOperation& operation, std::uint64_t serial,
                                                     MutationWriter& writer, Entities target,
                                                     const SolidBooleanOperands& operands,
                                                     SolidBooleanMode mode) {
  auto snapshots = CaptureOperands(operands);
  if (!snapshots) return std::unexpected(std::move(snapshots.error()));
  if (auto cleared = ClearTarget(*state, operation, writer, target); !cleared) {
    return std::unexpected(std::move(cleared.error()));
  }
  auto pasted = PasteOperands(operation, writer, target, operands, *snapshots);
  if (!pasted) return std::unexpected(std::move(pasted.error()));
  const std::uint64_t contexts[] = {target.Context()};
  // Operands that touch are imprinted on each other first, so that shared planes are cut
  // along each other's outlines before faces are classified.
  if (operands.count == 2 && (SurfacesTouch(operands.surfaces[0], operands.surfaces[1]) ||
                              SurfacesTouch(operands.surfaces[1], operands.surfaces[0]))) {
    if (std::optional<ModelError> problem = ValidateEntities(*state, contexts, HoleCheck::Complete)) {
      return std::unexpected(std::move(*problem));
    }
    auto imprinted = IntersectFaceSets(state, target.Context(), *pasted, static_cast<std::int32_t>(MergeMode::Solid));
    if (!imprinted) return std::unexpected(std::move(imprinted.error()));
  }
  if (std::optional<ModelError> problem = ValidateEntities(*state, contexts, HoleCheck::Complete)) {
    return std::unexpected(std::move(*problem));
  }
  state->MarkChanged(serial, target.Context(), kSolidChange);
  // The faces' sides are taken once; only an erasure makes them read again.
  std::vector<FaceSide> sides = SidesOfFaces(target, operands);
  auto erased = EraseStrayFaces(operation, target, sides);
  if (!erased) return std::unexpected(std::move(erased.error()));
  if (*erased) sides = SidesOfFaces(target, operands);
  if (auto cut = IntersectOperands(operation, target, sides); !cut) {
    return std::unexpected(std::move(cut.error()));
  }
  if (auto applied = ClassifyAndApply(operation, target, operands, mode, std::move(sides)); !applied) {
    return std::unexpected(std::move(applied.error()));
  }
  if (auto cleaned = CleanUp(*state, operation, serial, writer, target, operands); !cleaned) {
    return std::unexpected(std::move(cleaned.error()));
  }
  if (target.Faces().empty()) return false;
  if (IsSolid(target)) return true;
  return std::unexpected(ModelError(
      ModelError::kGeometry,
      "the result would not be a closed solid; faces that are not quite flat or nearly "
      "coincide, as in some imported models, can cause this"));
}

}  // namespace model::detail
