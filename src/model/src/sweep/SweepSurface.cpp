// The swept surface: path checks, the profile's orientation, mitred sections, side faces and caps.
#include "model/src/sweep/SweepSurface.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "cgmath/Tolerance.h"
#include "model/Occurrences.h"
#include "model/src/polygons/ExtrusionValidation.h"

namespace model::detail {

namespace {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;

// Carries a profile's loops along a polyline and returns the faces made on the way, or the first
// refusal met. BuildSweepSurface drives the work: it takes unit directions from PathDirections and
// consistently wound loops from ReadProfile, then ProjectSection puts the first section on the
// start plane. For each segment AdvanceSection slides the current section to the next mitre plane,
// and CheckSweepSideFaces joins the two. Sections keep their loop and point order after the start,
// because point k of one is joined to point k of the next. Tests run before the results they
// protect are used, so their order matters.
constexpr std::string_view kCheckedWord = "extrusion";
constexpr std::string_view kSweepWord = "Sweep";

std::unexpected<ModelError> Refuse(std::string message) {
  return std::unexpected(MakeModelError(std::move(message)));
}

std::size_t PointCount(const PolygonSet& loops) {
  std::size_t count = 0;
  for (const PointLoop& loop : loops) count += loop.size();
  return count;
}

// There is no zero check here, so callers must pass a vector with length. JointMitre has ruled out
// nearly opposite directions by then, and CheckSweepSideFaces passes corners at least 1e-8 apart.
Vector Unit(const Vector& v) { return v / cgmath::Length(v); }

// The path's segment directions; every point is tested before the segment that ends at it.
std::expected<std::vector<Vector>, ModelError> PathDirections(std::span<const Point> path) {
  std::vector<Vector> directions;
  directions.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (!IsFinitePoint(path[i])) return Refuse("Path coordinates must be finite.");
    // The first point ends no segment, so n points give n - 1 directions: four points give three.
    if (i == 0) continue;
    const Vector step = path[i] - path[i - 1];
    const double length = cgmath::Length(step);
    if (length < kSweepPointTolerance) return Refuse("Path contains a zero-length segment.");
    directions.push_back(step / length);
  }
  return directions;
}

// The profile's loops with every hole wound against the outer loop, and the outer normal.
struct ProfileLoops {
  PolygonSet loops;
  Vector normal;
};

std::expected<ProfileLoops, ModelError> ReadProfile(const Face& profile) {
  // The identity transform leaves the loops in the profile's own coordinates, the same ones the
  // path uses.
  auto boundary = FaceBoundary(profile, cgmath::Affine3<double>::Identity());
  if (!boundary) return std::unexpected(std::move(boundary.error()));
  ProfileLoops profileLoops{std::move(*boundary), Vector{}};
  PolygonSet& loops = profileLoops.loops;
  const std::optional<Vector> outer = loops.empty() ? std::nullopt : NewellNormal(loops.front());
  for (std::size_t i = 1; i < loops.size(); ++i) {
    const std::optional<Vector> hole = NewellNormal(loops[i]);
    // A positive dot product means the hole turns the same way as the outer loop, so its points
    // are reversed. Side faces take their facing from this winding, and a hole's walls must face
    // into the hole. Loops without a normal are left as they are for the validation below.
    if (outer && hole && cgmath::Dot(*outer, *hole) > 0.0) std::reverse(loops[i].begin(), loops[i].end());
  }
  if (auto valid = ValidateSweepPolygons(loops); !valid) return std::unexpected(std::move(valid.error()));
  profileLoops.normal = *outer;  // validation refuses an outer loop without a normal
  return profileLoops;
}

bool IsWithinSideFaceLimit(std::size_t profilePoints, std::size_t pathPoints) {
  // Dividing the limit avoids a product that could overflow. With 3 path points the limit is
  // 100000 / 3 = 33333, so 33333 profile points pass (99999 faces) and 33334 don't. The path must
  // have at least one point.
  const std::size_t limit = pathPoints > kSweepSideFaceLimit ? 0 : kSweepSideFaceLimit / pathPoints;
  return profilePoints <= limit;
}

// One section moved along `direction` onto the plane through `origin` with normal `mitre`.
PolygonSet ProjectSection(const PolygonSet& section, const Point& origin, const Vector& direction,
                          const Vector& mitre) {
  PolygonSet projected = section;
  const double along = cgmath::Dot(direction, mitre);
  for (PointLoop& loop : projected) {
    // Each point slides parallel to the path until it meets the plane. With direction (1, 0, 0),
    // mitre (0.7071, 0.7071, 0) and origin (0, 0, 0), the point (0, 1, 0) gets -0.7071 / 0.7071 =
    // -1 and lands on (-1, 1, 0). Backward moves are allowed here, unlike in AdvanceSection, since
    // a profile may start on either side of the plane.
    for (Point& q : loop) q += direction * (cgmath::Dot(origin - q, mitre) / along);
  }
  return projected;
}

// The next section on the mitre plane through `origin`; a point already on it stays exactly.
std::expected<PolygonSet, ModelError> AdvanceSection(const PolygonSet& section, const Point& origin,
                                                     const Vector& direction, const Vector& mitre) {
  PolygonSet next = section;
  const double along = cgmath::Dot(direction, mitre);
  for (PointLoop& loop : next) {
    for (Point& q : loop) {
      const double t = cgmath::Dot(origin - q, mitre) / along;
      // The direction has unit length, so t is the distance travelled, and a negative t means the
      // point is already past the mitre plane. On a path (0,0,0), (1,0,0), (1,1,0), a point at (0,
      // 0.5, 0) travels 0.5 to the corner plane, while one at (0, 1.5, 0) would need -0.5 and is
      // refused.
      if (!std::isfinite(t) || t < -kSweepPointTolerance) {
        return Refuse("Profile crosses the inside of this bend or the rotation axis.");
      }
      // Leaving such a point untouched keeps its coordinates identical in both sections, so
      // CheckSweepSideFaces can merge the two corners and make a triangle.
      if (std::abs(t) > kSweepPointTolerance) q += direction * t;
    }
  }
  return next;
}

// The last section of a closed path must land on the first; it then takes the first's points.
std::expected<void, ModelError> CloseRing(PolygonSet& last, const PolygonSet& start) {
  for (std::size_t l = 0; l < last.size(); ++l) {
    for (std::size_t k = 0; k < last[l].size(); ++k) {
      // The negated comparison also refuses a distance that is not a number.
      if (!(cgmath::Distance(last[l][k], start[l][k]) < kSweepPointTolerance)) {
        return Refuse("This closed path twists the profile.");
      }
      last[l][k] = start[l][k];
    }
  }
  return {};
}

// The mitre normal between two consecutive directions.
std::expected<Vector, ModelError> JointMitre(const Vector& incoming, const Vector& outgoing) {
  // Nearly opposite directions would add up to almost nothing, leaving no usable mitre normal. At
  // the limit the dot product of direction and mitre is still about 0.0007, so the divisions by it
  // in the section code stay defined.
  if (cgmath::Dot(incoming, outgoing) < -kSweepReverseCosine) return Refuse("Path reverses direction.");
  return Unit(incoming + outgoing);
}

}  // namespace

std::expected<void, ModelError> ValidateSweepPolygons(const PolygonSet& polygons) {
  auto valid = ValidateExtrusionPolygons(polygons);
  if (valid) return {};
  // Only the message survives from the original error; Refuse builds a new error around it. A
  // message that doesn't begin with the checked word passes through unchanged.
  std::string message = std::move(valid.error().message);
  if (message.size() >= kCheckedWord.size() && message.starts_with(kCheckedWord)) {
    message.replace(0, kCheckedWord.size(), kSweepWord);
  }
  return Refuse(std::move(message));
}

std::expected<void, ModelError> CheckSweepSideFaces(std::vector<PolygonSet>& polygons,
                                                    const PolygonSet& a, const PolygonSet& b) {
  for (std::size_t l = 0; l < a.size(); ++l) {
    const std::size_t n = a[l].size();
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t k1 = k + 1 == n ? 0 : k + 1;
      PointLoop kept;
      // The corners run along the edge in a and back along b, so neighbouring side faces cross
      // their shared edge in opposite directions. With an outer loop wound counter-clockwise about
      // the path direction, this makes the faces point outward.
      for (const Point& corner : {a[l][k], a[l][k1], b[l][k1], b[l][k]}) {
        if (kept.empty() || cgmath::Distance(corner, kept.back()) >= kSweepPointTolerance) {
          kept.push_back(corner);
        }
      }
      if (kept.size() < 2) continue;
      // The last corner was compared only with the one before it, so a point k shared by both
      // sections shows up here as equal first and last corners.
      if (cgmath::Distance(kept.front(), kept.back()) < kSweepPointTolerance) kept.pop_back();
      if (kept.size() < 3) continue;
      // A missing normal has two causes: the corners lie on one line, which encloses nothing and
      // is skipped, or the areas of a crossed quad cancel out, which is refused.
      if (!NewellNormal(kept)) {
        const Vector u = Unit(kept[1] - kept[0]);
        const bool straight = std::all_of(kept.begin(), kept.end(), [&](const Point& c) {
          return cgmath::Length(cgmath::Cross(c - kept[0], u)) < cgmath::kDistanceTolerance;
        });
        if (!straight) return Refuse("Sweep would produce a folded side face.");
        continue;
      }
      PolygonSet face{std::move(kept)};
      if (auto valid = ValidateSweepPolygons(face); !valid) return valid;
      polygons.push_back(std::move(face));
    }
  }
  return {};
}

std::expected<SweepSurface, ModelError> BuildSweepSurface(const Face& profile,
                                                          std::span<const Point> path, bool attached) {
  // Path directions, then the profile's loops and their check.
  auto directions = PathDirections(path);
  if (!directions) return std::unexpected(std::move(directions.error()));
  const std::vector<Vector>& d = *directions;
  auto read = ReadProfile(profile);
  if (!read) return std::unexpected(std::move(read.error()));
  PolygonSet& loops = read->loops;

  // This runs before any section is built, so an oversized sweep is refused early.
  if (!IsWithinSideFaceLimit(PointCount(loops), path.size())) {
    return Refuse("This sweep exceeds the 100,000 side-face limit.");
  }

  // Start direction and orientation: a free profile's normal turns to point along the path.
  const double s = cgmath::Dot(read->normal, d.front());
  // With s near zero the path starts within the profile's own plane, and sliding the loops along
  // it would flatten them to a line.
  if (!std::isfinite(s) || std::abs(s) < kSweepPointTolerance) {
    return Refuse("The starting path edge is parallel to the profile plane.");
  }
  if (s < 0.0 && !attached) ReverseLoops(loops);
  const PolygonSet& unprojected = loops;

  // Start plane and first section.
  const std::size_t segments = d.size();
  const bool closed = cgmath::Distance(path.front(), path.back()) < kSweepPointTolerance;
  Vector startMitre = d.front();
  if (closed) {
    // The closing point repeats the first, so three segments take four points.
    if (path.size() < 4) return Refuse("A closed path needs at least three segments.");
    auto mitre = JointMitre(d.back(), d.front());
    if (!mitre) return std::unexpected(std::move(mitre.error()));
    startMitre = *mitre;
  }
  const PolygonSet start = ProjectSection(unprojected, path.front(), d.front(), startMitre);
  if (auto valid = ValidateSweepPolygons(start); !valid) return std::unexpected(std::move(valid.error()));

  SweepSurface surface;
  if (attached) {
    // When an attached profile already lies on the start plane within the tolerance, each band
    // face shrinks to two corners and nothing is added.
    if (auto band = CheckSweepSideFaces(surface.polygons, unprojected, start); !band) {
      return std::unexpected(std::move(band.error()));
    }
  } else if (!closed) {
    PolygonSet startCap = start;
    ReverseLoops(startCap);
    surface.polygons.push_back(std::move(startCap));
  }

  // One section per joint and the side faces behind it.
  PolygonSet section = start;
  for (std::size_t i = 0; i < segments; ++i) {
    // The last segment of an open path is cut square to its direction; on a closed path it ends on
    // the same mitre plane the first section was put on.
    Vector mitre = closed ? startMitre : d.back();
    if (i + 1 < segments) {
      auto joint = JointMitre(d[i], d[i + 1]);
      if (!joint) return std::unexpected(std::move(joint.error()));
      mitre = *joint;
    }
    auto next = AdvanceSection(section, path[i + 1], d[i], mitre);
    if (!next) return std::unexpected(std::move(next.error()));
    // The ring has to be closed before the validation and the side faces below, so that the last
    // faces use exactly the points the first faces started from.
    if (closed && i + 1 == segments) {
      if (auto ring = CloseRing(*next, start); !ring) return std::unexpected(std::move(ring.error()));
    }
    if (auto valid = ValidateSweepPolygons(*next); !valid) return std::unexpected(std::move(valid.error()));
    if (auto sides = CheckSweepSideFaces(surface.polygons, section, *next); !sides) {
      return std::unexpected(std::move(sides.error()));
    }
    // The old section is replaced only after its side faces are made, since they need both ends.
    section = std::move(*next);
  }

  if (!closed) {
    // The index is taken before the cap is appended, so it names the cap itself: an attached
    // square with no band and one segment has side faces 0 to 3 and gets index 4. The sign of s
    // still fits the loops because attached ones are not reversed.
    if (attached && s < 0.0) surface.endCapIndex = surface.polygons.size();
    surface.polygons.push_back(std::move(section));
  }
  // An open path has added its end cap by now, so only a closed one can get here without faces.
  if (surface.polygons.empty()) return Refuse("The sweep produces no surface.");
  return surface;
}

}  // namespace model::detail
