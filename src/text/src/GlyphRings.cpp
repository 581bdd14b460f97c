// Glyph contours from stb_truetype, flattened into rings.
#include <algorithm>
#include <cmath>

#include "text/GlyphOutlines.h"
#include "text/LoadedFont.h"

namespace text {
namespace {

using Point = cgmath::Point2<double>;

constexpr double kMaxSegments = 4096;

// Segments for a curve whose second difference is `d`: ceil(sqrt(k d / (8 t))), 1 to 4096.
int SegmentCount(double k, double d, double tolerance) {
  // A zero second difference means the curve is an evenly traced straight line, so one segment is
  // exact. Returning here also keeps 0 / 0 out of the division when the tolerance is zero.
  if (d == 0) return 1;
  // With k = 2, d = 100 and tolerance 0.25 this is sqrt(200 / 2) = 10 segments.
  const double n = std::ceil(std::sqrt(k * d / (8 * tolerance)));
  // NaN, as from a negative tolerance, must be caught before the cast, because clamp passes it
  // through and converting it to int is undefined. Infinity, from a zero tolerance, is handled by
  // the clamp.
  if (std::isnan(n)) return static_cast<int>(kMaxSegments);
  return static_cast<int>(std::clamp(n, 1.0, kMaxSegments));
}

double Length(double x, double y) { return std::hypot(x, y); }

}  // namespace

// Shoelace sum: positive for counterclockwise rings with y up, and 0 for an empty ring. The modulo
// joins the last point to the first, so rings need no repeated closing point.
double SignedArea(const Ring& ring) {
  double twice = 0;
  for (std::size_t i = 0, n = ring.size(); i < n; ++i) {
    const Point& a = ring[i];
    const Point& b = ring[(i + 1) % n];
    twice += a.x * b.y - b.x * a.y;
  }
  return twice / 2;
}

std::vector<Ring> GlyphPolygons(std::uint32_t glyph, double tolerance, const LoadedFont& font) {
  std::vector<Ring> rings;
  stbtt_vertex* vertices = nullptr;
  const int count = stbtt_GetGlyphShape(&font.info, static_cast<int>(glyph), &vertices);
  // End point of the previous vertex, where the next curve starts; it is updated after every
  // vertex type.
  Point p0{0, 0};
  for (int i = 0; i < count; ++i) {
    const stbtt_vertex& v = vertices[i];
    const Point p{static_cast<double>(v.x), static_cast<double>(v.y)};
    switch (v.type) {
      case STBTT_vmove:
        rings.emplace_back().push_back(p);
        break;
      case STBTT_vline:
        if (!rings.empty()) rings.back().push_back(p);
        break;
      case STBTT_vcurve:
        if (!rings.empty()) {
          const Point c{static_cast<double>(v.cx), static_cast<double>(v.cy)};
          const double d = Length(p0.x - 2 * c.x + p.x, p0.y - 2 * c.y + p.y);
          const int n = SegmentCount(2, d, tolerance);
          // Starts at 1 because p0 is already in the ring. At s = n the weights are exactly 0, 0
          // and 1, so the last point equals p without rounding.
          for (int s = 1; s <= n; ++s) {
            const double u = static_cast<double>(s) / n;
            const double a = (1 - u) * (1 - u), b = 2 * (1 - u) * u, e = u * u;
            rings.back().push_back({a * p0.x + b * c.x + e * p.x, a * p0.y + b * c.y + e * p.y});
          }
        }
        break;
      case STBTT_vcubic:
        if (!rings.empty()) {
          const Point c1{static_cast<double>(v.cx), static_cast<double>(v.cy)};
          const Point c2{static_cast<double>(v.cx1), static_cast<double>(v.cy1)};
          // The larger of the cubic's two second differences bounds its bend along the whole
          // curve, so the flatter half gets as many segments as the other.
          const double d = std::max(Length(p0.x - 2 * c1.x + c2.x, p0.y - 2 * c1.y + c2.y),
                                    Length(c1.x - 2 * c2.x + p.x, c1.y - 2 * c2.y + p.y));
          const int n = SegmentCount(6, d, tolerance);
          for (int s = 1; s <= n; ++s) {
            const double u = static_cast<double>(s) / n;
            const double w = 1 - u;
            const double a = w * w * w, b = 3 * w * w * u, e = 3 * w * u * u, f = u * u * u;
            rings.back().push_back({a * p0.x + b * c1.x + e * c2.x + f * p.x, a * p0.y + b * c1.y + e * c2.y + f * p.y});
          }
        }
        break;
      default:
        break;
    }
    p0 = p;
  }
  stbtt_FreeShape(&font.info, vertices);

  for (Ring& ring : rings) {
    // Exact comparison is enough, since curves end exactly on their vertex. This must run before
    // the size test: A, B, A shrinks to two points and is then dropped.
    if (ring.size() >= 2 && ring.back() == ring.front()) ring.pop_back();
  }
  std::erase_if(rings, [](const Ring& ring) { return ring.size() < 3 || SignedArea(ring) == 0; });
  return rings;
}

}  // namespace text
