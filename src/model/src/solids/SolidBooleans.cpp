// The solid tools on two solids: intersect or subtract, trim, split and change in place.
#include "model/SolidBooleans.h"

#include "model/Solids.h"
#include "model/src/edits/LookupGuard.h"
#include "model/src/solids/SolidOperations.h"
#include "model/src/state/MutationWriter.h"

namespace model {
namespace {

using detail::CheckSolidOperation;
using detail::CombineIntoNewGroup;
using detail::MutationWriter;
using detail::SolidGeometryError;

// Refusal for the tools that must leave a solid behind; SolidTrim returns an empty optional
// instead, and SolidSplit skips an empty difference.
constexpr const char* kEmptyResult = "the result would be empty";

std::expected<void, ModelError> Erase(Entities context, ModelOperation& operation,
                                      std::vector<DrawingElement> elements) {
  return context.EraseElements(operation, elements);
}

// Rebuilds the target inside its own definition: placed[0]->context is both operand 0 and the
// context EvaluateSolidBoolean writes to, so no result group is made, and the modifier is not
// erased.
std::expected<void, ModelError> ModifyInPlace(const Entities& context, ModelOperation& operation,
                                              const DrawingElement& target,
                                              const DrawingElement& modifier, SolidBooleanMode mode) {
  auto state = CheckSolidOperation(context, operation);
  if (!state) return std::unexpected(std::move(state.error()));
  for (const DrawingElement* solid : {&target, &modifier}) {
    if (!context.Contains(*solid)) {
      return std::unexpected(ModelError(ModelError::kInvalidEntity,
                                        "a solid lies outside the drawing context", {solid->Id()}));
    }
  }
  if (target.Id() == modifier.Id()) {
    return std::unexpected(SolidGeometryError("a solid boolean needs two different solids", {target.Id()}));
  }
  // Opened before MakeUnique so that giving the group its own definition and rebuilding it end in
  // the one Commit below; an error return in between does not reach it.
  MutationWriter writer(**state);
  // Copies of a group keep their shape; every instance of a component changes with it.
  if (target.Kind() == EntityKind::Group && target.IsValid()) {
    // Has to come before OperandContext, because the definition read there is the one to be
    // rewritten; taken earlier, it could still be the one shared with other copies.
    if (auto unique = Group(target.State(), target.Id()).MakeUnique(operation); !unique) {
      return std::unexpected(std::move(unique.error()));
    }
  }
  detail::SolidBooleanOperands operands;
  operands.count = 2;
  std::optional<detail::OperandPlacement> placed[2];
  const DrawingElement* solids[2] = {&target, &modifier};
  for (int i = 0; i < 2; ++i) {
    placed[i] = detail::OperandContext(*solids[i]);
    // OperandContext gives nothing for an invalid element or one that is no container, so the
    // emptiness test must precede IsSolid, whose argument reads through the optional.
    if (!placed[i] || !IsSolid(placed[i]->context)) {
      return std::unexpected(detail::NotASolidError(*solids[i]));
    }
    operands.operands[i] = placed[i]->context;
  }
  // The modifier in the target's own coordinates.
  operands.placements[1] = placed[0]->placement.Inverse() * placed[1]->placement;
  // A second pass, because the modifier's placement needs both transformations. With the target
  // moved by 10 along x and the modifier by 12, the product above moves the modifier by 12 - 10 =
  // 2 in the target's coordinates; the target itself keeps the identity.
  for (int i = 0; i < 2; ++i) {
    operands.surfaces[i] = detail::BuildOperandSurface(placed[i]->context, operands.placements[i]);
  }
  auto result = detail::EvaluateSolidBoolean(*state, operation, operation.Serial(), writer,
                                             placed[0]->context, operands, mode);
  if (!result) return std::unexpected(std::move(result.error()));
  // False means nothing is left, as when the modifier encloses a target it is subtracted from; an
  // emptied target is refused rather than committed.
  if (!*result) return std::unexpected(SolidGeometryError(kEmptyResult));
  writer.Commit();
  return {};
}

}  // namespace

std::expected<Group, ModelError> SolidIntersectOrSubtract(const Entities& context,
                                                          ModelOperation& operation,
                                                          const DrawingElement& first,
                                                          const DrawingElement& second,
                                                          SolidBooleanMode mode) {
  return detail::GuardLookups("solid tools", [&]() -> std::expected<Group, ModelError> {
    auto state = CheckSolidOperation(context, operation);
    if (!state) return std::unexpected(std::move(state.error()));
    // CombineIntoNewGroup commits a writer of its own; this outer one spans the erasure too, so a
    // failed erasure returns before the final Commit.
    MutationWriter writer(**state);
    const DrawingElement solids[] = {first, second};
    auto group = CombineIntoNewGroup(context, operation, solids, mode);
    if (!group) return std::unexpected(std::move(group.error()));
    if (!*group) return std::unexpected(SolidGeometryError(kEmptyResult));
    if (auto erased = Erase(context, operation, {first, second}); !erased) {
      return std::unexpected(std::move(erased.error()));
    }
    writer.Commit();
    return **group;
  });
}

// Subtracts the cutter from the target and erases only the target. An empty optional is a success:
// a target lying wholly inside the cutter is erased and no group replaces it.
std::expected<std::optional<Group>, ModelError> SolidTrim(const Entities& context,
                                                          ModelOperation& operation,
                                                          const DrawingElement& target,
                                                          const DrawingElement& cutter) {
  return detail::GuardLookups("solid tools", [&]() -> std::expected<std::optional<Group>, ModelError> {
    auto state = CheckSolidOperation(context, operation);
    if (!state) return std::unexpected(std::move(state.error()));
    MutationWriter writer(**state);
    const DrawingElement solids[] = {target, cutter};
    auto group = CombineIntoNewGroup(context, operation, solids, SolidBooleanMode::Subtract);
    if (!group) return std::unexpected(std::move(group.error()));
    if (auto erased = Erase(context, operation, {target}); !erased) {
      return std::unexpected(std::move(erased.error()));
    }
    writer.Commit();
    return *group;
  });
}

// Returns the parts in run order: first without second, the overlap, second without first. Empty
// differences are left out, so positions are not fixed: with second wholly inside first the vector
// holds two groups, and with both filling the same space just the overlap.
std::expected<std::vector<Group>, ModelError> SolidSplit(const Entities& context,
                                                         ModelOperation& operation,
                                                         const DrawingElement& first,
                                                         const DrawingElement& second) {
  return detail::GuardLookups("solid tools", [&]() -> std::expected<std::vector<Group>, ModelError> {
    auto state = CheckSolidOperation(context, operation);
    if (!state) return std::unexpected(std::move(state.error()));
    MutationWriter writer(**state);
    struct Run {
      DrawingElement a;
      DrawingElement b;
      SolidBooleanMode mode;
    };
    // Subtraction depends on operand order, hence the swapped third run. All three read the same
    // two solids, so these are erased only after the loop.
    const Run runs[] = {{first, second, SolidBooleanMode::Subtract},
                        {first, second, SolidBooleanMode::Intersect},
                        {second, first, SolidBooleanMode::Subtract}};
    std::vector<Group> groups;
    for (const Run& run : runs) {
      const DrawingElement solids[] = {run.a, run.b};
      auto group = CombineIntoNewGroup(context, operation, solids, run.mode);
      if (!group) return std::unexpected(std::move(group.error()));
      if (*group) {
        groups.push_back(**group);
      } else if (run.mode == SolidBooleanMode::Intersect) {
        // The first run may already have added its group by now; returning here skips the outer
        // Commit.
        return std::unexpected(
            SolidGeometryError("the solids do not overlap, so there is nothing to split"));
      }
    }
    if (auto erased = Erase(context, operation, {first, second}); !erased) {
      return std::unexpected(std::move(erased.error()));
    }
    writer.Commit();
    return groups;
  });
}

std::expected<void, ModelError> SolidBoolean(const Entities& context, ModelOperation& operation,
                                             const DrawingElement& target,
                                             const DrawingElement& modifier, SolidBooleanMode mode) {
  return detail::GuardLookups("solid tools",
                              [&] { return ModifyInPlace(context, operation, target, modifier, mode); });
}

}  // namespace model
