/*
 * Builds STL files in memory as input for import tests, and walks an imported model to report its
 * geometry. The walks recurse through groups and component instances, so a definition used twice
 * is visited twice. AllFaces multiplies the transforms on the way down and pairs each face with
 * the result; WorldBounds applies that to the corners OuterCorners returns. Nothing is kept
 * between calls.
 */
#include "support/MeshFiles.h"

#include <cstring>
#include <sstream>

namespace import_testing {

using P = cgmath::Point3<double>;

std::string StlBox(const P& l, const P& h) {
  // The eight corners by bits x, y, z; each side as a quad counter-clockwise from outside.
  const auto corner = [&](int i) { return P{(i & 1) ? h.x : l.x, (i & 2) ? h.y : l.y, (i & 4) ? h.z : l.z}; };
  // The order sets which way a side faces: 0, 2, 3, 1 goes along y and then x, so its normal
  // points down.
  const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::ostringstream out;
  // Seventeen significant digits bring a double back exactly from text.
  out.precision(17);
  out << "solid box\n";
  for (const auto& side : sides) {
    // Both triangles keep the quad's direction and share the diagonal from its first to its third
    // corner.
    for (const auto& tri : {std::array<int, 3>{side[0], side[1], side[2]}, std::array<int, 3>{side[0], side[2], side[3]}}) {
      // A zero normal leaves it to the reader to derive one from the vertex order.
      out << " facet normal 0 0 0\n  outer loop\n";
      for (int i : tri) {
        const P p = corner(i);
        out << "   vertex " << p.x << ' ' << p.y << ' ' << p.z << '\n';
      }
      out << "  endloop\n endfacet\n";
    }
  }
  out << "endsolid box\n";
  return out.str();
}

std::string BinaryStl(const std::vector<cgmath::Point3<float>>& corners) {
  // The header is blank, so it can't begin with "solid", the mark of an ASCII file.
  std::string bytes(80, ' ');
  const auto put = [&](const void* data, std::size_t size) { bytes.append(static_cast<const char*>(data), size); };
  // Corners beyond a multiple of three are dropped: 7 corners give 2 triangles.
  const std::uint32_t count = static_cast<std::uint32_t>(corners.size() / 3);
  put(&count, 4);
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  const std::uint16_t attribute = 0;
  for (std::size_t t = 0; t < count; ++t) {
    put(zero, 12);
    for (std::size_t k = 0; k < 3; ++k) {
      const cgmath::Point3<float>& p = corners[t * 3 + k];
      const float xyz[3] = {p.x, p.y, p.z};
      put(xyz, 12);
    }
    // These two bytes complete the 50-byte record: 12 for the normal, 36 for the corners and 2
    // here.
    put(&attribute, 2);
  }
  return bytes;
}

std::vector<PlacedFace> AllFaces(const model::Entities& context, const cgmath::Affine3<double>& toRoot) {
  std::vector<PlacedFace> faces;
  for (const model::Face& face : context.Faces()) faces.push_back({face, toRoot});
  for (const model::Group& group : context.Groups()) {
    // The child's transform stands on the right, so it applies to a point before those of its
    // parents.
    std::vector<PlacedFace> below = AllFaces(group.Definition().Entities(), toRoot * group.Transformation());
    faces.insert(faces.end(), below.begin(), below.end());
  }
  for (const model::ComponentInstance& instance : context.Instances()) {
    std::vector<PlacedFace> below = AllFaces(instance.Definition().Entities(), toRoot * instance.Transformation());
    faces.insert(faces.end(), below.begin(), below.end());
  }
  return faces;
}

std::vector<P> OuterCorners(const model::Face& face) {
  std::vector<P> corners;
  // Taking just the start of each edge use lists a corner once; inner loops aren't visited.
  for (const model::EdgeUse& use : face.OuterLoop().EdgeUses()) corners.push_back(use.Start().Position());
  return corners;
}

cgmath::BBox3<double> WorldBounds(const model::Entities& context) {
  // A context without faces returns this box as constructed.
  cgmath::BBox3<double> box;
  for (const PlacedFace& placed : AllFaces(context)) {
    for (const P& p : OuterCorners(placed.face)) box.Extend(placed.toRoot.ApplyPoint(p));
  }
  return box;
}

std::size_t SoftEdges(const model::Entities& context) {
  std::size_t soft = 0;
  for (const model::Edge& edge : context.Edges()) soft += edge.IsSoft() ? 1 : 0;
  for (const model::Group& group : context.Groups()) soft += SoftEdges(group.Definition().Entities());
  for (const model::ComponentInstance& instance : context.Instances()) {
    soft += SoftEdges(instance.Definition().Entities());
  }
  return soft;
}

}  // namespace import_testing
