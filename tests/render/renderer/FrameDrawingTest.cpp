// The parts of frame drawing decided before the GPU: context fade, facing transforms, the
// light, translucency, the order of translucent draws, clip planes and submesh set-up; and
// what DrawFrame draws without a scene, at the root and in an open context.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/FacingCamera.h"
#include "render/ClipPlanes.h"
#include "render/FrameDrawing.h"
#include "render/Renderer.h"
#include "render/RendererImpl.h"
#include "render/support/GlContext.h"

namespace render::detail {
namespace {

using render::testing::PixelAt;

// The fields other than the path keep their defaults, so a test sets just what its result depends
// on.
drawing::MeshInstance InstanceOn(std::vector<std::uint64_t> path) {
  drawing::MeshInstance instance;
  instance.pathIds = std::move(path);
  return instance;
}

// An instance is inside the open context when the edit path is a prefix of its own path, which
// makes an empty edit path match everything. The parent itself, {4} against {4, 5}, is too short
// to match and fades.
TEST(ContextFade, EverythingOutsideTheOpenPathFades) {
  struct Case {
    std::vector<std::uint64_t> instance;
    std::vector<std::uint64_t> editPath;
    float fade;
  };
  // The last case has the right length and the right final id but starts with 3 instead of 4, so
  // comparing lengths or last ids would not catch it. The fade is compared exactly because it is
  // either zero or the constant, with no steps between.
  for (const Case& c : std::vector<Case>{{{}, {}, 0.0f},
                                         {{4, 5}, {}, 0.0f},
                                         {{4, 5}, {4}, 0.0f},
                                         {{4, 5}, {4, 5}, 0.0f},
                                         {{4}, {4, 5}, kOutsideContextFade},
                                         {{}, {4}, kOutsideContextFade},
                                         {{3, 5}, {4, 5}, kOutsideContextFade}}) {
    EXPECT_EQ(ContextFade(InstanceOn(c.instance), c.editPath), c.fade)
        << c.instance.size() << " ids against " << c.editPath.size();
  }
}

// The instance at {4, 5} stops turning once {4} or {4, 5} is open, and goes on turning at the root
// or with the unrelated {3} open. An open component is thus edited in its own unturned placement.
TEST(DrawTransforms, FacingInstancesTurnUnlessTheirComponentIsOpen) {
  drawing::FrameSnapshot frame;
  frame.camera = model::Camera({0, 10, 0}, {0, 0, 0}, {0, 0, 1}, true, 45.0);
  drawing::MeshInstance instance = InstanceOn({4, 5});
  instance.transform = cgmath::Affine3<double>::Translation({1, 2, 3});
  instance.facing = drawing::FacingFrame{.transform = cgmath::Affine3<double>::Translation({1, 0, 0}), .steps = 1};
  const cgmath::Affine3<double> turn = model::FacingCameraRotation(instance.facing->transform, frame.camera);
  // If the rotation were the identity, the turned and unturned transforms would be equal and the
  // cases below would pass whichever one was returned.
  ASSERT_NE(turn, cgmath::Affine3<double>{}) << "the camera must call for a turn";

  struct Case {
    std::vector<std::uint64_t> editPath;
    bool turns;
  };
  for (const Case& c : std::vector<Case>{{{}, true}, {{4}, false}, {{4, 5}, false}, {{3}, true}}) {
    frame.edit_path_ids = c.editPath;
    // The rotation stands on the left, so it acts on the instance after its own placement. In the
    // other order the translation {1, 2, 3} would itself be rotated and the expected matrix would
    // differ.
    EXPECT_EQ(DrawTransformOf(instance, frame), c.turns ? turn * instance.transform : instance.transform)
        << "edit path of " << c.editPath.size();
  }

  // The scene already holds a facing instance here, yet the result is empty while has_face_camera
  // is unset: the flag decides, not a search through the instances. An empty result therefore
  // means that the instances' own transforms apply.
  UploadedScene scene;
  scene.instances = {InstanceOn({1}), instance};
  frame.edit_path_ids.clear();
  EXPECT_TRUE(BuildDrawTransforms(scene, frame).empty()) << "no facing instance flagged";
  scene.has_face_camera = true;
  const auto transforms = BuildDrawTransforms(scene, frame);
  // Once the flag is set there is one entry per instance in scene order, including those that do
  // not turn, so the list can be indexed by instance number. The size is asserted first because
  // the next lines index into it.
  ASSERT_EQ(transforms.size(), 2u);
  EXPECT_EQ(transforms[0], scene.instances[0].transform);
  EXPECT_EQ(transforms[1], turn * instance.transform);
}

TEST(LightDirection, FromBehindTheViewerAboveAndLeft) {
  FrameCamera camera;
  camera.eye = {0, -10, 0};
  camera.target = {0, 0, 0};
  camera.up = {0, 0, 1};
  // Towards the viewer b = −y; r = up × b = +x, the viewer's right; u = b × r = +z.
  const auto light = LightDirection(camera);
  // The expected vector is b + 0.4 · u − 0.1 · r = (−0.1, −1, 0.4), whose squared length is 1 +
  // 0.16 + 0.01 = 1.17. Dividing by the root gives a unit vector.
  const double norm = std::sqrt(1.0 + 0.16 + 0.01);
  EXPECT_NEAR(light[0], -0.1 / norm, 1e-6);
  EXPECT_NEAR(light[1], -1.0 / norm, 1e-6);
  EXPECT_NEAR(light[2], 0.4 / norm, 1e-6);
  EXPECT_EQ(light[3], 0.0f);
}

// A range with its own material is judged by its kind alone. An inherited one is translucent when
// either the instance's alpha or the texture that is passed in calls for it.
TEST(SubmeshTranslucency, OwnMaterialOrTheInstancesAlphaAndTexture) {
  GpuTexture opaqueTexture;
  GpuTexture seeThrough;
  seeThrough.has_transparency = true;
  struct Case {
    drawing::SurfaceKind kind;
    std::optional<float> alpha;
    const GpuTexture* texture;
    Translucency expected;
  };
  // The first case stays opaque in spite of an alpha of 0.5 and a see-through texture. An alpha of
  // 0.9995 counts as opaque, so the limit lies a little below 1 and small rounding in a colour
  // does not move a surface into the translucent draws.
  const std::vector<Case> cases{
      {drawing::SurfaceKind::Opaque, 0.5f, &seeThrough, Translucency::Opaque},
      {drawing::SurfaceKind::Translucent, std::nullopt, nullptr, Translucency::Translucent},
      {drawing::SurfaceKind::Inherited, 0.5f, nullptr, Translucency::Translucent},
      {drawing::SurfaceKind::Inherited, 0.9995f, nullptr, Translucency::Opaque},
      {drawing::SurfaceKind::Inherited, 0.9995f, &opaqueTexture, Translucency::Opaque},
      {drawing::SurfaceKind::Inherited, 0.9995f, &seeThrough, Translucency::Translucent},
      {drawing::SurfaceKind::Inherited, std::nullopt, &seeThrough, Translucency::Translucent},
      {drawing::SurfaceKind::Inherited, std::nullopt, nullptr, Translucency::Opaque},
  };
  for (const Case& c : cases) {
    drawing::MeshInstance instance;
    // Without an alpha the colour stays unset, which is a different input from a colour with alpha
    // 1; the failure message shows it as -1.
    if (c.alpha) instance.inheritedColor = model::Color{1, 0, 0, *c.alpha};
    const drawing::SurfaceRange range{.kind = c.kind};
    EXPECT_EQ(SubmeshTranslucency(range, instance, c.texture), c.expected)
        << "kind " << static_cast<int>(c.kind) << " alpha " << c.alpha.value_or(-1);
  }
}

// Sorting goes by squared distance, descending, then by instance, ascending, then back faces
// before front faces, so that the near side of a surface blends over its far side.
TEST(TranslucentOrder, FarthestFirstAndTiesByInstanceAndPass) {
  // Both ranges hold the same default values, so the expectations can tell them apart by address
  // alone.
  const drawing::SurfaceRange a;
  const drawing::SurfaceRange b;
  // Distances 2 and 3 (squared 4 and 9), collected near first; then three ties at 1.
  std::vector<TranslucentDraw> draws{{0, &a, FacePass::Back, 4}, {0, &a, FacePass::Front, 4},
                                     {1, &b, FacePass::Back, 9}, {1, &b, FacePass::Front, 9},
                                     {3, &b, FacePass::Front, 1}, {2, &a, FacePass::Front, 1},
                                     {2, &b, FacePass::Back, 1},  {2, &b, FacePass::Front, 1}};
  // Within instance 2 at distance 1, the back pass of b moves ahead of the front pass of a, since
  // the pass outranks the submesh. The two front passes then keep a before b, the order in which
  // they were collected.
  SortTranslucentDraws(draws);
  const std::vector<std::tuple<std::size_t, const drawing::SurfaceRange*, FacePass>> expected{
      {1, &b, FacePass::Back}, {1, &b, FacePass::Front}, {0, &a, FacePass::Back}, {0, &a, FacePass::Front},
      {2, &b, FacePass::Back}, {2, &a, FacePass::Front}, {2, &b, FacePass::Front}, {3, &b, FacePass::Front}};
  ASSERT_EQ(draws.size(), expected.size());
  for (std::size_t i = 0; i < draws.size(); ++i) {
    EXPECT_EQ(std::make_tuple(draws[i].instance, draws[i].submesh, draws[i].pass), expected[i]) << "draw " << i;
  }
}

TEST(ClipPlanes, FirstFourWithTheInPlaneTolerance) {
  std::vector<drawing::ClipPlane> planes;
  for (int i = 0; i < 5; ++i) planes.push_back({.point = {0, 0, 10.0 * i}, .normal = {0, 0, 1}});
  const ClipPlaneVectors block = ClipPlaneBlock(planes);
  for (std::size_t i = 0; i < 4; ++i) {
    const double d = 10.0 * static_cast<double>(i);
    EXPECT_EQ(block[i][2], 1.0f);
    // The fourth component is −n · point plus a tolerance of 1e-5 and a millionth of the distance.
    // For i = 2, d is 20 and the value is −19.99997, so a point at z = 19.99997 still lies on the
    // kept side and a face in the plane itself survives rounding.
    EXPECT_FLOAT_EQ(block[i][3], static_cast<float>(1e-5 - d + 1e-6 * d)) << "plane " << i;
  }
  // With no planes the vectors are all zero, and a zero plane gives 0 for any point, which is not
  // negative and so clips nothing.
  EXPECT_EQ(ClipPlaneBlock({}), ClipPlaneVectors{});
}

TEST(SubmeshDrawSetUp, PipelineUniformsAndTexture) {
  drawing::FrameSnapshot frame;
  frame.pixel_scale = 2.0f;
  frame.edit_path_ids = {9};
  FrameCamera camera;
  camera.view_projection[0] = 3.0f;
  // The view ids 77, 55 and 66 are made-up handles for the white fallback, the mesh's texture and
  // the instance's texture. They need no GPU objects, because the set-up just copies the chosen
  // handle into the draw.
  const SurfaceFrame surface{frame, camera, {0, 0, 1, 0}, gpu::View{77}};
  GpuMesh mesh;
  auto texture = std::make_shared<GpuTexture>();
  texture->view = gpu::View{55};
  mesh.textures = {texture};
  GpuTexture instanceTexture;
  instanceTexture.view = gpu::View{66};

  drawing::MeshInstance instance = InstanceOn({4});
  instance.inheritedColor = model::Color{0.1f, 0.2f, 0.3f, 0.4f};
  instance.texture = std::make_shared<drawing::TextureImage>(drawing::TextureImage{.width = 2.0, .height = 4.0});
  for (int i = 0; i < 5; ++i) instance.clipPlanes.push_back({.point = {0, 0, 1}, .normal = {0, 0, 1}});
  // The negative x factor makes this a mirroring transform, which reverses the winding. The factor
  // of 2 makes the normal matrix differ from the model matrix: its x entry is 1 / −2 = −0.5.
  const cgmath::Affine3<double> mirror = cgmath::Affine3<double>::Scaling(-2, 1, 1);

  drawing::SurfaceRange inherited{.kind = drawing::SurfaceKind::Inherited, .hidden = true};
  SubmeshDraw draw = PrepareSubmeshDraw(surface, instance, mirror, mesh, &instanceTexture, inherited,
                                        Translucency::Translucent, FacePass::Back);
  // The index adds 4 for translucent, 2 for the back pass and 1 for a mirrored transform, here 4 +
  // 2 + 1 = 7.
  EXPECT_EQ(draw.pipeline, 7);
  EXPECT_EQ(draw.view.id, 66u) << "the instance's texture for inherited faces";
  const ModelUniforms& u = draw.uniforms;
  EXPECT_EQ(u.view_projection[0], 3.0f);
  EXPECT_EQ(u.model[0], -2.0f);
  EXPECT_EQ(u.model[15], 1.0f);
  EXPECT_FLOAT_EQ(u.normal_matrix[0], -0.5f);
  EXPECT_EQ(u.inherited_color, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
  // In order: the weight of the inherited colour, the lighting mode (2 for this hidden range), the
  // normal flip for the back pass, and the fade, set because the instance at {4} is outside the
  // open path {9}.
  EXPECT_EQ(u.options, (std::array<float, 4>{1, 2, 1, kOutsideContextFade}));
  EXPECT_EQ(u.reveal_params[0], 2.0f);
  EXPECT_EQ(u.light_direction, (std::array<float, 4>{0, 0, 1, 0}));
  // The scale is the reciprocal of the texture's size, so a 2 × 4 image gives 1/2 and 1/4.
  EXPECT_EQ(u.texture_scale, (std::array<float, 4>{0.5f, 0.25f, 0, 0}));
  EXPECT_EQ(u.clip_planes[3][2], 1.0f);

  // An own-material face in front, unmirrored, with the mesh's texture; no cuts shown.
  frame.section_cuts = false;
  // The surface made earlier is used again without being rebuilt. The expectations hold because it
  // refers to the frame instead of keeping a copy, so changes to the frame show in the next draw.
  frame.edit_path_ids = {4};
  const drawing::SurfaceRange own{.kind = drawing::SurfaceKind::Opaque, .textureIndex = 0};
  draw = PrepareSubmeshDraw(surface, instance, {}, mesh, &instanceTexture, own, Translucency::Opaque, FacePass::Front);
  EXPECT_EQ(draw.pipeline, 0);
  EXPECT_EQ(draw.view.id, 55u);
  EXPECT_EQ(draw.uniforms.options, (std::array<float, 4>{1, 1, 0, 0}));
  // The instance's 2 × 4 texture must not scale a face that uses the mesh's own texture, so both
  // factors stay 1.
  EXPECT_EQ(draw.uniforms.texture_scale, (std::array<float, 4>{1, 1, 0, 0}));
  EXPECT_EQ(draw.uniforms.clip_planes, ClipPlaneVectors{}) << "no plane clips with section cuts off";

  // A texture index outside the mesh's textures, or a failed texture, falls back to white.
  const drawing::SurfaceRange missing{.kind = drawing::SurfaceKind::Opaque, .textureIndex = 3};
  EXPECT_EQ(PrepareSubmeshDraw(surface, instance, {}, mesh, nullptr, missing, Translucency::Opaque, FacePass::Front)
                .view.id,
            77u);
  // The mesh shares ownership of this texture, so clearing the view here clears it for the mesh as
  // well: index 0 is still in range but has no usable view.
  texture->view = {};
  EXPECT_EQ(PrepareSubmeshDraw(surface, instance, {}, mesh, nullptr, own, Translucency::Opaque, FacePass::Front).view.id,
            77u);
}

// The two axes are judged separately: a bad width falls back to 1 without disturbing a good
// height.
TEST(SubmeshDrawSetUp, ATextureSizeWithoutAFiniteInverseLeavesItsAxisUnscaled) {
  drawing::FrameSnapshot frame;
  const FrameCamera camera;
  const SurfaceFrame surface{frame, camera, {0, 0, 1, 0}, gpu::View{77}};
  const GpuMesh mesh;
  GpuTexture instanceTexture;
  instanceTexture.view = gpu::View{66};
  const drawing::SurfaceRange inherited{.kind = drawing::SurfaceKind::Inherited};
  struct Case {
    double width;
    double height;
    std::array<float, 2> scale;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Zero of either sign has an infinite inverse, and 1e-300 has one, 1e300, that is finite as a
  // double but too large for a float. A negative size is accepted and keeps its sign: −2 gives
  // −0.5.
  for (const Case& c : {Case{0.0, 0.0, {1, 1}}, Case{0.0, 4.0, {1, 0.25f}}, Case{2.0, -0.0, {0.5f, 1}},
                        Case{1e-300, 2.0, {1, 0.5f}}, Case{nan, 0.5, {1, 2}}, Case{-2.0, 8.0, {-0.5f, 0.125f}}}) {
    drawing::MeshInstance instance = InstanceOn({});
    instance.texture = std::make_shared<drawing::TextureImage>(drawing::TextureImage{.width = c.width, .height = c.height});
    const SubmeshDraw draw = PrepareSubmeshDraw(surface, instance, {}, mesh, &instanceTexture, inherited,
                                                Translucency::Opaque, FacePass::Front);
    EXPECT_EQ(draw.uniforms.texture_scale, (std::array<float, 4>{c.scale[0], c.scale[1], 0, 0}))
        << c.width << " x " << c.height;
  }
}

// DrawFrame without a scene: the backdrop and, at the root only, the reference axes.
class DrawFrameWithoutSceneTest : public render::testing::OffscreenTest {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    ASSERT_TRUE(renderer_.Initialize(1).has_value());
    frame_.framebuffer_width = frame_.framebuffer_height = kSize;
    frame_.view_width = frame_.view_height = kSize;
    // A plain backdrop is a single colour, so any pixel of another colour or alpha can be counted
    // as something else.
    frame_.sky_settings.backdrop = drawing::Backdrop::Plain;
  }
  void TearDown() override {
    // The renderer lets go of its objects before the base fixture tears down what they were made
    // in, the reverse of the order in SetUp.
    renderer_.ReleaseResources();
    OffscreenTest::TearDown();
  }
  // Pixels that are not the plain backdrop.
  int NotBackdrop(const drawing::FrameSnapshot& frame) {
    const auto pixels = Render([&] { renderer_.DrawFrame(frame); });
    const drawing::StudioColor c = frame.sky_settings.studio_color;
    int count = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const auto p = PixelAt(pixels, kSize, x, y);
        // Alpha is part of the test so that an undrawn, transparent pixel counts as not backdrop,
        // even if the studio colour were black. A count of kSize · kSize therefore means that the
        // backdrop appeared nowhere.
        count += (p[0] != c.red || p[1] != c.green || p[2] != c.blue || p[3] != 255) ? 1 : 0;
      }
    }
    return count;
  }

  Renderer renderer_;
  drawing::FrameSnapshot frame_;
};

TEST_F(DrawFrameWithoutSceneTest, BackdropAlwaysAxesOnlyAtTheRoot) {
  frame_.show_axes = false;
  EXPECT_EQ(NotBackdrop(frame_), 0);
  frame_.show_axes = true;
  EXPECT_GT(NotBackdrop(frame_), 0) << "the axes at the root";
  frame_.edit_path_ids = {3};
  EXPECT_EQ(NotBackdrop(frame_), 0) << "inside a context the axes come after the model, which is missing";
  frame_.edit_path_ids.clear();
  frame_.hide_sky = true;
  // Axis pixels would count as not backdrop too, so the axes are switched off to leave the missing
  // backdrop as the one thing measured.
  frame_.show_axes = false;
  EXPECT_EQ(NotBackdrop(frame_), kSize * kSize) << "no backdrop at all";
  frame_.hide_sky = false;
  // The backdrop is on again, so the zero height alone accounts for its absence.
  frame_.framebuffer_height = 0;
  EXPECT_EQ(NotBackdrop(frame_), kSize * kSize) << "an empty framebuffer draws nothing";

  Renderer never;
  const auto pixels = Render([&] { never.DrawFrame(frame_); });
  EXPECT_EQ(PixelAt(pixels, kSize, 5, 5)[3], 0) << "an uninitialised renderer draws nothing";
}

// A view laid out in part of the target draws there and nowhere else; the corner counts from
// the top-left, as the interface gives it.
TEST_F(DrawFrameWithoutSceneTest, TheViewDrawsOnlyInsideItsRectangle) {
  frame_.show_axes = false;
  frame_.framebuffer_x = 8;
  frame_.framebuffer_y = 4;
  frame_.framebuffer_width = 40;
  frame_.framebuffer_height = 20;
  frame_.view_width = 40;
  frame_.view_height = 20;
  const auto pixels = Render([&] { renderer_.DrawFrame(frame_); });
  const drawing::StudioColor c = frame_.sky_settings.studio_color;
  int inside = 0;
  int outside = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const auto p = PixelAt(pixels, kSize, x, y);
      const bool backdrop = p[0] == c.red && p[1] == c.green && p[2] == c.blue && p[3] == 255;
      // The bounds are half open: 8 + 40 = 48 and 4 + 20 = 24. A corner counted from the bottom
      // would put the rows near the other end of the target and fail both counts.
      const bool inRect = x >= 8 && x < 48 && y >= 4 && y < 24;
      inside += inRect && backdrop ? 1 : 0;
      // Outside the rectangle any alpha counts, whatever the colour, so a stray draw that is not
      // backdrop is caught as well.
      outside += !inRect && p[3] != 0 ? 1 : 0;
    }
  }
  EXPECT_EQ(inside, 40 * 20);
  EXPECT_EQ(outside, 0) << "nothing outside the view's rectangle";
  // The pass is whole again afterwards: a view over the whole target fills it.
  frame_.framebuffer_x = frame_.framebuffer_y = 0;
  frame_.framebuffer_width = frame_.framebuffer_height = kSize;
  frame_.view_width = frame_.view_height = kSize;
  EXPECT_EQ(NotBackdrop(frame_), 0);
}

}  // namespace
}  // namespace render::detail
