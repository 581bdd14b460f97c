// GUI textures and icons: one texture per image while drawn, eviction, refused images, and
// icons rasterised per size and stroke.
#include <gtest/gtest.h>

#include "gui/GuiTextures.h"
#include "gui/IconAtlas.h"
#include "gui/support/GuiHarness.h"
#include "support/AllocationProbe.h"
#include "svg/Svg.h"

namespace {

// Every byte is 7; extra moves the byte count away from width × height × 4, so Image(4, 4, -1)
// holds 63 bytes where 64 are due. The sum is done in a signed type so that a negative extra
// subtracts.
std::shared_ptr<const drawing::ImageBitmap> Image(std::uint32_t width, std::uint32_t height, std::ptrdiff_t extra = 0) {
  auto image = std::make_shared<drawing::ImageBitmap>();
  image->width = width;
  image->height = height;
  image->pixels.assign(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(width * height * 4) + extra), 7);
  return image;
}

TEST(GuiTextures, AnImageDrawnEveryFrameIsUploadedOnce) {
  gui::MemoryTextureUploader uploader;
  gui::GuiTextureCache cache(&uploader);
  const auto image = Image(4, 4);
  for (int frame = 0; frame < 5; ++frame) {
    // EvictUnused marks the start of a frame. The Get below counts as this frame's use, which is
    // what spares the texture at the next pass of the loop.
    cache.EvictUnused();
    EXPECT_TRUE(cache.Get(image));
  }
  EXPECT_EQ(uploader.uploads, 1u);
  EXPECT_EQ(uploader.destroyed, 0u);
}

TEST(GuiTextures, AnImageLeftOutOfAFrameIsReleasedAtTheNextFrameStart) {
  gui::MemoryTextureUploader uploader;
  gui::GuiTextureCache cache(&uploader);
  // The test holds this pointer to the end, so the release below comes from the image not being
  // drawn and not from its owner going away.
  const auto image = Image(4, 4);
  cache.EvictUnused();  // frame 1
  ASSERT_TRUE(cache.Get(image));
  cache.EvictUnused();  // frame 2: not drawn
  // The eviction that opens frame 2 still sees the use made in frame 1. Only the one opening frame
  // 3 finds a whole frame without a Get.
  EXPECT_EQ(uploader.destroyed, 0u);
  cache.EvictUnused();  // frame 3
  EXPECT_EQ(uploader.destroyed, 1u);
  EXPECT_EQ(cache.NumEntries(), 0u);
}

TEST(GuiTextures, ANewImageAtAFreedAddressGetsANewTexture) {
  gui::MemoryTextureUploader uploader;
  gui::GuiTextureCache cache(&uploader);
  // Two images in turn at one address: the aliasing pointers share the storage's address
  // while each owner lives and dies on its own.
  drawing::ImageBitmap storage = *Image(2, 2);
  auto firstOwner = std::make_shared<int>(1);
  // The aliasing constructor points at storage but shares the count of firstOwner, so dropping the
  // last reference frees the int and leaves storage alone.
  std::shared_ptr<const drawing::ImageBitmap> first(firstOwner, &storage);
  const auto handle = cache.Get(first);
  // Both references must go: while either one lives, the first image's owner has not expired and
  // the address is not yet free in the cache's eyes.
  first.reset();
  firstOwner.reset();
  // Assignment replaces the contents in place, so a cache that compared addresses alone would hand
  // back the 2 x 2 texture.
  storage = *Image(3, 3);
  auto secondOwner = std::make_shared<int>(2);
  const std::shared_ptr<const drawing::ImageBitmap> second(secondOwner, &storage);
  const auto again = cache.Get(second);
  ASSERT_TRUE(handle && again);
  EXPECT_NE(*handle, *again);
  EXPECT_EQ(uploader.Find(*again)->width, 3u);
  // No EvictUnused ran in this test, so it was the second Get that destroyed the stale texture.
  EXPECT_EQ(uploader.destroyed, 1u);
}

TEST(GuiTextures, ImagesThatCannotBeTexturesGetNone) {
  struct Row {
    const char* name;
    std::shared_ptr<const drawing::ImageBitmap> image;
  };
  // A 4 x 4 image needs exactly 64 bytes, so both 63 and 65 are refused. The 0 x 4 image has the
  // right byte count, none, and is refused for its empty side.
  const Row kRows[] = {{"no image", nullptr},
                       {"0 x 0", Image(0, 0)},
                       {"0 x 4", Image(0, 4)},
                       {"pixels one byte short", Image(4, 4, -1)},
                       {"pixels one byte long", Image(4, 4, 1)}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // Each row gets a new uploader and cache, so the upload count belongs to that row alone.
    gui::MemoryTextureUploader uploader;
    gui::GuiTextureCache cache(&uploader);
    EXPECT_FALSE(cache.Get(row.image));
    EXPECT_EQ(uploader.uploads, 0u);
  }
  // Without an uploader even a well-formed image yields no texture; Get must cope with the null
  // pointer.
  gui::GuiTextureCache withoutUploader(nullptr);
  EXPECT_FALSE(withoutUploader.Get(Image(2, 2)));
}

TEST(GuiTextures, TheGlUploaderRefusesBeforeTheGpuIsSetUp) {
  gui::GlTextureUploader uploader;
  // Nothing in this test sets up the GPU, so Upload has to report failure and keep no live entry
  // behind.
  EXPECT_FALSE(uploader.Upload(*Image(2, 2)));
  EXPECT_EQ(uploader.NumLive(), 0u);
}

TEST(GuiTextures, ViewportImagesDrawAtTheirOpacity) {
  gui_test::GuiHarness harness;
  application::PresentationState state;
  application::ViewportImage image;
  image.image = Image(2, 2);
  image.opacity = 0.5f;
  application::ImageQuad quad;
  // Corners and texture coordinates run in the same order, so the whole image covers the square
  // from (10, 10) to (20, 20).
  quad.points = {{{10, 10}, {20, 10}, {20, 20}, {10, 20}}};
  quad.uv = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
  image.quads = {quad};
  state.viewportImages = {image};
  harness.Frame(state);
  const ImDrawList* background = ImGui::GetBackgroundDrawList();
  // Without this flag the test would pass when no vertex lies at the quad's first corner and the
  // alpha check never runs.
  bool found = false;
  for (const ImDrawVert& vertex : background->VtxBuffer) {
    if (vertex.pos.x == 10 && vertex.pos.y == 10) {
      found = true;
      // Half opacity is 0.5 × 255 = 127.5, and the fraction is dropped: 127, where rounding up
      // would give 128.
      EXPECT_EQ(vertex.col >> IM_COL32_A_SHIFT, 127u);
    }
  }
  EXPECT_TRUE(found);
}

TEST(GuiIcons, RegisteringAgainKeepsOrDropsTheTextures) {
  gui::MemoryTextureUploader uploader;
  gui::IconAtlas atlas(&uploader);
  // No ParseIcon came before this, so a new atlas already knows its built-in icons.
  ASSERT_TRUE(atlas.HasIcon("warning"));
  const std::string square = "<svg viewBox='0 0 10 10' width='10' height='10'><rect width='10' height='10'/></svg>";
  ASSERT_TRUE(atlas.ParseIcon("square", square));
  ASSERT_TRUE(atlas.RasterizeIcon("square", 16, {}));
  // Registering the identical text succeeds but changes nothing: the texture stays, and the next
  // request for 16 pixels is met without a second upload.
  EXPECT_TRUE(atlas.ParseIcon("square", square));
  EXPECT_EQ(uploader.destroyed, 0u);
  EXPECT_TRUE(atlas.RasterizeIcon("square", 16, {}));
  EXPECT_EQ(uploader.uploads, 1u);
  const std::string circle = "<svg viewBox='0 0 10 10' width='10' height='10'><circle cx='5' cy='5' r='4'/></svg>";
  ASSERT_TRUE(atlas.ParseIcon("square", circle));
  // The old texture goes as soon as the new text is registered, before anyone asks for the icon
  // again; otherwise the square would still be drawn under this name.
  EXPECT_EQ(uploader.destroyed, 1u);
  ASSERT_TRUE(atlas.RasterizeIcon("square", 16, {}));
  EXPECT_EQ(uploader.uploads, 2u);
}

TEST(GuiIcons, BadTextsLeaveTheEarlierIcon) {
  gui::MemoryTextureUploader uploader;
  gui::IconAtlas atlas(&uploader);
  // A texture is made first, so that a failed parse which wrongly replaced the icon would show up
  // as a destroyed texture or a second upload.
  ASSERT_TRUE(atlas.RasterizeIcon("warning", 12, {}));
  // The second text is well-formed SVG, but its rectangle has no area, so it fails at a later
  // check with a message of its own.
  const std::pair<const char*, const char*> kRows[] = {
      {"not svg", "Could not parse the SVG document"},
      {"<svg width='10' height='10'><rect width='0' height='0'/></svg>", "The SVG document has no visible shapes"}};
  for (const auto& [text, message] : kRows) {
    const auto parsed = atlas.ParseIcon("warning", text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), message);
  }
  EXPECT_EQ(uploader.destroyed, 0u);
  EXPECT_TRUE(atlas.RasterizeIcon("warning", 12, {}));
  EXPECT_EQ(uploader.uploads, 1u);
}

TEST(GuiIcons, TexturesAreWhiteMasksKeyedBySizeAndStroke) {
  gui::MemoryTextureUploader uploader;
  gui::IconAtlas atlas(&uploader);
  const auto plain = atlas.RasterizeIcon("group", 20, {});
  ASSERT_TRUE(plain);
  const drawing::ImageBitmap* image = uploader.Find(*plain);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 20u);
  bool inked = false;
  // Pixels are four bytes each with alpha last. The first channel must be 255 even where alpha is
  // 0, because the colour is applied when drawing; the shape lives in alpha alone.
  for (std::size_t i = 0; i < image->pixels.size(); i += 4) {
    EXPECT_EQ(image->pixels[i], 255);
    inked = inked || image->pixels[i + 3] > 0;
  }
  // A fully transparent picture would pass the loop above, so at least one pixel must have some
  // alpha.
  EXPECT_TRUE(inked);
  // Widths that differ by less than 1/64 pixel share a texture; others do not.
  EXPECT_EQ(atlas.RasterizeIcon("group", 20, {1.5f, true}), atlas.RasterizeIcon("group", 20, {1.505f, true}));
  // In 1/64 pixel steps, 1.5 is 96 and 1.505 is 96.32, which fall together, while 2.0 is 128 and
  // needs its own texture.
  EXPECT_NE(atlas.RasterizeIcon("group", 20, {1.5f, true}), atlas.RasterizeIcon("group", 20, {2.0f, true}));
  EXPECT_NE(atlas.RasterizeIcon("group", 21, {}), plain);
  EXPECT_FALSE(atlas.RasterizeIcon("no such icon", 20, {}));
  EXPECT_FALSE(atlas.RasterizeIcon("group", 0, {}));
  // A side no device holds is refused before anything is allocated.
  EXPECT_FALSE(atlas.RasterizeIcon("group", 100000, {}));
}

TEST(GuiIcons, EveryBuiltInIconParses) {
  gui::MemoryTextureUploader uploader;
  gui::IconAtlas atlas(&uploader);
  for (const char* name : {"component", "eye-hidden", "eye", "feedback", "group", "material", "model", "more", "robot",
                           "selection", "warning"}) {
    // The name is streamed into both checks because the loop has no trace to say which icon
    // failed.
    EXPECT_TRUE(atlas.HasIcon(name)) << name;
    EXPECT_TRUE(atlas.RasterizeIcon(name, 16, {})) << name;
  }
}

TEST(GuiIcons, DrawingAt16PointsOnScale15RasterisesAt24PixelsInOneTextureForAnyColour) {
  gui_test::GuiHarness harness;
  // The frame is driven by hand below and calls this function itself, so textures can be counted
  // between the interface's drawing and these two icons.
  harness.extra = [] {
    ImGui::Begin("icons");
    gui::IconAtlas::Draw(*ImGui::GetWindowDrawList(), "warning", {10, 10}, 16.0f, IM_COL32(255, 0, 0, 255), {});
    gui::IconAtlas::Draw(*ImGui::GetWindowDrawList(), "warning", {40, 10}, 16.0f, IM_COL32(0, 255, 0, 255), {});
    ImGui::End();
  };
  // The last value is the display scale: 16 points × 1.5 gives the 24 pixels checked at the end.
  harness.gui.NewFrame({1280, 800, 1.0 / 60, 1.5f});
  (void)harness.gui.Draw({}, std::nullopt);
  gui::IconAtlas* atlas = gui::IconAtlas::Published();
  ASSERT_NE(atlas, nullptr);
  // The interface's own panels draw icons of their own.
  const std::size_t drawnByInterface = atlas->NumTextures();
  harness.extra();
  harness.gui.Render();
  // Two draws add one texture, so colour is not part of the key. It also relies on the interface
  // not having drawn this icon at this size already.
  EXPECT_EQ(atlas->NumTextures(), drawnByInterface + 1);
  const std::size_t before = atlas->NumTextures();
  // Asking for 24 pixels directly finds the existing entry; had the draw used 16 pixels, this
  // would add a second one.
  EXPECT_TRUE(atlas->RasterizeIcon("warning", 24, {}));
  EXPECT_EQ(atlas->NumTextures(), before) << "the drawn texture was made at 24 pixels";
}

TEST(SvgLimits, RasterizeRefusesASideNoDeviceHolds) {
  auto document = svg::Parse("<svg width='10' height='10'><rect width='10' height='10'/></svg>");
  ASSERT_TRUE(document);
  {
    // 100000² × 4 bytes would be 40 GB: nothing of the kind is asked of the allocator.
    const testing_support::AllocationProbe probe;
    EXPECT_TRUE(svg::Rasterize(*document, 100000, 100000, {}).empty());
    // 100000 x 1 would need only 400,000 bytes, so the refusal is for the length of one side and
    // not for the total size.
    EXPECT_TRUE(svg::Rasterize(*document, 100000, 1, {}).empty());
    EXPECT_LT(probe.Largest(), 4096u);
  }
  // The control case: a modest size of the same document returns its full 256 bytes, so the empty
  // results above are due to the sides.
  EXPECT_EQ(svg::Rasterize(*document, 8, 8, {}).size(), 8u * 8u * 4u);
}

}  // namespace
