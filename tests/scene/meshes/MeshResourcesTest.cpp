// Mesh resources: batching by kind, texture and hidden flag, layers, edges, bounds, counts
// and the vertex data the renderer reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "model/ModelBuilder.h"
#include "model/TextureFrame.h"
#include "model/support/AccessorsFixture.h"
#include "model/support/BuilderSupport.h"
#include "scene/FaceRenderVertices.h"
#include "scene/MeshResources.h"
#include "scene/support/SceneFixtures.h"

namespace scene::testing {
namespace {

using model::testing::Rectangle;

// Reports a failed build with EXPECT, because ASSERT needs a function that returns void, and hands
// back null. Callers therefore check for null before reading the mesh.
std::shared_ptr<const drawing::MeshResource> Mesh(const model::Entities& context) {
  auto mesh = BuildMeshResource(context);
  EXPECT_TRUE(mesh) << mesh.error().message;
  return mesh ? *mesh : nullptr;
}

model::Model Finish(model::ModelBuilder& b) {
  auto built = b.Finish();
  EXPECT_TRUE(built) << built.error().message;
  return std::move(*built);
}

// An empty context is not an error: the build succeeds and gives a mesh that has nothing in it.
TEST(MeshResources, EmptyContext) {
  model::Model model = model::Model::CreateEmpty();
  const auto mesh = Mesh(model.RootContext());
  ASSERT_NE(mesh, nullptr);
  EXPECT_TRUE(mesh->vertices.empty() && mesh->indices.empty() && mesh->ranges.empty());
  EXPECT_TRUE(mesh->edgeVertices.empty() && mesh->softEdgeVertices.empty() && mesh->textures.empty());
  // With nothing to enclose the bounds are absent, which a caller can tell apart from a zero-sized
  // box at the origin.
  EXPECT_FALSE(mesh->bounds);
  EXPECT_EQ(mesh->triangleCount, 0u);
  EXPECT_EQ(mesh->edgeCount, 0u);
  EXPECT_FALSE(mesh->HasDrawables());
}

// Seven faces go in and five ranges come out: the two brick faces share a range, and the face on
// the hidden layer gets none.
TEST(MeshResources, BatchesByKindTextureAndHiddenFlag) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Entities root = b.RootContext();
  const model::Material half = b.AddMaterial("half", {1, 0, 0, 0.5f}, std::nullopt);
  // An alpha of 0.999 still counts as opaque. This face alone fills the first expected range, so a
  // strict comparison with 1 would move its two triangles to the translucent range.
  const model::Material nearly = b.AddMaterial("nearly", {0, 1, 0, 0.999f}, std::nullopt);
  const model::Material brick = b.AddMaterial("brick", {1, 1, 1, 1}, model::ImageTexture{{1, 2, 3}, 2.0, 0.5});
  const model::Layer off = b.AddLayer("off", {}, model::Visibility::Hidden);
  ShellWriter w(b, root);
  // Unit squares start at even x, which leaves a gap of one between neighbours so that no two
  // faces share a vertex or an edge.
  const auto at = [](double x) { return Rectangle(x, 0, x + 1, 1, 0); };
  const model::Face plain = w.Polygon(at(0));
  const model::Face translucent = w.Polygon(at(2));
  const model::Face almostOpaque = w.Polygon(at(4));
  const model::Face bricks1 = w.Polygon(at(6));
  const model::Face bricks2 = w.Polygon(at(8));
  // Hidden by its own flag and not by a layer, so it keeps a range of its own. It reaches x = 11,
  // further than the visible faces, which end at 9.
  const model::Face hidden = b.AddFace(root, std::vector{model::testing::AddLoopOf(b, root, Rectangle(10, 0, 11, 1, 0))},
                                       std::nullopt, model::Visibility::Hidden, std::nullopt);
  // Placed far from the rest so that it shows in the bounds if it leaks into the mesh: the minimum
  // would drop to -100.
  const model::Face layered = w.Polygon(Rectangle(-100, -100, -99, -99, 0));
  auto model = Finish(b);
  (void)plain;
  Edit(model, [&](model::ModelOperation& op) {
    ASSERT_TRUE(translucent.SetMaterial(op, half));
    ASSERT_TRUE(almostOpaque.SetMaterial(op, nearly));
    ASSERT_TRUE(bricks1.SetMaterial(op, brick));
    ASSERT_TRUE(bricks2.SetMaterial(op, brick));
    ASSERT_TRUE(layered.SetLayer(op, off));
    // Edges carry a layer of their own. If they stayed behind when the face moved, their lines
    // would still be drawn and would stretch the bounds to -100.
    for (const model::Loop& loop : layered.Loops()) {
      for (const model::EdgeUse& use : loop.EdgeUses()) ASSERT_TRUE(use.Edge().SetLayer(op, off));
    }
  });
  (void)hidden;
  const auto mesh = Mesh(model.RootContext());
  ASSERT_NE(mesh, nullptr);

  struct Expected {
    drawing::SurfaceKind kind;
    bool hidden;
    std::int32_t texture;
    std::uint32_t triangles;
  };
  // Opaque untextured, opaque brick, translucent, plain; then the hidden plain face.
  const Expected expected[] = {{drawing::SurfaceKind::Opaque, false, -1, 2},
                               {drawing::SurfaceKind::Opaque, false, 0, 4},
                               {drawing::SurfaceKind::Translucent, false, -1, 2},
                               {drawing::SurfaceKind::Inherited, false, -1, 2},
                               {drawing::SurfaceKind::Inherited, true, -1, 2}};
  ASSERT_EQ(mesh->ranges.size(), std::size(expected));
  // The ranges must tile the index array without gaps or overlaps. With 2, 4, 2, 2 and 2 triangles
  // they start at 0, 6, 18, 24 and 30 and end at 36.
  std::uint32_t next = 0;
  for (std::size_t i = 0; i < mesh->ranges.size(); ++i) {
    SCOPED_TRACE(i);
    const drawing::SurfaceRange& r = mesh->ranges[i];
    EXPECT_EQ(r.kind, expected[i].kind);
    EXPECT_EQ(r.hidden, expected[i].hidden);
    // A texture index of -1 means the range has no texture; otherwise it is a position in the
    // mesh's texture list.
    EXPECT_EQ(r.textureIndex, expected[i].texture);
    EXPECT_EQ(r.firstIndex, next);
    EXPECT_EQ(r.indexCount, expected[i].triangles * 3);
    next += r.indexCount;
  }
  // Two faces use the brick material but its image is listed once, and the faces share index 0.
  ASSERT_EQ(mesh->textures.size(), 1u);
  EXPECT_EQ(mesh->textures[0], (model::ImageTexture{{1, 2, 3}, 2.0, 0.5}));
  // The hidden face counts but the face on the hidden layer does not.
  EXPECT_EQ(mesh->triangleCount, 12u);
  EXPECT_EQ(mesh->indices.size(), 36u);
  // Indices count from the start of the whole vertex array and not from the start of their range,
  // so one limit fits them all. The lookup through the indices further down depends on this check.
  for (const std::uint32_t i : mesh->indices) ASSERT_LT(i, mesh->vertices.size());
  // Bounds: the visible faces and the edges; the hidden face's own edges are not hidden.
  ASSERT_TRUE(mesh->bounds);
  EXPECT_EQ(mesh->bounds->min, (Point{0, 0, 0}));
  // The 11 comes from the edges of the hidden face, as the visible faces stop at 9. A minimum of 0
  // shows that the face and edges on the hidden layer were left out.
  EXPECT_EQ(mesh->bounds->max, (Point{11, 1, 0}));
  // Mask bit 0 marks faces with a material of their own.
  for (const drawing::SurfaceRange& r : mesh->ranges) {
    // One vertex per range is enough here, because faces with and without a material never share a
    // range.
    const std::uint32_t mask = mesh->vertices[mesh->indices[r.firstIndex]].appearance_mask;
    EXPECT_EQ(mask, r.kind == drawing::SurfaceKind::Inherited ? 0u : 1u);
  }
}

// Faces of different batches interleaved: each range holds its faces' own triangles in face
// order, vertex for vertex, with the indices moved by where the face's vertices landed.
TEST(MeshResources, RangesHoldTheirFacesInFaceOrder) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Entities root = b.RootContext();
  const model::Material red = b.AddMaterial("red", {1, 0, 0, 1}, std::nullopt);
  const model::Material half = b.AddMaterial("half", {0, 0, 1, 0.5f}, std::nullopt);
  ShellWriter w(b, root);
  const model::Face plain1 = w.Polygon(Rectangle(0, 0, 1, 1, 0));
  // An L shape, a triangle and a square with a hole stand among the plain rectangles, so the faces
  // differ in vertex and index counts and a wrong offset cannot go unnoticed.
  const model::Face red1 = w.Polygon({{2, 0, 0}, {4, 0, 0}, {4, 1, 0}, {3, 1, 0}, {3, 2, 0}, {2, 2, 0}});
  const model::Face half1 = w.Polygon(Rectangle(5, 0, 6, 1, 0));
  const model::Face plain2 = w.Polygon({{7, 0, 0}, {8, 0, 0}, {7, 1, 0}});
  const model::Face red2 = w.Polygon(Rectangle(9, 0, 12, 3, 0), {Rectangle(10, 1, 11, 2, 0)});
  // This face stands upright in the plane x = 0 with its normal along negative x, so normals and
  // texture coordinates are also compared for a face that does not lie flat.
  const model::Face plain3 = w.Polygon({{0, 5, 0}, {0, 5, 1}, {0, 6, 1}, {0, 6, 0}});
  auto model = Finish(b);
  // The polygons are made without a material and get one here. The order of the faces stays plain,
  // red, half, plain, red, plain, which differs from the order of the ranges.
  Edit(model, [&](model::ModelOperation& op) {
    ASSERT_TRUE(red1.SetMaterial(op, red));
    ASSERT_TRUE(red2.SetMaterial(op, red));
    ASSERT_TRUE(half1.SetMaterial(op, half));
  });
  const auto mesh = Mesh(model.RootContext());
  ASSERT_NE(mesh, nullptr);

  // Opaque, translucent, then the faces without a material.
  const std::vector<std::vector<model::Face>> rangeFaces{{red1, red2}, {half1}, {plain1, plain2, plain3}};
  ASSERT_EQ(mesh->ranges.size(), rangeFaces.size());
  std::vector<drawing::RenderVertex> vertices;
  std::vector<std::uint32_t> indices;
  for (std::size_t r = 0; r < rangeFaces.size(); ++r) {
    EXPECT_EQ(mesh->ranges[r].firstIndex, indices.size());
    for (const model::Face& face : rangeFaces[r]) {
      // The expected data comes from the same per-face routine, run on one face at a time. The
      // test thus checks how faces are arranged and joined, not how a single polygon is cut into
      // triangles.
      auto render = BuildFaceRenderVertices(face);
      ASSERT_TRUE(render) << render.error().message;
      // Taken before this face's vertices are added. If red1 gave 6 vertices, index 0 of red2
      // would become 6 in the mesh.
      const auto offset = static_cast<std::uint32_t>(vertices.size());
      const model::Color color = face.DisplayColor();
      for (const Point& p : render->positions) {
        drawing::RenderVertex v;
        v.position[0] = float(p.x), v.position[1] = float(p.y), v.position[2] = float(p.z);
        v.normal[0] = float(render->normal.x), v.normal[1] = float(render->normal.y);
        v.normal[2] = float(render->normal.z);
        v.color[0] = color.r, v.color[1] = color.g, v.color[2] = color.b, v.color[3] = color.a;
        v.appearance_mask = face.Material() ? 1u : 0u;
        // These faces have no texture, so the coordinates use a scale of one by one and no
        // placement, and the third component, the weight, stays 1.
        const cgmath::Point2<float> st = FaceTextureCoordinate(p, render->normal, {1.0, 1.0}, std::nullopt);
        v.uv[0] = st.x, v.uv[1] = st.y, v.uv[2] = 1.0f;
        vertices.push_back(v);
      }
      for (const std::uint32_t i : render->indices) indices.push_back(i + offset);
    }
    EXPECT_EQ(mesh->ranges[r].indexCount, indices.size() - mesh->ranges[r].firstIndex);
  }
  EXPECT_EQ(mesh->vertices, vertices);
  EXPECT_EQ(mesh->indices, indices);
  // Capacity equal to size means the finished arrays hold no spare room.
  EXPECT_EQ(mesh->vertices.capacity(), mesh->vertices.size());
  EXPECT_EQ(mesh->indices.capacity(), mesh->indices.size());
  EXPECT_EQ(mesh->triangleCount, indices.size() / 3);

  // The edges in the context's order, start then end.
  std::vector<drawing::EdgeEnd> edgeVertices;
  // None of these edges is soft or hidden, so they all belong in the one list of drawn lines.
  for (const model::Edge& edge : model.RootContext().Edges()) {
    for (const Point& p : {edge.Start().Position(), edge.End().Position()}) {
      edgeVertices.push_back({{float(p.x), float(p.y), float(p.z)}});
    }
  }
  EXPECT_EQ(mesh->edgeVertices, edgeVertices);
  EXPECT_EQ(mesh->edgeVertices.capacity(), mesh->edgeVertices.size());
  EXPECT_EQ(mesh->edgeCount, edgeVertices.size() / 2);
}

// Enough faces that they are triangulated in runs on several threads: the mesh still holds
// them in face order, each with its own triangles.
constexpr int kManyFaces = 70'000;

// Lays the shapes out on a grid 300 wide with a pitch of 3. No shape is larger than 2 either way,
// so neighbours never touch. Shape 301 is a 1 by 2 rectangle at (3, 3).
std::vector<Point> ManyFacesShape(int k) {
  const double x = 3.0 * (k % 300);
  const double y = 3.0 * (k / 300);
  // Triangle, rectangle and L shape take turns, so vertex counts change from face to face and a
  // face put in the wrong place shifts everything after it.
  switch (k % 3) {
    case 0:
      return {{x, y, 0}, {x + 1, y, 0}, {x, y + 1, 0}};
    case 1:
      return Rectangle(x, y, x + 1, y + 2, 0);
    default:
      return {{x, y, 0}, {x + 2, y, 0}, {x + 2, y + 1, 0}, {x + 1, y + 1, 0}, {x + 1, y + 2, 0}, {x, y + 2, 0}};
  }
}

// Faces of four batches interleaved, enough of them to be triangulated and filled on several
// threads: each range holds its faces' own vertices in face order, the indices moved by where
// each face's vertices landed.
TEST(MeshResources, ManyFacesStayInFaceOrderInEachRange) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Entities root = b.RootContext();
  const model::Material red = b.AddMaterial("red", {1, 0, 0, 1}, std::nullopt);
  const model::Material half = b.AddMaterial("half", {0, 0, 1, 0.5f}, std::nullopt);
  // Opaque, translucent, the faces without a material, then the hidden ones.
  std::vector<std::vector<int>> rangeShapes(4);
  for (int k = 0; k < kManyFaces; ++k) {
    // Integer division makes the sequence uneven: k from 0 to 7 gives ranges 0, 2, 0, 3, 1, 3, 2,
    // 0. Faces of one range are thus scattered through the list at varying distances.
    const int range = (k * 7 / 3) % 4;
    const std::optional<model::Material> material = range == 0   ? std::optional(red)
                                                    : range == 1 ? std::optional(half)
                                                                 : std::nullopt;
    model::testing::AddPolygonFace(b, root, ManyFacesShape(k), {}, material,
                                   range == 3 ? model::Visibility::Hidden : model::Visibility::Visible);
    // Numbers are added in rising order, so each list is already in face order.
    rangeShapes[range].push_back(k);
  }
  auto model = Finish(b);
  const auto mesh = Mesh(model.RootContext());
  ASSERT_NE(mesh, nullptr);
  const std::vector<model::Face> faces = model.RootContext().Faces();
  // From here on a shape's number is used as its position in this list, which relies on the
  // context listing faces in the order they were added.
  ASSERT_EQ(faces.size(), std::size_t{kManyFaces});
  ASSERT_EQ(mesh->ranges.size(), rangeShapes.size());
  std::vector<drawing::RenderVertex> vertices;
  std::vector<std::uint32_t> indices;
  for (std::size_t r = 0; r < rangeShapes.size(); ++r) {
    EXPECT_EQ(mesh->ranges[r].firstIndex, indices.size());
    for (const int k : rangeShapes[r]) {
      const model::Face& face = faces[static_cast<std::size_t>(k)];
      auto render = BuildFaceRenderVertices(face);
      ASSERT_TRUE(render) << render.error().message;
      const auto offset = static_cast<std::uint32_t>(vertices.size());
      const model::Color color = face.DisplayColor();
      for (const Point& p : render->positions) {
        drawing::RenderVertex v;
        v.position[0] = float(p.x), v.position[1] = float(p.y), v.position[2] = float(p.z);
        v.normal[0] = float(render->normal.x), v.normal[1] = float(render->normal.y);
        v.normal[2] = float(render->normal.z);
        v.color[0] = color.r, v.color[1] = color.g, v.color[2] = color.b, v.color[3] = color.a;
        v.appearance_mask = face.Material() ? 1u : 0u;
        const cgmath::Point2<float> st = FaceTextureCoordinate(p, render->normal, {1.0, 1.0}, std::nullopt);
        v.uv[0] = st.x, v.uv[1] = st.y, v.uv[2] = 1.0f;
        vertices.push_back(v);
      }
      for (const std::uint32_t i : render->indices) indices.push_back(i + offset);
    }
    EXPECT_EQ(mesh->ranges[r].indexCount, indices.size() - mesh->ranges[r].firstIndex);
  }
  // Sizes must match before the loop below reads both arrays at the same position.
  ASSERT_EQ(mesh->vertices.size(), vertices.size());
  // Mismatches are added up so that a failure reports one number and not the contents of two very
  // long arrays.
  std::size_t misplaced = 0;
  for (std::size_t v = 0; v < vertices.size(); ++v) misplaced += mesh->vertices[v] == vertices[v] ? 0 : 1;
  EXPECT_EQ(misplaced, 0u) << "of " << vertices.size() << " vertices";
  EXPECT_TRUE(mesh->indices == indices) << "the indices differ";
  EXPECT_EQ(mesh->triangleCount, indices.size() / 3);
}

// Two faces far apart in the list cannot be triangulated. The error must name the earlier one,
// whichever of them a thread reaches first.
TEST(MeshResources, TheFirstUntriangulableFaceOfManyIsTheOneReported) {
  // The fixture is a test class with an abstract body. Giving it an empty one lets it be created
  // as a plain object, and the using lines make its members reachable from here.
  class Unvalidated : public model::testing::AccessorModel {
   public:
    void TestBody() override {}
    using AccessorModel::AddFace;
    using AccessorModel::model;
  };
  Unvalidated fixture;
  std::vector<std::uint64_t> degenerate;
  for (int k = 0; k < kManyFaces; ++k) {
    if (k == 40'000 || k == 69'000) {
      const double x = 3.0 * k;
      // Four points on one line enclose no area, so the face has no normal. Its id is kept because
      // the error message names the face by id and not by position.
      degenerate.push_back(fixture.AddFace({{x, 0, 5}, {x + 1, 0, 5}, {x + 2, 0, 5}, {x + 3, 0, 5}}).Id().GetValue());
      continue;
    }
    fixture.AddFace(ManyFacesShape(k));
  }
  // Calls the build directly, because the Mesh helper would record the expected failure as a test
  // failure.
  const auto mesh = BuildMeshResource(fixture.model.RootContext());
  ASSERT_FALSE(mesh);
  // The words on both sides of the id are part of the search, so a longer number that merely
  // contains these digits does not match.
  EXPECT_NE(mesh.error().message.find("face " + std::to_string(degenerate.front()) + " has a degenerate normal"),
            std::string::npos)
      << mesh.error().message;
}

// One ordinary edge of length 1 sits between a soft and a hidden one that reach out to 5 and -5,
// so either would visibly widen the bounds if it were counted.
TEST(MeshResources, SoftAndHiddenEdgesStayOutOfCountsAndBounds) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Entities root = b.RootContext();
  const model::Vertex a = b.AddVertex(root, {0, 0, 0});
  const model::Vertex c = b.AddVertex(root, {1, 0, 0});
  const model::Vertex d = b.AddVertex(root, {5, 5, 5});
  const model::Vertex e = b.AddVertex(root, {-5, -5, -5});
  b.AddEdge(root, a, c, std::nullopt, {});
  b.AddEdge(root, c, d, std::nullopt, model::EdgeFlags{.soft = true});
  b.AddEdge(root, c, e, std::nullopt, model::EdgeFlags{.hidden = true});
  auto model = Finish(b);
  const auto mesh = Mesh(model.RootContext());
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->edgeCount, 1u);
  EXPECT_EQ(mesh->edgeVertices.size(), 2u);
  // The soft and the hidden edge share this list, with two ends each.
  EXPECT_EQ(mesh->softEdgeVertices.size(), 4u);
  ASSERT_TRUE(mesh->bounds);
  EXPECT_EQ(mesh->bounds->min, (Point{0, 0, 0}));
  EXPECT_EQ(mesh->bounds->max, (Point{1, 0, 0}));
  EXPECT_EQ(mesh->edgeVertices[0], (drawing::EdgeEnd{{0, 0, 0}}));
  EXPECT_EQ(mesh->edgeVertices[1], (drawing::EdgeEnd{{1, 0, 0}}));
}

// Enough edges that their lines are filled on several threads: each list holds its edges'
// lines in the edges' order, and only the drawn ones count and bound the mesh.
TEST(MeshResources, ManyEdgesKeepTheirOrderInEachList) {
  constexpr int kManyEdges = 90'000;
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Entities root = b.RootContext();
  for (int k = 0; k < kManyEdges; ++k) {
    const double x = k % 400;
    const double y = k / 400;
    // Integer division again breaks the rhythm: k from 0 to 7 gives 0, 1, 2, 0, 2, 0, 1, 2, where
    // 0 is drawn, 1 is soft and 2 is hidden.
    const int kind = (k * 5 / 4) % 3;
    const double z = kind == 0 ? 0.0 : 50.0;  // soft and hidden lines lie outside the bounds
    const model::Vertex from = b.AddVertex(root, {x, y, z});
    const model::Vertex to = b.AddVertex(root, {x + 0.5, y + 0.25, z});
    b.AddEdge(root, from, to, std::nullopt, model::EdgeFlags{.soft = kind == 1, .hidden = kind == 2});
  }
  auto model = Finish(b);
  const auto mesh = Mesh(model.RootContext());
  ASSERT_NE(mesh, nullptr);
  std::vector<drawing::EdgeEnd> drawn;
  std::vector<drawing::EdgeEnd> soft;
  cgmath::BBox3<double> bounds;
  for (const model::Edge& edge : model.RootContext().Edges()) {
    // Hidden edges go to the soft list, as in the mesh. The address of the chosen list then tells
    // whether the edge may extend the bounds.
    std::vector<drawing::EdgeEnd>& list = edge.IsSoft() || edge.IsHidden() ? soft : drawn;
    for (const Point& p : {edge.Start().Position(), edge.End().Position()}) {
      list.push_back({{float(p.x), float(p.y), float(p.z)}});
      if (&list == &drawn) bounds.Extend(p);
    }
  }
  // Makes sure the comparison of the second list is not between two empty ones.
  ASSERT_GT(soft.size(), 0u);
  EXPECT_TRUE(mesh->edgeVertices == drawn) << "the drawn lines differ";
  EXPECT_TRUE(mesh->softEdgeVertices == soft) << "the soft and hidden lines differ";
  EXPECT_EQ(mesh->edgeVertices.capacity(), mesh->edgeVertices.size());
  EXPECT_EQ(mesh->softEdgeVertices.capacity(), mesh->softEdgeVertices.size());
  EXPECT_EQ(mesh->edgeCount, drawn.size() / 2);
  ASSERT_TRUE(mesh->bounds);
  EXPECT_EQ(mesh->bounds->min, bounds.min);
  EXPECT_EQ(mesh->bounds->max, bounds.max);
}

// Edges on a hidden layer spread through a list long enough to be filled on several threads,
// in runs longer and shorter than the batches the ends are read in: the lines of the others
// keep their ends and their order.
TEST(MeshResources, EdgesOnAHiddenLayerLeaveTheOtherLinesInOrder) {
  constexpr int kManyEdges = 80'000;
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Entities root = b.RootContext();
  const model::Layer off = b.AddLayer("off", {}, model::Visibility::Hidden);
  std::vector<model::Edge> layered;
  for (int k = 0; k < kManyEdges; ++k) {
    const double x = k % 300;
    const double y = k / 300;
    const model::Vertex from = b.AddVertex(root, {x, y, 0.0});
    const model::Vertex to = b.AddVertex(root, {x + 0.5, y + 0.25, k % 5 == 0 ? 1.0 : 0.0});
    const model::Edge edge = b.AddEdge(root, from, to, std::nullopt, model::EdgeFlags{.soft = k % 3 == 0});
    // Every seventh edge, and a run of 9,000 from 20,000 on.
    if (k % 7 == 0 || (k >= 20'000 && k < 29'000)) layered.push_back(edge);
  }
  auto model = Finish(b);
  // The edges are moved to the layer after the model is finished, so their positions in the edge
  // list do not change and the gaps fall where the loop above chose them.
  Edit(model, [&](model::ModelOperation& op) {
    for (const model::Edge& edge : layered) ASSERT_TRUE(edge.SetLayer(op, off));
  });
  const auto mesh = Mesh(model.RootContext());
  ASSERT_NE(mesh, nullptr);
  std::vector<drawing::EdgeEnd> drawn;
  std::vector<drawing::EdgeEnd> soft;
  for (const model::Edge& edge : model.RootContext().Edges()) {
    // An edge on a hidden layer appears in neither list, unlike an edge hidden by its own flag,
    // which goes to the soft list.
    if (!edge.IsLayerVisible()) continue;
    std::vector<drawing::EdgeEnd>& list = edge.IsSoft() ? soft : drawn;
    for (const Point& p : {edge.Start().Position(), edge.End().Position()}) {
      list.push_back({{float(p.x), float(p.y), float(p.z)}});
    }
  }
  ASSERT_GT(drawn.size(), 0u);
  // With every edge present the two lists would hold 160,000 ends. Fewer shows that the layer
  // really removed some, so the order is tested across gaps.
  ASSERT_LT(drawn.size() + soft.size(), std::size_t{2 * kManyEdges});
  EXPECT_TRUE(mesh->edgeVertices == drawn) << "the drawn lines differ";
  EXPECT_TRUE(mesh->softEdgeVertices == soft) << "the soft lines differ";
  EXPECT_EQ(mesh->edgeCount, drawn.size() / 2);
}

// Two faces folded along a smooth edge that comes last in a long edge list: the fold is
// smoothed as when the two faces stand alone, and not as when the edge is sharp.
TEST(MeshResources, ASmoothEdgeLateInALongListSmoothsItsFaces) {
  // Builds the same two faces after a given number of loose edges and returns only the surface
  // vertices. Loose edges add none of those, so results for short and long lists can be compared
  // directly.
  const auto mesh = [](int looseEdges, bool smooth) {
    model::ModelBuilder b = model::testing::MakeBuilder();
    const model::Entities root = b.RootContext();
    for (int k = 0; k < looseEdges; ++k) {
      // Loose edges start at x = 10 and have their own vertices, so they never touch the two faces
      // near the origin.
      const double x = 10.0 + k % 300;
      const double y = k / 300;
      b.AddEdge(root, b.AddVertex(root, {x, y, 0}), b.AddVertex(root, {x + 0.5, y, 0}), std::nullopt, {});
    }
    // The first four points form a flat square. The last two continue from its side at y = 0 and
    // rise to z = 1, so the normals (0, 0, 1) and (0, 1, 1) meet at 45 degrees.
    const model::Vertex v[] = {b.AddVertex(root, {0, 0, 0}), b.AddVertex(root, {1, 0, 0}),
                               b.AddVertex(root, {1, 1, 0}), b.AddVertex(root, {0, 1, 0}),
                               b.AddVertex(root, {1, -1, 1}), b.AddVertex(root, {0, -1, 1})};
    const auto edge = [&](int from, int to, bool flagged) {
      return b.AddEdge(root, v[from], v[to], std::nullopt, model::EdgeFlags{.soft = flagged, .smooth = flagged});
    };
    const model::Edge e12 = edge(1, 2, false), e23 = edge(2, 3, false), e30 = edge(3, 0, false);
    const model::Edge e05 = edge(0, 5, false), e54 = edge(5, 4, false), e41 = edge(4, 1, false);
    // Must be created after all other edges, since its place at the end of the list is what the
    // test is about.
    const model::Edge fold = edge(0, 1, smooth);
    const auto face = [&](std::vector<std::pair<model::Edge, model::UseDirection>> uses) {
      std::vector<model::EdgeUse> made;
      for (const auto& [e, direction] : uses) made.push_back(b.AddEdgeUse(root, e, direction));
      const model::Loop loop = b.AddLoop(root, made);
      b.AddFace(root, std::span<const model::Loop>(&loop, 1), std::nullopt, model::Visibility::Visible, std::nullopt);
    };
    constexpr auto kForward = model::UseDirection::Forward;
    face({{fold, kForward}, {e12, kForward}, {e23, kForward}, {e30, kForward}});
    // The second face runs along the fold in the opposite direction. Both faces thus share one
    // edge and have their fronts on the same side.
    face({{fold, model::UseDirection::Reversed}, {e05, kForward}, {e54, kForward}, {e41, kForward}});
    auto model = Finish(b);
    const auto built = Mesh(model.RootContext());
    // A failed build gives an empty list, and two failed builds would compare equal. The check
    // below that the first result is not empty rules this out.
    return built ? std::vector<drawing::RenderVertex>(built->vertices.begin(), built->vertices.end())
                 : std::vector<drawing::RenderVertex>{};
  };
  const std::vector<drawing::RenderVertex> alone = mesh(0, true);
  ASSERT_FALSE(alone.empty());
  EXPECT_TRUE(mesh(70'000, true) == alone) << "the long list's fold is not smoothed as the two faces alone";
  // Without this check the test would also pass if the smooth flag were ignored altogether.
  EXPECT_FALSE(mesh(70'000, false) == alone) << "a sharp fold gives the smoothed normals";
}

// The smallest failing case: a single face whose points lie on one line makes the whole build
// fail, and no partial mesh is returned.
TEST(MeshResources, UntriangulableFaceFailsTheBuild) {
  class Unvalidated : public model::testing::AccessorModel {
   public:
    void TestBody() override {}
    using AccessorModel::AddFace;
    using AccessorModel::model;
  };
  Unvalidated fixture;
  fixture.AddFace({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
  const auto mesh = BuildMeshResource(fixture.model.RootContext());
  ASSERT_FALSE(mesh);
  EXPECT_NE(mesh.error().message.find("has a degenerate normal"), std::string::npos);
}

// Two faces share a textured material, one with the default placement and one with a perspective
// one, and every vertex is checked against the model's own texture mapping.
TEST(MeshResources, TextureCoordinatesAndProjectiveWeights) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Entities root = b.RootContext();
  const model::Material brick = b.AddMaterial("brick", {1, 1, 1, 1}, model::ImageTexture{{1, 2, 3}, 2.0, 0.5});
  // A perspective placement: m02 and m12 give the weight a slope across the face.
  const model::UvTransform perspective{{1.0, 0.0, 0.01, 0.0, 1.0, 0.02, 0.0, 0.0, 1.0}};
  const model::Face flat = b.AddFace(root, std::vector{model::testing::AddLoopOf(b, root, Rectangle(0, 0, 3, 2, 0))}, brick,
                                     model::Visibility::Visible, std::nullopt);
  const model::Face tilted = b.AddFace(root, std::vector{model::testing::AddLoopOf(b, root, Rectangle(5, 0, 8, 2, 0))}, brick,
                                       model::Visibility::Visible, perspective);
  auto model = Finish(b);
  const auto mesh = Mesh(model.RootContext());
  ASSERT_NE(mesh, nullptr);
  bool sawSlope = false;
  for (const drawing::RenderVertex& v : mesh->vertices) {
    const Point p{v.position[0], v.position[1], v.position[2]};
    // The flat face ends at x = 3 and the tilted one starts at 5, so the position alone tells
    // which face a vertex belongs to.
    const bool onTilted = p.x >= 5;
    const auto placement = onTilted ? std::optional(perspective) : std::nullopt;
    const auto st = model::TextureCoordinatesAt(p, {0, 0, 1}, {2.0, 0.5}, placement);
    // The fragment stage divides by w: what it samples at a vertex is the vertex's own.
    EXPECT_NEAR(v.uv[0] / v.uv[2], st.x, 1e-4);
    EXPECT_NEAR(v.uv[1] / v.uv[2], st.y, 1e-4);
    if (!onTilted) EXPECT_EQ(v.uv[2], 1.0f);
    // The division above would also succeed if the coordinates were divided beforehand and the
    // weight left at 1. At least one weight clearly different from 1 shows that the division is
    // left to the fragment stage.
    sawSlope = sawSlope || (onTilted && std::abs(v.uv[2] - 1.0f) > 1e-3f);
    EXPECT_EQ(v.normal[2], 1.0f);
  }
  EXPECT_TRUE(sawSlope);
  (void)flat;
  (void)tilted;
}


// Compares contents, so a shared buffer and a copied one count as equal. Sharing is checked
// separately where it matters.
void ExpectSameMesh(const drawing::MeshResource& a, const drawing::MeshResource& b) {
  EXPECT_EQ(a.vertices, b.vertices);
  EXPECT_EQ(a.indices, b.indices);
  EXPECT_EQ(a.ranges, b.ranges);
  EXPECT_EQ(a.edgeVertices, b.edgeVertices);
  EXPECT_EQ(a.softEdgeVertices, b.softEdgeVertices);
  EXPECT_EQ(a.bounds, b.bounds);
  EXPECT_EQ(a.triangleCount, b.triangleCount);
  EXPECT_EQ(a.edgeCount, b.edgeCount);
}

// Meshes made by appending lines share the lent mesh's surfaces and lines, and two meshes
// made from one lent mesh (a line drawn, undone, another drawn) each keep their own line.
TEST(MeshResources, MeshesAppendedFromOneLentMeshShareItAndKeepTheirOwnLines) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  ShellWriter(b, b.RootContext()).Polygon(Rectangle(0, 0, 1, 1, 0));
  model::Model model = Finish(b);
  model::Entities root = model.RootContext();
  // Adds one loose line to the left of the square and returns the result of the edit, which the
  // append takes to learn what changed.
  const auto line = [&](double y) {
    return Edit(model, [&](model::ModelOperation& op) {
      ASSERT_TRUE(root.AddEdge(op, {-3, y, 0}, {-4, y, 0}, std::nullopt, model::FaceFill{}));
    });
  };
  const auto built = Mesh(root);
  ASSERT_TRUE(built);
  // The argument is evaluated before the call, so the model already has the new line while the
  // mesh passed in still shows the state before it.
  const auto first = AppendFreeEdges(model, root, *built, line(-1));
  ASSERT_TRUE(first);
  const std::shared_ptr<const drawing::MeshResource> lent = *first;
  // An appended mesh must match one built from scratch for the same model.
  ExpectSameMesh(*lent, *Mesh(root));
  // A real copy of the values, taken before anything more is appended. A second handle on the same
  // buffer would change along with it and could not reveal an overwrite.
  const std::vector<drawing::EdgeEnd> lentLines(lent->edgeVertices.begin(), lent->edgeVertices.end());
  EXPECT_TRUE(lent->vertices.StartsWithBufferOf(built->vertices) && lent->indices.StartsWithBufferOf(built->indices))
      << "the surfaces were copied";

  const auto one = AppendFreeEdges(model, root, *lent, line(-2));
  ASSERT_TRUE(one);
  // Built now because the undo below removes this line from the model, and the first mesh is
  // compared only after that.
  const auto oneBuilt = Mesh(root);
  EXPECT_TRUE((*one)->edgeVertices.StartsWithBufferOf(lent->edgeVertices)) << "the lines were copied";
  // Returns the model to the state the lent mesh describes, so the next append can start from that
  // mesh again.
  auto undone = model.Undo();
  ASSERT_TRUE(undone) << undone.error().message;
  // The second line has another y, -5 and not -2. If both meshes wrote to the same place behind
  // the lent lines, the first would now show the line of the second.
  const auto other = AppendFreeEdges(model, root, *lent, line(-5));
  ASSERT_TRUE(other);
  ExpectSameMesh(**other, *Mesh(root));
  {
    SCOPED_TRACE("the first of the two");
    // Checked after the second append on purpose, since only then could the first mesh have lost
    // its line.
    ExpectSameMesh(**one, *oneBuilt);
  }
  EXPECT_TRUE(lent->edgeVertices == lentLines) << "the lent mesh's lines changed";
}

}  // namespace
}  // namespace scene::testing
