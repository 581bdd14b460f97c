// Parsing, bounds and the rasterising options of the SVG layer, on small hand-made documents.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "svg/Svg.h"

namespace {

// The viewBox and the pixel size are equal, so at scale 1 one user unit is one pixel and the tests
// can read pixel positions straight from the shape coordinates. The body goes in as it is, without
// escaping.
std::string Doc(const std::string& body, int size = 20) {
  const std::string s = std::to_string(size);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + s + " " + s + "\" width=\"" + s + "\" height=\"" +
         s + "\">" + body + "</svg>";
}

// EXPECT is used because ASSERT needs a function that returns void. After a failed parse the
// caller goes on with an empty document, so its own checks will usually fail as well.
svg::Document MustParse(const std::string& text) {
  auto parsed = svg::Parse(text);
  EXPECT_TRUE(parsed) << parsed.error();
  return parsed ? std::move(*parsed) : svg::Document{};
}

// Pixels are four bytes each, row by row, with alpha last. At width 20 the pixel (4, 4) is number
// 84, so its alpha is byte 84 * 4 + 3 = 339. The index is not checked, so x and y must lie inside
// the image.
std::uint8_t Alpha(const std::vector<std::uint8_t>& pixels, int width, int x, int y) {
  return pixels[(static_cast<std::size_t>(y) * width + x) * 4 + 3];
}

// Counts by alpha alone, from byte 3 in steps of 4; a faintly covered edge pixel counts as much as
// a solid one.
int CoveredPixels(const std::vector<std::uint8_t>& pixels) {
  int n = 0;
  for (std::size_t i = 3; i < pixels.size(); i += 4) n += pixels[i] > 0 ? 1 : 0;
  return n;
}

// A solid square on the left and a half-transparent one on the right.
const std::string kTwoSquares =
    Doc("<polygon points=\"1,1 8,1 8,8 1,8\" fill=\"#000\"/>"
        "<polygon points=\"12,1 19,1 19,8 12,8\" fill=\"#000\" opacity=\"0.5\"/>");

// The refusals fall into two kinds with a message each: text that is no SVG at all, and a document
// that parses but leaves nothing to draw.
TEST(SvgParse, RefusesWhatItCannotShow) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  // The last two cases rely on the limit of a float, about 3.4e38. 1e39 is already past it, and a
  // size of 1e30 over a viewBox of 1e-30 asks for a scale of 1e60.
  const std::vector<Case> cases = {
      {"not svg", "hello, world", "Could not parse the SVG document"},
      {"empty", "", "Could not parse the SVG document"},
      {"no shapes", Doc(""), "The SVG document has no visible shapes"},
      {"hidden only", Doc("<circle cx=\"5\" cy=\"5\" r=\"3\" display=\"none\"/>"),
       "The SVG document has no visible shapes"},
      {"zero size", Doc("<circle cx=\"5\" cy=\"5\" r=\"0\"/><polygon points=\"\"/>"),
       "The SVG document has no visible shapes"},
      // Coordinates past float range and a scale that overflows leave nothing measurable.
      {"beyond float range", Doc("<line x1=\"0\" y1=\"0\" x2=\"1e39\" y2=\"1\" stroke=\"#000\"/>"),
       "The SVG document has no visible shapes"},
      {"overflowing scale",
       "<svg width=\"1e30\" height=\"1e30\" viewBox=\"0 0 1e-30 1e-30\"><rect width=\"1\" height=\"1\"/></svg>",
       "The SVG document has no visible shapes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = svg::Parse(c.text);
    // ASSERT leaves the whole test at the first text that parses, because there is then no error
    // to read below.
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), c.message);
  }
}

TEST(SvgParse, GivesTheDocumentSizeAndMovesItsImage) {
  // The size 24 differs from the default 20 of the helper, so the checks below show that it is
  // read from the text.
  svg::Document document = MustParse(Doc("<circle cx=\"10\" cy=\"10\" r=\"4\"/>", 24));
  EXPECT_EQ(document.Size().width, 24);
  EXPECT_EQ(document.Size().height, 24);
  svg::Document moved = std::move(document);
  EXPECT_EQ(moved.Size().width, 24);
  // The move must leave the source empty and still usable: the calls below go on to ask it for its
  // size, its bounds and its pixels.
  EXPECT_EQ(document.Size().width, 0);  // NOLINT(bugprone-use-after-move): a moved-from document is empty
  EXPECT_TRUE(std::isinf(svg::Bounds(document).x));
  // An empty document still gives a full buffer: 4 x 4 pixels of 4 bytes are 64 zeros, which is
  // transparent. An empty vector is kept for sizes that are not positive.
  EXPECT_TRUE(svg::Rasterize(document, 4, 4, {}) == std::vector<std::uint8_t>(64, 0));
}

// Half the stroke width is added on all four sides, also past the ends of a line.
TEST(SvgBounds, GrowsStrokedShapesByHalfTheirWidth) {
  const svg::Document line =
      MustParse(Doc("<polyline points=\"0,0 10,0\" fill=\"none\" stroke=\"#000\" stroke-width=\"2\"/>"));
  // The line runs from 0 to 10 with a stroke of 2, so x goes from -1 to 11, a width of 12, and y
  // from -1 to 1, a height of 2.
  const svg::Box b = svg::Bounds(line);
  EXPECT_DOUBLE_EQ(b.x, -1);
  EXPECT_DOUBLE_EQ(b.y, -1);
  EXPECT_DOUBLE_EQ(b.width, 12);
  EXPECT_DOUBLE_EQ(b.height, 2);

  // A fill without a stroke is not grown; a hidden shape does not count.
  const svg::Document filled =
      MustParse(Doc("<polygon points=\"2,3 6,3 6,9\" fill=\"#000\"/>"
                    "<circle cx=\"18\" cy=\"18\" r=\"1\" display=\"none\"/>"));
  // The hidden circle reaches x = 19; were it counted, the width would be 17 and not 4.
  const svg::Box f = svg::Bounds(filled);
  EXPECT_DOUBLE_EQ(f.x, 2);
  EXPECT_DOUBLE_EQ(f.y, 3);
  EXPECT_DOUBLE_EQ(f.width, 4);
  EXPECT_DOUBLE_EQ(f.height, 6);

  // A stroke too wide for a float hides its shape; the box is the other shapes'.
  const svg::Document wide =
      MustParse(Doc("<polygon points=\"2,3 6,3 6,9\" fill=\"#000\"/>"
                    "<polygon points=\"1,1 2,1 2,2\" fill=\"#000\" stroke=\"#000\" stroke-width=\"1e39\"/>"));
  // The second polygon starts at x = 1, so an x of 2 shows that it was left out as a whole, not
  // merely taken without its stroke.
  const svg::Box w = svg::Bounds(wide);
  EXPECT_DOUBLE_EQ(w.x, 2);
  EXPECT_DOUBLE_EQ(w.width, 4);

  // With no shape to measure, the box keeps a position of plus infinity and a size of minus
  // infinity. Callers have to test for this before doing arithmetic, since x + width would be NaN.
  const svg::Box empty = svg::Bounds(svg::Document{});
  EXPECT_EQ(empty.x, INFINITY);
  EXPECT_EQ(empty.y, INFINITY);
  EXPECT_EQ(empty.width, -INFINITY);
  EXPECT_EQ(empty.height, -INFINITY);
}

// Layers 0 draws everything, 1 the opaque shapes and 2 the translucent ones.
TEST(SvgRasterize, LayersSplitOpaqueFromTranslucentShapes) {
  const svg::Document document = MustParse(kTwoSquares);
  struct Case {
    std::uint32_t layers;
    bool left;
    bool right;
  };
  for (const Case c : {Case{0, true, true}, Case{1, true, false}, Case{2, false, true}}) {
    SCOPED_TRACE(c.layers);
    // Ten rows are enough, because both squares end at y = 8.
    const auto pixels = svg::Rasterize(document, 20, 10, {.layers = c.layers});
    // This has to be an ASSERT: the alpha lookups below index the buffer without a check.
    ASSERT_EQ(pixels.size(), 20u * 10 * 4);
    EXPECT_EQ(Alpha(pixels, 20, 4, 4), c.left ? 255 : 0);
    // Half of 255 is 127.5, and the expected 127 fixes that it is cut and not rounded.
    EXPECT_EQ(Alpha(pixels, 20, 15, 4), c.right ? 127 : 0);
  }
}

TEST(SvgRasterize, PlacesScalesAndRefusesEmptySizes) {
  const svg::Document document = MustParse(Doc("<polygon points=\"0,0 2,0 2,2 0,2\" fill=\"#f00\"/>"));
  // The scale comes first and the shift is in output pixels: the square from 0 to 2 grows to 6
  // pixels, then moves to x 5 to 11 and y 7 to 13. Shifting before scaling would start it at x =
  // 15.
  const auto pixels = svg::Rasterize(document, 16, 16, {.scale = 3, .translateX = 5, .translateY = 7});
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool inside = x >= 5 && x < 11 && y >= 7 && y < 13;
      // ASSERT stops at the first wrong pixel, so a misplaced square does not report up to 256
      // failures.
      ASSERT_EQ(Alpha(pixels, 16, x, y), inside ? 255 : 0) << x << ", " << y;
    }
  }
  // Pixel (6, 8) lies inside the red square; 255 followed by 0 shows that red is the first byte.
  const std::size_t at = (8u * 16 + 6) * 4;
  EXPECT_EQ(pixels[at], 255);
  EXPECT_EQ(pixels[at + 1], 0);
  EXPECT_TRUE(svg::Rasterize(document, 0, 16, {}).empty());
  EXPECT_TRUE(svg::Rasterize(document, 16, -1, {}).empty());
}

TEST(SvgRasterize, StrokeOverrideOutlineAndMonochromeAndTheDocumentStaysAsItWas) {
  const std::string text =
      Doc("<polyline points=\"2,10 18,10\" fill=\"none\" stroke=\"#000\" stroke-width=\"1\"/>"
          "<polygon points=\"4,14 8,14 8,18 4,18\" fill=\"#000\" fill-opacity=\"0.25\"/>");
  const svg::Document document = MustParse(text);
  // Taken before any option is used, as the baseline for the comparisons at the end.
  const auto plain = svg::Rasterize(document, 20, 20, {});

  // The override is in pixels: at scale 2 a 6-pixel stroke spans rows 17 to 22.
  const auto wide = svg::Rasterize(document, 40, 40, {.scale = 2, .strokeWidth = 6, .overrideStrokeWidth = true});
  EXPECT_EQ(Alpha(wide, 40, 20, 17), 255);
  EXPECT_EQ(Alpha(wide, 40, 20, 22), 255);
  // The line at y = 10 lies at 20 when scaled by 2, and three pixels each way reach from 17 to 23,
  // so row 16 stays empty.
  EXPECT_EQ(Alpha(wide, 40, 20, 16), 0);
  // Without the override the stroke scales with the drawing: 1 unit becomes 2 pixels, rows 19 and
  // 20.
  const auto thin = svg::Rasterize(document, 40, 40, {.scale = 2});
  EXPECT_EQ(Alpha(thin, 40, 20, 17), 0);

  // An outline of 1 pixel widens the stroke and strokes the fill in its own paint.
  const auto outlined = svg::Rasterize(document, 20, 20, {.outlineWidth = 1});
  // The plain stroke ends at y = 9.5 and row 8 ends at 9, so the outline must add more than half a
  // pixel on this side. It may cover the row in part, hence no exact value.
  EXPECT_GT(Alpha(outlined, 20, 10, 8), 0);
  EXPECT_EQ(Alpha(plain, 20, 10, 8), 0);
  // Column 3 lies just left of the fill, which starts at x = 4.
  EXPECT_GT(Alpha(outlined, 20, 3, 16), 0);
  EXPECT_EQ(Alpha(plain, 20, 3, 16), 0);
  EXPECT_GT(CoveredPixels(outlined), CoveredPixels(plain));

  // Monochrome draws the faint fill fully opaque.
  EXPECT_EQ(Alpha(plain, 20, 6, 16), 63);  // 0.25 of 255, truncated
  EXPECT_EQ(Alpha(svg::Rasterize(document, 20, 20, {.monochrome = true}), 20, 6, 16), 255);

  // Every option above was undone: the same call gives the same pixels, and so does a fresh parse.
  EXPECT_EQ(svg::Rasterize(document, 20, 20, {}), plain);
  // The fresh parse is needed as well: two equal renderings of one document would not show a
  // change that had been there since the first call.
  EXPECT_EQ(svg::Rasterize(MustParse(text), 20, 20, {}), plain);
  // Bounds depend on the stroke width, so they would show an override or outline left behind in
  // the document.
  const svg::Box before = svg::Bounds(MustParse(text));
  const svg::Box after = svg::Bounds(document);
  EXPECT_EQ(after.width, before.width);
  EXPECT_EQ(after.height, before.height);
}

TEST(SvgRasterize, MonochromeTurnsGradientsBlackAndOpacityFull) {
  const svg::Document document =
      MustParse(Doc("<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"#f00\"/><stop offset=\"1\" "
                    "stop-color=\"#00f\"/></linearGradient></defs>"
                    "<rect x=\"0\" y=\"0\" width=\"20\" height=\"10\" fill=\"url(#g)\" opacity=\"0.5\"/>"));
  const auto colour = svg::Rasterize(document, 20, 20, {});
  const auto mono = svg::Rasterize(document, 20, 20, {.monochrome = true});
  // Pixel (2, 5) is near the red end, at about an eighth of the way, so red is about 223.
  // Multiplied by the opacity it would be about 111, so the check for more than 128 also fixes
  // that colours are not premultiplied by alpha.
  const std::size_t at = (5u * 20 + 2) * 4;
  EXPECT_GT(colour[at], 128);
  EXPECT_EQ(colour[at + 3], 127);
  EXPECT_EQ(mono[at], 0);
  EXPECT_EQ(mono[at + 1], 0);
  EXPECT_EQ(mono[at + 2], 0);
  EXPECT_EQ(mono[at + 3], 255);
  // The gradient is back afterwards.
  EXPECT_EQ(svg::Rasterize(document, 20, 20, {}), colour);
}

}  // namespace
