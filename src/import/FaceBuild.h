// The faces of one batch of file meshes, welded, cleaned and ready for Entities::AddMesh; and
// the merge of their coplanar patches into single polygons.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point3.h"
#include "import/ImportOptions.h"
#include "model/Entity.h"
#include "model/MeshInput.h"

struct aiScene;

namespace mesh {

/// One batch of file meshes whose faces go into one drawing context.
struct MeshRecord {
  std::optional<model::ComponentDefinition> definition;  ///< empty: the root context
  std::vector<std::uint32_t> meshIndices;                ///< ascending, each mesh with faces
  cgmath::Affine3<double> transform;                     ///< file vertex to model coordinates
};

struct FaceBuildResult {
  std::vector<cgmath::Point3<double>> points;  ///< welded; a point may end up unreferenced
  std::vector<model::MeshPolygon> polygons;
  /// Point pairs, in either order and possibly repeated, that AddMesh makes soft and smooth.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> softEdges;
  /// One per polygon: 1 lets AddMesh soften its shared edges by the soften angle.
  std::vector<std::uint8_t> softenFlags;
  std::uint64_t leftOutFaces = 0;  ///< file faces dropped as too thin, small or degenerate
};

struct EdgeRecord {
  std::uint32_t uses = 0;
  std::array<float, 3> lowNormal{};
  std::array<float, 3> highNormal{};
  bool smooth = true;
};

struct PointKey {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  friend bool operator==(const PointKey&, const PointKey&) = default;
};

struct PointKeyHash {
  std::size_t operator()(const PointKey& key) const noexcept;
};

/// Made once per import; its caches are emptied at the start of every build.
struct FaceBuildState {
  const aiScene* scene = nullptr;
  std::span<const std::optional<model::Material>> materials;  ///< one per file material
  bool joinedVertices = false;  ///< the reader joined identical vertices (every format but STL)

  FaceBuildResult result;
  std::unordered_map<PointKey, std::uint32_t, PointKeyHash> pointIndex;
  std::map<std::pair<std::uint32_t, std::uint32_t>, EdgeRecord> edgeRecords;
};

struct FaceBuildRequest {
  FaceBuildState& state;
  const MeshRecord& record;
  const application::ImportOptions& options;
};

/// Welds, cleans, triangulates what is not planar (everything above three points with
/// `trianglesOnly`) and softens by the file's normals; then merges coplanar patches when the
/// options ask for it. `out` is replaced as a whole.
void BuildModelFaces(const FaceBuildRequest& request, FaceBuildResult& out, bool trianglesOnly);

/// Each connected flat patch of one material and softening flag becomes one polygon where its
/// boundary is one simple flat loop, and points left in the middle of straight sides go.
/// Keeps `points` and `leftOutFaces`; replaces `polygons` and `softenFlags`; may add soft edges.
void MergeCoplanarFaces(FaceBuildResult& result);

}  // namespace mesh
