// Section cuts: every visible occurrence is box-tested against the planes that apply to it,
// its visible faces are cut plane by plane, the segments clipped by the other planes, and the
// unclipped ones handed to the fill pass.
#include "model/SectionCuts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include "model/Model.h"
#include "model/Occurrences.h"
#include "model/SectionPlanes.h"
#include "model/src/sections/FaceSection.h"
#include "model/src/sections/SectionClip.h"
#include "model/src/sections/SectionFills.h"

namespace model {
namespace {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;
using Transform = cgmath::Affine3<double>;
using detail::AppliedSectionPlane;
using detail::SectionFillInput;

/// |n × N| at most this times |N|: the face is parallel to the plane.
constexpr double kParallelRatio = 1e-12;

/// The Newell vector of a closed loop, not normalised.
Vector NewellVector(const std::vector<Point>& loop) {
  Vector n{};
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const Point& a = loop[i];
    const Point& b = loop[(i + 1) % loop.size()];
    n.x += (a.y - b.y) * (a.z + b.z);
    n.y += (a.z - b.z) * (a.x + b.x);
    n.z += (a.x - b.x) * (a.y + b.y);
  }
  return n;
}

bool PointLess(const Point& a, const Point& b) {
  return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
}

struct Crossing {
  double position = 0.0;
  Point point;
};

/// Whether the occurrence's containers all show (not hidden, not on a hidden layer).
bool ContainersShow(const InstancePath& path) {
  return std::ranges::all_of(path.Steps(), [](const DrawingElement& step) { return step.IsVisible(); });
}

/// The context's cached bounds carried to world coordinates reach both sides of the plane.
/// A context without cached bounds is not tested.
bool BoundsStraddle(const std::optional<cgmath::BBox3<double>>& bounds, const Transform& toWorld,
                    const AppliedSectionPlane& plane) {
  if (!bounds) return true;
  bool cutAway = false;
  bool kept = false;
  for (int i = 0; i < 8; ++i) {
    const double d = detail::SectionSide(toWorld.ApplyPoint(bounds->Corner(i)), plane.point, plane.normal);
    if (d < 0.0) {
      cutAway = true;
    } else {
      kept = true;
    }
  }
  return cutAway && kept;
}

/// Keeps the part of segment (a, b) on the kept side of `plane`; false when none is left.
bool ClipSegment(Point& a, Point& b, const AppliedSectionPlane& plane) {
  const double da = detail::SectionSide(a, plane.point, plane.normal);
  const double db = detail::SectionSide(b, plane.point, plane.normal);
  if (da < 0.0 && db < 0.0) return false;
  if (da < 0.0 || db < 0.0) {
    const Point moved = a + (b - a) * (da / (da - db));
    (da < 0.0 ? a : b) = moved;
  }
  return true;
}

/// The cuts being made, found by their identity (plane id, container ids) in a map; the
/// planes of one call all belong to the one model.
class CutList {
 public:
  std::size_t Find(const AppliedSectionPlane& record) {
    auto [it, inserted] = index_.try_emplace(Key{record.plane.Id(), record.containerIds}, cuts_.size());
    if (inserted) {
      cuts_.push_back(SectionCut{record.plane, record.containerIds, record.point, record.normal, {}, {}});
    }
    return it->second;
  }
  SectionCut& At(std::size_t index) { return cuts_[index]; }
  std::vector<SectionCut>& Cuts() { return cuts_; }

 private:
  using Key = std::pair<EntityId, std::vector<EntityId>>;
  std::map<Key, std::size_t> index_;
  std::vector<SectionCut> cuts_;
};

/// The segments every visible face of the occurrence gives for one plane, face by face.
std::vector<Point> CutOccurrenceFaces(const ContextOccurrence& occurrence, const AppliedSectionPlane& plane) {
  std::vector<Point> pairs;
  for (const Face& face : occurrence.context.Faces()) {
    if (!face.IsVisible()) continue;
    const std::vector<Point> facePairs =
        detail::CutFaceLoops(FaceLoopPoints(face, occurrence.transformation), plane.point, plane.normal);
    pairs.insert(pairs.end(), facePairs.begin(), facePairs.end());
  }
  return pairs;
}

/// One occurrence: each applying plane whose reach the bounds test admits gets its cut, its
/// clipped segments and, with fills, a fill input.
void CutOccurrence(const ContextOccurrence& occurrence, const Entities& root, SectionFills fills, CutList& cuts,
                   std::vector<SectionFillInput>& fillInputs) {
  if (!ContainersShow(occurrence.path)) return;
  const std::vector<AppliedSectionPlane> planes = detail::ActiveSectionPlanes(root, occurrence.path);
  if (planes.empty()) return;
  const std::optional<cgmath::BBox3<double>> bounds = occurrence.context.Bounds();
  for (std::size_t k = 0; k < planes.size(); ++k) {
    if (!BoundsStraddle(bounds, occurrence.transformation, planes[k])) continue;
    const std::size_t cutIndex = cuts.Find(planes[k]);
    std::vector<Point> pairs = CutOccurrenceFaces(occurrence, planes[k]);
    SectionCut& cut = cuts.At(cutIndex);
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
      Point a = pairs[i];
      Point b = pairs[i + 1];
      bool kept = true;
      for (std::size_t m = 0; m < planes.size() && kept; ++m) {
        if (m != k) kept = ClipSegment(a, b, planes[m]);
      }
      if (!kept) continue;
      cut.segments.push_back(a);
      cut.segments.push_back(b);
    }
    if (fills == SectionFills::Included && !pairs.empty()) {
      SectionFillInput input{cutIndex, std::move(pairs), {}};
      for (std::size_t m = 0; m < planes.size(); ++m) {
        if (m != k) input.clipPlanes.push_back({planes[m].point, planes[m].normal});
      }
      fillInputs.push_back(std::move(input));
    }
  }
}

}  // namespace

namespace detail {

std::vector<Point> CutFaceLoops(const std::vector<std::vector<Point>>& loops, const Point& point,
                                const Vector& normal) {
  std::vector<Point> pairs;
  if (loops.empty() || loops.front().size() < 3) return pairs;
  const Vector newell = NewellVector(loops.front());
  const Vector c = cgmath::Cross(normal, newell);
  const double cLength = cgmath::Length(c);
  if (cLength <= kParallelRatio * cgmath::Length(newell)) return pairs;
  const Vector u = c / cLength;

  std::vector<Crossing> crossings;
  for (const std::vector<Point>& loop : loops) {
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const Point& first = loop[i];
      const Point& second = loop[(i + 1) % loop.size()];
      const bool swap = PointLess(second, first);
      const Point& a = swap ? second : first;
      const Point& b = swap ? first : second;
      const double sa = SectionSide(a, point, normal);
      const double sb = SectionSide(b, point, normal);
      if ((sa < 0.0) == (sb < 0.0)) continue;
      Point at;
      if (sa == 0.0) {
        at = a;
      } else if (sb == 0.0) {
        at = b;
      } else {
        at = a + (b - a) * (sa / (sa - sb));
      }
      crossings.push_back({cgmath::Dot(at.AsVector(), u), at});
    }
  }
  std::ranges::sort(crossings, [](const Crossing& l, const Crossing& r) {
    if (l.position != r.position) return l.position < r.position;
    return PointLess(l.point, r.point);
  });
  for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
    if (crossings[i].point == crossings[i + 1].point) continue;
    pairs.push_back(crossings[i].point);
    pairs.push_back(crossings[i + 1].point);
  }
  return pairs;
}

}  // namespace detail

std::expected<std::vector<SectionCut>, ModelError> ComputeSectionCuts(const Model& model, SectionFills fills) {
  std::expected<InstancePath, ModelError> root = InstancePath::Root(model);
  if (!root) return std::unexpected(std::move(root.error()));
  const Entities rootContext = model.RootContext();
  CutList cuts;
  std::vector<SectionFillInput> fillInputs;
  std::expected<void, ModelError> visited =
      VisitContextOccurrences(*root, [&](const ContextOccurrence& occurrence) {
        CutOccurrence(occurrence, rootContext, fills, cuts, fillInputs);
      });
  if (!visited) return std::unexpected(std::move(visited.error()));
  if (fills == SectionFills::Included) detail::AppendSectionFills(fillInputs, cuts.Cuts());
  return std::move(cuts.Cuts());
}

}  // namespace model
