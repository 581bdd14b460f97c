// The mesh builder, in its steps: render geometry and smooth normals of every face, batches
// of the faces on visible layers counted, placed and filled in the mesh, then the edges.
#include "scene/MeshResources.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "model/ContextReads.h"
#include "model/ParallelRanges.h"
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

/// One batch's share of the mesh: counted over the faces first, then filled in place.
struct Batch {
  std::uint64_t vertexCount = 0;
  std::uint64_t indexCount = 0;
  cgmath::BBox3<double> box;
  /// Where the batch starts in the mesh's vertex and index lists.
  std::uint32_t firstVertex = 0;
  std::uint32_t firstIndex = 0;
};

/// The render vertices of a run of faces, in face order, and the first face that failed.
struct FaceRun {
  std::uint64_t begin = 0;
  std::vector<Point> positions;
  std::vector<std::uint32_t> indices;
  /// The run's face k has its positions and indices from entry k to entry k + 1.
  std::vector<std::size_t> positionStarts{0};
  std::vector<std::size_t> indexStarts{0};
  std::vector<cgmath::Vector3<double>> normals;
  std::optional<std::pair<std::uint64_t, SceneError>> failure;
};

/// Step 1: every face triangulated and registered for smoothing. The triangles stay in the
/// runs they were made in, ordered by their first face, rather than joined into one list.
struct FaceGeometry {
  std::vector<model::Face> faces;
  std::vector<FaceRun> runs;
  SmoothNormals smoothing;

  std::span<const Point> Positions(std::uint32_t f) const {
    const auto [run, k] = Find(f);
    return std::span(run.positions).subspan(run.positionStarts[k], run.positionStarts[k + 1] - run.positionStarts[k]);
  }
  std::span<const std::uint32_t> Indices(std::uint32_t f) const {
    const auto [run, k] = Find(f);
    return std::span(run.indices).subspan(run.indexStarts[k], run.indexStarts[k + 1] - run.indexStarts[k]);
  }
  const cgmath::Vector3<double>& Normal(std::uint32_t f) const {
    const auto [run, k] = Find(f);
    return run.normals[k];
  }

 private:
  /// The run holding face f (every face is in one) and the face's place in it.
  std::pair<const FaceRun&, std::size_t> Find(std::uint32_t f) const {
    const auto after =
        std::upper_bound(runs.begin(), runs.end(), f, [](std::uint64_t face, const FaceRun& run) { return face < run.begin; });
    const FaceRun& run = *(after - 1);
    return {run, static_cast<std::size_t>(f - run.begin)};
  }
};

void TriangulateRun(const std::vector<model::Face>& faces, FaceRun& run, std::uint64_t end) {
  const std::uint64_t count = end - run.begin;
  run.positionStarts.reserve(count + 1);
  run.indexStarts.reserve(count + 1);
  run.normals.reserve(count);
  for (std::uint64_t f = run.begin; f < end; ++f) {
    auto vertices = BuildFaceRenderVertices(faces[f]);
    if (!vertices) {
      run.failure.emplace(f, std::move(vertices.error()));
      return;
    }
    run.positions.insert(run.positions.end(), vertices->positions.begin(), vertices->positions.end());
    run.indices.insert(run.indices.end(), vertices->indices.begin(), vertices->indices.end());
    run.positionStarts.push_back(run.positions.size());
    run.indexStarts.push_back(run.indices.size());
    run.normals.push_back(vertices->normal);
  }
}

std::expected<void, SceneError> BuildFaceGeometry(const model::Entities& context,
                                                  std::span<const model::Edge> edges, bool anySmooth,
                                                  FaceGeometry& geometry) {
  geometry.faces = context.Faces();
  // The faces are triangulated in runs on the shared pool (they only read the model) and
  // kept in their runs, put in face order; the first face that fails is the one reported.
  std::vector<FaceRun>& runs = geometry.runs;
  std::mutex runsMutex;
  model::ParallelRanges(geometry.faces.size(), [&](std::uint64_t begin, std::uint64_t end) {
    FaceRun run;
    run.begin = begin;
    TriangulateRun(geometry.faces, run, end);
    const std::scoped_lock lock(runsMutex);
    runs.push_back(std::move(run));
  });
  std::sort(runs.begin(), runs.end(), [](const FaceRun& a, const FaceRun& b) { return a.begin < b.begin; });
  for (FaceRun& run : runs) {
    if (run.failure) return std::unexpected(std::move(run.failure->second));
  }
  const auto count = static_cast<std::uint32_t>(geometry.faces.size());
  if (anySmooth) {
    for (std::uint32_t f = 0; f < count; ++f) geometry.smoothing.AddFace(geometry.faces[f], geometry.Normal(f));
  } else {
    for (std::uint32_t f = 0; f < count; ++f) geometry.smoothing.AddFlatFace(geometry.faces[f], geometry.Normal(f));
  }
  geometry.smoothing.Solve(edges);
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

/// Where each visible face goes in its batch: its batch (null for a face on a hidden layer)
/// and the first of its vertices and indices counted from the batch's start.
struct FacePlaces {
  std::vector<Batch*> batch;
  std::vector<std::uint32_t> vertex;
  std::vector<std::uint32_t> index;
  /// What the fill draws each face with, read once here: its colour, whether it is painted
  /// and its texture slot (-1 for none).
  std::vector<model::Color> color;
  std::vector<std::uint8_t> painted;
  std::vector<std::int32_t> texture;
};

/// Step 2: each visible face's batch and its place there, its vertices and triangles counted
/// in the batch, and the textures of the materials in face order.
std::expected<FacePlaces, SceneError> CountBatches(const model::Entities& context, const FaceGeometry& geometry,
                                                   TextureSlots& slots,
                                                   std::map<BatchKey, Batch>& batches, drawing::MeshResource& mesh) {
  FacePlaces places;
  places.batch.assign(geometry.faces.size(), nullptr);
  places.vertex.assign(geometry.faces.size(), 0);
  places.index.assign(geometry.faces.size(), 0);
  places.color.assign(geometry.faces.size(), model::Color{});
  places.painted.assign(geometry.faces.size(), 0);
  places.texture.assign(geometry.faces.size(), -1);
  // The faces' layers, materials and hidden flags are read from the records at once; each
  // layer's visibility and each material's colour and texture slot once, in face order.
  std::vector<model::FaceFields> fields(geometry.faces.size());
  if (const std::optional<model::ContextReads> reads = model::ContextReads::Of(context)) {
    std::vector<model::EntityId> ids(geometry.faces.size());
    model::ParallelRanges(ids.size(), [&](std::uint64_t begin, std::uint64_t end) {
      for (std::uint64_t f = begin; f < end; ++f) ids[f] = geometry.faces[f].Id();
    });
    reads->ReadFaces(ids, fields);
  }
  std::map<model::EntityId, bool> layerShown;
  std::map<model::EntityId, std::pair<model::Color, std::int32_t>> paint;
  for (std::uint32_t f = 0; f < geometry.faces.size(); ++f) {
    const model::FaceFields& face = fields[f];
    if (face.has_layer) {
      auto [shown, added] = layerShown.try_emplace(face.layer, false);
      if (added) shown->second = model::Layer(context.State(), face.layer).IsVisible();
      if (!shown->second) continue;
    }
    const std::span<const Point> positions = geometry.Positions(f);
    const std::size_t indexCount = geometry.Indices(f).size();
    model::Color color = model::Face::kDefaultColor;
    std::int32_t textureIndex = -1;
    if (face.has_material) {
      auto [known, added] = paint.try_emplace(face.material);
      if (added) {
        const model::Material material(context.State(), face.material);
        known->second = {material.Color(), slots.IndexOf(material)};
      }
      std::tie(color, textureIndex) = known->second;
    }
    const std::uint32_t kind = !face.has_material ? 2u : (color.a < kOpaqueAlpha ? 1u : 0u);
    Batch& batch = batches[BatchKey{(face.hidden ? 3u : 0u) + kind, textureIndex}];
    if (positions.size() > kMaxIndex - batch.vertexCount || indexCount > kMaxIndex - batch.indexCount) {
      return std::unexpected(TooLarge());
    }
    places.batch[f] = &batch;
    places.color[f] = color;
    places.painted[f] = face.has_material ? 1 : 0;
    places.texture[f] = textureIndex;
    places.vertex[f] = static_cast<std::uint32_t>(batch.vertexCount);
    places.index[f] = static_cast<std::uint32_t>(batch.indexCount);
    batch.vertexCount += positions.size();
    batch.indexCount += indexCount;
    for (const Point& p : positions) batch.box.Extend(p);
    mesh.triangleCount += indexCount / 3;
  }
  return places;
}

/// The surface lists while they are filled, handed to the mesh once full.
struct SurfaceLists {
  std::vector<drawing::RenderVertex> vertices;
  std::vector<std::uint32_t> indices;
};

/// Step 3: the batches in key order as ranges of one vertex and index list, sized to fit.
std::expected<void, SceneError> PlaceBatches(std::map<BatchKey, Batch>& batches, drawing::MeshResource& mesh,
                                             SurfaceLists& lists) {
  cgmath::BBox3<double> bounds;
  std::uint64_t vertexCount = 0;
  std::uint64_t indexCount = 0;
  for (auto& [key, batch] : batches) {
    if (batch.indexCount == 0) continue;
    if (vertexCount + batch.vertexCount > kMaxIndex || indexCount + batch.indexCount > kMaxIndex) {
      return std::unexpected(TooLarge());
    }
    batch.firstVertex = static_cast<std::uint32_t>(vertexCount);
    batch.firstIndex = static_cast<std::uint32_t>(indexCount);
    mesh.ranges.push_back(drawing::SurfaceRange{batch.firstIndex, static_cast<std::uint32_t>(batch.indexCount),
                                                static_cast<drawing::SurfaceKind>(key.category % 3), batch.box.Center(),
                                                key.category >= 3, key.textureIndex});
    if (key.category < 3) bounds.Extend(batch.box);
    vertexCount += batch.vertexCount;
    indexCount += batch.indexCount;
  }
  lists.vertices.resize(vertexCount);
  lists.indices.resize(indexCount);
  if (!bounds.IsEmpty()) mesh.bounds = bounds;
  return {};
}

/// Step 4: one face's vertices and triangles at its place in its batch; faces fill apart
/// ranges of the mesh, so they may be filled on several threads at once.
void FillFace(const FaceGeometry& geometry, std::uint32_t f, const TextureSlots& slots, const FacePlaces& places,
              SurfaceLists& lists) {
  const model::Face& face = geometry.faces[f];
  const Batch& batch = *places.batch[f];
  const std::span<const Point> positions = geometry.Positions(f);
  const std::span<const std::uint32_t> faceIndices = geometry.Indices(f);
  const cgmath::Vector3<double>& normal = geometry.Normal(f);
  const model::Color color = places.color[f];
  const bool painted = places.painted[f] != 0;
  const std::int32_t textureIndex = places.texture[f];
  const cgmath::Point2<double> textureSize =
      textureIndex >= 0 ? cgmath::Point2<double>{slots.At(textureIndex).width, slots.At(textureIndex).height}
                        : cgmath::Point2<double>{1.0, 1.0};
  const std::optional<model::UvTransform> placement = face.TexturePlacement();
  const double baseWeight =
      positions.empty() ? 1.0 : model::TextureProjectiveWeight(positions.front(), normal, placement);
  const std::uint32_t offset = batch.firstVertex + places.vertex[f];
  drawing::RenderVertex* out = lists.vertices.data() + offset;
  for (const Point& p : positions) {
    const double weight = model::TextureProjectiveWeight(p, normal, placement) / baseWeight;
    *out++ = MakeVertex(p, geometry.smoothing.NormalAt(p, f), color, painted,
                        FaceTextureCoordinate(p, normal, textureSize, placement), weight);
  }
  std::uint32_t* indices = lists.indices.data() + batch.firstIndex + places.index[f];
  for (const std::uint32_t i : faceIndices) *indices++ = i + offset;
}

/// Steps 1 to 4: the faces' triangles as batched ranges; what they are made from is dropped
/// on return.
std::expected<void, SceneError> BuildSurfaces(const model::Entities& context, std::span<const model::Edge> edges,
                                              bool anySmooth, drawing::MeshResource& mesh) {
  FaceGeometry geometry;
  if (auto built = BuildFaceGeometry(context, edges, anySmooth, geometry); !built) {
    return std::unexpected(std::move(built.error()));
  }
  TextureSlots slots(mesh.textures);
  std::map<BatchKey, Batch> batches;
  auto places = CountBatches(context, geometry, slots, batches, mesh);
  if (!places) return std::unexpected(std::move(places.error()));
  SurfaceLists lists;
  if (auto placed = PlaceBatches(batches, mesh, lists); !placed) return std::unexpected(std::move(placed.error()));
  model::ParallelRanges(geometry.faces.size(), [&](std::uint64_t begin, std::uint64_t end) {
    for (auto f = static_cast<std::uint32_t>(begin); f < end; ++f) {
      if (places->batch[f] != nullptr) FillFace(geometry, f, slots, *places, lists);
    }
  });
  mesh.vertices = std::move(lists.vertices);
  mesh.indices = std::move(lists.indices);
  return {};
}

drawing::EdgeEnd EdgeVertex(const Point& p) {
  return {{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)}};
}

/// Which list an edge's line goes in.
enum class EdgeLine : std::uint8_t { kNone, kSoft, kDrawn };

/// What the build takes from the edges' flags.
struct EdgeKinds {
  std::vector<EdgeLine> lines;
  /// Some edge is smooth.
  bool anySmooth = false;
};

/// Each edge's line (none on a hidden layer) and whether any is smooth, from the records read
/// in batches on the shared pool: handles read on every thread at once would have the threads
/// contend for the model's shared count. A layer's visibility is read once per batch.
EdgeKinds KindsOfEdges(const model::Entities& context, std::span<const model::Edge> edges) {
  EdgeKinds kinds;
  kinds.lines.assign(edges.size(), EdgeLine::kNone);
  // Nothing to read when the model is gone, as then the context lists no edges.
  const std::optional<model::ContextReads> reads = model::ContextReads::Of(context);
  if (!reads) return kinds;
  std::atomic<bool> anySmooth{false};
  model::ParallelRanges(edges.size(), [&](std::uint64_t begin, std::uint64_t end) {
    constexpr std::uint64_t kBatch = 4096;
    std::vector<model::EntityId> ids;
    std::vector<model::EdgeFields> fields;
    std::vector<std::pair<model::EntityId, bool>> layers;
    bool smooth = false;
    for (std::uint64_t first = begin; first < end; first += kBatch) {
      const std::uint64_t last = std::min(end, first + kBatch);
      ids.clear();
      for (std::uint64_t e = first; e < last; ++e) ids.push_back(edges[e].Id());
      fields.resize(ids.size());
      reads->ReadEdges(ids, fields);
      layers.clear();
      for (std::uint64_t e = first; e < last; ++e) {
        const model::EdgeFields& edge = fields[e - first];
        smooth = smooth || edge.smooth;
        if (edge.has_layer) {
          auto known = std::ranges::find(layers, edge.layer, &std::pair<model::EntityId, bool>::first);
          if (known == layers.end()) {
            layers.emplace_back(edge.layer, model::Layer(context.State(), edge.layer).IsVisible());
            known = layers.end() - 1;
          }
          if (!known->second) continue;
        }
        kinds.lines[e] = edge.soft || edge.hidden ? EdgeLine::kSoft : EdgeLine::kDrawn;
      }
    }
    if (smooth) anySmooth.store(true, std::memory_order_relaxed);
  });
  kinds.anySmooth = anySmooth.load();
  return kinds;
}

/// Step 5: edges on visible layers; soft and hidden ones apart and out of the bounds. Each
/// edge's list and place there are found first, so that the lists hold no spare room and the
/// lines are filled in place on the shared pool, in the edges' order.
void AddEdges(const model::Entities& context, std::span<const model::Edge> edges, std::span<const EdgeLine> lines,
              drawing::MeshResource& mesh) {
  std::vector<std::size_t> places(edges.size(), 0);
  std::size_t soft = 0;
  std::size_t drawn = 0;
  for (std::size_t e = 0; e < edges.size(); ++e) {
    if (lines[e] == EdgeLine::kSoft) places[e] = soft++;
    if (lines[e] == EdgeLine::kDrawn) places[e] = drawn++;
  }
  std::vector<drawing::EdgeEnd> softEnds(2 * soft);
  std::vector<drawing::EdgeEnd> drawnEnds(2 * drawn);
  const auto handOver = [&] {
    mesh.softEdgeVertices = std::move(softEnds);
    mesh.edgeVertices = std::move(drawnEnds);
  };
  // Nothing to read when the model is gone, as then the context lists no edges.
  const std::optional<model::ContextReads> reads = model::ContextReads::Of(context);
  if (!reads) {
    handOver();
    return;
  }
  cgmath::BBox3<double> bounds = mesh.bounds.value_or(cgmath::BBox3<double>{});
  std::mutex boundsMutex;
  // The ends are read from the records in batches: a vertex handle per end, made on every
  // thread at once, would have the threads contend for the model's shared count.
  model::ParallelRanges(edges.size(), [&](std::uint64_t begin, std::uint64_t end) {
    constexpr std::uint64_t kBatch = 4096;
    cgmath::BBox3<double> ownBounds;
    std::vector<model::EntityId> ids;
    std::vector<model::EdgeFields> fields;
    std::vector<model::EntityId> ends;
    std::vector<Point> points;
    for (std::uint64_t first = begin; first < end; first += kBatch) {
      const std::uint64_t last = std::min(end, first + kBatch);
      ids.clear();
      for (std::uint64_t e = first; e < last; ++e) {
        if (lines[e] != EdgeLine::kNone) ids.push_back(edges[e].Id());
      }
      fields.resize(ids.size());
      reads->ReadEdges(ids, fields);
      ends.clear();
      for (const model::EdgeFields& edge : fields) {
        ends.push_back(edge.start);
        ends.push_back(edge.end);
      }
      points.resize(ends.size());
      reads->ReadVertexPositions(ends, points);
      std::size_t read = 0;
      for (std::uint64_t e = first; e < last; ++e) {
        if (lines[e] == EdgeLine::kNone) continue;
        const Point start = points[2 * read];
        const Point finish = points[2 * read + 1];
        ++read;
        std::vector<drawing::EdgeEnd>& list = lines[e] == EdgeLine::kSoft ? softEnds : drawnEnds;
        list[2 * places[e]] = EdgeVertex(start);
        list[2 * places[e] + 1] = EdgeVertex(finish);
        if (lines[e] == EdgeLine::kDrawn) {
          ownBounds.Extend(start);
          ownBounds.Extend(finish);
        }
      }
    }
    if (ownBounds.IsEmpty()) return;
    const std::scoped_lock lock(boundsMutex);
    bounds.Extend(ownBounds);
  });
  handOver();
  mesh.edgeCount += drawn;
  if (!bounds.IsEmpty()) mesh.bounds = bounds;
}

}  // namespace

std::expected<std::shared_ptr<const drawing::MeshResource>, SceneError> BuildMeshResource(
    const model::Entities& context) {
  auto mesh = std::make_shared<drawing::MeshResource>();
  // The edges are listed once: the smoothing and the edge lines both read them.
  const std::vector<model::Edge> edges = context.Edges();
  const EdgeKinds kinds = KindsOfEdges(context, edges);
  if (auto built = BuildSurfaces(context, edges, kinds.anySmooth, *mesh); !built) {
    return std::unexpected(std::move(built.error()));
  }
  AddEdges(context, edges, kinds.lines, *mesh);
  std::uint64_t limit = 0;
  for (const model::Edge& edge : edges) limit = std::max(limit, edge.Id().GetValue() + 1);
  mesh->edgeIdLimit = limit;
  return std::shared_ptr<const drawing::MeshResource>(std::move(mesh));
}

std::optional<std::shared_ptr<const drawing::MeshResource>> AppendFreeEdges(
    const model::Model& model, const model::Entities& context, const drawing::MeshResource& lent,
    const model::ModelChangeSet& changes) {
  // A few thousand edges at most: a larger change is built afresh.
  constexpr std::size_t kMostTouched = 4096;
  const std::optional<std::vector<std::uint64_t>>& touched = changes.TouchedEntities();
  if (!lent.edgeIdLimit || !touched || touched->empty() || touched->size() > kMostTouched || !changes.IsFor(model) ||
      changes.RequiresFullRebuild() || changes.RevisionAfter() != model.GetRevision()) {
    return std::nullopt;
  }
  // Everything touched is a live edge or vertex: an erased entity may have been anything.
  std::vector<model::Edge> added;
  std::vector<model::Vertex> ends;
  for (const std::uint64_t id : *touched) {
    const std::optional<model::Entity> entity = model.FindEntity(model::EntityId(id));
    if (!entity || !entity->IsValid()) return std::nullopt;
    if (entity->Kind() == model::EntityKind::Edge) {
      added.emplace_back(entity->State(), entity->Id());
    } else if (entity->Kind() == model::EntityKind::Vertex) {
      ends.emplace_back(entity->State(), entity->Id());
    } else {
      return std::nullopt;
    }
  }
  if (added.empty()) return std::nullopt;
  std::ranges::sort(added, {}, [](const model::Edge& edge) { return edge.Id().GetValue(); });
  const auto isAdded = [&](const model::Edge& edge) {
    return std::ranges::binary_search(added, edge.Id().GetValue(), {},
                                      [](const model::Edge& e) { return e.Id().GetValue(); });
  };
  // Edges of this context new to it since the lent build (ids at or past its limit come
  // after every edge it listed), bounding no face, and not smooth, which could change how
  // the faces are shaded.
  for (const model::Edge& edge : added) {
    if (edge.Id().GetValue() < *lent.edgeIdLimit || !context.Contains(edge) || edge.IsSmooth() ||
        !edge.Faces().empty()) {
      return std::nullopt;
    }
  }
  // A touched vertex that an earlier edge ends at may have moved that edge's line.
  for (const model::Vertex& vertex : ends) {
    if (!std::ranges::all_of(vertex.Edges(), isAdded)) return std::nullopt;
  }
  const std::optional<model::ContextReads> reads = model::ContextReads::Of(context);
  if (!reads) return std::nullopt;
  std::vector<model::EntityId> ids;
  ids.reserve(added.size());
  for (const model::Edge& edge : added) ids.push_back(edge.Id());
  std::vector<model::EdgeFields> fields(ids.size());
  reads->ReadEdges(ids, fields);
  std::vector<model::EntityId> endIds;
  for (const model::EdgeFields& edge : fields) {
    endIds.push_back(edge.start);
    endIds.push_back(edge.end);
  }
  std::vector<Point> points(endIds.size());
  reads->ReadVertexPositions(endIds, points);

  // The surfaces and lines are shared with the lent mesh; the new lines are appended after
  // its own, in place where its lists have room that no other mesh took.
  auto mesh = std::make_shared<drawing::MeshResource>(lent);
  std::vector<drawing::EdgeEnd> drawnEnds;
  std::vector<drawing::EdgeEnd> softEnds;
  cgmath::BBox3<double> bounds = mesh->bounds.value_or(cgmath::BBox3<double>{});
  std::uint64_t drawn = 0;
  for (std::size_t e = 0; e < fields.size(); ++e) {
    const model::EdgeFields& edge = fields[e];
    if (edge.has_layer && !model::Layer(context.State(), edge.layer).IsVisible()) continue;
    const Point& start = points[2 * e];
    const Point& finish = points[2 * e + 1];
    std::vector<drawing::EdgeEnd>& list = edge.soft || edge.hidden ? softEnds : drawnEnds;
    list.push_back(EdgeVertex(start));
    list.push_back(EdgeVertex(finish));
    if (edge.soft || edge.hidden) continue;
    bounds.Extend(start);
    bounds.Extend(finish);
    ++drawn;
  }
  mesh->edgeVertices.Append(drawnEnds);
  mesh->softEdgeVertices.Append(softEnds);
  mesh->edgeCount += drawn;
  if (!bounds.IsEmpty()) mesh->bounds = bounds;
  mesh->edgeIdLimit = ids.back().GetValue() + 1;
  return std::shared_ptr<const drawing::MeshResource>(std::move(mesh));
}

}  // namespace scene
