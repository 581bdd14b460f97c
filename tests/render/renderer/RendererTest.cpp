// The renderer's lifetime and its model shader, drawn offscreen: creation and release, the
// inherited colour, lighting, stippling, clip planes, textures and the pipelines' culling
// and blending.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "render/ModelShader.h"
#include "render/Renderer.h"
#include "render/RendererImpl.h"
#include "render/support/GlContext.h"

namespace render::detail {
namespace {

using render::testing::PixelAt;

constexpr int kSize = render::testing::OffscreenTest::kSize;
constexpr Matrix4 kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Keeps world z from 0 to 10 inside the clip volume.
constexpr Matrix4 kSquashZ{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 1};

// The defaults give an opaque green vertex that ignores the inherited colour and whose normal lies
// along the light of BaseUniforms, so a test changes just the property it is about.
ModelVertex Vertex(float x, float y, float z, std::array<float, 4> color = {0, 1, 0, 1},
                   std::uint32_t mask = kKeepsOwnColor, std::array<float, 3> normal = {0, 0, 1}) {
  return {.position = {x, y, z}, .normal = normal, .color = color, .appearance_mask = mask, .uv = {0.25f, 0.25f, 1}};
}

// The whole view as two triangles, counter-clockwise as seen (or clockwise when `clockwise`).
std::vector<ModelVertex> ViewQuad(const ModelVertex& prototype, bool clockwise = false, bool tilted = false) {
  std::vector<ModelVertex> quad;
  for (auto [x, y] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}) {
    ModelVertex v = prototype;
    // Negating y reverses the winding while the quad still covers the same square. When tilted, z
    // is 5 · (x + 1), which is 0 at x = −1 and 10 at x = 1.
    v.position = {x, clockwise ? -y : y, tilted ? 5.0f * (x + 1.0f) : 0.0f};
    quad.push_back(v);
  }
  return quad;
}

// A neutral starting point: identity matrices let positions from −1 to 1 span the view, and the
// vertex colour comes through unlit, unfaded and without the inherited colour.
ModelUniforms BaseUniforms() {
  ModelUniforms u;
  u.view_projection = kIdentity;
  u.model = kIdentity;
  u.normal_matrix = kIdentity;
  // The four options are the inherited colour's weight, the lighting mode, the normal flip and the
  // fade. Tests overwrite single entries by index, so this order has to match the shader's.
  u.options = {0, static_cast<float>(LightingMode::Unlit), 0, 0};
  u.reveal_params = {1, 0, 0, 0};
  u.light_direction = {0, 0, 1, 0};
  u.texture_scale = {1, 1, 0, 0};
  return u;
}

class RendererTest : public render::testing::OffscreenTest {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    auto made = renderer_.Initialize(1);
    ASSERT_TRUE(made.has_value()) << made.error().message << "\n" << gpu::LastShaderLog();
  }
  void TearDown() override {
    renderer_.ReleaseResources();
    OffscreenTest::TearDown();
  }

  // Draws straight through one of the renderer's own pipelines, without DrawFrame, so a test
  // controls the uniforms exactly. The vertices must be the four corners from ViewQuad, as the
  // indices run from 0 to 3.
  std::vector<std::uint8_t> DrawQuad(const std::vector<ModelVertex>& vertices, const ModelUniforms& uniforms,
                                     int pipeline = 0, gpu::View texture = {}) {
    const Renderer::Impl& impl = renderer_.GetImpl();
    const std::array<std::uint32_t, 6> indices{0, 1, 2, 0, 2, 3};
    const gpu::Buffer vertexBuffer = gpu::MakeBuffer({.data = std::as_bytes(std::span(vertices))});
    const gpu::Buffer indexBuffer =
        gpu::MakeBuffer({.type = gpu::BufferType::Index, .data = std::as_bytes(std::span(indices))});
    auto pixels = Render([&] {
      gpu::ApplyPipeline(impl.surface_pipelines[static_cast<std::size_t>(pipeline)]);
      gpu::Bindings bindings;
      bindings.vertexBuffers[0] = vertexBuffer;
      bindings.indexBuffer = indexBuffer;
      // An empty texture handle selects the renderer's white texture, which multiplies the colour
      // by one and so leaves it unchanged.
      bindings.views[0] = texture.id ? texture : impl.white_view;
      bindings.samplers[0] = impl.texture_sampler;
      gpu::ApplyBindings(bindings);
      gpu::ApplyUniforms(gpu::Stage::Vertex, 0, std::as_bytes(std::span(&uniforms, 1)));
      gpu::Draw(0, 6, 1);
    });
    // The buffers are destroyed after Render has returned the pixels, when the draw no longer
    // needs them.
    gpu::Destroy(vertexBuffer);
    gpu::Destroy(indexBuffer);
    return pixels;
  }

  Renderer renderer_;
};

TEST_F(RendererTest, InitializeOnceAndReleaseEverything) {
  // The fixture has already initialised the renderer, so this baseline includes its full set of
  // objects.
  const std::size_t live = gpu::NumLiveObjects();
  EXPECT_TRUE(renderer_.IsInitialized());
  ASSERT_TRUE(renderer_.Initialize(1).has_value());
  EXPECT_EQ(gpu::NumLiveObjects(), live) << "a second initialisation made objects";

  renderer_.ReleaseResources();
  // The second release meets handles that are already zero and must do nothing.
  renderer_.ReleaseResources();
  EXPECT_FALSE(renderer_.IsInitialized());
  const Renderer::Impl& impl = renderer_.GetImpl();
  EXPECT_EQ(impl.model_shader.id, 0u);
  // Or-ing the ids gives zero only if each of them is zero, so one comparison covers the group.
  EXPECT_EQ(impl.white_image.id | impl.white_view.id | impl.texture_sampler.id, 0u);
  for (gpu::Pipeline pipeline : impl.surface_pipelines) EXPECT_EQ(pipeline.id, 0u);
  for (const detail::SurfacePipelines& pipelines : impl.reduced_surface_pipelines) {
    for (gpu::Pipeline pipeline : pipelines) EXPECT_EQ(pipeline.id, 0u);
  }
  for (gpu::Shader shader : impl.reduced_model_shaders) EXPECT_EQ(shader.id, 0u);
  EXPECT_EQ(impl.lines.end_lines_shader.id | impl.lines.end_native_world_pipeline.id |
                impl.lines.unclipped_native_world_pipeline.id | impl.lines.end_unclipped_native_world_pipeline.id,
            0u);
  EXPECT_EQ(impl.lines.lines_shader.id | impl.overlay.world_triangles.id | impl.overlay.stipple.shader.id |
                impl.background.sky.pipeline.id,
            0u);

  ASSERT_TRUE(renderer_.Initialize(1).has_value());
  // A higher count would mean that the release had left objects behind, a lower one that some were
  // not made again.
  EXPECT_EQ(gpu::NumLiveObjects(), live) << "initialising again made a different set";
}

TEST_F(RendererTest, AFailedPipelineSetLeavesNothingBehind) {
  const std::size_t live = gpu::NumLiveObjects();
  SurfacePipelines surfaces{};
  // An empty shader handle makes pipeline creation fail. The unchanged live count and the zero
  // handles then show that no part of the set outlives the error.
  EXPECT_EQ(CreateSurfacePipelines(surfaces, gpu::Shader{}, 1).error().message, "failed to create a model render pipeline");
  OverlayPipelines overlay;
  EXPECT_EQ(CreateOverlayPipelines(overlay, gpu::Shader{}, 1, {}, {}).error().message,
            "failed to create an overlay render pipeline");
  EXPECT_EQ(gpu::NumLiveObjects(), live);
  for (gpu::Pipeline pipeline : surfaces) EXPECT_EQ(pipeline.id, 0u);
  EXPECT_EQ(overlay.stipple.shader.id | overlay.world_triangles.id, 0u);
}

TEST_F(RendererTest, ReleaseAfterTheGraphicsLayerIsGoneOnlyForgetsHandles) {
  Renderer never;
  never.ReleaseResources();  // never initialised
  EXPECT_FALSE(never.IsInitialized());

  // Shutting the layer down first leaves the renderer holding ids whose objects are gone. Its
  // release must then clear the ids without handing them back to the layer.
  gpu::Shutdown();
  renderer_.ReleaseResources();
  EXPECT_FALSE(renderer_.IsInitialized());
  EXPECT_EQ(renderer_.GetImpl().model_shader.id, 0u);
  EXPECT_EQ(renderer_.GetImpl().surface_pipelines[7].id, 0u);
  ASSERT_TRUE(gpu::Setup({.sampleCount = 4}).has_value());  // for the fixture's own release
  // The offscreen target went with the old layer, so it is made again before the fixture's
  // teardown runs.
  ASSERT_TRUE(CreateSnapshotTarget(target_, kSize, kSize, 1).has_value());
}

TEST_F(RendererTest, InheritedColourReplacesOnlyUnmarkedVertices) {
  struct Case {
    std::uint32_t mask;
    float weight;
    std::array<int, 3> expected;
  };
  // With mask 0 the weight mixes from the vertex's green to the inherited red. A vertex marked
  // with kKeepsOwnColor stays green even at full weight.
  for (const Case& c : {Case{0, 1.0f, {255, 0, 0}}, Case{0, 0.0f, {0, 255, 0}}, Case{kKeepsOwnColor, 1.0f, {0, 255, 0}}}) {
    ModelUniforms u = BaseUniforms();
    u.inherited_color = {1, 0, 0, 1};
    u.options[0] = c.weight;
    const auto pixels = DrawQuad(ViewQuad(Vertex(0, 0, 0, {0, 1, 0, 1}, c.mask)), u);
    const auto p = PixelAt(pixels, kSize, 20, 40);
    EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), c.expected) << "mask " << c.mask << " weight " << c.weight;
  }
}

TEST_F(RendererTest, ShadeIsAmbientPlusDiffuseFadeAndFlip) {
  // A normal 60 degrees from the light: 0.28 + 0.72 · 0.5.
  const float s = std::sqrt(3.0f) / 2.0f;
  struct Case {
    std::array<float, 3> normal;
    float lighting;
    float flip;
    float fade;
    float expected;  // of 255
  };
  // A normal facing away has no diffuse share, which leaves the ambient 0.28, and the flip turns
  // it back to full light. The faded cases fit a mix towards 0.8: a fade of 1 takes 0.64 to 0.8,
  // and a fade of 0.5 takes 1.0 to 0.5 · 1.0 + 0.5 · 0.8 = 0.9.
  for (const Case& c : {Case{{0, s, 0.5f}, 1, 0, 0, 0.64f}, Case{{0, 0, 1}, 1, 0, 0, 1.0f},
                        Case{{0, 0, -1}, 1, 0, 0, 0.28f}, Case{{0, 0, -1}, 1, 1, 0, 1.0f},
                        Case{{0, 0, -1}, 0, 0, 0, 1.0f}, Case{{0, s, 0.5f}, 1, 0, 1, 0.8f},
                        Case{{0, 0, 1}, 1, 0, 0.5f, 0.9f}}) {
    ModelUniforms u = BaseUniforms();
    u.options = {0, c.lighting, c.flip, c.fade};
    const auto pixels = DrawQuad(ViewQuad(Vertex(0, 0, 0, {1, 1, 1, 1}, kKeepsOwnColor, c.normal)), u);
    const auto p = PixelAt(pixels, kSize, 32, 32);
    EXPECT_NEAR(p[0], c.expected * 255.0f, 1.5f) << "lighting " << c.lighting << " flip " << c.flip << " fade " << c.fade;
    // White vertices must stay neutral under light and fade, so red and blue agree exactly.
    EXPECT_EQ(p[0], p[2]);
  }
}

TEST_F(RendererTest, NormalMatrixFollowsTheModelTransform) {
  // A model that scales x by 2: a normal (1, 0, 1) / √2 becomes (1/2, 0, 1), so the shade
  // against the light (0, 0, 1) is 0.28 + 0.72 · 1 / √1.25.
  Matrix4 model = kIdentity;
  model[0] = 2.0f;
  const Matrix4 normal = NormalMatrix(model);
  // The normal matrix is the inverse transpose, so the doubled x axis becomes a half while the
  // other axes keep their 1.
  EXPECT_FLOAT_EQ(normal[0], 0.5f);
  EXPECT_FLOAT_EQ(normal[5], 1.0f);
  EXPECT_FLOAT_EQ(normal[15], 1.0f);
  EXPECT_FLOAT_EQ(normal[12], 0.0f);
  ModelUniforms u = BaseUniforms();
  // The scaled matrix goes in for the normals alone. The model matrix stays the identity, so the
  // quad still fits the view.
  u.normal_matrix = normal;
  u.options[1] = 1;
  const float r = 1.0f / std::sqrt(2.0f);
  std::vector<ModelVertex> quad = ViewQuad(Vertex(0, 0, 0, {1, 1, 1, 1}, kKeepsOwnColor, {r, 0, r}));
  const auto p = PixelAt(DrawQuad(quad, u), kSize, 32, 32);
  // The shader has to normalise the transformed normal. Left at its shortened length, the product
  // with the light would be 0.707 and the shade 0.79 instead of 0.92.
  EXPECT_NEAR(p[0], (0.28f + 0.72f / std::sqrt(1.25f)) * 255.0f, 1.5f);
}

TEST_F(RendererTest, StippleKeepsTheFirstTwoByTwoCellsOfEachBlock) {
  ModelUniforms u = BaseUniforms();
  u.options[1] = static_cast<float>(LightingMode::LitStippled);
  const auto pixels = DrawQuad(ViewQuad(Vertex(0, 0, 0)), u);
  int wrong = 0;
  for (int row = 0; row < kSize; ++row) {
    const int windowY = kSize - 1 - row;  // window rows count from the bottom
    for (int column = 0; column < kSize; ++column) {
      const bool drawn = PixelAt(pixels, kSize, column, row)[3] > 0;
      // A pixel is drawn when both window coordinates are 0 or 1 modulo 4, a quarter of them all.
      // Counting mismatches catches missing and extra pixels in one number.
      wrong += drawn != (column % 4 < 2 && windowY % 4 < 2) ? 1 : 0;
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(RendererTest, ClipPlaneDropsTheNegativeSide) {
  // z runs from 0 at the left edge to 10 at the right; the plane keeps z ≥ 5.
  ModelUniforms u = BaseUniforms();
  u.view_projection = kSquashZ;
  // The plane is tested against world z, not the squashed depth. Squashed values reach just 1, so
  // a limit of 5 there would drop the whole quad.
  u.clip_planes[0] = {0, 0, 1, -5};
  const auto pixels = DrawQuad(ViewQuad(Vertex(0, 0, 0), false, true), u);
  // Across 64 columns, the centre of column 31 has z = 10 · 31.5 / 64 = 4.92 and is dropped, while
  // column 32 has 5.08 and is kept, so the edge is checked to the pixel.
  for (int column : {0, 16, 31}) EXPECT_EQ(PixelAt(pixels, kSize, column, 32)[3], 0) << column;
  for (int column : {32, 48, 63}) EXPECT_EQ(PixelAt(pixels, kSize, column, 32)[1], 255) << column;
  // All-zero planes keep everything.
  u.clip_planes[0] = {};
  const auto kept = DrawQuad(ViewQuad(Vertex(0, 0, 0), false, true), u);
  EXPECT_EQ(PixelAt(kept, kSize, 0, 32)[1], 255);
}

TEST_F(RendererTest, TexelMultipliesTheColour) {
  const std::array<std::byte, 4> texel{std::byte{0xFF}, std::byte{0x80}, std::byte{0x00}, std::byte{0xFF}};
  const gpu::Image image = gpu::MakeImage({.width = 1, .height = 1, .data = texel});
  const gpu::View view = gpu::MakeView({.image = image});
  ModelUniforms u = BaseUniforms();
  // Channel by channel: 1 · 255 stays 255, 1 · 128 gives 128, and 0.5 · 0 gives 0, so the texel
  // multiplies the colour and does not replace it.
  const auto p = PixelAt(DrawQuad(ViewQuad(Vertex(0, 0, 0, {1, 1, 0.5f, 1})), u, 0, view), kSize, 32, 32);
  EXPECT_EQ(p[0], 255);
  EXPECT_NEAR(p[1], 128, 1);
  EXPECT_EQ(p[2], 0);
  // The view was made from the image, so it is destroyed first.
  gpu::Destroy(view);
  gpu::Destroy(image);
}

TEST_F(RendererTest, PipelinesCullByPassAndWindingAndBlendWhenTranslucent) {
  // A counter-clockwise quad is a front face for the plain pipelines and a back face for the
  // mirrored ones.
  for (int index = 0; index < 8; ++index) {
    // The index is read as three bits: 4 for translucent, 2 for the back pass, 1 for mirrored.
    // SurfacePipelineIndex must give back the same number.
    const bool translucent = index >= 4;
    const bool backPass = (index & 2) != 0;
    const bool mirrored = (index & 1) != 0;
    EXPECT_EQ(SurfacePipelineIndex(translucent ? Translucency::Translucent : Translucency::Opaque,
                                   backPass ? FacePass::Back : FacePass::Front,
                                   mirrored ? Mirroring::Mirrored : Mirroring::Plain),
              index);
    ModelUniforms u = BaseUniforms();
    const auto p = PixelAt(DrawQuad(ViewQuad(Vertex(0, 0, 0, {1, 0, 0, 0.5f})), u, index), kSize, 32, 32);
    // The quad is visible when the pass and the winding agree: front pass with a plain pipeline,
    // or back pass with a mirrored one. That holds for 0, 3, 4 and 7; the other four must leave
    // the pixel untouched.
    const bool drawn = backPass == mirrored;
    if (!drawn) {
      EXPECT_EQ(p[3], 0) << "pipeline " << index << " drew a culled face";
      continue;
    }
    // Over transparent black: blended 0.5 · red, opaque writes red itself.
    EXPECT_NEAR(p[0], translucent ? 128 : 255, 1) << "pipeline " << index;
    // Alpha is 128 in both cases: opaque writes the 0.5 as it is, and blending adds it without
    // scaling. Scaled by itself, as the colour is, it would be 0.25, or about 64.
    EXPECT_NEAR(p[3], 128, 1) << "pipeline " << index;
  }
}

TEST_F(RendererTest, BothFacesPipelinesDrawEitherWindingAndFlipTheBackSidesNormal) {
  // Lit against a light along the normal: the front side in full, the back side, whose
  // normal turns away from the light, in the ambient share only.
  for (const Mirroring mirroring : {Mirroring::Plain, Mirroring::Mirrored}) {
    const int index = SurfacePipelineIndex(Translucency::Opaque, FacePass::Both, mirroring);
    EXPECT_EQ(index, mirroring == Mirroring::Plain ? 8 : 9);
    ModelUniforms u = BaseUniforms();
    // The vertex normal is the same for both windings, so the different shades can come only from
    // the side being seen. A flip of 2 asks for that choice per face, where 0 and 1 fix it for the
    // whole draw.
    u.options = {0, static_cast<float>(LightingMode::Lit), 2, 0};
    for (const bool clockwise : {false, true}) {
      const auto p = PixelAt(DrawQuad(ViewQuad(Vertex(0, 0, 0, {1, 1, 1, 1}), clockwise), u, index), kSize, 32, 32);
      // A mirrored pipeline takes clockwise as the front, so the front is either plain and
      // counter-clockwise or mirrored and clockwise.
      const bool front = clockwise == (mirroring == Mirroring::Mirrored);
      // Full alpha for both windings shows that neither side is culled; the shade below then tells
      // which side was taken as the front.
      EXPECT_EQ(p[3], 255) << "pipeline " << index << " clockwise " << clockwise;
      EXPECT_NEAR(p[0], (front ? 1.0f : 0.28f) * 255.0f, 1.5f) << "pipeline " << index << " clockwise " << clockwise;
    }
  }
}

}  // namespace
}  // namespace render::detail
