// The label of a linear dimension from its text override and the measured length.
#pragma once

#include <string>
#include <string_view>

namespace model {

/// `measured` when the override is empty; otherwise the override with each "<>" (scanned
/// left to right, without overlaps) replaced by `measured`.
[[nodiscard]] std::string FormatDimensionText(std::string_view overrideText,
                                              std::string_view measured);

}  // namespace model
