// The solid tools: intersect, subtract, trim, split, change in place, unite and take the
// outer shell of solid groups and component instances of one drawing context. Each runs
// inside the caller's open operation and either replaces its inputs (a new group in the
// context, identity placement, no name) or changes nothing.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "model/Entities.h"
#include "model/Entity.h"
#include "model/ModelError.h"
#include "model/ModelOperation.h"

namespace model {

enum class SolidBooleanMode : std::uint32_t {
  Union = 0,
  Subtract = 1,  // the first solid minus the second
  Intersect = 2,
};

// Every tool refuses, changing nothing: code 4 "solid tools require the active operation
// for this model"; code 0 "drawing context is invalid" (the context's index as context id)
// or "a solid lies outside the drawing context" (its id); code 1 with the solid diagnostics
// of a solid that is none (its id), "a solid boolean needs two different solids", "the
// result would be empty" and the evaluation's "the result would not be a closed solid; …".

/// One new group holding first ∩ second or first − second; both solids are erased.
[[nodiscard]] std::expected<Group, ModelError> SolidIntersectOrSubtract(
    const Entities& context, ModelOperation& operation, const DrawingElement& first,
    const DrawingElement& second, SolidBooleanMode mode);

/// The target minus the cutter replaces the target; none when nothing of it is left (the
/// target is erased all the same). The cutter stays.
[[nodiscard]] std::expected<std::optional<Group>, ModelError> SolidTrim(
    const Entities& context, ModelOperation& operation, const DrawingElement& target,
    const DrawingElement& cutter);

/// What lies only in the first, what both share and what lies only in the second, in that
/// order, each a new group when not empty; both solids are erased. Code 1 "the solids do
/// not overlap, so there is nothing to split" when they share nothing.
[[nodiscard]] std::expected<std::vector<Group>, ModelError> SolidSplit(
    const Entities& context, ModelOperation& operation, const DrawingElement& first,
    const DrawingElement& second);

/// Replaces the target's geometry by target ∘ modifier in place; a group first gets a
/// definition of its own, a component instance changes every instance of its definition.
/// The modifier stays.
[[nodiscard]] std::expected<void, ModelError> SolidBoolean(const Entities& context,
                                                           ModelOperation& operation,
                                                           const DrawingElement& target,
                                                           const DrawingElement& modifier,
                                                           SolidBooleanMode mode);

/// One new group holding the union of the solids, folded largest bounding box first; the
/// solids are erased. Code 1 "a union needs at least one solid" for none.
[[nodiscard]] std::expected<Group, ModelError> SolidUnion(const Entities& context,
                                                          ModelOperation& operation,
                                                          std::span<const DrawingElement> solids);

/// As SolidUnion, keeping only the outside: shells that lie inside others (voids and
/// solids nested in hollows) are dropped.
[[nodiscard]] std::expected<Group, ModelError> SolidOuterShell(
    const Entities& context, ModelOperation& operation, std::span<const DrawingElement> solids);

}  // namespace model
