// Validity rules of annotation data: text styles, texts, linear dimensions and planes.
#pragma once

#include "cgmath/Plane3.h"
#include "model/PlaneValidity.h"
#include "model/TextStyle.h"
#include "model/src/state/EntityRecord.h"

namespace model::detail {

/// Size finite within [4, 400] pixels; r, g, b finite within [0, 1] (−0 counts as 0); alpha
/// exactly 1.
[[nodiscard]] bool IsValidTextStyle(const TextStyle& style);

/// Non-empty content, finite point and leader, a valid style and, for screen text, a finite
/// screen position.
[[nodiscard]] bool IsValidTextData(const TextData& text);

/// Finite start, end and offset, and start and end more than kDistanceTolerance apart
/// (squared distance above kSquaredDistanceTolerance); the text override plays no part.
[[nodiscard]] bool IsValidDimensionData(const DimensionData& dimension);

}  // namespace model::detail
