// Whole frames of a unit cube drawn offscreen at 256 x 256: lighting and edges, a mirrored
// group, translucency in either scene order, a section cut, hidden geometry and the faded
// outside of an open group, stale revisions, overlays, and an edit that uploads no mesh.
// Expected pixels come from the scene and the test's own projection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "render/ImageCodec.h"
#include "render/Renderer.h"
#include "render/RendererImpl.h"
#include "render/SnapshotTarget.h"
#include "render/support/CubeScene.h"
#include "render/support/GlContext.h"

namespace render {
namespace {

using testing::AllFaces;
using testing::BoxMesh;
using testing::FacePaint;
using testing::P3;
using testing::PixelAt;
using testing::Pinhole;
using testing::PlaceMesh;
using testing::RayBox;
using testing::V3;

constexpr int kSize = 256;
constexpr P3 kCubeLo{0, 0, 0};
constexpr P3 kCubeHi{1, 1, 1};
constexpr FacePaint kWhite{};

using Rgb = std::array<double, 3>;

// The default view direction turned a little, so that the view's centre falls inside a face.
model::Camera CubeCamera() {
  return model::Camera({0.5 + 2.6, 0.5 - 1.5, 0.5 + 1.1}, {0.5, 0.5, 0.5}, {0, 0, 1}, true, 45.0);
}

Rgb Studio(const drawing::FrameSnapshot& frame) {
  const drawing::StudioColor c = frame.sky_settings.studio_color;
  return {double{c.red}, double{c.green}, double{c.blue}};
}

// 0.28 ambient and 0.72 diffuse, the light from behind the viewer, above and to the left.
double Shade(const model::Camera& camera, const V3& normal) {
  const V3 b = cgmath::Normalized(camera.GetEye() - camera.GetTarget()).value();
  const V3 r = cgmath::Normalized(cgmath::Cross(camera.GetUp(), b)).value();
  const V3 u = cgmath::Cross(b, r);
  const V3 light = cgmath::Normalized(b + u * 0.4 - r * 0.1).value();
  return 0.28 + 0.72 * std::max(cgmath::Dot(normal, light), 0.0);
}

Rgb Scaled(const std::array<float, 4>& color, double shade) {
  return {255.0 * color[0] * shade, 255.0 * color[1] * shade, 255.0 * color[2] * shade};
}
Rgb Faded(const Rgb& c, double fade) {
  return {c[0] + (204.0 - c[0]) * fade, c[1] + (204.0 - c[1]) * fade, c[2] + (204.0 - c[2]) * fade};
}
Rgb Over(const Rgb& source, double alpha, const Rgb& below) {
  return {source[0] * alpha + below[0] * (1 - alpha), source[1] * alpha + below[1] * (1 - alpha),
          source[2] * alpha + below[2] * (1 - alpha)};
}

::testing::AssertionResult Near(const std::vector<std::uint8_t>& pixels, int x, int y, const Rgb& expected,
                                double tolerance = 3.0) {
  if (x < 0 || y < 0 || x >= kSize || y >= kSize || pixels.size() != std::size_t{kSize} * kSize * 4) {
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is not in the snapshot";
  }
  const auto p = PixelAt(pixels, kSize, x, y);
  for (std::size_t k = 0; k < 3; ++k) {
    if (std::abs(p[k] - expected[k]) > tolerance) {
      return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << p[0] << " " << p[1] << " "
                                           << p[2] << ", expected " << expected[0] << " " << expected[1] << " "
                                           << expected[2];
    }
  }
  return ::testing::AssertionSuccess();
}

// Some pixel of the 3 x 3 block around (x, y) has the colour: a one-pixel line may fall
// either side of the projected point.
bool NearAround(const std::vector<std::uint8_t>& pixels, int x, int y, const Rgb& expected, double tolerance = 3.0) {
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (Near(pixels, x + dx, y + dy, expected, tolerance)) return true;
    }
  }
  return false;
}

class CubeScenarioTest : public testing::GlContextTest {
 protected:
  void SetUp() override {
    GlContextTest::SetUp();
    ASSERT_TRUE(renderer_.Initialize(1).has_value());
    ASSERT_TRUE(CreateSnapshotTarget(target_, kSize, kSize, 1).has_value());
  }
  void TearDown() override {
    target_.Release();
    renderer_.ReleaseResources();
    GlContextTest::TearDown();
  }

  static drawing::FrameSnapshot Frame() {
    drawing::FrameSnapshot frame;
    frame.camera = CubeCamera();
    frame.framebuffer_width = frame.framebuffer_height = kSize;
    frame.view_width = frame.view_height = kSize;
    frame.model_id = 1;
    frame.revision = 1;
    frame.show_axes = false;
    frame.sky_settings.backdrop = drawing::Backdrop::Plain;
    return frame;
  }
  static drawing::RenderScene Scene(std::vector<drawing::MeshPointer> meshes,
                                    std::vector<drawing::MeshInstance> instances) {
    drawing::RenderScene scene;
    scene.modelId = 1;
    scene.modelRevision = 1;
    scene.meshes = std::move(meshes);
    scene.instances = std::move(instances);
    return scene;
  }
  void Upload(drawing::RenderScene scene) {
    auto uploaded = renderer_.UploadScene(std::move(scene));
    ASSERT_TRUE(uploaded.has_value()) << uploaded.error().message;
  }
  std::vector<std::uint8_t> Snapshot(const drawing::FrameSnapshot& frame) {
    BeginSnapshotPass(target_);
    renderer_.DrawFrame(frame);
    gpu::EndPass();
    return ReadSnapshotPixels(target_).value_or(std::vector<std::uint8_t>{});
  }

  Renderer renderer_;
  SnapshotTarget target_;
  Pinhole view_{CubeCamera(), kSize, kSize};
};

TEST_F(CubeScenarioTest, AWhiteCubeIsLitWithBlackEdgesOnTheBackdrop) {
  Upload(Scene({BoxMesh(kCubeLo, kCubeHi, AllFaces(kWhite))}, {PlaceMesh(0, {})}));
  const drawing::FrameSnapshot frame = Frame();
  const auto pixels = Snapshot(frame);
  ASSERT_EQ(pixels.size(), std::size_t{kSize} * kSize * 4);

  const auto hit = RayBox(view_.Eye(), view_.Ray(kSize / 2, kSize / 2), kCubeLo, kCubeHi);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->enterNormal, (V3{1, 0, 0})) << "the view's centre shows the +x face";
  EXPECT_TRUE(Near(pixels, kSize / 2, kSize / 2, Scaled(kWhite.color, Shade(frame.camera, hit->enterNormal))));
  // The centre of every face turned to the viewer, each in its own light.
  for (const auto& [corners, normal] : testing::BoxFaces(kCubeLo, kCubeHi)) {
    P3 centre{};
    for (const P3& c : corners) centre = centre + c.AsVector() * 0.25;
    if (cgmath::Dot(normal, frame.camera.GetEye() - centre) <= 0) continue;
    const auto [x, y] = view_.PixelOf(centre);
    EXPECT_TRUE(Near(pixels, x, y, Scaled(kWhite.color, Shade(frame.camera, normal))))
        << "face " << normal.x << " " << normal.y << " " << normal.z;
  }
  for (const auto& [x, y] : {std::pair{0, 0}, {kSize - 1, 0}, {0, kSize - 1}, {kSize - 1, kSize - 1}}) {
    EXPECT_TRUE(Near(pixels, x, y, Studio(frame), 0.0)) << "corner " << x << " " << y;
  }
  // Points along every edge of a face turned to the viewer.
  const auto faces = testing::BoxFaces(kCubeLo, kCubeHi);
  int checked = 0;
  for (const auto& [corners, normal] : faces) {
    if (cgmath::Dot(normal, frame.camera.GetEye() - corners[0]) <= 0) continue;
    for (std::size_t k = 0; k < 4; ++k) {
      for (const double t : {0.25, 0.5, 0.75}) {
        const P3 p = corners[k] + (corners[(k + 1) % 4] - corners[k]) * t;
        const auto [x, y] = view_.PixelOf(p);
        EXPECT_TRUE(NearAround(pixels, x, y, {0, 0, 0})) << "edge point " << p.x << " " << p.y << " " << p.z;
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 3 * 4 * 3) << "three faces turned to the viewer";
}

TEST_F(CubeScenarioTest, AnOpaqueSurfaceIsOneDrawShowingEitherSideLit) {
  const drawing::FrameSnapshot frame = Frame();
  Upload(Scene({std::make_shared<drawing::MeshResource>()}, {PlaceMesh(0, {})}));
  std::uint64_t before = gpu::NumDraws();
  (void)Snapshot(frame);
  const std::uint64_t backdrop = gpu::NumDraws() - before;

  // The +x face of the cube turned inside out: the viewer sees its back, lit as its front
  // would be from that side.
  const FacePaint green{.color = {0.1f, 0.8f, 0.2f, 1}};
  auto mesh = BoxMesh(kCubeLo, kCubeHi, AllFaces(kWhite), false);
  const std::array<P3, 4> inward{P3{1, 0, 1}, P3{1, 1, 1}, P3{1, 1, 0}, P3{1, 0, 0}};
  mesh->ranges[1].indexCount = 0;
  testing::AddQuad(*mesh, inward, {-1, 0, 0}, green);
  Upload(Scene({mesh}, {PlaceMesh(0, {})}));
  before = gpu::NumDraws();
  const auto pixels = Snapshot(frame);
  EXPECT_EQ(gpu::NumDraws() - before - backdrop, 6u) << "one draw for each of the six drawn faces";
  const auto [x, y] = view_.PixelOf({1.0, 0.5, 0.5});
  EXPECT_TRUE(Near(pixels, x, y, Scaled(green.color, Shade(frame.camera, {1, 0, 0})))) << "the back side, lit";
  const auto [tx, ty] = view_.PixelOf({0.5, 0.5, 1.0});
  EXPECT_TRUE(Near(pixels, tx, ty, Scaled(kWhite.color, Shade(frame.camera, {0, 0, 1})))) << "a front side";
}

// Faces without a material of their own are uploaded white whatever colour their vertices
// carry, and show white without an inherited colour; painted faces keep their colour. With
// unused vertices ahead of the cube's, the cube's are written in later ranges of a large
// upload.
TEST_F(CubeScenarioTest, UnpaintedFacesUploadWhiteAndPaintedOnesKeepTheirColour) {
  const FacePaint unpainted{.color = {0.9f, 0.1f, 0.1f, 1}, .kind = drawing::SurfaceKind::Inherited};
  const FacePaint green{.color = {0.1f, 0.8f, 0.2f, 1}};
  const std::array<FacePaint, 6> paints{unpainted, green, unpainted, green, unpainted, green};
  for (const std::uint32_t unused : {0u, 100000u}) {
    SCOPED_TRACE(unused);
    const auto box = BoxMesh(kCubeLo, kCubeHi, paints);
    auto mesh = std::make_shared<drawing::MeshResource>(*box);
    drawing::RenderVertex filler;
    filler.color[0] = 0.2f;
    filler.color[3] = 1.0f;
    std::vector<drawing::RenderVertex> vertices(unused, filler);
    vertices.insert(vertices.end(), mesh->vertices.begin(), mesh->vertices.end());
    mesh->vertices = std::move(vertices);
    std::vector<std::uint32_t> indices(mesh->indices.begin(), mesh->indices.end());
    for (std::uint32_t& index : indices) index += unused;
    mesh->indices = std::move(indices);
    Upload(Scene({mesh}, {PlaceMesh(0, {})}));
    const drawing::FrameSnapshot frame = Frame();
    const auto pixels = Snapshot(frame);
    ASSERT_EQ(pixels.size(), std::size_t{kSize} * kSize * 4);
    int seen = 0;
    const auto faces = testing::BoxFaces(kCubeLo, kCubeHi);
    for (std::size_t f = 0; f < faces.size(); ++f) {
      const auto& [corners, normal] = faces[f];
      P3 centre{};
      for (const P3& c : corners) centre = centre + c.AsVector() * 0.25;
      if (cgmath::Dot(normal, frame.camera.GetEye() - centre) <= 0) continue;
      const bool painted = paints[f].kind != drawing::SurfaceKind::Inherited;
      const auto [x, y] = view_.PixelOf(centre);
      EXPECT_TRUE(Near(pixels, x, y, Scaled(painted ? green.color : kWhite.color, Shade(frame.camera, normal))))
          << "face " << f;
      ++seen;
    }
    EXPECT_EQ(seen, 3);
  }
}

TEST_F(CubeScenarioTest, AMirroredGroupShowsTheMirrorImage) {
  // The cube reflected in the plane x = 0.5 is the cube with its −x and +x faces swapped.
  const FacePaint red{.color = {0.9f, 0.1f, 0.1f, 1}};
  const FacePaint green{.color = {0.1f, 0.8f, 0.2f, 1}};
  Upload(Scene({BoxMesh(kCubeLo, kCubeHi, {green, red, kWhite, kWhite, kWhite, kWhite})}, {PlaceMesh(0, {})}));
  const auto plain = Snapshot(Frame());

  const cgmath::Affine3<double> mirror{{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  drawing::RenderScene mirrored =
      Scene({std::make_shared<drawing::MeshResource>(), BoxMesh(kCubeLo, kCubeHi, {red, green, kWhite, kWhite, kWhite, kWhite})},
            {PlaceMesh(0, {}), PlaceMesh(1, {5}, mirror)});
  Upload(std::move(mirrored));
  const auto image = Snapshot(Frame());
  ASSERT_EQ(image.size(), plain.size());
  // Pixel for pixel, except where a one-pixel edge, drawn the other way round, falls on the
  // neighbouring pixel.
  int different = 0;
  int offEdges = 0;
  for (int y = 1; y + 1 < kSize; ++y) {
    for (int x = 1; x + 1 < kSize; ++x) {
      const auto b = PixelAt(plain, kSize, x, y);
      if (!Near(image, x, y, {double(b[0]), double(b[1]), double(b[2])})) {
        ++different;
        offEdges += NearAround(image, x, y, {0, 0, 0}) && NearAround(plain, x, y, {0, 0, 0}) ? 0 : 1;
      }
    }
  }
  EXPECT_EQ(offEdges, 0) << different << " pixels differ";
  EXPECT_LT(different, 20);
  const auto [x, y] = view_.PixelOf({1.0, 0.5, 0.5});
  EXPECT_TRUE(Near(image, x, y, Scaled(red.color, Shade(Frame().camera, {1, 0, 0})))) << "the +x face, front side";
}

TEST_F(CubeScenarioTest, ATranslucentFaceBlendsOverTheBoxInEitherSceneOrder) {
  const model::Camera camera = CubeCamera();
  const V3 toEye = camera.GetEye() - camera.GetTarget();
  const V3 n = cgmath::Normalized(toEye).value();
  const V3 f = n * -1.0;
  const V3 r = cgmath::Normalized(cgmath::Cross(f, camera.GetUp())).value();
  const V3 u = cgmath::Cross(r, f);
  // A square facing the viewer, 1.2 from the box's centre towards the eye.
  const P3 q = camera.GetTarget() + n * 1.2;
  const FacePaint red{.color = {1, 0, 0, 0.5f}, .kind = drawing::SurfaceKind::Translucent};
  auto face = std::make_shared<drawing::MeshResource>();
  testing::AddQuad(*face, {q - r * 0.15 - u * 0.15, q + r * 0.15 - u * 0.15, q + r * 0.15 + u * 0.15, q - r * 0.15 + u * 0.15},
                   n, red);
  const auto hit = RayBox(view_.Eye(), view_.Ray(kSize / 2, kSize / 2), kCubeLo, kCubeHi);
  ASSERT_TRUE(hit.has_value());
  const drawing::FrameSnapshot frame = Frame();
  const Rgb redShaded = Scaled(red.color, Shade(camera, n));

  struct Case {
    const char* name;
    FacePaint blue;
  };
  for (const Case& c : {Case{"opaque box", {.color = {0, 0, 1, 1}}},
                        Case{"translucent box", {.color = {0, 0, 1, 0.5f}, .kind = drawing::SurfaceKind::Translucent}}}) {
    const auto box = BoxMesh(kCubeLo, kCubeHi, AllFaces(c.blue));
    Rgb below = Scaled(c.blue.color, Shade(camera, hit->enterNormal));
    if (c.blue.kind == drawing::SurfaceKind::Translucent) {
      // The far side first, seen from inside, then the near side.
      const Rgb far = Over(Scaled(c.blue.color, Shade(camera, hit->leaveNormal * -1.0)), 0.5, Studio(frame));
      below = Over(below, 0.5, far);
    }
    const Rgb expected = Over(redShaded, 0.5, below);
    for (const bool faceFirst : {true, false}) {
      Upload(faceFirst ? Scene({face, box}, {PlaceMesh(0, {1}), PlaceMesh(1, {2})})
                       : Scene({box, face}, {PlaceMesh(0, {2}), PlaceMesh(1, {1})}));
      const auto pixels = Snapshot(frame);
      EXPECT_TRUE(Near(pixels, kSize / 2, kSize / 2, expected)) << c.name << (faceFirst ? ", face listed first" : "");
    }
  }
}

TEST_F(CubeScenarioTest, ASectionPlaneClipsTheCubeAndShowsItsCut) {
  // The plane z = 0.5 keeps the lower half.
  drawing::MeshInstance cube = PlaceMesh(0, {});
  cube.clipPlanes = {{.point = {0, 0, 0.5}, .normal = {0, 0, -1}}};
  drawing::RenderScene scene = Scene({BoxMesh(kCubeLo, kCubeHi, AllFaces(kWhite))}, {cube});
  const std::array<P3, 4> square{P3{0, 0, 0.5}, P3{1, 0, 0.5}, P3{1, 1, 0.5}, P3{0, 1, 0.5}};
  for (std::size_t k = 0; k < 4; ++k) scene.sectionOutline.insert(scene.sectionOutline.end(), {square[k], square[(k + 1) % 4]});
  scene.sectionFill = {square[0], square[1], square[2], square[0], square[2], square[3]};
  Upload(std::move(scene));

  drawing::FrameSnapshot frame = Frame();
  const auto filled = Snapshot(frame);
  frame.section_fills = false;
  const auto open = Snapshot(frame);
  frame.section_cuts = false;
  const auto whole = Snapshot(frame);

  const P3 lowerHi{1, 1, 0.5};
  // Beyond the plane: where the top face and its far edges were, the backdrop shows.
  for (const P3& p : {P3{0, 0.5, 1}, P3{0.5, 1, 1}, P3{0.3, 0.7, 1}, P3{0, 1, 0.8}}) {
    const auto [x, y] = view_.PixelOf(p);
    ASSERT_FALSE(RayBox(view_.Eye(), view_.Ray(x, y), kCubeLo, lowerHi).has_value()) << "the lower half is behind";
    EXPECT_TRUE(Near(filled, x, y, Studio(frame), 0.0)) << p.x << " " << p.y << " " << p.z;
    EXPECT_TRUE(Near(open, x, y, Studio(frame), 0.0)) << p.x << " " << p.y << " " << p.z;
    EXPECT_FALSE(Near(whole, x, y, Studio(frame), 0.0)) << "without cuts the cube is whole";
  }
  // The cut outline, three pixels wide.
  for (std::size_t k = 0; k < 4; ++k) {
    const P3 mid = square[k] + (square[(k + 1) % 4] - square[k]) * 0.5;
    const auto [x, y] = view_.PixelOf(mid);
    EXPECT_TRUE(Near(filled, x, y, {0, 0, 0})) << "outline side " << k;
    EXPECT_TRUE(Near(open, x, y, {0, 0, 0})) << "outline side " << k;
  }
  // The fill when shown; else the inside of the far walls, lit from their inner side.
  const auto [cx, cy] = view_.PixelOf({0.5, 0.5, 0.5});
  EXPECT_TRUE(Near(filled, cx, cy, {63.75, 63.75, 63.75}));
  const auto inside = RayBox(view_.Eye(), view_.Ray(cx, cy), kCubeLo, lowerHi);
  ASSERT_TRUE(inside.has_value());
  EXPECT_EQ(inside->enterNormal, (V3{0, 0, 1})) << "the ray enters through the cut";
  EXPECT_TRUE(Near(open, cx, cy, Scaled(kWhite.color, Shade(frame.camera, inside->leaveNormal * -1.0))));
  const auto outside = RayBox(view_.Eye(), view_.Ray(cx, cy), kCubeLo, kCubeHi);
  ASSERT_TRUE(outside.has_value());
  EXPECT_TRUE(Near(whole, cx, cy, Scaled(kWhite.color, Shade(frame.camera, outside->enterNormal))))
      << "the whole cube's outside";
}

// A face with a texture of its own shows the image's colour, lit; the faces beside it, drawn
// with the white texture, keep their colour.
TEST_F(CubeScenarioTest, ATexturedFaceShowsItsImageBesideUntexturedOnes) {
  drawing::ImageBitmap red{.width = 2, .height = 2, .pixels = {}};
  for (int i = 0; i < 4; ++i) red.pixels.insert(red.pixels.end(), {255, 0, 0, 255});
  auto mesh = BoxMesh(kCubeLo, kCubeHi, AllFaces(kWhite));
  mesh->textures = {model::ImageTexture{.image = drawing::EncodePng(red).value()}};
  mesh->ranges[1].textureIndex = 0;  // the +x face
  Upload(Scene({mesh}, {PlaceMesh(0, {})}));
  const drawing::FrameSnapshot frame = Frame();
  const auto pixels = Snapshot(frame);
  const auto [x, y] = view_.PixelOf({1.0, 0.5, 0.5});
  EXPECT_TRUE(Near(pixels, x, y, Scaled({1, 0, 0, 1}, Shade(frame.camera, {1, 0, 0})))) << "the image, lit";
  const auto [wx, wy] = view_.PixelOf({0.5, 0.0, 0.5});
  EXPECT_TRUE(Near(pixels, wx, wy, Scaled(kWhite.color, Shade(frame.camera, {0, -1, 0})))) << "the white face";
}

TEST_F(CubeScenarioTest, HiddenGeometryIsStippledAndTheOutsideOfTheOpenGroupFades) {
  const model::Camera camera = CubeCamera();
  const V3 n = cgmath::Normalized(camera.GetEye() - camera.GetTarget()).value();
  const V3 r = cgmath::Normalized(cgmath::Cross(n * -1.0, camera.GetUp())).value();
  const V3 u = cgmath::Cross(r, n * -1.0);
  // A hidden square facing the viewer, low on the right, in the open group.
  const P3 q = camera.GetTarget() + n * 1.0 + r * 0.6 - u * 0.55;
  auto hidden = std::make_shared<drawing::MeshResource>();
  testing::AddQuad(*hidden, {q - r * 0.2 - u * 0.2, q + r * 0.2 - u * 0.2, q + r * 0.2 + u * 0.2, q - r * 0.2 + u * 0.2}, n,
                   kWhite, true);
  // A hidden edge beside it, clear of the cube, drawn dotted: 2 pixels on, 4 off.
  const P3 edgeStart = q - r * 0.3 - u * 0.2;
  const P3 edgeEnd = q - r * 0.3 + u * 0.1;
  hidden->softEdgeVertices = {testing::EdgeEndAt(edgeStart), testing::EdgeEndAt(edgeEnd)};
  // The open group's cube, and a second cube outside it, behind and to the left.
  const cgmath::Affine3<double> aside = cgmath::Affine3<double>::Translation({-1.6, 1.2, 0});
  Upload(Scene({BoxMesh(kCubeLo, kCubeHi, AllFaces(kWhite)), hidden},
               {PlaceMesh(0, {7}), PlaceMesh(0, {8}, aside), PlaceMesh(1, {7, 9})}));

  drawing::FrameSnapshot frame = Frame();
  frame.edit_path_ids = {7};
  frame.show_hidden_geometry = true;
  const auto shown = Snapshot(frame);
  frame.show_hidden_geometry = false;
  const auto notShown = Snapshot(frame);

  // Around the hidden square's centre: drawn exactly on the first 2 x 2 of every 4 x 4 cells
  // (counted from the window's bottom row).
  const auto [qx, qy] = view_.PixelOf(q);
  const Rgb lit = Scaled(kWhite.color, Shade(camera, n));
  int wrong = 0;
  for (int y = qy - 8; y < qy + 8; ++y) {
    for (int x = qx - 8; x < qx + 8; ++x) {
      const bool kept = x % 4 < 2 && (kSize - 1 - y) % 4 < 2;
      wrong += Near(shown, x, y, kept ? lit : Studio(frame)) ? 0 : 1;
      wrong += Near(notShown, x, y, Studio(frame), 0.0) ? 0 : 1;
    }
  }
  EXPECT_EQ(wrong, 0);
  int dotted = 0;
  int steps = 0;
  for (double t = 0.05; t < 0.95; t += 0.05, ++steps) {
    const auto [x, y] = view_.PixelOf(edgeStart + (edgeEnd - edgeStart) * t);
    ASSERT_TRUE(x > 0 && x + 1 < kSize && y > 0 && y + 1 < kSize) << "the hidden edge is in view";
    dotted += NearAround(shown, x, y, {0, 0, 0}) ? 1 : 0;
    EXPECT_FALSE(NearAround(notShown, x, y, {0, 0, 0})) << "hidden edges only with hidden geometry";
  }
  EXPECT_GT(dotted, 0);
  EXPECT_LT(dotted, steps) << "dotted, not solid";

  // The top faces: the open group's in full light, the other one washed out by 0.65.
  const Rgb top = Scaled(kWhite.color, Shade(camera, {0, 0, 1}));
  const auto [ax, ay] = view_.PixelOf({0.5, 0.5, 1});
  EXPECT_TRUE(Near(shown, ax, ay, top));
  const P3 otherTop = aside * P3{0.5, 0.5, 1};
  const auto [bx, by] = view_.PixelOf(otherTop);
  const auto firstHit = RayBox(view_.Eye(), view_.Ray(bx, by), kCubeLo, kCubeHi);
  ASSERT_FALSE(firstHit.has_value()) << "the open group's cube must not hide the other top";
  EXPECT_TRUE(Near(shown, bx, by, Faded(top, 0.65)));
  // Its edges fade towards grey too.
  const auto [ex, ey] = view_.PixelOf(aside * P3{0, 0.5, 1});
  EXPECT_TRUE(NearAround(shown, ex, ey, Faded({0, 0, 0}, 0.65)));

  // At the root nothing fades.
  frame.edit_path_ids.clear();
  EXPECT_TRUE(Near(Snapshot(frame), bx, by, top));
}

// Inside an open group the reference axes are drawn after the model and depth-tested where
// they lie: hidden behind a wall in front of the origin, shown in front of a wall behind it
// and along a floor they lie on. At the root they lie behind every surface.
TEST_F(CubeScenarioTest, InsideAContextNearerSurfacesHideTheAxes) {
  const model::Camera camera({0, -10, 2}, {0, 0, 1}, {0, 0, 1}, true, 45.0);
  const Pinhole view(camera, kSize, kSize);
  auto floor = std::make_shared<drawing::MeshResource>();
  testing::AddQuad(*floor, {P3{-4, -4, 0}, P3{4, -4, 0}, P3{4, 4, 0}, P3{-4, 4, 0}}, {0, 0, 1},
                   {.color = {0.6f, 0.6f, 0.6f, 1}});
  floor->bounds = cgmath::BBox3<double>{{-4, -4, 0}, {4, 4, 0}};
  Upload(Scene({BoxMesh({-1, -3, 0}, {1, -2.5, 1}, AllFaces(kWhite)), BoxMesh({-3, 2, 0}, {3, 2.5, 4}, AllFaces(kWhite)),
                floor},
               {PlaceMesh(0, {7}), PlaceMesh(1, {7}), PlaceMesh(2, {7})}));
  drawing::FrameSnapshot frame = Frame();
  frame.camera = camera;
  frame.show_axes = true;
  frame.edit_path_ids = {7};
  const auto inside = Snapshot(frame);
  frame.edit_path_ids.clear();
  const auto atRoot = Snapshot(frame);

  const Rgb red{211, 47, 47};
  const Rgb blue{41, 98, 255};
  struct Stretch {
    const char* name;
    P3 from;
    P3 to;
    Rgb color;
    bool shown;
  };
  for (const Stretch& s : {Stretch{"+Z behind the front wall", {0, 0, 0.1}, {0, 0, 0.5}, blue, false},
                           Stretch{"+X behind the front wall", {0.2, 0, 0}, {1.2, 0, 0}, red, false},
                           Stretch{"+Z in front of the back wall", {0, 0, 0.9}, {0, 0, 2.4}, blue, true},
                           Stretch{"+X along the floor", {1.7, 0, 0}, {2.3, 0, 0}, red, true}}) {
    SCOPED_TRACE(s.name);
    for (double t = 0.0; t <= 1.0; t += 0.125) {
      const auto [x, y] = view.PixelOf(s.from + (s.to - s.from) * t);
      ASSERT_TRUE(x > 0 && x + 1 < kSize && y > 0 && y + 1 < kSize);
      EXPECT_EQ(NearAround(inside, x, y, s.color, s.shown ? 3.0 : 60.0), s.shown) << "at " << t;
      EXPECT_FALSE(NearAround(atRoot, x, y, s.color, 60.0)) << "at the root, at " << t;
    }
  }
}

TEST_F(CubeScenarioTest, AFrameOfAnotherRevisionDrawsNothing) {
  Upload(Scene({BoxMesh(kCubeLo, kCubeHi, AllFaces(kWhite))}, {PlaceMesh(0, {})}));
  drawing::FrameSnapshot frame = Frame();
  frame.show_axes = true;
  struct Case {
    std::uint64_t model;
    std::uint64_t revision;
    bool drawn;
  };
  for (const Case& c : {Case{1, 1, true}, Case{1, 2, false}, Case{2, 1, false}}) {
    frame.model_id = c.model;
    frame.revision = c.revision;
    const auto pixels = Snapshot(frame);
    const bool untouched = std::all_of(pixels.begin(), pixels.end(), [](std::uint8_t b) { return b == 0; });
    EXPECT_EQ(!untouched, c.drawn) << "model " << c.model << " revision " << c.revision;
    if (c.drawn) EXPECT_TRUE(Near(pixels, 0, 0, Studio(frame), 0.0));
  }
}

TEST_F(CubeScenarioTest, AMovedGroupInAHundredInstancesMakesNoMeshBuffer) {
  const drawing::MeshPointer cube = BoxMesh(kCubeLo, kCubeHi, AllFaces(kWhite));
  const drawing::MeshPointer root = std::make_shared<drawing::MeshResource>();
  const auto scene = [&](const V3& moved) {
    std::vector<drawing::MeshInstance> instances{PlaceMesh(0, {})};
    for (std::uint64_t i = 0; i < 100; ++i) {
      const V3 at = i == 42 ? moved : V3{2.0 * static_cast<double>(i), 0, 0};
      instances.push_back(PlaceMesh(1, {100 + i}, cgmath::Affine3<double>::Translation(at)));
    }
    return Scene({root, cube}, std::move(instances));
  };
  Upload(scene({84, 0, 0}));
  const auto before = Snapshot(Frame());
  const std::uint64_t made = gpu::NumBuffersMade();
  Upload(scene({0.9, -0.3, -0.6}));
  EXPECT_EQ(gpu::NumBuffersMade(), made) << "the cube's buffers were made again";

  // The moved group shows where it went, in front of the first cube.
  const auto pixels = Snapshot(Frame());
  const auto [x, y] = view_.PixelOf({1.4, 0.2, 0.4});
  const Rgb top = Scaled(kWhite.color, Shade(CubeCamera(), {0, 0, 1}));
  EXPECT_TRUE(Near(pixels, x, y, top));
  EXPECT_FALSE(Near(before, x, y, top));
}

// A mesh made from the drawn one by appending lines shares its surface buffers and uploads
// only the new lines; one whose lines were replaced by a longer list uploads them whole. Each
// draws as the same mesh uploaded afresh.
TEST_F(CubeScenarioTest, AMeshWithAppendedLinesUploadsOnlyThoseAndDrawsAsAFreshUpload) {
  const std::vector<drawing::EdgeEnd> line{testing::EdgeEndAt({0, 0, 1.3}), testing::EdgeEndAt({1, 1, 1.3})};
  for (const bool appended : {true, false}) {
    SCOPED_TRACE(appended ? "lines appended" : "lines replaced");
    const drawing::MeshPointer root = std::make_shared<drawing::MeshResource>();
    const std::shared_ptr<const drawing::MeshResource> cube = BoxMesh(kCubeLo, kCubeHi, AllFaces(kWhite));
    Upload(Scene({root, cube}, {PlaceMesh(0, {}), PlaceMesh(1, {1})}));
    const auto before = Snapshot(Frame());

    auto next = std::make_shared<drawing::MeshResource>(*cube);
    if (appended) {
      next->edgeVertices.Append(line);
      ASSERT_TRUE(next->edgeVertices.StartsWithBufferOf(cube->edgeVertices)) << "the lines were copied";
    } else {
      std::vector<drawing::EdgeEnd> replaced = line;
      replaced.insert(replaced.end(), cube->edgeVertices.begin(), cube->edgeVertices.end());
      next->edgeVertices = std::move(replaced);
    }
    const std::uint64_t made = gpu::NumBuffersMade();
    Upload(Scene({root, next}, {PlaceMesh(0, {}), PlaceMesh(1, {1})}));
    EXPECT_EQ(gpu::NumBuffersMade() - made, 1u) << "not just the lines were uploaded";
    const auto pixels = Snapshot(Frame());
    EXPECT_NE(pixels, before) << "the new line is not drawn";

    // The same mesh in lists of its own, uploaded for another model so that nothing is shared.
    auto fresh = std::make_shared<drawing::MeshResource>(*next);
    fresh->vertices = std::vector<drawing::RenderVertex>(next->vertices.begin(), next->vertices.end());
    fresh->indices = std::vector<std::uint32_t>(next->indices.begin(), next->indices.end());
    fresh->edgeVertices = std::vector<drawing::EdgeEnd>(next->edgeVertices.begin(), next->edgeVertices.end());
    drawing::RenderScene other = Scene({root}, {PlaceMesh(0, {})});
    other.modelId = 2;
    Upload(std::move(other));
    Upload(Scene({root, fresh}, {PlaceMesh(0, {}), PlaceMesh(1, {1})}));
    EXPECT_EQ(Snapshot(Frame()), pixels) << "the mesh draws otherwise than uploaded afresh";
  }
}

// Overlays in an orthographic view of one world unit per pixel: x = column − 128 and
// z = 128 − row at pixel edges.
class OverlayFrameTest : public CubeScenarioTest {
 protected:
  static drawing::FrameSnapshot PixelFrame() {
    drawing::FrameSnapshot frame = Frame();
    frame.camera = model::Camera({0, -128, 0}, {0, 0, 0}, {0, 0, 1}, false, 90.0);
    return frame;
  }
  static bool Drawn(const std::vector<std::uint8_t>& pixels, int x, int y, const drawing::FrameSnapshot& frame) {
    return !Near(pixels, x, y, Studio(frame), 0.0);
  }
};

TEST_F(OverlayFrameTest, DashesPlusSignsStipplesInfiniteAndScreenLines) {
  Upload(Scene({}, {}));
  drawing::FrameSnapshot frame = PixelFrame();
  // A dashed strip: 93 pixels along row 27, then down column 120. The dash that starts 3
  // pixels before the joint goes on for 3 more below it.
  frame.frame_annotation_items.push_back(viewport::OverlayPrimitive{
      .kind = viewport::OverlayPrimitiveKind::LineStrip,
      .points = {{-100.5, 0, 100.5}, {-7.5, 0, 100.5}, {-7.5, 0, 10.5}},
      .color = {1, 0, 0, 1},
      .lineStyle = viewport::LineStyle::Dashed});
  // A stippled triangle.
  frame.view_items.push_back(viewport::OverlayPrimitive{.kind = viewport::OverlayPrimitiveKind::Triangles,
                                                        .points = {{20, 0, 20}, {100, 0, 20}, {60, 0, 100}},
                                                        .color = {0, 0, 1, 1},
                                                        .styleWord = 1});
  // A plus sign of 7 at the centre of pixel (68, 187).
  frame.label_items = {viewport::OverlayPoints{.points = {{-59.5, 0, -59.5}}, .size = 7, .color = {0, 1, 0, 1}}};
  // An infinite line along row 228 (z = −100.5) that the view cuts at both sides.
  frame.guide_items.push_back(viewport::OverlayLines{.lines = {{{5, 0, -100.5}, {1, 0, 0}}}, .color = {1, 0, 1, 1}});
  // Screen items: a line at absolute pixels along row 200, and a square anchored at a world point.
  frame.view_items.push_back(viewport::OverlayScreenPrimitive{.kind = viewport::OverlayPrimitiveKind::Lines,
                                                              .points = {{150.5f, 200.5f}, {240.5f, 200.5f}},
                                                              .color = {0, 0, 0, 1}});
  frame.view_items.push_back(viewport::OverlayScreenPrimitive{
      .kind = viewport::OverlayPrimitiveKind::Triangles,
      .points = {{-4, -4}, {4, -4}, {4, 4}, {-4, -4}, {4, 4}, {-4, 4}},
      .color = {0, 1, 1, 1},
      .anchor = {.point = {-80, 0, -20}, .anchored = true}});
  const auto pixels = Snapshot(frame);

  // Along the second segment, pixel row 27 + s is s pixels below the joint.
  for (int s : {1, 2, 6, 7}) EXPECT_TRUE(Drawn(pixels, 120, 27 + s, frame)) << "dash at " << s;
  for (int s : {4, 5}) EXPECT_FALSE(Drawn(pixels, 120, 27 + s, frame)) << "gap at " << s;
  EXPECT_TRUE(Drawn(pixels, 118, 27, frame)) << "the dash before the joint";
  EXPECT_FALSE(Drawn(pixels, 115, 27, frame)) << "the gap before it";

  int dots = 0;
  for (int y = 48; y < 64; ++y) {
    for (int x = 180; x < 196; ++x) dots += Drawn(pixels, x, y, frame) ? 1 : 0;
  }
  EXPECT_GT(dots, 0);
  EXPECT_LT(dots, 16 * 16 * 3 / 4) << "stippled, not filled";
  EXPECT_FALSE(Drawn(pixels, 153, 35, frame)) << "outside the triangle";

  int across = 0;
  int down = 0;
  for (int i = 60; i < 77; ++i) across += Drawn(pixels, i, 187, frame) ? 1 : 0;
  for (int i = 179; i < 196; ++i) down += Drawn(pixels, 68, i, frame) ? 1 : 0;
  EXPECT_EQ(across, 7);
  EXPECT_EQ(down, 7);
  EXPECT_TRUE(Drawn(pixels, 65, 187, frame) && Drawn(pixels, 71, 187, frame));

  for (int x : {0, 128, kSize - 1}) EXPECT_TRUE(Drawn(pixels, x, 228, frame)) << "infinite line at " << x;
  EXPECT_FALSE(Drawn(pixels, 128, 226, frame));

  for (int x : {150, 200, 240}) EXPECT_TRUE(Drawn(pixels, x, 200, frame)) << "screen line at " << x;
  EXPECT_FALSE(Drawn(pixels, 149, 200, frame));
  EXPECT_FALSE(Drawn(pixels, 241, 200, frame));
  // The anchor projects to pixel (48, 148).
  EXPECT_TRUE(Near(pixels, 44, 144, {0, 255, 255}, 0.0));
  EXPECT_TRUE(Near(pixels, 51, 151, {0, 255, 255}, 0.0));
  EXPECT_FALSE(Drawn(pixels, 52, 152, frame));

  // Switched off, the lists draw nothing (labels always draw).
  frame.show_frame_annotation_items = frame.show_view_items = frame.show_guides = false;
  const auto off = Snapshot(frame);
  EXPECT_FALSE(Drawn(off, 120, 28, frame));
  EXPECT_FALSE(Drawn(off, 128, 228, frame));
  EXPECT_FALSE(Drawn(off, 200, 200, frame));
  EXPECT_TRUE(Drawn(off, 68, 187, frame));
}

}  // namespace
}  // namespace render
