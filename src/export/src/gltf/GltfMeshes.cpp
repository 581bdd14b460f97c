// One glTF mesh per drawing context, material handed down and baked transform.
#include "export/GltfMeshes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <span>

#include "export/GltfMaterials.h"
#include "scene/FaceRenderVertices.h"
#include "scene/SmoothNormals.h"

namespace gltf {
namespace {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;

// Turns the visible faces of one drawing context into a glTF mesh. BuildMeshes tries the mesh
// cache, then takes triangulated faces from the face cache or has CollectFaces make them, sorts
// them by material into builders like this one and lets WritePrimitive write each. Cached faces
// stay in the context's own coordinates, so one triangulation serves several transforms and
// inherited materials. AppendFace applies the baked transform and then the turn to Y-up. Indices
// count from the builder's own first vertex.
struct PrimitiveBuilder {
  std::uint64_t materialIndex = 0;
  // Set once, when the builder is made for a material with a texture. Each vertex of the builder
  // therefore gets a texture coordinate or none does, which keeps `texcoords` in step with
  // `positions`.
  std::optional<cgmath::Point2<double>> textureSize;
  std::vector<float> positions;
  std::vector<float> normals;
  std::vector<float> texcoords;
  std::vector<std::uint32_t> indices;
};

// A missing transform and an explicit identity give different keys, since only the latter fills
// the twelve numbers.
MeshKey MakeKey(const model::Entities& entities, const std::optional<model::Material>& material,
                const std::optional<cgmath::Affine3<double>>& transform) {
  MeshKey key;
  key.context = entities.Context();
  if (material) key.material = material->Id().GetValue();
  if (transform) {
    const std::array<double, 12> numbers = transform->ToArray();
    std::array<std::uint64_t, 12> bits{};
    // Adding 0.0 turns -0 into +0, so the two zeros, which compare equal, make one key.
    for (std::size_t i = 0; i < 12; ++i) bits[i] = std::bit_cast<std::uint64_t>(numbers[i] + 0.0);
    key.transform = bits;
  }
  return key;
}

/// Every face of the context triangulated and smoothed, the visible ones kept.
std::expected<std::vector<ExportFace>, std::string> CollectFaces(const model::Entities& entities) {
  const std::vector<model::Face> faces = entities.Faces();
  const std::vector<model::Edge> edges = entities.Edges();
  const bool anySmooth = std::any_of(edges.begin(), edges.end(), [](const model::Edge& e) { return e.IsSmooth(); });
  std::vector<scene::FaceRenderVertices> built;
  built.reserve(faces.size());
  scene::SmoothNormals smoothing;
  for (const model::Face& face : faces) {
    auto vertices = scene::BuildFaceRenderVertices(face);
    // Visibility is looked at only further down, so a hidden face that cannot be triangulated also
    // ends the export.
    if (!vertices) return std::unexpected("Could not triangulate a face: " + vertices.error().message);
    if (anySmooth) {
      smoothing.AddFace(face, vertices->normal);
    } else {
      smoothing.AddFlatFace(face, vertices->normal);
    }
    built.push_back(std::move(*vertices));
  }
  // Hidden faces have been added as well and take part in the smoothing. NormalAt is asked only
  // after this step.
  smoothing.Solve(edges);
  std::vector<ExportFace> kept;
  // `f` counts hidden faces too, matching the order in which they were added to `smoothing`. With
  // face 0 hidden, the first kept face still asks for its normals as number 1.
  for (std::size_t f = 0; f < faces.size(); ++f) {
    if (!faces[f].IsVisible()) continue;
    ExportFace& face = kept.emplace_back();
    face.face = faces[f];
    face.positions = std::move(built[f].positions);
    face.indices = std::move(built[f].indices);
    face.normal = built[f].normal;
    face.vertexNormals.reserve(face.positions.size());
    for (const Point& p : face.positions) {
      face.vertexNormals.push_back(smoothing.NormalAt(p, static_cast<std::uint32_t>(f)));
    }
  }
  return kept;
}

/// The model's Z-up (x, y, z) as glTF's Y-up (x, z, -y).
Vector ToYUp(const Vector& v) { return {v.x, v.z, -v.y}; }

/// `v` at unit length, scaled by its largest component first so that a very long or very short
/// vector keeps its direction; empty when it has none (zero, infinite or NaN).
std::optional<Vector> UnitOf(const Vector& v) {
  const double largest = std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)});
  if (!(largest > 0.0) || !std::isfinite(largest)) return std::nullopt;
  // For (1e200, 0, 0) a direct length would square to infinity; after the division the vector is
  // (1, 0, 0).
  return cgmath::Normalized(v / largest);
}

/// Appends one face's vertices and triangles to `builder`.
void AppendFace(PrimitiveBuilder& builder, const ExportFace& face, const std::optional<cgmath::Affine3<double>>& baked,
                const cgmath::Affine3<double>& normalMatrix, bool mirrored,
                const std::optional<model::UvTransform>& placement) {
  // With 12 floats already in the builder, this face starts at vertex 4 and its index 0 becomes 4.
  // BuildMeshes has checked the count with FitsIndices, so the cast loses nothing.
  const auto base = static_cast<std::uint32_t>(builder.positions.size() / 3);
  const std::size_t count = face.positions.size();
  std::vector<Vector> placed(count);
  std::vector<Vector> normals(count);
  std::vector<bool> usable(count, true);
  bool allUsable = true;
  for (std::size_t i = 0; i < count; ++i) {
    const Point p = baked ? baked->ApplyPoint(face.positions[i]) : face.positions[i];
    placed[i] = ToYUp(p.AsVector());
    // The normal is transformed while still Z-up, like the position. ToYUp is a pure rotation, so
    // it may follow the normalisation and keeps both unit length and winding.
    if (const std::optional<Vector> n = UnitOf(normalMatrix.ApplyVector(face.vertexNormals[i]))) {
      normals[i] = ToYUp(*n);
    } else {
      usable[i] = false;
      allUsable = false;
    }
  }
  std::vector<std::uint32_t> triangles;
  triangles.reserve(face.indices.size());
  for (std::size_t k = 0; k + 2 < face.indices.size(); k += 3) {
    const std::uint32_t a = face.indices[k];
    const std::uint32_t b = face.indices[k + 1];
    const std::uint32_t c = face.indices[k + 2];
    // A mirroring transform reverses the winding, so (0, 1, 2) is written as (0, 2, 1) to keep the
    // front side in front.
    triangles.insert(triangles.end(), {a, mirrored ? c : b, mirrored ? b : c});
  }
  if (!allUsable) {
    // A vertex whose normal the transform lost takes the normal of a placed triangle it
    // belongs to, as wound in the output; a triangle without area gives the up axis.
    std::vector<bool> fallback(count, false);
    for (std::size_t k = 0; k + 2 < triangles.size(); k += 3) {
      const Vector& pa = placed[triangles[k]];
      const Vector cross = Cross(placed[triangles[k + 1]] - pa, placed[triangles[k + 2]] - pa);
      const Vector unit = UnitOf(cross).value_or(Vector{0.0, 1.0, 0.0});
      for (std::size_t j = 0; j < 3; ++j) {
        const std::uint32_t v = triangles[k + j];
        // The first triangle holding the vertex decides; later ones do not overwrite it, and
        // normals that survived the transform stay as they are.
        if (!usable[v] && !fallback[v]) {
          normals[v] = unit;
          fallback[v] = true;
        }
      }
    }
    for (std::size_t i = 0; i < count; ++i) {
      // Reached by a vertex that belongs to no triangle.
      if (!usable[i] && !fallback[i]) normals[i] = {0.0, 1.0, 0.0};
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    builder.positions.insert(builder.positions.end(), {static_cast<float>(placed[i].x), static_cast<float>(placed[i].y),
                                                       static_cast<float>(placed[i].z)});
    builder.normals.insert(builder.normals.end(), {static_cast<float>(normals[i].x), static_cast<float>(normals[i].y),
                                                   static_cast<float>(normals[i].z)});
    if (builder.textureSize) {
      // Uses the position and normal from before the transform, so baking does not shift the
      // texture on the face. glTF counts v downwards from the top of the image, hence the flip:
      // 0.25 becomes 0.75.
      const cgmath::Point2<float> uv =
          scene::FaceTextureCoordinate(face.positions[i], face.normal, *builder.textureSize, placement);
      builder.texcoords.insert(builder.texcoords.end(), {uv.x, 1.0f - uv.y});
    }
  }
  for (const std::uint32_t i : triangles) builder.indices.push_back(i + base);
}

nlohmann::json WritePrimitive(ExportContext& context, const PrimitiveBuilder& builder) {
  const std::uint64_t position = AddAccessor(context, builder.positions, "VEC3", 3);
  // glTF requires bounds on positions. They start at the opposite extremes so that the first
  // vertex replaces them, and they come from the stored floats, not the doubles, so that they
  // match the data exactly.
  std::array<float, 3> low{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::max()};
  std::array<float, 3> high{std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
                            std::numeric_limits<float>::lowest()};
  for (std::size_t i = 0; i < builder.positions.size(); i += 3) {
    for (std::size_t axis = 0; axis < 3; ++axis) {
      low[axis] = std::min(low[axis], builder.positions[i + axis]);
      high[axis] = std::max(high[axis], builder.positions[i + axis]);
    }
  }
  // This reference is good only until the next accessor is appended, which may move the array's
  // elements; both bounds are therefore set before the normals are added.
  nlohmann::json& accessor = context.accessors[position];
  accessor["min"] = {static_cast<double>(low[0]), static_cast<double>(low[1]), static_cast<double>(low[2])};
  accessor["max"] = {static_cast<double>(high[0]), static_cast<double>(high[1]), static_cast<double>(high[2])};
  nlohmann::json attributes = {{"NORMAL", AddAccessor(context, builder.normals, "VEC3", 3)}, {"POSITION", position}};
  if (!builder.texcoords.empty()) attributes["TEXCOORD_0"] = AddAccessor(context, builder.texcoords, "VEC2", 2);
  // AddAccessor is for floats under the vertex target only, so the indices get their view and
  // accessor here; 5125 is glTF's type for unsigned 32-bit integers.
  const std::span<const std::uint8_t> indexBytes(reinterpret_cast<const std::uint8_t*>(builder.indices.data()),
                                                 builder.indices.size() * sizeof(std::uint32_t));
  const std::uint64_t view = AddBufferView(context, indexBytes, kElementArrayBuffer);
  context.accessors.push_back(
      {{"bufferView", view}, {"componentType", 5125}, {"count", builder.indices.size()}, {"type", "SCALAR"}});
  return {{"attributes", std::move(attributes)},
          {"indices", context.accessors.size() - 1},
          {"material", builder.materialIndex}};
}

}  // namespace

// 2^32 - 1 vertices end at index 0xFFFFFFFE. One more would need 0xFFFFFFFF, which glTF forbids
// because it can mean primitive restart.
bool FitsIndices(std::uint64_t vertexCount) { return vertexCount < (std::uint64_t{1} << 32); }

std::expected<std::optional<std::uint64_t>, std::string> BuildMeshes(
    ExportContext& context, const model::Entities& entities, const std::string& meshName,
    const std::optional<model::Material>& inheritedMaterial,
    const std::optional<cgmath::Affine3<double>>& bakedTransform) {
  const MeshKey key = MakeKey(entities, inheritedMaterial, bakedTransform);
  // The value found may itself be empty, which records that the context has no visible face.
  if (const auto found = context.meshCache.find(key); found != context.meshCache.end()) return found->second;

  auto cached = context.faceCache.find(entities.Context());
  if (cached == context.faceCache.end()) {
    auto faces = CollectFaces(entities);
    if (!faces) return std::unexpected(std::move(faces.error()));
    // Only a success is stored; a failure has returned before this.
    cached = context.faceCache.emplace(entities.Context(), std::move(*faces)).first;
  }
  const std::vector<ExportFace>& faces = cached->second;

  // Normals go through the inverse transpose of the linear part: the cofactors over the
  // determinant, as columns.
  cgmath::Affine3<double> normalMatrix;
  bool mirrored = false;
  if (bakedTransform) {
    const double det = bakedTransform->Determinant();
    const cgmath::Affine3<double>& m = *bakedTransform;
    // Stretching x by 2 gives a determinant of 2 and the columns (0.5, 0, 0), (0, 1, 0) and (0, 0,
    // 1), so normals shrink along x as surfaces stretch. A determinant of 0 yields infinities or
    // NaN, which UnitOf refuses, and AppendFace then uses triangle normals.
    normalMatrix = {Cross(m.y_axis, m.z_axis) / det, Cross(m.z_axis, m.x_axis) / det,
                    Cross(m.x_axis, m.y_axis) / det, {}};
    mirrored = det < 0.0;
  }

  std::vector<PrimitiveBuilder> builders;
  // Maps a material index to a position in `builders`, not to a pointer, because the vector moves
  // its elements as it grows. Faces with materials 5, 2, 5 go to builders 0, 1, 0.
  std::map<std::uint64_t, std::size_t> builderOf;
  for (const ExportFace& face : faces) {
    std::optional<model::Material> material = face.face.Material();
    // A face's own material wins; the inherited one only fills the gap.
    if (!material) material = inheritedMaterial;
    const std::optional<model::UvTransform> placement = face.face.TexturePlacement();
    const std::uint64_t materialIndex = GetMaterialIndex(context, material);
    // The size before the append is the place the new builder will take. For a material already
    // seen, the entry stays unchanged and `added` is false.
    auto [slot, added] = builderOf.emplace(materialIndex, builders.size());
    if (added) {
      PrimitiveBuilder& builder = builders.emplace_back();
      builder.materialIndex = materialIndex;
      if (material) {
        if (const auto texture = material->Texture()) builder.textureSize = cgmath::Point2<double>{texture->width, texture->height};
      }
    }
    PrimitiveBuilder& builder = builders[slot->second];
    const std::uint64_t base = builder.positions.size() / 3;
    // Counted per builder, since each primitive has its own index range.
    if (!FitsIndices(base + face.positions.size())) {
      return std::unexpected("A mesh has too many vertices for glTF's 32-bit indices.");
    }
    AppendFace(builder, face, bakedTransform, normalMatrix, mirrored, placement);
  }
  if (builders.empty()) {
    context.meshCache.emplace(key, std::nullopt);
    return std::optional<std::uint64_t>();
  }
  // Vertex data is written only after each face has passed the checks above, so a mesh that is
  // refused leaves no views or accessors of its own.
  nlohmann::json primitives = nlohmann::json::array();
  for (const PrimitiveBuilder& builder : builders) primitives.push_back(WritePrimitive(context, builder));
  context.meshes.push_back({{"name", meshName}, {"primitives", std::move(primitives)}});
  const std::uint64_t index = context.meshes.size() - 1;
  context.meshCache.emplace(key, index);
  return std::optional<std::uint64_t>(index);
}

}  // namespace gltf
