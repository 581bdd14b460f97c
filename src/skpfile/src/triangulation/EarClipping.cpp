// Ear clipping of one ring over a linked list, with a grid of the corners that can block an ear.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "skpfile/Triangulation.h"
#include "skpfile/src/triangulation/RingGeometry.h"

namespace skpfile {

namespace {

using detail::Cross;

// Relative rounding of the area still to cover.
constexpr double kAreaSlack = 1e-9;

// Only corners that are not strictly convex are kept in the grid: a convex corner cannot lie
// inside an ear unless a reflex or collinear one does too. The area still to cover is kept:
// an ear larger than it would reach over a hole through a touching vertex, so it is refused.
class EarClipper {
 public:
  explicit EarClipper(ProjectedRing ring) : points_(std::move(ring)) {
    const std::size_t n = points_.size();
    prev_.resize(n);
    next_.resize(n);
    alive_.assign(n, true);
    indexed_.assign(n, false);
    for (std::size_t i = 0; i < n; ++i) {
      prev_[i] = static_cast<std::uint32_t>((i + n - 1) % n);
      next_[i] = static_cast<std::uint32_t>((i + 1) % n);
    }
    count_ = n;
    left_ = detail::SignedArea(points_);
    slack_ = kAreaSlack * std::fabs(left_);
    BuildGrid();
    for (std::uint32_t i = 0; i < n; ++i) Refresh(i);
  }

  std::vector<IdTriangle> Run() {
    std::uint32_t cur = head_;
    std::size_t sinceEar = 0;
    while (count_ >= 4) {
      if (IsEar(cur)) {
        left_ -= 0.5 * CornerCross(cur);
        triangles_.push_back({points_[prev_[cur]].id, points_[cur].id, points_[next_[cur]].id});
        const std::uint32_t back = prev_[cur];
        Remove(cur);
        cur = back;
        sinceEar = 0;
        continue;
      }
      cur = next_[cur];
      if (++sinceEar < count_) continue;
      // A whole turn without an ear: drop the first collinear corner, or give up.
      const std::optional<std::uint32_t> flat = FirstCollinear();
      if (!flat) break;
      Remove(*flat);
      cur = head_;
      sinceEar = 0;
    }
    if (count_ == 3) {
      const std::uint32_t a = head_, b = next_[a], c = next_[b];
      const double cross = Cross(points_[a], points_[b], points_[c]);
      if (cross > detail::kEarCross && 0.5 * cross <= left_ + slack_) {
        triangles_.push_back({points_[a].id, points_[b].id, points_[c].id});
      }
    }
    return std::move(triangles_);
  }

 private:
  [[nodiscard]] double CornerCross(std::uint32_t i) const {
    return Cross(points_[prev_[i]], points_[i], points_[next_[i]]);
  }

  void BuildGrid() {
    const detail::RingBox box = detail::BoxOf(points_);
    minX_ = box.minX;
    minY_ = box.minY;
    side_ = std::max<std::size_t>(1, static_cast<std::size_t>(std::sqrt(double(points_.size()))));
    cellW_ = (box.maxX - box.minX) / double(side_);
    cellH_ = (box.maxY - box.minY) / double(side_);
    if (!(cellW_ > 0.0)) cellW_ = 1.0;
    if (!(cellH_ > 0.0)) cellH_ = 1.0;
    cells_.assign(side_ * side_, {});
  }

  [[nodiscard]] std::size_t Column(double x) const {
    const double c = std::floor((x - minX_) / cellW_);
    return c <= 0.0 ? 0 : std::min(side_ - 1, static_cast<std::size_t>(c));
  }
  [[nodiscard]] std::size_t Row(double y) const {
    const double r = std::floor((y - minY_) / cellH_);
    return r <= 0.0 ? 0 : std::min(side_ - 1, static_cast<std::size_t>(r));
  }

  void Refresh(std::uint32_t i) {
    if (alive_[i] && CornerCross(i) <= detail::kEarCross) {
      if (!indexed_[i]) {
        indexed_[i] = true;
        cells_[Row(points_[i].y) * side_ + Column(points_[i].x)].push_back(i);
      }
    } else {
      indexed_[i] = false;  // its grid entry is skipped from now on
    }
  }

  void Remove(std::uint32_t i) {
    alive_[i] = false;
    indexed_[i] = false;
    const std::uint32_t p = prev_[i], n = next_[i];
    next_[p] = n;
    prev_[n] = p;
    if (head_ == i) head_ = n;
    --count_;
    Refresh(p);
    Refresh(n);
  }

  [[nodiscard]] bool IsEar(std::uint32_t i) const {
    const double cross = CornerCross(i);
    if (!(cross > detail::kEarCross) || 0.5 * cross > left_ + slack_) return false;
    const std::uint32_t ia = prev_[i], ic = next_[i];
    const ProjectedPoint& a = points_[ia];
    const ProjectedPoint& b = points_[i];
    const ProjectedPoint& c = points_[ic];
    const std::size_t x0 = Column(std::min({a.x, b.x, c.x})), x1 = Column(std::max({a.x, b.x, c.x}));
    const std::size_t y0 = Row(std::min({a.y, b.y, c.y})), y1 = Row(std::max({a.y, b.y, c.y}));
    for (std::size_t row = y0; row <= y1; ++row) {
      for (std::size_t col = x0; col <= x1; ++col) {
        for (const std::uint32_t k : cells_[row * side_ + col]) {
          if (!indexed_[k] || k == ia || k == i || k == ic) continue;
          const ProjectedPoint& q = points_[k];
          if (q.id == a.id || q.id == b.id || q.id == c.id) continue;  // bridge copies
          if (Cross(a, b, q) >= -detail::kOnEdge && Cross(b, c, q) >= -detail::kOnEdge &&
              Cross(c, a, q) >= -detail::kOnEdge) {
            return false;
          }
        }
      }
    }
    return true;
  }

  [[nodiscard]] std::optional<std::uint32_t> FirstCollinear() const {
    std::uint32_t i = head_;
    for (std::size_t seen = 0; seen < count_; ++seen, i = next_[i]) {
      if (std::fabs(CornerCross(i)) < detail::kCollinearCross) return i;
    }
    return std::nullopt;
  }

  ProjectedRing points_;
  std::vector<std::uint32_t> prev_, next_;
  std::vector<bool> alive_, indexed_;
  std::vector<std::vector<std::uint32_t>> cells_;
  double minX_ = 0.0, minY_ = 0.0, cellW_ = 1.0, cellH_ = 1.0;
  std::size_t side_ = 1;
  std::uint32_t head_ = 0;
  std::size_t count_ = 0;
  double left_ = 0.0;   // area not yet covered by ears
  double slack_ = 0.0;  // rounding allowed in that area
  std::vector<IdTriangle> triangles_;
};

}  // namespace

std::vector<IdTriangle> clip_ears(ProjectedRing ring) {
  if (ring.size() < 3 || ring.size() > UINT32_MAX || !detail::IsFinite(ring)) return {};
  if (detail::SignedArea(ring) < 0.0) std::reverse(ring.begin(), ring.end());
  return EarClipper(std::move(ring)).Run();
}

}  // namespace skpfile
