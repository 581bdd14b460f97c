// The mesh builder, in its steps: render geometry and smooth normals of every face, batches
// of the faces on visible layers, the ranges merged from the batches, then the edges.
#include "scene/MeshResources.h"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "model/TextureFrame.h"
#include "scene/FaceRenderVertices.h"
#include "scene/SmoothNormals.h"

namespace scene {
namespace {

using Point = cgmath::Point3<double>;

constexpr std::uint64_t kMaxIndex = 0xFFFFFFFFull;
/// Below this alpha a painted face is drawn translucent.
constexpr float kOpaqueAlpha = 0.999f;

SceneError TooLarge() {
  return SceneError{SceneErrorCode::kInvalidInput, "render mesh exceeds 32-bit index limits"};
}

/// Visible categories 0 to 2 (the surface kinds), hidden ones 3 to 5.
struct BatchKey {
  std::uint32_t category = 0;
  std::int32_t textureIndex = -1;
  friend auto operator<=>(const BatchKey&, const BatchKey&) = default;
};

struct Batch {
  std::vector<drawing::RenderVertex> vertices;
  std::vector<std::uint32_t> indices;
  cgmath::BBox3<double> box;
};

/// Step 1: every face triangulated and registered for smoothing.
struct FaceGeometry {
  std::vector<model::Face> faces;
  std::vector<FaceRenderVertices> render;
  SmoothNormals normals;
};

std::expected<void, SceneError> BuildFaceGeometry(const model::Entities& context, FaceGeometry& geometry) {
  geometry.faces = context.Faces();
  geometry.render.reserve(geometry.faces.size());
  for (const model::Face& face : geometry.faces) {
    auto vertices = BuildFaceRenderVertices(face);
    if (!vertices) return std::unexpected(std::move(vertices.error()));
    geometry.normals.AddFace(face, vertices->normal);
    geometry.render.push_back(std::move(*vertices));
  }
  geometry.normals.Solve(context);
  return {};
}

/// Texture slots of one mesh: each textured material copied once.
class TextureSlots {
 public:
  explicit TextureSlots(std::vector<model::ImageTexture>& textures) : textures_(textures) {}

  std::int32_t IndexOf(const model::Material& material) {
    const auto found = slots_.find(material.Id());
    if (found != slots_.end()) return found->second;
    if (!material.HasTexture()) return -1;
    auto copy = material.TextureCopy();
    if (!copy) return -1;
    const auto index = static_cast<std::int32_t>(textures_.size());
    textures_.push_back(std::move(*copy));
    slots_.emplace(material.Id(), index);
    return index;
  }

  const model::ImageTexture& At(std::int32_t index) const { return textures_[static_cast<std::size_t>(index)]; }

 private:
  std::vector<model::ImageTexture>& textures_;
  std::map<model::EntityId, std::int32_t> slots_;
};

drawing::RenderVertex MakeVertex(const Point& p, const cgmath::Vector3<double>& normal, const model::Color& color,
                                 bool ownMaterial, cgmath::Point2<float> st, double weight) {
  drawing::RenderVertex v;
  v.position[0] = static_cast<float>(p.x);
  v.position[1] = static_cast<float>(p.y);
  v.position[2] = static_cast<float>(p.z);
  v.normal[0] = static_cast<float>(normal.x);
  v.normal[1] = static_cast<float>(normal.y);
  v.normal[2] = static_cast<float>(normal.z);
  v.color[0] = color.r;
  v.color[1] = color.g;
  v.color[2] = color.b;
  v.color[3] = color.a;
  v.appearance_mask = ownMaterial ? 1u : 0u;
  const auto q = static_cast<float>(weight);
  v.uv[0] = st.x * q;
  v.uv[1] = st.y * q;
  v.uv[2] = q;
  return v;
}

/// Step 2: one face's vertices and triangles into its batch.
std::expected<void, SceneError> AddFaceToBatches(const FaceGeometry& geometry, std::uint32_t f,
                                                 TextureSlots& slots, std::map<BatchKey, Batch>& batches,
                                                 drawing::MeshResource& mesh) {
  const model::Face& face = geometry.faces[f];
  const FaceRenderVertices& render = geometry.render[f];
  const std::optional<model::Material> material = face.Material();
  const model::Color color = face.DisplayColor();
  const std::int32_t textureIndex = material ? slots.IndexOf(*material) : -1;
  const std::uint32_t kind = !material ? 2u : (color.a < kOpaqueAlpha ? 1u : 0u);
  Batch& batch = batches[BatchKey{(face.IsHidden() ? 3u : 0u) + kind, textureIndex}];
  if (render.positions.size() > kMaxIndex - batch.vertices.size()) return std::unexpected(TooLarge());

  const cgmath::Point2<double> textureSize =
      textureIndex >= 0 ? cgmath::Point2<double>{slots.At(textureIndex).width, slots.At(textureIndex).height}
                        : cgmath::Point2<double>{1.0, 1.0};
  const std::optional<model::UvTransform> placement = face.TexturePlacement();
  const double baseWeight = render.positions.empty()
                                ? 1.0
                                : model::TextureProjectiveWeight(render.positions.front(), render.normal, placement);
  const auto offset = static_cast<std::uint32_t>(batch.vertices.size());
  for (const Point& p : render.positions) {
    const double weight = model::TextureProjectiveWeight(p, render.normal, placement) / baseWeight;
    batch.vertices.push_back(MakeVertex(p, geometry.normals.NormalAt(p, f), color, material.has_value(),
                                        FaceTextureCoordinate(p, render.normal, textureSize, placement), weight));
    batch.box.Extend(p);
  }
  for (const std::uint32_t i : render.indices) batch.indices.push_back(i + offset);
  mesh.triangleCount += render.indices.size() / 3;
  return {};
}

/// Step 3: the batches in key order as ranges of one vertex and index list.
std::expected<void, SceneError> MergeBatches(std::map<BatchKey, Batch>& batches, drawing::MeshResource& mesh) {
  cgmath::BBox3<double> bounds;
  for (auto& [key, batch] : batches) {
    if (batch.indices.empty()) continue;
    if (mesh.vertices.size() + batch.vertices.size() > kMaxIndex ||
        mesh.indices.size() + batch.indices.size() > kMaxIndex) {
      return std::unexpected(TooLarge());
    }
    const auto vertexOffset = static_cast<std::uint32_t>(mesh.vertices.size());
    const auto firstIndex = static_cast<std::uint32_t>(mesh.indices.size());
    mesh.vertices.insert(mesh.vertices.end(), batch.vertices.begin(), batch.vertices.end());
    for (const std::uint32_t i : batch.indices) mesh.indices.push_back(i + vertexOffset);
    mesh.ranges.push_back(drawing::SurfaceRange{firstIndex, static_cast<std::uint32_t>(batch.indices.size()),
                                                static_cast<drawing::SurfaceKind>(key.category % 3),
                                                batch.box.Center(), key.category >= 3, key.textureIndex});
    if (key.category < 3) bounds.Extend(batch.box);
  }
  if (!bounds.IsEmpty()) mesh.bounds = bounds;
  return {};
}

drawing::RenderVertex EdgeVertex(const Point& p) {
  drawing::RenderVertex v;
  v.position[0] = static_cast<float>(p.x);
  v.position[1] = static_cast<float>(p.y);
  v.position[2] = static_cast<float>(p.z);
  return v;
}

/// Step 4: edges on visible layers; soft and hidden ones apart and out of the bounds.
void AddEdges(const model::Entities& context, drawing::MeshResource& mesh) {
  cgmath::BBox3<double> bounds = mesh.bounds.value_or(cgmath::BBox3<double>{});
  for (const model::Edge& edge : context.Edges()) {
    if (!edge.IsLayerVisible()) continue;
    const Point start = edge.Start().Position();
    const Point end = edge.End().Position();
    if (edge.IsSoft() || edge.IsHidden()) {
      mesh.softEdgeVertices.push_back(EdgeVertex(start));
      mesh.softEdgeVertices.push_back(EdgeVertex(end));
      continue;
    }
    mesh.edgeVertices.push_back(EdgeVertex(start));
    mesh.edgeVertices.push_back(EdgeVertex(end));
    bounds.Extend(start);
    bounds.Extend(end);
    ++mesh.edgeCount;
  }
  if (!bounds.IsEmpty()) mesh.bounds = bounds;
}

}  // namespace

std::expected<std::shared_ptr<const drawing::MeshResource>, SceneError> BuildMeshResource(
    const model::Entities& context) {
  FaceGeometry geometry;
  if (auto built = BuildFaceGeometry(context, geometry); !built) return std::unexpected(std::move(built.error()));

  auto mesh = std::make_shared<drawing::MeshResource>();
  TextureSlots slots(mesh->textures);
  std::map<BatchKey, Batch> batches;
  for (std::uint32_t f = 0; f < geometry.faces.size(); ++f) {
    if (!geometry.faces[f].IsLayerVisible()) continue;
    if (auto added = AddFaceToBatches(geometry, f, slots, batches, *mesh); !added) {
      return std::unexpected(std::move(added.error()));
    }
  }
  if (auto merged = MergeBatches(batches, *mesh); !merged) return std::unexpected(std::move(merged.error()));
  AddEdges(context, *mesh);
  return std::shared_ptr<const drawing::MeshResource>(std::move(mesh));
}

}  // namespace scene
