// The operation check, refusals, operand preparation and the new result group.
#include "model/src/solids/SolidOperations.h"

#include "model/Solids.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace model::detail {
namespace {

/// The container record's optional material and layer.
struct ContainerPaint {
  std::optional<EntityId> material;
  std::optional<EntityId> layer;
};

// Both fields come back unset when the record is missing or holds no container data.
ContainerPaint PaintOf(const ModelState& state, const DrawingElement& solid) {
  ConstRecordPtr record = state.entity_table.Find(solid.Id());
  if (record == nullptr) return {};
  const auto* data = record->If<ContainerData>();
  if (data == nullptr) return {};
  return {data->material, data->layer};
}

}  // namespace

// Passes only when the context and the operation belong to the same living model and that
// operation is active. The null test comes first, since two expired handles would compare equal.
// The returned shared pointer keeps the state alive for the caller.
std::expected<std::shared_ptr<ModelState>, ModelError> CheckSolidOperation(
    const Entities& context, const ModelOperation& operation) {
  std::shared_ptr<ModelState> state = context.State().lock();
  if (!state || operation.State().lock() != state || !state->IsOperationActive(operation.Serial())) {
    return std::unexpected(OperationError("solid tools require the active operation for this model"));
  }
  if (!context.IsValid()) {
    return std::unexpected(ModelError(ModelError::kInvalidEntity, "drawing context is invalid", {},
                                      {context.Context()}));
  }
  return state;
}

// Callers come here when OperandContext or IsSolid has failed; the default text covers the case
// where SolidDiagnostics finds nothing to object to.
ModelError NotASolidError(const DrawingElement& element) {
  return ModelError(ModelError::kGeometry,
                    SolidDiagnostics(element).value_or("solid tools work on solid groups or components"),
                    {element.Id()});
}

ModelError SolidGeometryError(std::string message, std::vector<EntityId> ids) {
  return ModelError(ModelError::kGeometry, std::move(message), std::move(ids));
}

// Does not test for a closed solid; callers follow it with IsSolid.
std::optional<OperandPlacement> OperandContext(const DrawingElement& solid) {
  if (!solid.IsValid()) return std::nullopt;
  if (solid.Kind() != EntityKind::Group && solid.Kind() != EntityKind::ComponentInstance) {
    return std::nullopt;
  }
  const Container container(solid.State(), solid.Id(), solid.Kind());
  return OperandPlacement{container.Definition().Entities(), container.Transformation()};
}

// Takes one or two solids, as the operand arrays have two slots; one gives a clean copy. The
// operands stay in the drawing, and erasing them is left to the caller.
std::expected<std::optional<Group>, ModelError> CombineIntoNewGroup(
    const Entities& context, ModelOperation& operation, std::span<const DrawingElement> solids,
    SolidBooleanMode mode) {
  auto state = CheckSolidOperation(context, operation);
  if (!state) return std::unexpected(std::move(state.error()));
  SolidBooleanOperands operands;
  operands.count = solids.size();
  // Nothing is written in this loop, so a bad operand is refused before the result group is added.
  for (std::size_t i = 0; i < solids.size(); ++i) {
    const DrawingElement& solid = solids[i];
    if (!context.Contains(solid)) {
      return std::unexpected(ModelError(ModelError::kInvalidEntity,
                                        "a solid lies outside the drawing context", {solid.Id()}));
    }
    const std::optional<OperandPlacement> placed = OperandContext(solid);
    if (!placed || !IsSolid(placed->context)) return std::unexpected(NotASolidError(solid));
    operands.operands[i] = placed->context;
    operands.placements[i] = placed->placement;
    const ContainerPaint paint = PaintOf(**state, solid);
    operands.materials[i] = paint.material;
    operands.layers[i] = paint.layer;
    operands.surfaces[i] = BuildOperandSurface(placed->context, placed->placement);
  }
  if (solids.size() == 2 && solids[0].Id() == solids[1].Id()) {
    return std::unexpected(SolidGeometryError("a solid boolean needs two different solids", {solids[0].Id()}));
  }
  // Operands on different layers hand theirs to their own elements; otherwise the group
  // carries the one layer.
  std::optional<EntityId> groupLayer = operands.layers[0];
  // Layers A and A: the group gets A and the operands' slots are cleared, so their elements are
  // not given it as well. A and B, or A and none: the group gets no layer and each operand's own
  // goes to its elements that lack one. Materials go to the elements in both cases.
  if (solids.size() == 2 && operands.layers[0] != operands.layers[1]) {
    groupLayer.reset();
  } else {
    operands.layers = {};
  }
  MutationWriter writer(**state);
  auto group = Entities(context).AddGroup(operation);
  if (!group) return std::unexpected(std::move(group.error()));
  if (groupLayer) writer.Modify(group->Id()).As<ContainerData>().layer = groupLayer;
  const Entities target = group->Definition().Entities();
  auto result =
      EvaluateSolidBoolean(*state, operation, operation.Serial(), writer, target, operands, mode);
  if (!result) return std::unexpected(std::move(result.error()));
  // Returns without Commit, so the group just added is not committed here; the caller gets a
  // success with nothing in it and decides whether that is an error.
  if (!*result) return std::optional<Group>();
  writer.Commit();
  return std::optional<Group>(*group);
}

}  // namespace model::detail
