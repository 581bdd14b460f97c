// Cutting styled overlay lines into dashes.
#include "render/OverlayLinePatterns.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace render::detail {
namespace {

// Both lengths are in view pixels, and the period includes the gap after the dash.
struct Pattern {
  double dash;
  double period;
};

// Dotted gives 1.5 on and 3 off, a period of 4.5; every other style gives 6 on and 3 off, a period
// of 9.
Pattern WorldPattern(viewport::LineStyle style) {
  const double dash = style == viewport::LineStyle::Dotted ? 1.5 : 6.0;
  return {dash, dash + 3.0};
}

std::array<float, 4> Clip(const Matrix4& m, const cgmath::Point3<double>& p) {
  return Transform(m, {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z), 1.0f});
}

cgmath::Point3<double> Lerp(const cgmath::Point3<double>& a, const cgmath::Point3<double>& b, double t) {
  return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

// Narrows [t0, t1] to where f ≥ 0; false when the segment is wholly outside.
bool ClipTo(double fa, double fb, double& t0, double& t1) {
  if (fa < 0 && fb < 0) return false;
  // f is linear along the segment, so it is zero at fa / (fa - fb). For fa = -1 and fb = 3 the
  // start moves up to 0.25; for fa = 3 and fb = -1 the end moves down to 0.75.
  if (fa < 0) t0 = std::max(t0, fa / (fa - fb));
  else if (fb < 0) t1 = std::min(t1, fa / (fa - fb));
  return true;
}

// Cuts the segment to the sides of the view and measures what is left in pixels. Without this cut,
// a segment reaching far outside the view would be dashed along its whole length.
std::optional<DashRecord> VisiblePart(const cgmath::Point3<double>& a, const cgmath::Point3<double>& b,
                                      const Matrix4& m, std::int32_t viewWidth, std::int32_t viewHeight) {
  const auto ca = Clip(m, a);
  const auto cb = Clip(m, b);
  double t0 = 0.0;
  double t1 = 1.0;
  // The part with w near zero or below goes first, as the later divisions by w need it positive.
  const double da = double{ca[3]} - 1e-6;
  const double db = double{cb[3]} - 1e-6;
  if (da < 0 && db < 0) return std::nullopt;
  if (da < 0) t0 = std::max(0.0, da / (da - db));
  else if (db < 0) t1 = std::min(1.0, da / (da - db));
  // The sides are -w ≤ x ≤ w and the same for y, tested before the division by w, where they are
  // still linear along the segment. Depth is not tested.
  const std::array<std::pair<double, double>, 4> sides{{{ca[0] + ca[3], cb[0] + cb[3]},
                                                        {ca[3] - ca[0], cb[3] - cb[0]},
                                                        {ca[1] + ca[3], cb[1] + cb[3]},
                                                        {ca[3] - ca[1], cb[3] - cb[1]}}};
  for (auto [fa, fb] : sides) {
    if (!ClipTo(fa, fb, t0, t1)) return std::nullopt;
  }
  if (!(t0 < t1)) return std::nullopt;
  DashRecord record{.a = Lerp(a, b, t0), .b = Lerp(a, b, t1)};
  const auto pa = Clip(m, record.a);
  const auto pb = Clip(m, record.b);
  record.wa = pa[3];
  record.wb = pb[3];
  // Clip coordinates span 2 across the view, hence the half: from -0.5 to 0.5 in a view 800 wide
  // is 400 pixels.
  record.length = std::hypot((double{pb[0]} / pb[3] - double{pa[0]} / pa[3]) * viewWidth * 0.5,
                             (double{pb[1]} / pb[3] - double{pa[1]} / pa[3]) * viewHeight * 0.5);
  // The negated test also drops a NaN length, and a segment seen end on has no room for a pattern.
  if (!(record.length > 1e-6) || !std::isfinite(record.length)) return std::nullopt;
  return record;
}

// The world point at screen fraction τ of the record, perspective-correct.
cgmath::Point3<double> AtScreenFraction(const DashRecord& r, double tau) {
  // Equal steps on the screen are unequal steps in the world when the depths differ. With wa = 1
  // and wb = 3, the middle of the screen segment lies at u = 0.5 / (1.5 + 0.5) = 0.25, nearer the
  // close end. Equal depths give u = tau.
  const double u = tau * r.wa / ((1.0 - tau) * r.wb + tau * r.wa);
  return Lerp(r.a, r.b, u);
}

}  // namespace

std::vector<cgmath::Point3<double>> DashWorldSegments(std::span<const cgmath::Point3<double>> points,
                                                      viewport::LineStyle style, const FrameCamera& camera,
                                                      std::int32_t viewWidth, std::int32_t viewHeight) {
  if (style == viewport::LineStyle::Solid) return {points.begin(), points.end()};
  const Pattern pattern = WorldPattern(style);
  std::vector<DashRecord> records;
  records.reserve(points.size() / 2);
  // Points are taken in pairs, and an odd one at the end is ignored.
  for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
    if (auto record = VisiblePart(points[i], points[i + 1], camera.view_projection, viewWidth, viewHeight)) {
      records.push_back(*record);
    }
  }
  std::size_t dashes = 0;
  // One more than the periods that fit, because a carried pattern can start before the segment
  // does.
  for (const DashRecord& r : records) dashes += 1 + static_cast<std::size_t>(std::ceil(r.length / pattern.period));
  std::vector<cgmath::Point3<double>> out;
  out.reserve(2 * dashes);
  double carry = 0.0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const DashRecord& r = records[i];
    // The pattern runs on only where this record starts exactly at the previous one's end;
    // otherwise it starts afresh.
    double s = (i > 0 && records[i - 1].b == r.a) ? carry : 0.0;
    while (s < r.length) {
      // A carried dash that ended before the segment began leaves only its gap here, so nothing is
      // drawn for it.
      if (s + pattern.dash > 0) {
        out.push_back(AtScreenFraction(r, std::clamp(s / r.length, 0.0, 1.0)));
        out.push_back(AtScreenFraction(r, std::clamp((s + pattern.dash) / r.length, 0.0, 1.0)));
      }
      s += pattern.period;
    }
    // Where the last period began, measured from this segment's end, so it is negative. With
    // period 9 and length 20, s stops at 27 and the carry is -2: the last dash drew 2 pixels here
    // and draws its other 4 on the next segment.
    carry = s - pattern.period - r.length;
  }
  return out;
}

std::vector<cgmath::Point2<float>> DashScreenSegments(const viewport::OverlayScreenPrimitive& item) {
  const std::vector<cgmath::Point2<float>>& q = item.points;
  std::vector<cgmath::Point2<float>> out;
  if (q.size() < 2) return out;
  const bool separate = item.kind == viewport::OverlayPrimitiveKind::Lines;
  const std::size_t step = separate ? 2 : 1;
  if (item.lineStyle == viewport::LineStyle::Solid) {
    for (std::size_t i = 1; i < q.size(); i += step) {
      out.push_back(q[i - 1]);
      out.push_back(q[i]);
    }
    return out;
  }
  const bool dotted = item.lineStyle == viewport::LineStyle::Dotted;
  const float dash = dotted ? 1.0f : 6.0f;
  const float period = dotted ? 4.0f : 10.0f;
  float phase = 0.0f;
  for (std::size_t i = 1; i < q.size(); i += step) {
    // Separate segments each start with a full dash, while a strip keeps its phase round the
    // corners.
    if (separate) phase = 0.0f;
    const cgmath::Point2<float> a = q[i - 1];
    const cgmath::Point2<float> b = q[i];
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length = std::hypot(dx, dy);
    // Skips lengths that can't be divided by or walked along: zero, so small that the square
    // vanishes, infinite or NaN.
    if (!std::isfinite(length) || length * length == 0.0f) continue;
    const auto at = [&](float x) { return cgmath::Point2<float>{a.x + dx * (x / length), a.y + dy * (x / length)}; };
    float x = 0.0f;
    while (x < length) {
      // Steps to the end of the current dash or gap, or to the segment's end. A dashed length of
      // 25 draws 0 to 6, 10 to 16 and 20 to 25, leaving phase 5, so a strip's next segment opens
      // with the last pixel of that dash.
      const float e = std::min(length, x + (phase < dash ? dash : period) - phase);
      // At very large coordinates a step can be lost in float rounding; without this the loop
      // would not end.
      if (e <= x) break;
      if (phase < dash) {
        out.push_back(at(x));
        out.push_back(at(e));
      }
      phase = std::fmod(phase + (e - x), period);
      x = e;
    }
  }
  return out;
}

}  // namespace render::detail
