// The fill pass of section cuts: chaining one occurrence's cut segments into closed outlines,
// nesting them into outers and holes, triangulating and clipping by the other planes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/SectionCuts.h"
#include "model/src/sections/SectionClip.h"

namespace model::detail {

/// One occurrence's outline for one plane, handed from the cut step to the fill pass.
struct SectionFillInput {
  /// Index of the cut in the result list.
  std::uint64_t cutIndex = 0;
  /// The segments before clipping by the other planes, two points per segment.
  std::vector<cgmath::Point3<double>> segments;
  /// The other planes applying at that occurrence, in plane-list order.
  std::vector<SectionClipPlane> clipPlanes;
};

/// Grid cell of a point for joining segment ends: each coordinate times 1e7 rounded to the
/// nearest integer, halves away from zero. Empty when a coordinate is NaN or its scaled value
/// does not fit a 64-bit integer; such a point joins nothing.
using SectionPointKey = std::array<std::int64_t, 3>;
[[nodiscard]] std::optional<SectionPointKey> SectionKeyOf(const cgmath::Point3<double>& point);

/// The closed outlines the segments (point pairs) chain into, in order of their first
/// segment; an outline does not repeat its first point and has at least three points. Open
/// chains are dropped.
[[nodiscard]] std::vector<std::vector<cgmath::Point3<double>>> ChainSectionOutlines(
    std::span<const cgmath::Point3<double>> segments);

/// The fill triangles of closed outlines lying in the plane (`point`, `normal`): outlines
/// inside an even number of others are outers, each filled with the outlines directly inside
/// it as holes; triangles clipped to the kept side of `clipPlanes`, three points each.
[[nodiscard]] std::vector<cgmath::Point3<double>> FillSectionOutlines(
    const std::vector<std::vector<cgmath::Point3<double>>>& outlines, const cgmath::Point3<double>& point,
    const cgmath::Vector3<double>& normal, std::span<const SectionClipPlane> clipPlanes);

/// Runs the fill pass over `inputs` in order, appending to the `fillTriangles` of the cut each
/// input names.
void AppendSectionFills(std::span<const SectionFillInput> inputs, std::vector<SectionCut>& cuts);

}  // namespace model::detail
