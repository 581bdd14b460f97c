// The render scene: what the renderer draws of one model at one revision. Meshes are shared
// immutable objects that successive scenes hand on when their contexts did not change, and
// the mesh and instance lists are held in blocks that successive scenes and their copies share.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/Color.h"
#include "render/BlockList.h"
#include "render/InlineList.h"
#include "render/MeshResource.h"

namespace drawing {

/// A material texture as the material stores it; decoding is the renderer's.
struct TextureImage {
  std::vector<std::uint8_t> bytes;  ///< the encoded image file
  double width = 1.0;               ///< real-world size of one repeat, model units
  double height = 1.0;
};

/// The camera-facing frame of an instance: the transformation up to and including the
/// first component instance whose definition faces the camera, and the path steps up to it.
struct FacingFrame {
  cgmath::Affine3<double> transform;
  std::uint64_t steps = 0;
};

/// A section plane that clips an instance: a point and the unit normal toward the kept
/// side, model coordinates.
struct ClipPlane {
  cgmath::Point3<double> point{};
  cgmath::Vector3<double> normal{};
};

/// Container ids along an instance's path; paths up to four deep copy without allocating.
using PathIds = InlineList<std::uint64_t, 4>;
/// The planes that clip one instance; one copies without allocating.
using ClipPlanes = InlineList<ClipPlane, 1>;

/// One drawn occurrence of a drawing context. Copying one allocates nothing for the usual
/// path depths and plane counts, so a scene's instances copy as a block.
struct MeshInstance {
  /// Into RenderScene::meshes.
  std::uint64_t meshIndex = 0;
  /// Context to model coordinates.
  cgmath::Affine3<double> transform;
  /// The innermost painted container's colour, for faces without a material of their own.
  std::optional<model::Color> inheritedColor;
  /// The groups and component instances from the root, outermost first.
  PathIds pathIds;
  /// Some container on the path is hidden.
  bool hidden = false;
  /// The inherited material's texture; null without one.
  std::shared_ptr<const TextureImage> texture;
  std::optional<FacingFrame> facing;
  /// The root's active plane first, then those along the path, outermost first.
  ClipPlanes clipPlanes;
  /// The model-space box of the mesh at this placement (camera facing included); none when
  /// the mesh has no bounds. Visible instances add it to the scene's bounds.
  std::optional<cgmath::BBox3<double>> bounds;
};

/// What the scene builder noted of a block of instances it made: the block's share of the
/// scene's drawn counts and bounds, which stands while each mesh it draws is the one it was
/// placed with.
struct InstanceBlockTally {
  std::uint64_t drawnTriangleCount = 0;
  std::uint64_t drawnEdgeCount = 0;
  /// The boxes of the instances that are not hidden.
  std::optional<cgmath::BBox3<double>> bounds;
  /// The mesh indices the instances draw, ascending, each once.
  std::vector<std::uint64_t> meshIndices;
  /// The first and the last of `meshIndices` (0 when it is empty), read where a look at the
  /// list itself, which lies elsewhere in memory, can be spared.
  std::uint64_t lowestMesh = 0;
  std::uint64_t highestMesh = 0;
  /// No instance carries a texture or clip planes.
  bool plain = true;
};

using MeshPointer = std::shared_ptr<const MeshResource>;
using MeshList = BlockList<MeshPointer>;
/// Blocks the scene builder made carry their tally; others, and written ones, none.
using InstanceList = BlockList<MeshInstance, std::optional<InstanceBlockTally>>;
/// Meshes built ahead of a scene build, by drawing-context index.
using PreparedMeshes = std::unordered_map<unsigned long long, MeshPointer>;

class RenderScene {
 public:
  /// Element 0 is the root context's mesh, then one per component definition in the
  /// model's definition order.
  MeshList meshes;
  /// In occurrence traversal order.
  InstanceList instances;
  /// The model-space boxes of the instances that are not hidden and whose mesh has bounds.
  std::optional<cgmath::BBox3<double>> bounds;

  // Statistics, kept for display.
  std::uint64_t meshCount = 0;
  std::uint64_t instanceCount = 0;
  std::uint64_t uniqueTriangleCount = 0;
  std::uint64_t drawnTriangleCount = 0;  ///< hidden instances included
  std::uint64_t uniqueEdgeCount = 0;
  std::uint64_t drawnEdgeCount = 0;

  /// The model's identity and revision when the scene was built.
  std::uint64_t modelId = 0;
  std::uint64_t modelRevision = 0;
  /// Parallel to `meshes`: each mesh's drawing-context index.
  std::vector<std::uint64_t> meshKeys;
  /// The definition id of each mesh after the root's, in the order of `meshes`.
  std::vector<std::uint64_t> meshDefinitions;
  /// The drawing contexts that held an active section plane, in the order of `meshKeys`.
  std::vector<std::uint64_t> sectionPlaneContexts;

  /// Model coordinates: consecutive pairs are segments, consecutive triples triangles.
  std::vector<cgmath::Point3<double>> sectionOutline;
  std::vector<cgmath::Point3<double>> sectionFill;
};

}  // namespace drawing
