// Uploading render scenes: mesh reuse by source and model, all-or-nothing commits, texture
// decoding once per image, edge segments, section items and world bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <vector>
#include <utility>

#include "model/FacingCamera.h"
#include "render/GpuMesh.h"
#include "render/ImageCodec.h"
#include "render/Renderer.h"
#include "render/RendererImpl.h"
#include "render/support/GlContext.h"

namespace render::detail {
namespace {

// The tests drive Renderer::UploadScene with small hand-built scenes, then read what was committed
// through GetImpl(): meshes, textures, per-instance bounds and scene bounds. Most of them upload
// twice, because the point is what the second upload keeps, rebuilds or drops compared with the
// first. HundredSquares spaces its instances so that expected boxes can be worked out by hand,
// while the bounds tests compare with a point-by-point measurement or with a fresh computation.
// Box 0 of a pair leaves out hidden ranges and soft edges, and box 1 takes them in. The fixture
// keeps one renderer initialized on a GL context for the length of a test.
drawing::RenderVertex V(float x, float y, float z, std::uint32_t mask = 0) {
  drawing::RenderVertex v;
  v.position[0] = x;
  v.position[1] = y;
  v.position[2] = z;
  v.color[0] = 0.5f;
  v.color[3] = 1.0f;
  v.appearance_mask = mask;
  return v;
}

drawing::EdgeEnd E(float x, float y, float z) { return {{x, y, z}}; }

// A unit square face at z = 0 with its four edges; a hidden triangle up at z = 2.
std::shared_ptr<drawing::MeshResource> SquareMesh() {
  auto mesh = std::make_shared<drawing::MeshResource>();
  // Vertices 4 to 6 are used only by the hidden range, so the box reaches z = 2 when hidden
  // geometry counts and stays at z = 0 when it does not.
  mesh->vertices = {V(0, 0, 0), V(1, 0, 0), V(1, 1, 0), V(0, 1, 0), V(0, 0, 2), V(1, 0, 2), V(0, 1, 2)};
  mesh->indices = {0, 1, 2, 0, 2, 3, 4, 5, 6};
  mesh->ranges = {{.firstIndex = 0, .indexCount = 6}, {.firstIndex = 6, .indexCount = 3, .hidden = true}};
  // Edge ends are read two by two, so each corner appears twice: eight ends make four segments,
  // which is the edge_count a later test expects.
  mesh->edgeVertices = {E(0, 0, 0), E(1, 0, 0), E(1, 0, 0), E(1, 1, 0), E(1, 1, 0), E(0, 1, 0), E(0, 1, 0), E(0, 0, 0)};
  return mesh;
}

drawing::MeshInstance Instance(std::uint64_t mesh, std::vector<std::uint64_t> path, cgmath::Vector3<double> move = {}) {
  drawing::MeshInstance instance;
  instance.meshIndex = mesh;
  instance.pathIds = std::move(path);
  instance.transform = cgmath::Affine3<double>::Translation(move);
  return instance;
}

std::vector<std::uint8_t> Png(std::uint8_t alpha, std::uint8_t red = 200) {
  drawing::ImageBitmap bitmap{.width = 2, .height = 2, .pixels = {}};
  // Only the fourth pixel takes the given alpha, so one pixel decides whether the image counts as
  // translucent. Changing red gives an image with other bytes.
  for (int i = 0; i < 4; ++i) bitmap.pixels.insert(bitmap.pixels.end(), {red, 10, 10, i == 3 ? alpha : std::uint8_t{255}});
  return drawing::EncodePng(bitmap).value();
}

// The root mesh (empty) and one square mesh, 100 instances of the square side by side.
drawing::RenderScene HundredSquares(std::uint64_t modelId, const drawing::MeshPointer& square) {
  drawing::RenderScene scene;
  scene.modelId = modelId;
  // Mesh 0 is empty and no instance uses it; the instances all refer to index 1.
  scene.meshes = {std::make_shared<drawing::MeshResource>(), square};
  for (std::uint64_t i = 0; i < 100; ++i) {
    // Instance i covers x from 2i to 2i + 1, so the last one spans 198 to 199. Path ids run from
    // 10 to 109, which leaves ids such as 200 or 999 free for instances the tests add.
    scene.instances.push_back(Instance(1, {i + 10}, {2.0 * static_cast<double>(i), 0, 0}));
  }
  return scene;
}

class SceneUploadTest : public render::testing::GlContextTest {
 protected:
  void SetUp() override {
    // The base class comes first because Initialize needs the GL context it sets up.
    GlContextTest::SetUp();
    ASSERT_TRUE(renderer_.Initialize(1).has_value());
  }
  void TearDown() override {
    // GL objects must be released while their context still exists, so this goes before the base
    // TearDown.
    renderer_.ReleaseResources();
    GlContextTest::TearDown();
  }
  const Renderer::Impl& Impl() const { return renderer_.GetImpl(); }

  Renderer renderer_;
};

// A mesh long enough that its bounds are measured in ranges: every box is the one the points
// give one by one, the hidden ranges and soft edges in the second box only, out-of-range
// indices passed over, through a turning placement and a camera-facing one.
TEST(InstanceBounds, ALargeMeshsBoxesAreThoseOfItsPointsOneByOne) {
  // A fixed seed gives the same points on each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
  const auto vertex = [&] { return V(coordinate(random), coordinate(random), coordinate(random)); };
  auto source = std::make_shared<drawing::MeshResource>();
  for (int i = 0; i < 90'000; ++i) source->vertices.push_back(vertex());
  // The distribution includes both ends. The last vertex is 89,999, so the values 90,000 to 90,010
  // point at nothing, which should come up about 26 times in 210,000 draws.
  std::uniform_int_distribution<std::uint32_t> index(0, 90'000 + 10);  // a few out of range
  for (int i = 0; i < 210'000; ++i) source->indices.push_back(index(random));
  // The last range covers 209,000 to 213,999 but the indices end at 209,999, so its last 4,000
  // entries must be passed over. It also overlaps the range before it, which cannot change a box.
  source->ranges = {{.firstIndex = 0, .indexCount = 100'000},
                    {.firstIndex = 100'000, .indexCount = 30'000, .hidden = true},
                    {.firstIndex = 130'000, .indexCount = 80'000},
                    {.firstIndex = 209'000, .indexCount = 5'000}};  // runs past the indices
  // Soft edges far out on one side, so that the two boxes differ.
  const auto end = [&] { return E(coordinate(random), coordinate(random), coordinate(random)); };
  for (int i = 0; i < 140'000; ++i) source->edgeVertices.push_back(end());
  for (int i = 0; i < 70'000; ++i) {
    drawing::EdgeEnd e = end();
    e.position[0] += 200.0f;
    source->softEdgeVertices.push_back(e);
  }
  // Only the source is set and no buffers are made: the bounds are measured from the source data,
  // which is why this test needs no GL fixture.
  GpuMesh mesh;
  mesh.source = source;

  drawing::MeshInstance turned = Instance(0, {1}, {3, -4, 5});
  // The rotation applies first, then the translation. With a skew axis, the box around a turned
  // local box is generally larger than the box around the turned points, so transforming corners
  // alone would not pass.
  turned.transform = cgmath::Affine3<double>::Translation({3, -4, 5}) *
                     cgmath::Affine3<double>::Rotation(*cgmath::Normalized(cgmath::Vector3<double>{1, 2, 3}), 0.7);
  drawing::MeshInstance facing = turned;
  facing.facing = drawing::FacingFrame{cgmath::Affine3<double>::Translation({1, 1, 0}), 1};

  for (const drawing::MeshInstance& instance : {turned, facing}) {
    std::array<cgmath::BBox3<double>, 2> expected;
    const auto add = [&](int k, const auto& v) {
      // Each point is placed first and then added to the box, in double precision. The checks
      // below compare exactly, so measuring in ranges must arrive at the very same numbers.
      expected[k].Extend(instance.transform * cgmath::Point3<double>{v.position[0], v.position[1], v.position[2]});
    };
    for (int k = 0; k < 2; ++k) {
      for (const drawing::SurfaceRange& range : source->ranges) {
        if (k == 0 && range.hidden) continue;
        // The end is summed in 64 bits so that start plus count cannot wrap around.
        for (std::uint64_t i = range.firstIndex; i < std::uint64_t{range.firstIndex} + range.indexCount; ++i) {
          // The position is tested before it is used to read an index, and the index before it is
          // used to read a vertex.
          if (i < source->indices.size() && source->indices[i] < source->vertices.size()) {
            add(k, source->vertices[source->indices[i]]);
          }
        }
      }
      for (const drawing::EdgeEnd& e : source->edgeVertices) add(k, e);
      if (k == 1) {
        for (const drawing::EdgeEnd& e : source->softEdgeVertices) add(k, e);
      }
      // The camera-facing growth is applied once to the finished box, not to each point, and the
      // result depends on that order.
      if (instance.facing) expected[k] = model::FacingCameraBounds(instance.facing->transform, expected[k]);
    }
    // If the two boxes were equal, code that returned the same box twice would pass unnoticed.
    ASSERT_NE(expected[0], expected[1]);
    const InstanceBounds bounds = ComputeInstanceBounds(instance, mesh);
    for (int k = 0; k < 2; ++k) {
      EXPECT_TRUE(bounds.boxes[k].valid);
      EXPECT_EQ(bounds.boxes[k].min, expected[k].min) << k;
      EXPECT_EQ(bounds.boxes[k].max, expected[k].max) << k;
    }
  }
}

TEST(SceneUploadRefusal, NotInitialised) {
  Renderer renderer;
  // No fixture is used and Initialize is not called, so the refusal has to come without a GL
  // context.
  EXPECT_EQ(renderer.UploadScene(drawing::RenderScene{}).error().message, "renderer is not initialized");
}

TEST_F(SceneUploadTest, AMovedInstanceMakesNoBuffersAndOnlyItsBoundsChange) {
  const drawing::MeshPointer square = SquareMesh();
  ASSERT_TRUE(renderer_.UploadScene(HundredSquares(7, square)).has_value());
  ASSERT_EQ(Impl().meshes.size(), 2u);
  const GpuMesh* gpuSquare = Impl().meshes[1].get();
  EXPECT_EQ(gpuSquare->edge_count, 4u);
  EXPECT_TRUE(gpu::IsValid(gpuSquare->vertex_buffer));
  EXPECT_FALSE(gpu::IsValid(Impl().meshes[0]->vertex_buffer)) << "an empty mesh has no buffers";
  // This reference is read only before the next upload; the later checks fetch the scene from
  // Impl() again, since an upload replaces it.
  const Box& all = Impl().scene->bounds[0];
  ASSERT_TRUE(all.valid);
  // The last square starts at 2 * 99 = 198 and is 1 wide.
  EXPECT_EQ(all.max.x, 199.0);
  EXPECT_EQ(all.max.z, 0.0) << "hidden faces are left out of box 0";
  EXPECT_EQ(Impl().scene->bounds[SceneBoundsIndex(HiddenGeometry::Included, HiddenInstances::Excluded)].max.z, 2.0);

  // The count shows that no objects were added on balance. A mesh destroyed and made again would
  // leave it unchanged, so the pointer comparison further down is needed as well.
  const std::size_t live = gpu::NumLiveObjects();
  drawing::RenderScene moved = HundredSquares(7, square);
  // Only the last square moves, from x = 198 to x = 500, so its box starts at 500 and the whole
  // scene now ends at 501.
  moved.instances[99].transform = cgmath::Affine3<double>::Translation({500, 0, 0});
  ASSERT_TRUE(renderer_.UploadScene(std::move(moved)).has_value());
  EXPECT_EQ(gpu::NumLiveObjects(), live) << "an unchanged mesh was uploaded again";
  EXPECT_EQ(Impl().meshes[1].get(), gpuSquare);
  EXPECT_EQ(Impl().scene->instance_bounds[99].boxes[0].min.x, 500.0);
  EXPECT_EQ(Impl().scene->bounds[0].max.x, 501.0);
}

// A mesh that appends lines to the one the instances drew takes their bounds from the earlier
// ones and the new ends: as measured afresh, drawn ends in both boxes, soft ones in the second.
TEST_F(SceneUploadTest, AppendedLinesExtendTheEarlierBoundsAsMeasuringAfreshDoes) {
  struct Case {
    const char* name;
    std::vector<drawing::EdgeEnd> drawn;
    std::vector<drawing::EdgeEnd> soft;
  };
  const Case cases[] = {
      {"a drawn line past the square", {E(-3, 0, 0), E(-3, 5, 0)}, {}},
      {"a soft line above it", {}, {E(0, 0, 7), E(1, 0, 7)}},
      {"both", {E(4, 4, 4), E(4, 4, -4)}, {E(0, -9, 0), E(0, -8, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto square = SquareMesh();
    std::vector<drawing::EdgeEnd> ends(square->edgeVertices.begin(), square->edgeVertices.end());
    ends.reserve(ends.size() + 8);  // room to append in place
    square->edgeVertices = std::move(ends);
    ASSERT_TRUE(renderer_.UploadScene(HundredSquares(7, square)).has_value());
    // Taken as a copy, because the next upload replaces the scene it comes from.
    const InstanceBounds earlier = Impl().scene->instance_bounds[57];

    auto next = std::make_shared<drawing::MeshResource>(*square);
    next->edgeVertices.Append(c.drawn);
    next->softEdgeVertices.Append(c.soft);
    // Checks the setup: if Append had moved the ends to another buffer, the rest would no longer
    // exercise a mesh that grows from the earlier one's buffer.
    ASSERT_TRUE(next->edgeVertices.StartsWithBufferOf(square->edgeVertices));
    ASSERT_TRUE(renderer_.UploadScene(HundredSquares(7, next)).has_value());
    ASSERT_EQ(Impl().meshes[1]->source, next);
    const Box& grown = Impl().scene->instance_bounds[57].boxes[1];
    // Each case adds an end outside the square's own box, so a side of box 1 has to move. In the
    // first case instance 57, placed at x = 114, now starts at 114 - 3 = 111 instead of 114.
    EXPECT_FALSE(grown.min == earlier.boxes[1].min && grown.max == earlier.boxes[1].max) << "the new ends are not in";
    for (const std::size_t i : {0u, 57u, 99u}) {
      // Measured directly from the uploaded mesh, without the bounds kept from the earlier upload.
      const InstanceBounds fresh = ComputeInstanceBounds(Impl().scene->instances[i], *Impl().meshes[1]);
      const InstanceBounds& kept = Impl().scene->instance_bounds[i];
      for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(kept.boxes[k].valid, fresh.boxes[k].valid) << i << " box " << k;
        EXPECT_EQ(kept.boxes[k].min, fresh.boxes[k].min) << i << " box " << k;
        EXPECT_EQ(kept.boxes[k].max, fresh.boxes[k].max) << i << " box " << k;
      }
    }
  }
}

TEST_F(SceneUploadTest, TheUploadTakesTheScenesInstanceBlocksOverWithoutCopyingThem) {
  drawing::RenderScene scene = HundredSquares(7, SquareMesh());
  // Closing the block puts the hundred instances in one block and makes the ten that follow start
  // a second.
  scene.instances.CloseBlock({});
  for (std::uint64_t i = 0; i < 10; ++i) scene.instances.push_back(Instance(1, {i + 200}));
  const drawing::RenderScene kept = scene;  // shares the blocks, as the builder's previous scene does
  ASSERT_EQ(kept.instances.BlockCount(), 2u);
  ASSERT_TRUE(renderer_.UploadScene(std::move(scene)).has_value());
  // Indexing through a const reference matters: writable access to a shared block gives the list
  // its own copy, and the addresses compared below would then differ.
  const auto& uploaded = std::as_const(Impl().scene)->instances;
  ASSERT_EQ(uploaded.size(), 110u);
  // Indices 99 and 100 lie on either side of the block boundary; 0 and 109 are the two ends.
  for (const std::size_t i : {0u, 99u, 100u, 109u}) {
    EXPECT_EQ(&uploaded[i], &kept.instances[i]) << "instance " << i << " was copied";
  }
  // Instance 105 is one of the ten added without a move, so its square ends at x = 1.
  EXPECT_EQ(Impl().scene->instance_bounds[105].boxes[0].max.x, 1.0);
}

TEST_F(SceneUploadTest, AnotherModelReusesNothingAndSharedSourcesShareOneMesh) {
  const drawing::MeshPointer square = SquareMesh();
  ASSERT_TRUE(renderer_.UploadScene(HundredSquares(7, square)).has_value());
  // Holding the old mesh keeps its address from being given to a new one, so the inequality below
  // is meaningful.
  const auto before = Impl().meshes[1];
  drawing::RenderScene other = HundredSquares(8, square);
  // The same source now stands at indices 1 and 2 and must give one GPU mesh, not two.
  other.meshes.push_back(square);
  ASSERT_TRUE(renderer_.UploadScene(std::move(other)).has_value());
  EXPECT_NE(Impl().meshes[1], before);
  EXPECT_EQ(Impl().meshes[1], Impl().meshes[2]);
}

TEST_F(SceneUploadTest, AFailedUploadKeepsThePreviousScene) {
  ASSERT_TRUE(renderer_.UploadScene(HundredSquares(7, SquareMesh())).has_value());
  const auto meshes = Impl().meshes;
  drawing::RenderScene broken = HundredSquares(7, SquareMesh());
  // The null mesh comes last, after a new square that can be uploaded, so the failure strikes when
  // part of the work may already be done.
  broken.meshes.push_back(nullptr);
  broken.modelRevision = 5;
  EXPECT_EQ(renderer_.UploadScene(std::move(broken)).error().message, "failed to upload a model mesh");
  EXPECT_EQ(Impl().meshes, meshes);
  // The first scene left its revision at 0 and the broken one carried 5, so 0 shows that the
  // earlier scene is still in place.
  EXPECT_EQ(Impl().scene->revision, 0u);
}

TEST_F(SceneUploadTest, EdgeEndsUploadInPairs) {
  const std::array<drawing::EdgeEnd, 3> three{E(0, 0, 0), E(1, 0, 0), E(2, 0, 0)};
  gpu::Buffer buffer;
  std::uint32_t count = 0;
  UploadEdgeEnds(three, buffer, count);
  // Three ends make 3 / 2 = 1 whole segment; the odd end is dropped.
  EXPECT_EQ(count, 1u);
  EXPECT_TRUE(gpu::IsValid(buffer));
  gpu::Destroy(buffer);
  gpu::Buffer none;
  // One end makes no segment, so no buffer is created and the id stays 0.
  UploadEdgeEnds(std::span(three).first(1), none, count);
  EXPECT_EQ(none.id, 0u);
}

TEST_F(SceneUploadTest, TranslucentTexturesMakeTheirRangesTranslucent) {
  // Alpha 254 is the closest value to opaque, so even the slightest transparency in a single pixel
  // must change the kind.
  for (auto [alpha, kind] : {std::pair{std::uint8_t{254}, drawing::SurfaceKind::Translucent},
                             {std::uint8_t{255}, drawing::SurfaceKind::Opaque}}) {
    auto mesh = SquareMesh();
    // The second image cannot be decoded, yet the upload succeeds: its texture gets no view and
    // the range that uses it stays opaque.
    mesh->textures = {model::ImageTexture{.image = Png(alpha)}, model::ImageTexture{.image = {1, 2, 3}}};
    mesh->ranges[0].textureIndex = 0;
    mesh->ranges[1].textureIndex = 1;
    drawing::RenderScene scene;
    scene.meshes = {mesh};
    ASSERT_TRUE(renderer_.UploadScene(std::move(scene)).has_value());
    const GpuMesh& gpuMesh = *Impl().meshes[0];
    EXPECT_EQ(gpuMesh.submeshes[0].kind, kind) << int{alpha};
    EXPECT_TRUE(gpu::IsValid(gpuMesh.textures[0]->view));
    EXPECT_EQ(gpuMesh.textures[1]->view.id, 0u) << "undecodable bytes get no view";
    EXPECT_EQ(gpuMesh.submeshes[1].kind, drawing::SurfaceKind::Opaque);
  }
}

TEST_F(SceneUploadTest, EachImageIsDecodedOnceAcrossInstancesAndUploads) {
  const auto red = std::make_shared<drawing::TextureImage>(drawing::TextureImage{.bytes = Png(255)});
  // A separate object with equal contents. It must end up with the same texture as `red`, which a
  // lookup by the object's address would not give.
  const auto sameBytes = std::make_shared<drawing::TextureImage>(*red);
  const auto blue = std::make_shared<drawing::TextureImage>(drawing::TextureImage{.bytes = Png(255, 20)});
  const auto scene = [&](std::uint64_t revision) {
    // Each call builds a new square mesh, so textures found again cannot owe it to a reused mesh.
    drawing::RenderScene s = HundredSquares(7, SquareMesh());
    s.modelRevision = revision;
    s.instances[0].texture = red;
    s.instances[1].texture = sameBytes;
    s.instances[2].texture = blue;
    return s;
  };
  ASSERT_TRUE(renderer_.UploadScene(scene(1)).has_value());
  const auto first = Impl().scene->instance_textures;
  EXPECT_EQ(first[0], first[1]);
  EXPECT_NE(first[0], first[2]);
  EXPECT_EQ(first[3], nullptr);
  EXPECT_TRUE(gpu::IsValid(first[0]->view));
  ASSERT_TRUE(renderer_.UploadScene(scene(2)).has_value());
  EXPECT_EQ(Impl().scene->instance_textures[0], first[0]) << "the image was decoded again";
  EXPECT_EQ(Impl().scene->instance_textures[2], first[2]);

  // A texture no upload uses any more is released.
  ASSERT_TRUE(renderer_.UploadScene(HundredSquares(7, SquareMesh())).has_value());
  EXPECT_EQ(Impl().textures.Size(), 0u);
}

TEST_F(SceneUploadTest, SectionItemsAndFacingFlag) {
  drawing::RenderScene scene = HundredSquares(7, SquareMesh());
  // Two points give one outline item. No fill is set, and the upload still makes a fill item, with
  // no points.
  scene.sectionOutline = {{0, 0, 0}, {1, 0, 0}};
  scene.instances[5].facing = drawing::FacingFrame{cgmath::Affine3<double>::Identity(), 1};
  ASSERT_TRUE(renderer_.UploadScene(std::move(scene)).has_value());
  const UploadedScene& uploaded = *Impl().scene;
  EXPECT_TRUE(uploaded.has_face_camera);
  ASSERT_EQ(uploaded.section_outline_items.size(), 1u);
  const auto& outline = std::get<viewport::OverlayPrimitive>(uploaded.section_outline_items[0]);
  EXPECT_EQ(outline.points.size(), 2u);
  EXPECT_EQ(outline.lineWidth, 3.0f);
  ASSERT_EQ(uploaded.section_fill_items.size(), 1u);
  EXPECT_TRUE(std::get<viewport::OverlayPrimitive>(uploaded.section_fill_items[0]).points.empty());
  // A facing square at x 10..11 may turn about the z axis through the origin.
  EXPECT_NEAR(uploaded.instance_bounds[5].boxes[0].min.x, -std::hypot(11.0, 1.0), 1e-9);

  // A scene without an outline must clear both item lists rather than keep those of the last
  // upload.
  ASSERT_TRUE(renderer_.UploadScene(HundredSquares(7, SquareMesh())).has_value());
  EXPECT_TRUE(Impl().scene->section_outline_items.empty());
  EXPECT_TRUE(Impl().scene->section_fill_items.empty());
}

// After the hundred squares, a scene whose instances moved, were inserted, removed or
// reordered: the bounds kept from the last upload and those made again together equal what a
// renderer that never saw the last scene makes.
TEST_F(SceneUploadTest, BoundsAfterReorderedInstancesEqualAFreshUpload) {
  const drawing::MeshPointer square = SquareMesh();
  const auto variant = [&](auto&& change) {
    drawing::RenderScene base = HundredSquares(7, square);
    // Copying the instances into a plain vector and building a new list from it means no block is
    // shared with the base scene, so earlier bounds cannot be found by block identity.
    std::vector<drawing::MeshInstance> items(base.instances.begin(), base.instances.end());
    change(items);
    base.instances = drawing::InstanceList(std::move(items));
    return base;
  };
  // Swapping paths while places stay put catches bounds matched by path alone: items 5 and 6
  // remain at x = 10 and x = 12 although their ids change over.
  const struct {
    const char* name;
    drawing::RenderScene scene;
  } cases[] = {
      {"one moved", variant([](auto& items) { items[40].transform = cgmath::Affine3<double>::Translation({-30, 4, 0}); })},
      {"one inserted first", variant([](auto& items) { items.insert(items.begin(), Instance(1, {999}, {7, 7, 7})); })},
      {"one removed", variant([](auto& items) { items.erase(items.begin() + 10); })},
      {"two swapped", variant([](auto& items) { std::swap(items[3], items[60]); })},
      {"paths swapped, places kept", variant([](auto& items) { std::swap(items[5].pathIds, items[6].pathIds); })},
      {"reversed", variant([](auto& items) { std::reverse(items.begin(), items.end()); })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The base scene goes up again before each case, so kept bounds come from it and not from the
    // previous case.
    ASSERT_TRUE(renderer_.UploadScene(HundredSquares(7, square)).has_value());
    // The scene is copied because an upload takes its argument over and the fresh renderer needs
    // the same scene below.
    ASSERT_TRUE(renderer_.UploadScene(drawing::RenderScene(c.scene)).has_value());
    const std::vector<InstanceBounds> kept = Impl().scene->instance_bounds;
    const auto scene = Impl().scene->bounds;
    Renderer fresh;
    ASSERT_TRUE(fresh.Initialize(1).has_value());
    ASSERT_TRUE(fresh.UploadScene(drawing::RenderScene(c.scene)).has_value());
    const UploadedScene& made = *fresh.GetImpl().scene;
    ASSERT_EQ(kept.size(), made.instance_bounds.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
      for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(kept[i].boxes[k].valid, made.instance_bounds[i].boxes[k].valid) << i;
        EXPECT_EQ(kept[i].boxes[k].min, made.instance_bounds[i].boxes[k].min) << i;
        EXPECT_EQ(kept[i].boxes[k].max, made.instance_bounds[i].boxes[k].max) << i;
      }
    }
    // The four boxes are the combinations of counting or leaving out hidden geometry and hidden
    // instances.
    for (std::size_t j = 0; j < 4; ++j) EXPECT_EQ(scene[j].max, made.bounds[j].max) << j;
    // Released by hand at the end of each case, while the fixture's context is still there.
    fresh.ReleaseResources();
  }
}

}  // namespace
}  // namespace render::detail
