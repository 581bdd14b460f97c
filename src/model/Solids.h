// Solids: the closed-solid test of a drawing context, the words the solid tools use for a
// container and for why it is not a solid, and the volume, bounds and size measures.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "cgmath/Vector3.h"
#include "model/Entities.h"
#include "model/Entity.h"

namespace model {

/// @name Analysis (read only; nothing here fails or writes)
/// The context holds faces and edges only (no group or component instance), at least one
/// face, and every edge joins exactly two different faces whose uses run along it in
/// opposite directions. Several separate shells pass; a context that does not resolve fails.
[[nodiscard]] bool IsSolid(const Entities& context);

/// The container's name in double quotes (an unnamed instance takes its definition's name),
/// else "a group" or "a component"; "a group" for anything that is neither.
[[nodiscard]] std::string ContainerLabel(const DrawingElement& element);

/// Why the element is not a solid group or component, in the solid tools' words; absent when
/// it is one.
[[nodiscard]] std::optional<std::string> SolidDiagnostics(const DrawingElement& element);

/// @name Measures
/// The volume in cubic metres that the closed solid in `context` encloses, scaled by
/// |det(transformation)|: shells count by absolute value, a shell inside an odd number of
/// others (a cavity) subtracts. Absent when the context fails IsSolid.
[[nodiscard]] std::optional<double> SolidVolume(const Entities& context,
                                                const cgmath::Affine3<double>& transformation);

/// The box around the bounds of every element that has some; absent when none has.
[[nodiscard]] std::optional<cgmath::BBox3<double>> ElementsBounds(
    std::span<const DrawingElement> elements);

/// The box's extent along each axis of `transformation`, stretched by that axis' length
/// (width, depth, height); absent for no box or an empty one.
[[nodiscard]] std::optional<cgmath::Vector3<double>> TransformedBoxSize(
    const std::optional<cgmath::BBox3<double>>& box, const cgmath::Affine3<double>& transformation);

}  // namespace model
