// The shell kernel: crossing lines, the closed-shell check, shell subtraction, swept overlap,
// trim and the coplanar merge, as one table of named cases whose outcomes are written out as
// text; then random boxes and prisms trimmed and checked against exact volumes and areas.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "model/src/extrusion/CoplanarMerge.h"
#include "model/src/extrusion/ShellCuts.h"
#include "model/src/extrusion/ShellSubtraction.h"
#include "model/src/extrusion/SweptOverlap.h"
#include "model/src/extrusion/Trim.h"

namespace model::detail::extrusion {
namespace {

using P = cgmath::Point3<double>;

// Area of a planar polygon set from its Newell vectors: holes wind against the outer loop,
// so their vectors subtract.
double Area(const PolygonSet& set) {
  // A set without loops has no area, so an empty result can be printed or summed like any other
  // piece.
  if (set.empty()) return 0.0;
  cgmath::Vector3<double> total{0, 0, 0};
  for (const PointLoop& loop : set) {
    for (std::size_t i = 0; i < loop.size(); ++i) {
      // For a closed loop the cross products sum to twice its area vector wherever the origin
      // lies. Taking the length at the end drops the sign, so a loop and its reverse give the same
      // area, and winding has to be checked by other means, such as the exact outlines or the
      // signed volume.
      total += cgmath::Cross(loop[i].AsVector(), loop[(i + 1) % loop.size()].AsVector());
    }
  }
  return 0.5 * cgmath::Length(total);
}

// The base (counter-clockwise seen from +z) at height z0 extruded by h, faces outward: the
// bottom, the top, then one side per base edge.
std::vector<PolygonSet> Prism(const std::vector<cgmath::Point2<double>>& base, double z0, double h) {
  // The face order is a contract for the tests below: index 0 is the bottom, 1 the top, and base
  // edge i becomes side i + 2. Tests pass these indexes to Trim and read shell[0] for the base
  // area, so changing the order changes what they measure.
  PointLoop bottom;
  PointLoop top;
  for (const auto& p : base) {
    bottom.push_back({p.x, p.y, z0});
    top.push_back({p.x, p.y, z0 + h});
  }
  // The bottom is copied in reverse so that it faces down, while the top keeps the base's winding
  // and faces up. The unit cube's bottom therefore starts at (0,1,0), which the exact outlines
  // further down rely on.
  std::vector<PolygonSet> faces{{PointLoop(bottom.rbegin(), bottom.rend())}, {top}};
  for (std::size_t i = 0; i < base.size(); ++i) {
    const std::size_t j = (i + 1) % base.size();
    // Each side runs along the bottom edge and returns along the top one. For the unit cube's
    // first edge that is (0,0,0) (1,0,0) (1,0,1) (0,0,1), whose normal is -y, away from the solid.
    // A clockwise base or a negative h would turn these normals inward.
    faces.push_back({{bottom[i], bottom[j], top[j], top[i]}});
  }
  return faces;
}

// Each second coordinate must exceed its first for the faces to point outward. The faces come out
// as bottom, top, then the sides at y0, x1, y1 and x0, so index 3 of the unit cube is the wall at
// x = 1.
std::vector<PolygonSet> Box(double x0, double y0, double z0, double x1, double y1, double z1) {
  return Prism({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, z0, z1 - z0);
}

std::vector<PolygonSet> UnitCube() { return Box(0, 0, 0, 1, 1, 1); }

// Wound counter-clockwise seen from +z, so its normal is +z. Cases that need the opposite facing
// reverse the loops afterwards.
PolygonSet Square(double x0, double y0, double size, double z = 0.0) {
  return {{{x0, y0, z}, {x0 + size, y0, z}, {x0 + size, y0 + size, z}, {x0, y0 + size, z}}};
}

// "area:points" per piece, holes as "+points".
std::string Pieces(const std::vector<PolygonSet>& sets) {
  // The text starts with the brace, so a size above 1 means that a piece is already written and a
  // space is due. Rounding areas to 12 digits keeps floating-point noise out of the comparison. A
  // 3 by 3 square with a unit hole reads "{8:4+4}": area 9 - 1, four outer points, four hole
  // points. Every set must have at least one loop, because its first is read without a check.
  std::string text = "{";
  for (const PolygonSet& set : sets) {
    text += fmt::format("{}{:.12g}:{}", text.size() > 1 ? " " : "", Area(set), set.front().size());
    for (std::size_t i = 1; i < set.size(); ++i) text += fmt::format("+{}", set[i].size());
  }
  return text + "}";
}

// Callers name T explicitly because it cannot be deduced from a lambda passed as a std::function.
// An error becomes text as well, so a case can expect a refusal in the same way as a value.
template <typename T>
std::string Outcome(const std::expected<T, ModelError>& result, const std::function<std::string(const T&)>& describe) {
  if (!result) return "refused: " + result.error().message;
  return describe(*result);
}

std::string Outcome(const std::expected<void, ModelError>& result) {
  return result ? "ok" : "refused: " + result.error().message;
}

std::string Bool(bool value) { return value ? "true" : "false"; }

// The faces stay in the shell's order and a face with no pieces prints as "{}". That is how the
// expected texts show the slot of the trimmed face, whose moved copy appears under the cap
// instead.
std::string Describe(const TrimmedShell& shell) {
  std::string text = "faces";
  for (const auto& face : shell.faces) text += " " + Pieces(face);
  return text + " cap " + Pieces(shell.cap) + " sides " + Pieces(shell.sides);
}

std::string DescribeSurface(const TrimmedSurface& surface) {
  return Pieces(surface.pieces) + (surface.changed ? " changed" : " unchanged");
}

std::string DescribeTrim(const std::vector<PolygonSet>& shell, std::uint64_t index, double d) {
  return Outcome<TrimmedShell>(Trim(shell, index, d), Describe);
}

// The first polygon is the tested face and the second is the one that is swept by d; the cases
// depend on this order.
std::string DescribeSwept(const PolygonSet& a, const PolygonSet& b, double d) {
  return Outcome<bool>(SweptOverlap(a, b, d), Bool);
}

// Three outcomes stay distinct in the text: a refusal, a successful call that finds nothing to
// merge, and the merged polygon.
std::string DescribeMerge(const PolygonSet& a, const PolygonSet& b) {
  return Outcome<std::optional<PolygonSet>>(
      MergeCoplanar(a, b), [](const auto& merged) { return merged ? Pieces({*merged}) : std::string("no merge"); });
}

// Prints the class as its enum number; the cases expect 0 outside, 1 inside and 2 on the surface.
// The planes are dereferenced directly, so this takes only shells whose faces all have a plane, or
// an empty shell.
std::string DescribeClass(const std::vector<PolygonSet>& shell, const P& point) {
  const auto planes = PlanesOf(shell);
  return Outcome<ShellPointClass>(ClassifyPointInShell(shell, *planes, point),
                                  [](auto c) { return std::to_string(static_cast<std::uint32_t>(c)); });
}

std::string DescribeSegments(const std::vector<PointLoop>& pieces) {
  std::string text = fmt::format("{} pieces", pieces.size());
  for (const PointLoop& piece : pieces) {
    // Reads just the first two points of each loop, so every piece passed here must be a segment
    // of at least two points.
    text += fmt::format(" ({:.9g},{:.9g},{:.9g})-({:.9g},{:.9g},{:.9g})", piece[0].x, piece[0].y, piece[0].z,
                        piece[1].x, piece[1].y, piece[1].z);
  }
  return text;
}

// Works on its own copy. Faces after the removed one move down by one, so taking the bottom out of
// the unit cube leaves the top at index 0.
std::vector<PolygonSet> Without(std::vector<PolygonSet> shell, std::size_t index) {
  shell.erase(shell.begin() + static_cast<std::ptrdiff_t>(index));
  return shell;
}

// Turning one face makes it run along its edges in the same direction as its neighbours, which
// breaks the orientation but leaves every point in place.
std::vector<PolygonSet> Reversed(std::vector<PolygonSet> shell, std::size_t index) {
  ReverseLoops(shell[index]);
  return shell;
}

// With every face turned, neighbours still agree with each other, so the shell remains closed and
// consistently oriented, but its normals point inward and its signed volume is negative.
std::vector<PolygonSet> InsideOut(std::vector<PolygonSet> shell) {
  for (PolygonSet& face : shell) ReverseLoops(face);
  return shell;
}

// The unit cube with its top split into two rectangles at x = 0.5; the front and back faces
// stay whole, so a T-junction sits at each end of the split line.
std::vector<PolygonSet> SplitTopCube() {
  // Removing the top moves the four sides to indexes 1 to 4, and the two halves are appended as 5
  // and 6. The halves share the line x = 0.5 in opposite directions, as neighbouring faces must.
  std::vector<PolygonSet> shell = Without(UnitCube(), 1);
  shell.push_back({{{0, 0, 1}, {0.5, 0, 1}, {0.5, 1, 1}, {0, 1, 1}}});
  shell.push_back({{{0.5, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0.5, 1, 1}}});
  return shell;
}

// Lies in the plane of constant x with its normal along +x, so it stands at a right angle to the
// horizontal squares it is tested against.
PolygonSet VerticalSquare(double x, double y0, double z0, double size) {
  return {{{x, y0, z0}, {x, y0 + size, z0}, {x, y0 + size, z0 + size}, {x, y0, z0 + size}}};
}

// Each case computes its outcome as text only when it is run, so the loop can set the trace name
// first and report any difference as two readable strings.
struct Case {
  const char* name;
  std::function<std::string()> run;
  std::string expected;
};

const std::string kShellError = "refused: extrusion intersecting cuts require a closed, consistently oriented shell";

TEST(ShellKernel, NamedCases) {
  const PolygonSet unit = Square(0, 0, 1);
  // A loop of two points encloses no area and so has no plane. It serves as the degenerate polygon
  // in the refusal cases.
  const PolygonSet twoPoints{{{0, 0, 0}, {1, 0, 0}}};
  const std::vector<Case> cases = {
      // Closed shells.
      {"cube is closed", [] { return Outcome(IntersectCuts(UnitCube())); }, "ok"},
      {"cube missing a face", [] { return Outcome(IntersectCuts(Without(UnitCube(), 3))); }, kShellError},
      {"cube with a reversed face", [] { return Outcome(IntersectCuts(Reversed(UnitCube(), 2))); }, kShellError},
      {"invalid face before the shell error",
       [&] {
         // This shell has two faults at once: it is open because the bottom is gone, and it holds
         // a degenerate face. The expected text fixes which of the two is reported.
         std::vector<PolygonSet> shell = Without(UnitCube(), 0);
         shell.push_back(twoPoints);
         return Outcome(IntersectCuts(shell));
       },
       "refused: extrusion produces a degenerate polygon"},
      {"T-split top is closed", [] { return Outcome(IntersectCuts(SplitTopCube())); }, "ok"},
      {"empty face list", [] { return Outcome(IntersectCuts(std::vector<PolygonSet>{})); }, "ok"},

      // Intersection of faces.
      {"cube faces sharing an edge", [] { return Bool(PolygonsIntersect(UnitCube()[1], UnitCube()[2])); }, "false"},
      {"squares crossing at right angles",
       [] { return Bool(PolygonsIntersect(Square(-1, -1, 2), VerticalSquare(0, -1, -1, 2))); }, "true"},
      {"T shape", [] { return Bool(PolygonsIntersect(Square(-1, -1, 2), VerticalSquare(0, -1, 0, 2))); }, "true"},
      {"coplanar overlapping", [&] { return Bool(PolygonsIntersect(unit, Square(0.5, 0, 1))); }, "true"},
      {"coplanar sharing an edge", [&] { return Bool(PolygonsIntersect(unit, Square(1, 0, 1))); }, "false"},
      {"coplanar facing apart, overlapping",
       [&] {
         // Reversing one square flips its normal without moving it. The result must stay true,
         // because overlap of coplanar faces does not depend on which way they face.
         PolygonSet other = Square(0.5, 0, 1);
         ReverseLoops(other);
         return Bool(PolygonsIntersect(unit, other));
       },
       "true"},
      {"a set without a plane intersects nothing",
       [&] {
         // Three collinear points span no plane. Here the answer is a plain false, unlike the
         // subtraction and sweep, which refuse such a polygon.
         return Bool(PolygonsIntersect(unit, {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}}));
       },
       "false"},
      {"crossing segments of parallel planes",
       [&] {
         const PolygonSet above = Square(0, 0, 1, 1);
         return DescribeSegments(CrossingSegments(unit, PlaneOfPolygon(unit), above, PlaneOfPolygon(above)));
       },
       "0 pieces"},
      {"crossing segments through the middle",
       [&] {
         // The wall cuts the square's plane along y = 0.5 from x = -1 to x = 2. Only the part
         // common to both polygons counts, so the piece ends at x = 0 and x = 1.
         const PolygonSet wall = {{{-1, 0.5, -1}, {2, 0.5, -1}, {2, 0.5, 1}, {-1, 0.5, 1}}};
         return DescribeSegments(CrossingSegments(unit, PlaneOfPolygon(unit), wall, PlaneOfPolygon(wall)));
       },
       "1 pieces (0,0.5,0)-(1,0.5,0)"},
      {"plane crossings of a loop in the plane",
       [&] {
         std::vector<P> points;
         // The whole loop lies in the plane, so no edge passes through it from one side to the
         // other. The expected count of 4 equals the loop's corners.
         PlaneCrossings(points, unit, PlaneOfPolygon(unit));
         return std::to_string(points.size());
       },
       "4"},
      {"plane crossings of a loop touching at a vertex",
       [&] {
         std::vector<P> points;
         // Only (0,0,0) lies at z = 0; the other two corners are both at z = 1. The two edges that
         // meet at the touching corner must yield one point between them, not one each.
         const PolygonSet tilted{{{0, 0, 0}, {1, 0, 1}, {0, 1, 1}}};
         PlaneCrossings(points, tilted, PlaneOfPolygon(unit));
         return std::to_string(points.size());
       },
       "1"},

      // Classification and subtraction.
      {"point on a cube edge",
       [] {
         // The point is the middle of the edge between the bottom and the wall at x = 1, so it
         // belongs to two faces at once and still has to count as on the surface.
         return DescribeClass(UnitCube(), {1, 0.5, 0});
       },
       "2"},
      {"point at the cube's centre",
       [] {
         return DescribeClass(UnitCube(), {0.5, 0.5, 0.5});
       },
       "1"},
      {"point outside the cube",
       [] {
         return DescribeClass(UnitCube(), {2, 0.5, 0.5});
       },
       "0"},
      {"point against an empty shell",
       [] {
         return DescribeClass({}, {0, 0, 0});
       },
       "0"},
      {"subtract: surface outside",
       [] { return Outcome<TrimmedSurface>(SubtractClosedShell(Square(2, 0, 1, 0.5), UnitCube()), DescribeSurface); },
       "{1:4} unchanged"},
      {"subtract: surface inside",
       [] {
         // The square lies wholly within the cube at half height, so nothing is left of it. The
         // empty result is told apart from a refusal and is marked as changed.
         return Outcome<TrimmedSurface>(SubtractClosedShell(Square(0.25, 0.25, 0.5, 0.5), UnitCube()), DescribeSurface);
       },
       "{} changed"},
      {"subtract: surface across a face",
       [] {
         // The square spans x 0.5 to 1.5 and y 0.25 to 1.25. The cube removes x 0.5 to 1 by y 0.25
         // to 1, an area of 0.5 × 0.75 = 0.375, which leaves an L of area 0.625 with six corners.
         return Outcome<TrimmedSurface>(SubtractClosedShell(Square(0.5, 0.25, 1, 0.5), UnitCube()), DescribeSurface);
       },
       "{0.625:6} changed"},
      {"subtract: coplanar with a face",
       [] { return Outcome<TrimmedSurface>(SubtractClosedShell(Square(0.5, 0, 1, 1), UnitCube()), DescribeSurface); },
       "{0.5:4} changed"},
      {"subtract: empty shell",
       [] { return Outcome<TrimmedSurface>(SubtractClosedShell(Square(0, 0, 1), {}), DescribeSurface); },
       "{1:4} unchanged"},
      {"subtract: surface without a plane",
       [&] { return Outcome<TrimmedSurface>(SubtractClosedShell(twoPoints, UnitCube()), DescribeSurface); },
       "refused: extrusion produces a degenerate polygon"},
      {"subtract: shell face without a plane",
       [&] {
         // The surface at x = 2 and beyond never touches the cube, yet the call must still refuse:
         // a degenerate face in the shell is an error even where it could not affect the result.
         std::vector<PolygonSet> shell = UnitCube();
         shell[4] = twoPoints;
         return Outcome<TrimmedSurface>(SubtractClosedShell(Square(2, 0, 1), shell), DescribeSurface);
       },
       "refused: extrusion produces a degenerate polygon"},

      // Swept overlap of the unit square swept up by 1.
      {"swept: above at z 0.5", [&] { return DescribeSwept(Square(0, 0, 1, 0.5), unit, 1.0); }, "true"},
      {"swept: at the top cap z 1", [&] { return DescribeSwept(Square(0, 0, 1, 1), unit, 1.0); }, "false"},
      {"swept: at the base z 0", [&] { return DescribeSwept(Square(0, 0, 1, 0), unit, 1.0); }, "false"},
      {"swept: beside, touching a wall", [&] { return DescribeSwept(Square(1, 0, 1, 0.5), unit, 1.0); }, "false"},
      {"swept down: below", [&] { return DescribeSwept(Square(0, 0, 1, -0.5), unit, -1.0); }, "true"},
      {"swept down: above", [&] { return DescribeSwept(Square(0, 0, 1, 0.5), unit, -1.0); }, "false"},
      {"swept by zero", [&] { return DescribeSwept(Square(0, 0, 1, 0.5), unit, 0.0); }, "false"},
      {"swept: vertical square through the middle",
       [&] { return DescribeSwept(VerticalSquare(0.5, -1, -1, 3), unit, 1.0); }, "true"},
      {"swept: invalid tested face", [&] { return DescribeSwept(twoPoints, unit, 1.0); },
       "refused: extrusion produces a degenerate polygon"},
      {"swept: moving face without a plane", [&] { return DescribeSwept(unit, twoPoints, 1.0); },
       "refused: extrusion produces a degenerate polygon"},

      // Trim of the unit cube (bottom, top, four sides); the top is face 1.
      {"trim top by +1", [] { return DescribeTrim(UnitCube(), 1, 1.0); },
       "faces {1:4} {} {2:4} {2:4} {2:4} {2:4} cap {1:4} sides {}"},
      {"trim top by -0.5", [] { return DescribeTrim(UnitCube(), 1, -0.5); },
       "faces {1:4} {} {0.5:4} {0.5:4} {0.5:4} {0.5:4} cap {1:4} sides {}"},
      {"trim an inside-out cube", [] { return DescribeTrim(InsideOut(UnitCube()), 1, -1.0); },
       "faces {1:4} {} {2:4} {2:4} {2:4} {2:4} cap {1:4} sides {}"},
      {"trim a shell of no volume",
       [&] {
         // Two copies of one square back to back: every edge is matched by its opposite, so the
         // shell passes the closed check and fails on its volume, as the expected message shows.
         PolygonSet back = unit;
         ReverseLoops(back);
         return DescribeTrim({unit, back}, 0, 1.0);
       },
       "refused: extrusion requires a shell with nonzero volume"},
      {"trim a cube missing a face", [] { return DescribeTrim(Without(UnitCube(), 0), 0, 1.0); }, kShellError},
      {"trim an index beyond the shell", [] { return DescribeTrim(UnitCube(), 6, 1.0); },
       "refused: extrusion trim face is outside the shell"},
      {"trim by zero", [] { return DescribeTrim(UnitCube(), 1, 0.0); },
       "refused: extrusion trim distance must not be zero"},
      {"trim by NaN", [] { return DescribeTrim(UnitCube(), 1, std::nan("")); },
       "refused: extrusion distance must be finite"},

      // Coplanar merge.
      {"merge side by side", [&] { return DescribeMerge(unit, Square(1, 0, 1)); }, "{2:4}"},
      {"merge facing apart",
       [&] {
         // The two squares share a full edge and a plane, so only the opposite normal keeps them
         // apart.
         PolygonSet other = Square(1, 0, 1);
         ReverseLoops(other);
         return DescribeMerge(unit, other);
       },
       "no merge"},
      {"merge planes 1e-6 apart", [&] { return DescribeMerge(unit, Square(1, 0, 1, 1e-6)); }, "no merge"},
      {"merge touching at a corner", [&] { return DescribeMerge(unit, Square(1, 1, 1)); }, "no merge"},
      {"merge overlapping", [&] { return DescribeMerge(unit, Square(0.5, 0, 1)); }, "no merge"},
      {"merge sharing half an edge", [&] { return DescribeMerge(unit, Square(1, 0.5, 1)); }, "{2:8}"},
      {"merge two L shapes into a ring",
       [&] {
         // The lower L has area 3 + 1 = 4 and so does the upper one. Together they fill the 3 by 3
         // square except for the cell from (1,1) to (2,2), so the merge has to produce a hole
         // rather than one outer loop.
         const PolygonSet lower{{{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}};
         const PolygonSet upper{{{3, 1, 0}, {3, 3, 0}, {0, 3, 0}, {0, 2, 0}, {1, 2, 0}, {2, 2, 0}, {2, 1, 0}}};
         return DescribeMerge(lower, upper);
       },
       "{8:4+4}"},
      {"merge with an empty set", [&] { return DescribeMerge(unit, {}); }, "no merge"},
      {"collinear overlaps of neighbours",
       [&] {
         const auto pieces = CollinearOverlaps(unit, Square(1, 0, 1));
         std::vector<PointLoop> loops;
         // Segments are repackaged as two-point loops so that the same printer serves them and the
         // crossing segments.
         for (const Segment3& s : pieces) loops.push_back({s.a, s.b});
         return DescribeSegments(loops);
       },
       "1 pieces (1,0,0)-(1,1,0)"},
      {"collinear overlaps at a corner",
       [&] { return std::to_string(CollinearOverlaps(unit, Square(1, 1, 1)).size()); }, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An EXPECT lets the remaining cases run after a mismatch, and the trace names the case that
    // failed.
    EXPECT_EQ(c.run(), c.expected);
  }
}

// Every point of every piece in order, each coordinate in its shortest exact form.
std::string Outline(const std::vector<PolygonSet>& sets) {
  std::string text;
  for (const PolygonSet& set : sets) {
    text += "[";
    for (std::size_t l = 0; l < set.size(); ++l) {
      // A bar separates the outer loop from each hole within one pair of brackets, so a hole
      // cannot be mistaken for another piece.
      if (l > 0) text += " |";
      for (const P& p : set[l]) text += fmt::format(" ({},{},{})", p.x, p.y, p.z);
    }
    text += " ]";
  }
  return text;
}

std::string TrimOutline(const std::vector<PolygonSet>& shell, std::uint64_t index, double d) {
  // Each face gets its own braces even when it has no pieces, so the position of a group gives the
  // face index.
  return Outcome<TrimmedShell>(Trim(shell, index, d), [](const TrimmedShell& trimmed) {
    std::string text;
    for (const auto& face : trimmed.faces) text += "{" + Outline(face) + "}";
    return text + " cap {" + Outline(trimmed.cap) + "} sides {" + Outline(trimmed.sides) + "}";
  });
}

// The points and their order, not only areas and counts: a change in how regions are
// selected must not move where an outline starts or which way it runs.
TEST(ShellKernel, MergeTrimAndSubtractionKeepTheirExactOutlines) {
  const PolygonSet unit = Square(0, 0, 1);
  // The trims can be followed by hand on the unit cube. Face 2 is the wall at y = 0, so +0.3 moves
  // it outward to y = -0.3; face 3 is the wall at x = 1, so -0.3 pulls it in to x = 0.7. Corners
  // on the moved wall shift in the neighbouring faces, the wall's own group is empty, and the cap
  // holds its new position.
  const std::vector<Case> cases = {
      {"subtract: surface across a face",
       [] {
         return Outcome<TrimmedSurface>(SubtractClosedShell(Square(0.5, 0.25, 1, 0.5), UnitCube()),
                                        [](const TrimmedSurface& s) { return Outline(s.pieces); });
       },
       "[ (1,0.25,0.5) (1.5,0.25,0.5) (1.5,1.25,0.5) (0.5,1.25,0.5) (0.5,1,0.5) (1,1,0.5) ]"},
      {"subtract: coplanar with a face",
       [] {
         return Outcome<TrimmedSurface>(SubtractClosedShell(Square(0.5, 0, 1, 1), UnitCube()),
                                        [](const TrimmedSurface& s) { return Outline(s.pieces); });
       },
       "[ (1,0,1) (1.5,0,1) (1.5,1,1) (1,1,1) ]"},
      {"trim top by +1", [] { return TrimOutline(UnitCube(), 1, 1.0); },
       "{[ (0,1,0) (1,1,0) (1,0,0) (0,0,0) ]}{}{[ (0,0,0) (1,0,0) (1,0,2) (0,0,2) ]}"
       "{[ (1,0,0) (1,1,0) (1,1,2) (1,0,2) ]}{[ (1,1,0) (0,1,0) (0,1,2) (1,1,2) ]}"
       "{[ (0,1,0) (0,0,0) (0,0,2) (0,1,2) ]} cap {[ (0,0,2) (1,0,2) (1,1,2) (0,1,2) ]} sides {}"},
      {"trim a side by +0.3", [] { return TrimOutline(UnitCube(), 2, 0.3); },
       "{[ (0,1,0) (1,1,0) (1,-0.3,0) (0,-0.3,0) ]}{[ (1,1,1) (0,1,1) (0,-0.3,1) (1,-0.3,1) ]}{}"
       "{[ (1,1,0) (1,1,1) (1,-0.3,1) (1,-0.3,0) ]}{[ (1,1,0) (0,1,0) (0,1,1) (1,1,1) ]}"
       "{[ (0,1,0) (0,-0.3,0) (0,-0.3,1) (0,1,1) ]} cap {[ (0,-0.3,0) (1,-0.3,0) (1,-0.3,1) (0,-0.3,1) ]}"
       " sides {}"},
      {"trim a side by -0.3", [] { return TrimOutline(UnitCube(), 3, -0.3); },
       "{[ (0,1,0) (0.7,1,0) (0.7,0,0) (0,0,0) ]}{[ (0,0,1) (0.7,0,1) (0.7,1,1) (0,1,1) ]}"
       "{[ (0,0,0) (0.7,0,0) (0.7,0,1) (0,0,1) ]}{}{[ (0.7,1,0) (0,1,0) (0,1,1) (0.7,1,1) ]}"
       "{[ (0,1,0) (0,0,0) (0,0,1) (0,1,1) ]} cap {[ (0.7,0,0) (0.7,1,0) (0.7,1,1) (0.7,0,1) ]} sides {}"},
      {"merge sharing half an edge",
       [&] {
         // The optional is dereferenced inside the description, so only pairs that do merge belong
         // among these cases.
         return Outcome<std::optional<PolygonSet>>(MergeCoplanar(unit, Square(1, 0.5, 1)),
                                                   [](const auto& m) { return Outline({*m}); });
       },
       "[ (0,0,0) (1,0,0) (1,0.5,0) (2,0.5,0) (2,1.5,0) (1,1.5,0) (1,1,0) (0,1,0) ]"},
      {"merge two L shapes into a ring",
       [] {
         const PolygonSet lower{{{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}};
         const PolygonSet upper{{{3, 1, 0}, {3, 3, 0}, {0, 3, 0}, {0, 2, 0}, {1, 2, 0}, {2, 2, 0}, {2, 1, 0}}};
         return Outcome<std::optional<PolygonSet>>(MergeCoplanar(lower, upper),
                                                   [](const auto& m) { return Outline({*m}); });
       },
       "[ (0,0,0) (3,0,0) (3,3,0) (0,3,0) | (1,2,0) (2,2,0) (2,1,0) (1,1,0) ]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run(), c.expected);
  }
}

// CollinearOverlaps against a test of every pair of edges, on outlines made of grid steps
// with edges nudged off their lines by less and by more than the tolerance, at unit size and
// far from the origin: the same pieces in the same order.
std::vector<Segment3> PlainCollinearOverlaps(const PolygonSet& a, const PolygonSet& b) {
  constexpr double kTolerance = 1e-9;
  std::vector<Segment3> pieces;
  // Edges of a form the outer loops and edges of b the inner ones. This fixes the order of the
  // pieces, and each piece lies on the edge of a and runs in its direction. The comparison below
  // checks that order too.
  for (const PointLoop& loopA : a) {
    for (std::size_t i = 0; i < loopA.size(); ++i) {
      const P& start = loopA[i];
      const P& end = loopA[(i + 1) % loopA.size()];
      const double length = cgmath::Distance(start, end);
      // Edges too short to give a direction are skipped before the division by their length. The
      // negated form also skips a length that is not a number.
      if (!(length > kTolerance)) continue;
      const cgmath::Vector3<double> u = (end - start) / length;
      for (const PointLoop& loopB : b) {
        for (std::size_t j = 0; j < loopB.size(); ++j) {
          const P& c = loopB[j];
          const P& d = loopB[(j + 1) % loopB.size()];
          // Since u has unit length, each cross product's length is the distance from that end of
          // b's edge to the line through a's edge. Both ends must lie within the tolerance, which
          // rules out edges that merely cross the line.
          if (cgmath::Length(cgmath::Cross(c - start, u)) > kTolerance ||
              cgmath::Length(cgmath::Cross(d - start, u)) > kTolerance) {
            continue;
          }
          // Positions are distances along a's edge from its start, and b's edge may run either
          // way, hence the minimum and maximum. For the edge (1,0) to (1,1) against (1,1) to
          // (1,0), tc is 1 and td is 0, so the piece is 0 to 1. Against (1,2) to (1,1) they are 2
          // and 1, so low and high are both 1 and the mere touch is dropped.
          const double tc = cgmath::Dot(c - start, u);
          const double td = cgmath::Dot(d - start, u);
          const double low = std::max(std::min(tc, td), 0.0);
          const double high = std::min(std::max(tc, td), length);
          if (high - low > kTolerance) pieces.push_back({start + u * low, start + u * high});
        }
      }
    }
  }
  return pieces;
}

// A many-sided prism's shell, moved, split and nudged: the closed-shell check finds each
// point that lies on a side however far the points lie apart, merges points within 1e-9 and
// refuses a shell that is open or turned.
TEST(ShellKernel, ClosedShellCheckOfManySidedPrisms) {
  // Corners run counter-clockwise on a circle of radius 10, as Prism needs for faces that point
  // outward.
  const auto polygon = [](int n, double cx, double cy) {
    std::vector<cgmath::Point2<double>> base;
    for (int i = 0; i < n; ++i) {
      const double angle = 2.0 * std::numbers::pi * i / n;
      base.push_back({cx + 10.0 * std::cos(angle), cy + 10.0 * std::sin(angle)});
    }
    return base;
  };
  const auto moved = [](std::vector<PolygonSet> shell, const cgmath::Vector3<double>& by) {
    for (PolygonSet& face : shell) {
      for (PointLoop& loop : face) {
        // Equal coordinates get the same rounded sum, so faces go on sharing their corners exactly
        // wherever the shell is moved. That matters at 2e12, where neighbouring doubles are about
        // 2.4e-4 apart, far more than the 1e-9 within which points merge.
        for (P& p : loop) p = p + by;
      }
    }
    return shell;
  };
  const std::vector<PolygonSet> prism = Prism(polygon(300, 0, 0), 0, 4);
  // The top split in two along a chord whose ends are base corners 0 and 150: the sides see
  // no split, the halves share the chord.
  std::vector<PolygonSet> splitTop = prism;
  {
    const PointLoop& top = prism[1].front();
    // The first half takes corners 0 to 150, which is 151 points, and closes with the chord from
    // 150 back to 0. The second takes corners 150 to 299 and then 0, and closes from 0 to 150. The
    // chord is thus run once in each direction, as a closed shell requires.
    splitTop[1] = {PointLoop(top.begin(), top.begin() + 151)};
    PointLoop second(top.begin() + 150, top.end());
    second.push_back(top.front());
    splitTop.push_back({second});
  }
  // A side given a point at the middle of one vertical edge: the next side's edge is split
  // there too (a T-vertex), and the shell stays closed.
  std::vector<PolygonSet> tVertex = prism;
  {
    PointLoop& side = tVertex[2].front();  // bottom[0], bottom[1], top[1], top[0]
    // Index 2 lies between bottom[1] and top[1], so the new point falls at half height on the
    // vertical edge shared with the next side.
    side.insert(side.begin() + 2, side[1] + (side[2] - side[1]) * 0.5);
  }
  const auto tVertexOff = [&](double off) {
    std::vector<PolygonSet> shell = prism;
    PointLoop& side = shell[2].front();
    // The edge is vertical, so a shift in x is exactly the point's distance from it. The cases use
    // 5e-10, inside the tolerance of 1e-9, and 3e-9, outside it.
    side.insert(side.begin() + 2, side[1] + (side[2] - side[1]) * 0.5 + cgmath::Vector3<double>{off, 0, 0});
    return shell;
  };
  // Every point of the top face nudged by 4e-10: still the same points.
  std::vector<PolygonSet> nudged = prism;
  // The three components give a shift of 6e-10 in all, below the 1e-9 limit, so the top's corners
  // still merge with those of the sides, which stay where they were.
  for (P& p : nudged[1].front()) p = p + cgmath::Vector3<double>{4e-10, -4e-10, 2e-10};
  std::vector<PolygonSet> pushed = prism;
  // Only the top face moves, and 5e-9 is beyond the merging distance, so its edges no longer meet
  // the sides and the shell counts as open.
  for (P& p : pushed[1].front()) p = p + cgmath::Vector3<double>{0, 0, 5e-9};
  const struct {
    const char* name;
    std::vector<PolygonSet> shell;
    bool closed;
  } cases[] = {
      {"prism", prism, true},
      {"prism far from the origin", moved(prism, {3e6, -2e6, 1e6}), true},
      {"prism beyond the indexed coordinates", moved(prism, {2e12, 0, 0}), true},
      {"two prisms side by side",
       [&] {
         // The second prism is centred at x = 25 and both have radius 10, which leaves a gap of 5.
         // Two separate closed shells in one face list must pass as closed.
         std::vector<PolygonSet> both = prism;
         const std::vector<PolygonSet> other = Prism(polygon(300, 25, 0), 0, 4);
         both.insert(both.end(), other.begin(), other.end());
         return both;
       }(),
       true},
      {"top split along a chord", splitTop, true},
      {"T-vertex on a vertical edge", tVertex, true},
      {"T-vertex 5e-10 off the edge", tVertexOff(5e-10), true},
      {"T-vertex 3e-9 off the edge", tVertexOff(3e-9), false},
      {"top nudged within 1e-9", nudged, true},
      {"top lifted by 5e-9", pushed, false},
      {"side missing", Without(prism, 40), false},
      {"side turned", Reversed(prism, 40), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only success or failure is compared; the wording of the refusal is covered by the named
    // cases.
    EXPECT_EQ(IntersectCuts(c.shell).has_value(), c.closed);
  }
}

TEST(ShellKernel, CollinearOverlapsEqualATestOfEveryPair) {
  // The fixed seed repeats the same sequence of outlines on every run, so a failing trial can be
  // reproduced from its origin and number.
  std::mt19937_64 random(31);
  std::uniform_int_distribution<int> step(-3, 3);
  std::uniform_int_distribution<int> loops(1, 3);
  // Half of the entries are zero, so many points stay exactly on the grid. The others fall on both
  // sides of the 1e-9 tolerance: 0.6e-9 and 0.9e-9 within it, 1.5e-9 beyond it.
  const double nudges[] = {0.0, 0.0, 0.0, 0.6e-9, -0.9e-9, 1.5e-9};
  std::uniform_int_distribution<std::size_t> nudge(0, std::size(nudges) - 1);
  // Loops of axis steps on a half-unit grid; a point may sit just off the grid line.
  auto make = [&](const P& origin) {
    PolygonSet set;
    for (int l = loops(random); l > 0; --l) {
      PointLoop loop;
      double x = 0.5 * step(random), y = 0.5 * step(random);
      // Even steps move x and odd ones move y, so consecutive points differ along one axis apart
      // from the nudges. A step can be zero, which gives repeated points and very short edges, and
      // the closing edge may be slanted. Loops can also cross themselves, which is fine here
      // because only their edges are compared.
      for (int k = 0; k < 12; ++k) {
        (k % 2 == 0 ? x : y) += 0.5 * step(random);
        // The nudge goes into the stored point alone and not into x or y, so it does not build up
        // along the loop.
        loop.push_back({origin.x + x + nudges[nudge(random)], origin.y + y + nudges[nudge(random)], origin.z});
      }
      set.push_back(std::move(loop));
    }
    return set;
  };
  std::size_t found = 0;
  // At the far origin neighbouring doubles are at most about 3e-11 apart, so the nudges survive
  // the addition, slightly rounded, and still test the tolerance.
  for (const P origin : {P{0, 0, 0}, P{1e5, -2e5, 3e4}}) {
    for (int trial = 0; trial < 150; ++trial) {
      SCOPED_TRACE(fmt::format("origin x {} trial {}", origin.x, trial));
      const PolygonSet a = make(origin);
      const PolygonSet b = make(origin);
      const std::vector<Segment3> expected = PlainCollinearOverlaps(a, b);
      found += expected.size();
      ASSERT_EQ(CollinearOverlaps(a, b), expected);
    }
  }
  // Without this count the test could pass by comparing empty lists with each other.
  EXPECT_GT(found, 200u) << "the outlines must share many pieces";
}

// Random right prisms over convex polygons and random boxes: a push of the top adds or
// removes cap area × d, a push of a side (outward only, where the swept prism lies outside
// the convex solid) adds it too. Every trimmed shell is closed again, and the areas of the
// pieces match the prism's own measures.
struct Measured {
  // The areas are kept apart by origin, because a trim can be checked for what it kept, what it
  // moved and what it added, while the volume is that of all the pieces together.
  double volume = 0.0;
  double capArea = 0.0;
  double sideArea = 0.0;
  double facesArea = 0.0;
};

Measured Measure(const TrimmedShell& trimmed) {
  // Faces, cap and sides form a closed shell only together, so they are gathered into one list
  // before the closed check and the volume.
  std::vector<PolygonSet> all;
  Measured m;
  for (const auto& face : trimmed.faces) {
    for (const PolygonSet& piece : face) {
      all.push_back(piece);
      m.facesArea += Area(piece);
    }
  }
  for (const PolygonSet& piece : trimmed.cap) {
    all.push_back(piece);
    m.capArea += Area(piece);
  }
  for (const PolygonSet& piece : trimmed.sides) {
    all.push_back(piece);
    m.sideArea += Area(piece);
  }
  // The check does not stop the helper, which still has to return its measures; the volume means
  // little if it has failed.
  EXPECT_TRUE(IntersectCuts(all).has_value());
  // The signed volume is positive only if the pieces face outward, so comparing it with a positive
  // value also checks the orientation of the trimmed shell.
  m.volume = SignedShellVolume(all, {0, 0, 0});
  return m;
}

std::vector<cgmath::Point2<double>> RandomConvexPolygon(std::mt19937_64& random) {
  std::uniform_int_distribution<int> count(3, 7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int n = count(random);
  std::vector<double> angles;
  for (int i = 0; i < n; ++i) angles.push_back(unit(random) * 2.0 * std::numbers::pi);
  // Sorting puts the corners in counter-clockwise order around the circle, and points on a circle
  // taken in that order form a convex polygon. Unsorted angles could give a polygon that crosses
  // itself.
  std::sort(angles.begin(), angles.end());
  std::vector<cgmath::Point2<double>> points;
  const double radius = 0.5 + unit(random);
  const double cx = unit(random) * 3.0 - 1.5;
  const double cy = unit(random) * 3.0 - 1.5;
  for (double a : angles) points.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a)});
  return points;
}

double ExpectRelative(double actual, double expected, const char* what) {
  // The tolerance is relative to the expected value only above 1; below that it stays at 1e-12, so
  // small expected values do not demand more than rounding allows.
  EXPECT_NEAR(actual, expected, 1e-12 * std::max(1.0, std::abs(expected))) << what;
  return actual;
}

TEST(ShellKernel, RandomPrismsAndBoxesTrimToExactVolumes) {
  std::mt19937_64 random(20261227);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(fmt::format("round {}", round));
    // Boxes and polygons alternate, so 24 rounds give 12 of each. Boxes have parallel opposite
    // sides, while the polygons bring arbitrary angles and between 3 and 7 sides.
    const bool box = round % 2 == 0;
    std::vector<cgmath::Point2<double>> base;
    if (box) {
      const double x = unit(random), y = unit(random);
      const double w = 0.2 + unit(random), h = 0.3 + unit(random);
      base = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    } else {
      base = RandomConvexPolygon(random);
    }
    const double z0 = unit(random) - 0.5;
    const double height = 0.3 + unit(random);
    const std::vector<PolygonSet> shell = Prism(base, z0, height);
    const double baseArea = Area(shell[0]);
    const double volume = baseArea * height;
    // The fixture is checked before any trim. The comparison with a positive volume also confirms
    // that the shell faces outward, which decides the meaning of the sign of d below.
    ASSERT_NEAR(SignedShellVolume(shell, {0, 0, 0}), volume, 1e-12 * volume);

    // The top, pushed out or pulled in short of the bottom.
    const double d = unit(random) < 0.5 ? 0.1 + unit(random) : -(0.05 + 0.9 * unit(random)) * height;
    // The distance is either 0.1 to 1.1 outward or 5 to 95 percent of the height inward, so at
    // least a twentieth of the prism remains and the top never reaches the bottom.
    const auto top = Trim(shell, 1, d);
    ASSERT_TRUE(top.has_value()) << top.error().message;
    const Measured topMeasure = Measure(*top);
    ExpectRelative(topMeasure.volume, volume + baseArea * d, "top volume");
    ExpectRelative(topMeasure.capArea, baseArea, "cap area");
    double perimeter = 0.0;
    for (std::size_t i = 0; i < base.size(); ++i) {
      const auto& p = base[i];
      const auto& q = base[(i + 1) % base.size()];
      perimeter += std::hypot(q.x - p.x, q.y - p.y);
    }
    // The kept faces are the bottom and every side at its new height; the moved top is counted
    // under the cap. For the unit cube pushed by 1 this is 1 + 4 × 2 = 9.
    ExpectRelative(topMeasure.facesArea, baseArea + perimeter * (height + d), "kept faces");
    // The walls swept by the top continue the existing sides in the same planes, so they must be
    // merged into them and not be left as separate pieces.
    EXPECT_TRUE(top->sides.empty());

    // A side, pushed outward: top and bottom grow by the strips, the side walls of the push
    // are new pieces unless they continue a neighbouring side.
    const std::size_t side = 2 + random() % base.size();
    // Face index side belongs to base edge side - 2, whose far corner is side - 1, wrapping at the
    // end. With four corners, side 5 runs from base[3] to base[0].
    const auto& p = base[side - 2];
    const auto& q = base[(side - 1) % base.size()];
    const double edge = std::hypot(q.x - p.x, q.y - p.y);
    const double push = 0.1 + unit(random);
    const auto pushed = Trim(shell, side, push);
    ASSERT_TRUE(pushed.has_value()) << pushed.error().message;
    const Measured sideMeasure = Measure(*pushed);
    ExpectRelative(sideMeasure.volume, volume + edge * height * push, "side volume");
    ExpectRelative(sideMeasure.capArea, edge * height, "side cap area");
    // The swept walls may be merged into neighbouring faces or listed as sides, so only the sum is
    // fixed: two caps grown by edge × push, the other sides unchanged, and two new walls of push ×
    // height. For the unit cube pushed by 0.3 that is 2 × 1.3 + 3 + 0.6 = 6.2.
    ExpectRelative(sideMeasure.facesArea + sideMeasure.sideArea,
                   2.0 * (baseArea + edge * push) + (perimeter - edge) * height + 2.0 * push * height, "side pieces");
  }
}

// Prisms of many sides, their tops pushed half way down. Beside each side's cut, a sample
// lies a short way from the edge it shares with its neighbour, close to that neighbour's
// plane though far from the neighbour's own surface: such samples must not lose their
// clearance. The caps have enough edges to be indexed.
TEST(ShellKernel, ManySidedPrismsTrimToExactVolumes) {
  for (const int sides : {40, 250}) {
    SCOPED_TRACE(fmt::format("{} sides", sides));
    std::vector<cgmath::Point2<double>> base;
    for (int i = 0; i < sides; ++i) {
      const double angle = 2.0 * std::numbers::pi * i / sides;
      base.push_back({10.0 * std::cos(angle), 10.0 * std::sin(angle)});
    }
    const std::vector<PolygonSet> shell = Prism(base, 0.0, 4.0);
    const double baseArea = Area(shell[0]);
    // The height is 4, so a trim of -2 leaves half the prism, with the same cap area and no
    // separate side pieces.
    const auto top = Trim(shell, 1, -2.0);
    ASSERT_TRUE(top.has_value()) << top.error().message;
    const Measured measured = Measure(*top);
    ExpectRelative(measured.volume, baseArea * 2.0, "volume");
    ExpectRelative(measured.capArea, baseArea, "cap area");
    EXPECT_TRUE(top->sides.empty());
  }
}

// Where a face lies and whether a ray meets an edge, asked of every face in turn: the
// classifier's culled answers must equal these.
std::expected<ShellPointClass, ModelError> ClassifyFaceByFace(const std::vector<PolygonSet>& shell,
                                                             const std::vector<Plane>& planes, const P& point) {
  for (std::size_t i = 0; i < shell.size(); ++i) {
    // This test has to come before the rays. A face through the point itself gives a crossing at t
    // near 0, which the rays skip, so a point on the surface would otherwise be called inside or
    // outside. The boundary is asked separately so that edges and corners count as part of the
    // face.
    if (planes[i].Contains(point) && (PointOnPolygonBoundary(shell[i], point) ||
                                      PointInPolygonSet(shell[i], planes[i], planes[i].Project(point)))) {
      return ShellPointClass::OnSurface;
    }
  }
  // Slanted directions make it unlikely that a ray runs along an axis-aligned face or meets an
  // edge. The order matters only when one is refused, since the first ray that meets no doubtful
  // face decides.
  const cgmath::Vector3<double> directions[] = {{1.0, 0.371, 0.529},  {0.217, 1.0, 0.613}, {0.419, 0.283, 1.0},
                                                {-1.0, 0.723, 0.193}, {0.631, -1.0, 0.457}, {0.829, 0.137, -1.0}};
  for (const cgmath::Vector3<double>& raw : directions) {
    // With a unit direction, t is a distance and the thresholds of 1e-9 below have the same
    // meaning for every ray.
    const cgmath::Vector3<double> direction = raw / cgmath::Length(raw);
    std::uint32_t count = 0;
    bool refused = false;
    for (std::size_t i = 0; i < shell.size() && !refused; ++i) {
      const double denominator = cgmath::Dot(planes[i].normal, direction);
      const double numerator = cgmath::Dot(planes[i].origin - point, planes[i].normal);
      if (std::abs(denominator) <= 1e-9) {
        // A ray parallel to the face either runs within its plane, where a crossing cannot be
        // counted, or misses it altogether. The first case drops this direction; the second just
        // moves on to the next face.
        refused = std::abs(numerator) <= 1e-9;
        continue;
      }
      const double t = numerator / denominator;
      // Crossings behind the point or at it do not belong to the ray.
      if (t <= 1e-9) continue;
      const P hit = point + direction * t;
      // A hit on an edge is shared by neighbouring faces and could be counted twice or not at all,
      // which would spoil the parity, so the whole direction is given up and the next one is
      // tried.
      if (PointOnPolygonBoundary(shell[i], hit)) {
        refused = true;
      } else if (PointInPolygonSet(shell[i], planes[i], planes[i].Project(hit))) {
        ++count;
      }
    }
    // An odd number of crossings means inside. This is parity and not a union: a point within two
    // overlapping solids crosses both on the way out and counts as outside.
    if (!refused) return count % 2 == 1 ? ShellPointClass::Inside : ShellPointClass::Outside;
  }
  return std::unexpected(GeometryError("extrusion cannot classify a degenerate solid intersection"));
}

TEST(ShellKernel, ClassifierAnswersAsEveryFaceDoes) {
  std::vector<cgmath::Point2<double>> base;
  for (int i = 0; i < 60; ++i) {
    const double angle = 2.0 * std::numbers::pi * i / 60;
    base.push_back({3.0 + 2.0 * std::cos(angle), -1.0 + 2.0 * std::sin(angle)});
  }
  std::vector<PolygonSet> shell = Prism(base, 0.5, 2.0);
  // The box spans x 0.5 to 1.5 while the prism's wall reaches x = 1, so the two solids overlap.
  // The point (1.25, -1, 1.5) lies in both, and by parity both classifiers must call it outside.
  const std::vector<PolygonSet> box = Box(0.5, -1.5, 1.0, 1.5, -0.5, 2.0);
  shell.insert(shell.end(), box.begin(), box.end());
  const std::vector<Plane> planes = *PlanesOf(shell);
  const ShellClassifier classifier(shell, planes);

  std::vector<P> points;
  std::mt19937_64 random(20261231);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // The samples fill x 0 to 6, y -3.5 to 1.5 and z 0 to 3, at least 0.5 beyond the shell on every
  // side, so they fall inside, outside and within the overlap.
  for (int i = 0; i < 400; ++i) points.push_back({unit(random) * 6.0, unit(random) * 5.0 - 3.5, unit(random) * 3.0});
  for (const PolygonSet& face : shell) {
    const PointLoop& loop = face.front();
    // The stride takes only the first corner of a four-sided face, but nine corners of each
    // 60-sided cap.
    for (std::size_t i = 0; i < loop.size(); i += 7) {
      const P& a = loop[i];
      const P& b = loop[(i + 1) % loop.size()];
      points.push_back(a);
      points.push_back(a + (b - a) * 0.5);
      // This shift is 9e-10 long, just within the tolerance of 1e-9, while the next one is 3e-9
      // and beyond it. Errors in culling by distance would show up first at such points.
      points.push_back(a + (b - a) * 0.5 + cgmath::Vector3<double>{6e-10, -6e-10, 3e-10});
      points.push_back(a + (b - a) * 0.5 + cgmath::Vector3<double>{3e-9, 0.0, 0.0});
      // A quarter of the way towards the corner after next lies inside the convex face, away from
      // its edges, so it tests points on a face that are not on its boundary.
      points.push_back(a + (loop[(i + 2) % loop.size()] - a) * 0.25);
    }
  }
  for (const P& point : points) {
    SCOPED_TRACE(fmt::format("{:.17g} {:.17g} {:.17g}", point.x, point.y, point.z));
    const auto expected = ClassifyFaceByFace(shell, planes, point);
    const auto actual = classifier.Classify(point);
    // Both must succeed or both must fail. Asserting this first lets the next line read both
    // values when the reference has one; when both fail, the errors themselves are not compared.
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (expected) EXPECT_EQ(*actual, *expected);
  }
}

}  // namespace
}  // namespace model::detail::extrusion
