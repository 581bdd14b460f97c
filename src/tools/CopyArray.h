// Typed copy arrays of the transform tools: the record {count, divide, per-copy scale}, the
// test whether typed text is meant for it, its parser and value-box preview, the placement of
// copy number i, uniform scaling about a point, and the size guard that keeps an array's
// preview and commit within fixed bounds.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "cgmath/Affine3.h"
#include "cgmath/Point3.h"

namespace tools {

struct CopyArray {
  /// Copies in all, 1 to kMaxCopies.
  std::uint64_t count = 1;
  /// The copies divide the transform into `count` steps (typed /N); else each repeats it (xN).
  bool divide = false;
  /// Above 0. With `divide` the scale of the last copy; otherwise from one copy to the next.
  double scale = 1.0;

  static constexpr std::uint64_t kMaxCopies = 1000;

  /// The share of the tool's transform that copy i (1-based) takes: i/count or i.
  [[nodiscard]] double Fraction(std::uint64_t i) const;
  /// scale^Fraction(i).
  [[nodiscard]] double ScaleAt(std::uint64_t i) const;
  /// Where copy i sits along a displacement when the copies are scaled: (scale^f − 1)/(scale − 1).
  [[nodiscard]] double SpacingAt(std::uint64_t i) const;

  friend bool operator==(const CopyArray&, const CopyArray&) = default;
};

/// Whether `text` addresses the copy array rather than the tool's own value.
[[nodiscard]] bool IsCopyArrayText(std::string_view text);
/// The array `text` asks for, starting from `current`, or the long message.
[[nodiscard]] std::expected<CopyArray, std::string> ParseCopyArray(const CopyArray& current, std::string_view text);
/// The value box's preview of `text` ("→ 5 copies"), or a short message.
[[nodiscard]] std::expected<std::string, std::string> DescribeCopyArray(const CopyArray& current,
                                                                        std::string_view text);
/// Uniform scaling by `factor` about `center`, which stays fixed.
[[nodiscard]] cgmath::Affine3<double> ScaleAbout(const cgmath::Point3<double>& center, double factor);

/// @name Size guard of copy arrays
/// An array's preview stops adding copies once a frame would hold more than
/// kCopyPreviewPointBudget points; a commit whose copies would add more than kCopyEntityBound
/// elements (a group or component instance counts once) is refused with kTooManyCopiesMessage
/// before any model operation opens.
/// @{
inline constexpr std::uint64_t kCopyPreviewPointBudget = 2'000'000;
inline constexpr std::uint64_t kCopyEntityBound = 2'000'000;
inline constexpr std::string_view kTooManyCopiesMessage = "Too many copies for this selection; use fewer copies.";

/// How many of `count` copies of `pointsPerCopy` points each a frame that already holds
/// `pointsDrawn` points may still draw.
[[nodiscard]] std::uint64_t CopiesWithinPreviewBudget(std::uint64_t count, std::uint64_t pointsPerCopy,
                                                      std::uint64_t pointsDrawn = 0);
/// Whether `count` copies of `elementsPerCopy` top-level elements stay within kCopyEntityBound.
[[nodiscard]] bool CopiesWithinEntityBound(std::uint64_t count, std::uint64_t elementsPerCopy);
/// @}

}  // namespace tools
