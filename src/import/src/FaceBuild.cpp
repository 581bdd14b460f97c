/*
 * Turns the meshes of one record into polygons over one shared point list and notes which edges
 * are soft. Each mesh face becomes a loop of point indices without its repeated corners; a loop
 * with no usable area is counted and left out, and one longer than a triangle is split by earcut
 * when it is not flat or only triangles are wanted. Edge uses are tallied in the request's state
 * across the meshes, so soft edges are settled after the last one. Coplanar merging, if asked for,
 * works on the finished result.
 */
#include <assimp/mesh.h>
#include <assimp/scene.h>

#include <array>
#include <cmath>
#include <functional>
#include <mapbox/earcut.hpp>

#include "import/FaceBuild.h"
#include "model/LoopNormal.h"

namespace mesh {
namespace {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;

constexpr double kPointTolerance = 1e-9;
constexpr std::uint32_t kNoPoint = 0xFFFFFFFFu;

struct LoopMeasure {
  // Not normalised: it points along the loop's normal and its length is twice the enclosed area.
  Vector newell{};
  double perimeter = 0.0;
};

// Sums over the sides, the last one closing back to the first point. A unit square run
// counterclockwise in the xy plane gives newell (0, 0, 2) and perimeter 4.
LoopMeasure Measure(std::span<const Point> loop) {
  LoopMeasure m;
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const Point& a = loop[i];
    const Point& b = loop[(i + 1) % loop.size()];
    m.newell.x += (a.y - b.y) * (a.z + b.z);
    m.newell.y += (a.z - b.z) * (a.x + b.x);
    m.newell.z += (a.x - b.x) * (a.y + b.y);
    m.perimeter += cgmath::Length(b - a);
  }
  return m;
}

// The face keeps going only with a normal and an area above half of 1e-9 times its perimeter.
bool HasArea(std::span<const Point> loop, const LoopMeasure& m) {
  if (!model::NewellNormal(loop)) return false;
  return 0.5 * cgmath::Length(m.newell) > 0.5 * kPointTolerance * m.perimeter;
}

// Nothing when the mesh has no normals or this one is zero, NaN or too long for a float; the
// negated comparison is what catches NaN.
std::optional<std::array<float, 3>> UnitNormal(const aiMesh& mesh, std::uint32_t vertex) {
  if (mesh.mNormals == nullptr) return std::nullopt;
  const aiVector3D& n = mesh.mNormals[vertex];
  const float squared = n.x * n.x + n.y * n.y + n.z * n.z;
  if (!(squared > 0.0f)) return std::nullopt;
  const float length = std::sqrt(squared);
  if (!std::isfinite(length)) return std::nullopt;
  return std::array<float, 3>{n.x / length, n.y / length, n.z / length};
}

float Dot(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// One run over one record. result_ refers to the result inside the state, so the point indices
// held in pointIndex and edgeRecords match result_.points.
class Builder {
 public:
  Builder(const FaceBuildRequest& request, bool trianglesOnly)
      : state_(request.state), record_(request.record), trianglesOnly_(trianglesOnly), result_(state_.result) {}

  void Run() {
    result_ = FaceBuildResult{};
    state_.pointIndex.clear();
    state_.edgeRecords.clear();
    const aiScene& scene = *state_.scene;
    for (std::uint32_t index : record_.meshIndices) {
      if (index >= scene.mNumMeshes || scene.mMeshes[index] == nullptr) continue;
      BuildMesh(*scene.mMeshes[index]);
    }
    for (const auto& [key, edge] : state_.edgeRecords) {
      // An edge used once is a border and one used three times or more has no single opposite
      // face, so both stay out.
      if (edge.uses == 2 && edge.smooth) result_.softEdges.push_back(key);
    }
  }

 private:
  std::uint32_t PointOf(const aiMesh& mesh, std::uint32_t vertex) {
    std::uint32_t& cached = vertexPoint_[vertex];
    if (cached != kNoPoint) return cached;
    const aiVector3D& v = mesh.mVertices[vertex];
    const Point p = record_.transform.ApplyPoint(Point{double{v.x}, double{v.y}, double{v.z}});
    // The index offered is the one the point gets if it is new, so pushing only when added keeps
    // index and position in step. Meshes of the record share points this way.
    const auto [it, added] =
        state_.pointIndex.try_emplace(PointKey{p.x, p.y, p.z}, static_cast<std::uint32_t>(result_.points.size()));
    if (added) result_.points.push_back(p);
    cached = it->second;
    return cached;
  }

  void BuildMesh(const aiMesh& mesh) {
    // Vertex numbers start again in each mesh, so the cache must too.
    vertexPoint_.assign(mesh.mNumVertices, kNoPoint);
    const bool hasNormals = mesh.mNumVertices != 0 && mesh.mNormals != nullptr;
    flag_ = state_.joinedVertices && hasNormals ? 0 : 1;
    material_.reset();
    if (mesh.mMaterialIndex < state_.materials.size() && state_.materials[mesh.mMaterialIndex]) {
      material_ = state_.materials[mesh.mMaterialIndex];
    }
    for (std::uint32_t f = 0; f < mesh.mNumFaces; ++f) {
      const aiFace& face = mesh.mFaces[f];
      if (face.mNumIndices < 3 || face.mIndices == nullptr) continue;
      BuildFace(mesh, face);
    }
  }

  void BuildFace(const aiMesh& mesh, const aiFace& face) {
    loop_.clear();
    corners_.clear();
    for (std::uint32_t i = 0; i < face.mNumIndices; ++i) {
      const std::uint32_t vertex = face.mIndices[i];
      // A bad index drops just that corner: a quad with one goes on as a triangle.
      if (vertex >= mesh.mNumVertices) continue;
      const std::uint32_t point = PointOf(mesh, vertex);
      // Compared with the last corner kept, not the last one read, so a run of tiny steps cannot
      // creep away unnoticed.
      if (!loop_.empty() && cgmath::Length(result_.points[point] - result_.points[loop_.back()]) <= kPointTolerance) {
        continue;
      }
      loop_.push_back(point);
      corners_.push_back(vertex);
    }
    // The loop closes on itself, so its tail is checked against its head as well. loop_ and
    // corners_ shrink together because RecordEdges pairs them by position.
    while (loop_.size() >= 2 &&
           cgmath::Length(result_.points[loop_.back()] - result_.points[loop_.front()]) <= kPointTolerance) {
      loop_.pop_back();
      corners_.pop_back();
    }
    if (loop_.size() < 3) {
      // Collapsed to fewer than three points; a face of no usable corner at all is left out too.
      ++result_.leftOutFaces;
      return;
    }
    positions_.clear();
    for (std::uint32_t point : loop_) positions_.push_back(result_.points[point]);
    const LoopMeasure measure = Measure(positions_);
    if (!HasArea(positions_, measure)) {
      ++result_.leftOutFaces;
      return;
    }
    // HasArea has just shown this length to be above zero.
    const Vector n = measure.newell * (1.0 / cgmath::Length(measure.newell));
    bool planar = true;
    for (const Point& p : positions_) {
      if (std::abs(cgmath::Dot(p - positions_.front(), n)) > kPointTolerance) {
        planar = false;
        break;
      }
    }
    // Done before any split, so the tally sees only the face's own outline and not the diagonals.
    if (state_.joinedVertices) RecordEdges(mesh);
    if (loop_.size() > 3 && (!planar || trianglesOnly_)) {
      Triangulate(n);
      return;
    }
    result_.polygons.push_back(model::MeshPolygon{loop_, material_});
    result_.softenFlags.push_back(flag_);
  }

  void RecordEdges(const aiMesh& mesh) {
    const std::size_t m = loop_.size();
    for (std::size_t i = 0; i < m; ++i) {
      const std::size_t j = (i + 1) % m;
      const std::optional<std::array<float, 3>> ni = UnitNormal(mesh, corners_[i]);
      const std::optional<std::array<float, 3>> nj = UnitNormal(mesh, corners_[j]);
      // Neighbouring faces usually run a shared edge in opposite directions. Ordering by point
      // index gives 7 to 4 and 4 to 7 the same key, and compares normals at the same end.
      const bool iLow = loop_[i] < loop_[j];
      const std::pair<std::uint32_t, std::uint32_t> key =
          iLow ? std::pair{loop_[i], loop_[j]} : std::pair{loop_[j], loop_[i]};
      EdgeRecord& edge = state_.edgeRecords[key];
      const std::uint32_t previous = edge.uses++;
      // Once an edge is not smooth it stays so, but its uses are still counted above.
      if (!edge.smooth) continue;
      if (!ni || !nj) {
        edge.smooth = false;
        continue;
      }
      const std::array<float, 3>& low = iLow ? *ni : *nj;
      const std::array<float, 3>& high = iLow ? *nj : *ni;
      if (previous == 0) {
        edge.lowNormal = low;
        edge.highNormal = high;
      } else {
        // Both ends must agree with the first use to within about 0.8 degrees.
        edge.smooth = Dot(low, edge.lowNormal) >= 0.9999f && Dot(high, edge.highNormal) >= 0.9999f;
      }
    }
  }

  void Triangulate(const Vector& n) {
    const std::size_t m = loop_.size();
    // Picks an axis well away from n, so the cross product cannot vanish and Normalized has a
    // value to give.
    const Vector a = std::abs(n.x) < 0.9 ? Vector{1.0, 0.0, 0.0} : Vector{0.0, 1.0, 0.0};
    const Vector u = *cgmath::Normalized(cgmath::Cross(a, n));
    const Vector v = cgmath::Cross(n, u);
    std::vector<std::vector<std::array<double, 2>>> rings(1);
    rings[0].reserve(m);
    for (const Point& p : positions_) {
      const Vector d = p - positions_.front();
      rings[0].push_back({cgmath::Dot(d, u), cgmath::Dot(d, v)});
    }
    const std::vector<std::uint32_t> indices = mapbox::earcut<std::uint32_t>(rings);
    // Corners next to each other on the outline, wrapping at the end. With four corners, 3 and 0
    // are neighbours, while 2 and 0 form a diagonal, which is made soft.
    const auto neighbours = [m](std::uint32_t x, std::uint32_t y) { return y == (x + 1) % m || x == (y + 1) % m; };
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
      const std::array<std::uint32_t, 3> tri{indices[t], indices[t + 1], indices[t + 2]};
      for (std::size_t e = 0; e < 3; ++e) {
        const std::uint32_t x = tri[e];
        const std::uint32_t y = tri[(e + 1) % 3];
        if (!neighbours(x, y)) result_.softEdges.emplace_back(loop_[x], loop_[y]);
      }
      const std::array<Point, 3> corners{positions_[tri[0]], positions_[tri[1]], positions_[tri[2]]};
      // Comes after the diagonals are noted, so a sliver adds no polygon but its inner edges are
      // still listed as soft. It does not count as a left-out face.
      if (!HasArea(corners, Measure(corners))) continue;
      result_.polygons.push_back(model::MeshPolygon{{loop_[tri[0]], loop_[tri[1]], loop_[tri[2]]}, material_});
      result_.softenFlags.push_back(flag_);
    }
  }

  FaceBuildState& state_;
  const MeshRecord& record_;
  bool trianglesOnly_;
  FaceBuildResult& result_;
  std::vector<std::uint32_t> vertexPoint_;
  std::vector<std::uint32_t> loop_;
  std::vector<std::uint32_t> corners_;
  std::vector<Point> positions_;
  std::optional<model::Material> material_;
  std::uint8_t flag_ = 1;
};

}  // namespace

std::size_t PointKeyHash::operator()(const PointKey& key) const noexcept {
  // The running seed is shifted into each step, so the order of the coordinates matters and (1, 2,
  // 3) does not simply cancel against (3, 2, 1).
  std::size_t seed = 0;
  for (double c : {key.x, key.y, key.z}) {
    seed ^= std::hash<double>{}(c) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
  }
  return seed;
}

void BuildModelFaces(const FaceBuildRequest& request, FaceBuildResult& out, bool trianglesOnly) {
  Builder(request, trianglesOnly).Run();
  out = std::move(request.state.result);
  // A moved-from result has no guaranteed content, so the state is given an empty one.
  request.state.result = FaceBuildResult{};
  if (request.options.mergeCoplanar) MergeCoplanarFaces(out);
}

}  // namespace mesh
