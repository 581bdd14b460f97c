// Infinite overlay lines cut to the view and at the frame's depth planes.
#include "render/OverlayLineClip.h"

#include <algorithm>

namespace viewport::detail {

std::vector<cgmath::Point3<double>> ClipOverlayLines(std::span<const OverlayLine> lines, const model::Camera& camera,
                                                     ViewSize size, const render::detail::FrameCamera& frameCamera) {
  std::vector<cgmath::Point3<double>> out;
  const cgmath::Vector3<double> toTarget = frameCamera.target - frameCamera.eye;
  const cgmath::Vector3<double> dir = toTarget / cgmath::Length(toTarget);
  for (const OverlayLine& line : lines) {
    // The near depth equals the cut-off in ProjectPoint, so perspective segments start where
    // points become projectable.
    const std::optional<ClippedSegment> segment = ClipLineToView(line, camera, size, 1e-9);
    if (!segment) continue;
    const cgmath::Point3<double>& p0 = segment->a;
    const cgmath::Point3<double>& p1 = segment->b;
    const double dz = cgmath::Dot(p1 - p0, dir);
    const double d0 = cgmath::Dot(p0 - frameCamera.eye, dir);
    // The cuts are fractions along the segment. With d0 = 2, dz = 8, near 4 and far 20, near gives
    // t = 0.25 and far gives 2.25, which is dropped, so the segment becomes two pieces.
    std::vector<double> splits{0.0};
    if (dz != 0.0) {
      for (const double depth : {static_cast<double>(frameCamera.near), static_cast<double>(frameCamera.far)}) {
        const double t = (depth - d0) / dz;
        if (t > 0.0 && t < 1.0) splits.push_back(t);
      }
    }
    splits.push_back(1.0);
    std::sort(splits.begin(), splits.end());
    for (std::size_t i = 1; i < splits.size(); ++i) {
      const double ta = splits[i - 1];
      const double tb = splits[i];
      // Equal cuts, as when both planes coincide, would make a piece of no length.
      if (!(tb > ta)) continue;
      // The list is flat: two consecutive points form one piece, and neighbouring pieces repeat
      // the cut point they share.
      out.push_back(p0 + (p1 - p0) * ta);
      out.push_back(p0 + (p1 - p0) * tb);
    }
  }
  return out;
}

}  // namespace viewport::detail
