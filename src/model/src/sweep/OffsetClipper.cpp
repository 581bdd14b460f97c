// Planar offset through the polygon library: scaling, the two calls, and its errors as values.
#include "model/src/sweep/OffsetClipper.h"

#include <cmath>
#include <cstdint>

#include <polyclipping/clipper.hpp>

namespace model::detail {

namespace {

// The library refuses coordinates beyond this magnitude.
constexpr double kLargestScaled = 4.6e18;
// The library squares off a corner whose mitre would reach farther than this many times the offset
// distance, so only extremely sharp corners lose their point.
constexpr double kMiterLimit = 1e6;
// Round joins only; mitred corners never read it.
constexpr double kArcTolerance = 0.0;

// Shared by the check in ToScaled and by the library's exceptions, so callers see one message
// wherever the range is exceeded.
ModelError RangeError() { return MakeModelError("Offset is outside the supported coordinate range."); }

// Stops at the first coordinate out of range and returns no partial result. With a scale of 1e8,
// 1.5 becomes 150000000, and the limit lies at about 4.6e10 in plane units.
std::expected<ClipperLib::Paths, ModelError> ToScaled(std::span<const PlaneLoop> loops) {
  ClipperLib::Paths paths;
  paths.reserve(loops.size());
  for (const PlaneLoop& loop : loops) {
    ClipperLib::Path path;
    path.reserve(loop.size());
    for (const cgmath::Point2<double>& p : loop) {
      const double x = p.x * kOffsetScale;
      const double y = p.y * kOffsetScale;
      // The negated comparison also refuses NaN, and it must come before llround, whose result is
      // unspecified for values that do not fit.
      if (!(std::abs(x) < kLargestScaled) || !(std::abs(y) < kLargestScaled)) return std::unexpected(RangeError());
      path.emplace_back(static_cast<ClipperLib::cInt>(std::llround(x)),
                        static_cast<ClipperLib::cInt>(std::llround(y)));
    }
    paths.push_back(std::move(path));
  }
  return paths;
}

std::vector<PlaneLoop> FromScaled(const ClipperLib::Paths& paths) {
  std::vector<PlaneLoop> loops;
  loops.reserve(paths.size());
  for (const ClipperLib::Path& path : paths) {
    PlaneLoop loop;
    loop.reserve(path.size());
    for (const ClipperLib::IntPoint& p : path) {
      loop.push_back({static_cast<double>(p.X) / kOffsetScale, static_cast<double>(p.Y) / kOffsetScale});
    }
    loops.push_back(std::move(loop));
  }
  return loops;
}

}  // namespace

// The result is in squared scaled units, so a unit square gives 1e16. Zero means either a loop
// without area or a coordinate out of range; the error itself is dropped.
double ScaledArea(const PlaneLoop& loop) {
  auto scaled = ToScaled(std::span<const PlaneLoop>(&loop, 1));
  return scaled ? ClipperLib::Area(scaled->front()) : 0.0;
}

std::expected<std::vector<PlaneLoop>, ModelError> InflateLoops(std::span<const PlaneLoop> loops,
                                                               double distance) {
  auto paths = ToScaled(loops);
  if (!paths) return std::unexpected(std::move(paths.error()));
  try {
    ClipperLib::ClipperOffset offset(kMiterLimit, kArcTolerance);
    offset.AddPaths(*paths, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
    ClipperLib::Paths solution;
    // The distance takes the same scale as the points. Moved corners can pass the range although
    // every input point was within it, hence the catch below.
    offset.Execute(solution, distance * kOffsetScale);
    return FromScaled(solution);
  } catch (const ClipperLib::clipperException&) {
    return std::unexpected(RangeError());
  }
}

std::expected<std::vector<PlaneLoop>, ModelError> UniteLoops(std::span<const PlaneLoop> loops,
                                                             OffsetFill fill) {
  auto paths = ToScaled(loops);
  if (!paths) return std::unexpected(std::move(paths.error()));
  // Positive keeps regions whose winding number is above zero, Negative those below zero.
  const ClipperLib::PolyFillType rule =
      fill == OffsetFill::Negative ? ClipperLib::pftNegative : ClipperLib::pftPositive;
  try {
    ClipperLib::Clipper clipper;
    clipper.AddPaths(*paths, ClipperLib::ptSubject, true);
    ClipperLib::Paths solution;
    // All loops are subjects, so the second rule, which is for clip paths, has nothing to act on.
    clipper.Execute(ClipperLib::ctUnion, solution, rule, rule);
    return FromScaled(solution);
  } catch (const ClipperLib::clipperException&) {
    return std::unexpected(RangeError());
  }
}

}  // namespace model::detail
