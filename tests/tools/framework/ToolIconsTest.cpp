// The tools' pictures: the catalogue's texts, the white palette icons, pointer-style cursors
// with their hot spots on the pictures' working points, precision cursors around the
// crosshair, the faint wash, and the composition against a reference computed here. The
// images are also written as PNG files for pngcheck and an independent reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "document/ExternalTool.h"
#include "render/ImageCodec.h"
#include "svg/Svg.h"
#include "tools/ToolIcons.h"

namespace tools {
namespace {

using Pixels = std::vector<std::uint8_t>;

/// The listed tools' picture names and, for pointer-style ones, the working point.
struct Picture {
  // The name without its folder: the tests put "icons/" in front to get the catalogue key, so
  // "line" stands for "icons/line".
  const char* name;
  bool pointer;
  // The working point is in the picture's own units, before the picture is centred in the cursor.
  // It stays 0, 0 for precision pictures, where Make doesn't read it.
  double hotX = 0;
  double hotY = 0;
};

// Most tests loop over this table, and the catalogue test builds its expected key set from it. A
// picture added to the catalogue therefore needs a row here too, or that test fails on the extra
// key.
const std::vector<Picture> kPictures = {
    {"select", true, 5, 2.5}, {"eraser", true, 4, 20},   {"line", true, 4, 20},  {"freehand", false},
    {"arc", false},           {"rectangle", false},      {"circle", false},      {"polygon", false},
    {"extrude", false},       {"offset", false},         {"sweep", false},       {"fillet", false},
    {"chamfer", false},       {"bevel", false},          {"move", false},        {"rotate", false},
    {"scale", false},         {"flip", false},           {"measure", false},     {"dimension", false},
    {"text", false},          {"section-plane", false},  {"paint", true, 4, 20}, {"material-picker", true, 4, 20},
    {"orbit", true, 12, 12},  {"pan", true, 14.6, 14.7}, {"zoom", true, 10, 10},
};

// The precision factory takes no point because its hot spot doesn't depend on the picture: the
// tests below expect 9, 9 for each of them.
ToolIcon Make(const Picture& picture) {
  return picture.pointer ? MakePointerToolIcon(picture.name, picture.hotX, picture.hotY)
                         : MakePrecisionToolIcon(picture.name);
}

// Pixels are stored row by row with four bytes each, alpha last. In a 32-pixel image, 9, 9 starts
// at byte (9 * 32 + 9) * 4 = 1188. Nothing checks the range, so x and y must lie inside the image
// and `side` must be its true width.
const std::uint8_t* At(const Pixels& pixels, int side, int x, int y) {
  return pixels.data() + (static_cast<std::size_t>(y) * side + x) * 4;
}

/// Where MakePointerToolIcon puts a picture: centred in 32 pixels at scale 1.
std::pair<double, double> PointerOffset(const svg::Document& document) {
  // The box's own corner is subtracted because a drawing rarely starts at 0. A box at x 4 with
  // width 16 gives (32 - 16) / 2 - 4 = 4, which puts the drawn part at 8 to 24. Rounding keeps the
  // offset whole, which the hot spot tests rely on.
  const svg::Box box = svg::Bounds(document);
  return {std::round((32 - box.width) / 2 - box.x), std::round((32 - box.height) / 2 - box.y)};
}

/// The cursor the layers should give, composed here from raw rasterisations: light strokes
/// over a dark rim over the 40 per cent wash, premultiplied, then divided out.
Pixels ReferenceCursor(const std::vector<CursorLayer>& layers) {
  // Gives one coverage value from 0 to 1 for each of the 32 x 32 pixels. `filter` picks the part
  // of the drawing, 1 for the strokes and 2 for the faint fills, and `growth` widens the outline.
  // Where layers overlap the largest value counts, not the sum: 0.6 and 0.5 give 0.6, so the
  // result can't pass 1.
  const auto coverage = [&](std::uint32_t filter, double growth) {
    std::vector<double> most(1024, 0.0);
    for (const CursorLayer& layer : layers) {
      svg::RasterizeOptions options;
      options.scale = layer.scale;
      options.translateX = layer.offsetX;
      options.translateY = layer.offsetY;
      options.layers = filter;
      options.strokeWidth = layer.strokeWidth;
      options.overrideStrokeWidth = layer.overrideStrokeWidth;
      options.outlineWidth = growth;
      options.monochrome = true;
      const Pixels drawn = svg::Rasterize(*layer.document, 32, 32, options);
      // Only the alpha byte matters here. The colours are put in later, when the three coverages
      // are stacked.
      for (int i = 0; i < 1024; ++i) most[i] = std::max(most[i], drawn[i * 4 + 3] / 255.0);
    }
    return most;
  };
  // Rim and core come from the same strokes, the rim widened by 1.25. The dark colour therefore
  // shows where the widened stroke reaches past the light one.
  const auto wash = coverage(2, 0), rim = coverage(1, 1.25), core = coverage(1, 0);
  Pixels out(4096, 0);
  for (int i = 0; i < 1024; ++i) {
    const std::array<double, 3> light = {250, 250, 247}, dark = {18, 22, 25};
    // Stack bottom to top with the "over" rule on premultiplied colours.
    double a = 0.4 * wash[i];
    std::array<double, 3> c = {dark[0] * a, dark[1] * a, dark[2] * a};
    // The rim must come before the core, or the wider dark shape would hide the light strokes. For
    // a half covered rim pixel over full wash, alpha becomes 0.5 + 0.4 * (1 - 0.5) = 0.7.
    for (const auto& [alpha, colour] : {std::pair{rim[i], dark}, std::pair{core[i], light}}) {
      for (int j = 0; j < 3; ++j) c[j] = colour[j] * alpha + c[j] * (1 - alpha);
      a = alpha + a * (1 - alpha);
    }
    // An empty pixel keeps its four zero bytes, and the division by alpha below never meets a
    // zero.
    if (a <= 0) continue;
    // Dividing by alpha turns the premultiplied colour back into a straight one. With wash alone,
    // red is 18 * 0.4 = 7.2, and 7.2 / 0.4 gives 18 again, so a faint pixel keeps the full dark
    // colour. The clamp keeps the cast to a byte in range.
    for (int j = 0; j < 3; ++j)
      out[i * 4 + j] = static_cast<std::uint8_t>(std::clamp(std::round(c[j] / a), 0.0, 255.0));
    out[i * 4 + 3] = static_cast<std::uint8_t>(std::clamp(std::round(a * 255), 0.0, 255.0));
  }
  return out;
}

// Allows a difference of 1 in each byte, since the two sides may round differently. The assertions
// inside stop this helper at the first bad byte, so one wrong image gives one message, but the
// calling test carries on.
void ExpectSameImage(const Pixels& actual, const Pixels& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  // The message works the position out of the byte index, for images 32 pixels wide: byte 1191 is
  // pixel 297, which is 9, 9, and channel 3.
  for (std::size_t i = 0; i < actual.size(); ++i) {
    ASSERT_LE(std::abs(int{actual[i]} - int{expected[i]}), 1)
        << "pixel " << i / 4 % 32 << ", " << i / 4 / 32 << " channel " << i % 4;
  }
}

TEST(ToolIconCatalog, HoldsEveryPictureSortedAndEachParses) {
  std::set<std::string> expected = {"cursors/crosshair"};
  for (const Picture& picture : kPictures) expected.insert(std::string("icons/") + picture.name);
  std::set<std::string> keys;
  // Matches opening tags only: in a closing tag the slash follows the bracket, and the pattern
  // wants a letter there.
  const std::regex element("<\\s*([A-Za-z][A-Za-z0-9-]*)");
  for (std::size_t i = 0; i < ToolIconCatalog.size(); ++i) {
    const ToolIconSvg& entry = ToolIconCatalog[i];
    SCOPED_TRACE(std::string(entry.key));
    // Strictly less also rules out duplicate keys, which the set of keys would silently merge.
    if (i > 0) EXPECT_LT(ToolIconCatalog[i - 1].key, entry.key);
    keys.insert(std::string(entry.key));
    auto parsed = svg::Parse(entry.svg);
    // This has to stop the test, because the lines below read through `parsed`, which holds no
    // document after an error.
    ASSERT_TRUE(parsed) << parsed.error();
    // The crosshair is drawn in the cursor's own 32-unit frame and used at scale 1. The tool
    // pictures share a 24-unit frame.
    const double side = entry.key == "cursors/crosshair" ? 32 : 24;
    EXPECT_EQ(parsed->Size().width, side);
    EXPECT_EQ(parsed->Size().height, side);
    // Inside its frame, and drawn with the four elements only.
    const svg::Box box = svg::Bounds(*parsed);
    EXPECT_GE(box.x, 0);
    EXPECT_GE(box.y, 0);
    EXPECT_LE(box.x + box.width, side);
    EXPECT_LE(box.y + box.height, side);
    const std::string text(entry.svg);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), element); it != std::sregex_iterator(); ++it) {
      const std::string name = (*it)[1];
      EXPECT_TRUE(name == "svg" || name == "polygon" || name == "polyline" || name == "circle") << name;
    }
  }
  // Comparing whole sets catches both a missing picture and one that no tool in the table uses.
  EXPECT_EQ(keys, expected);
}

TEST(ToolIconCatalog, FindsOnlyTheExactKey) {
  const auto line = FindToolIconSvg("icons/line");
  ASSERT_NE(line, ToolIconCatalog.end());
  EXPECT_EQ(line->key, "icons/line");
  // Near misses: a cut key, a trailing space, another case, the name without its folder and the
  // empty key. Each must give the end iterator, not a neighbour in the sorted list.
  for (const char* key : {"icons/lin", "icons/line ", "ICONS/LINE", "line", ""}) {
    EXPECT_EQ(FindToolIconSvg(key), ToolIconCatalog.end()) << key;
  }
}

// The key has to appear in what the dying process prints, so the message tells which picture is
// absent. GoogleTest runs suites whose names end in DeathTest before the others, which puts this
// one ahead of the test that starts threads.
TEST(ToolIconCatalogDeathTest, AMissingPictureStopsTheProgram) {
  EXPECT_DEATH((void)LoadToolIconSvg("icons/no-such-tool"), "icons/no-such-tool");
}

TEST(ToolIcons, PaletteIconsAreWhiteWithThePictureInTheAlpha) {
  for (const Picture& picture : kPictures) {
    SCOPED_TRACE(picture.name);
    const ToolIcon icon = Make(picture);
    const IconView view = icon.IconView();
    // The view points into the icon's own buffer and holds no copy, so an icon must outlive the
    // views taken from it.
    EXPECT_EQ(view.pixels, icon.iconPixels.data());
    EXPECT_EQ(view.width, 48u);
    EXPECT_EQ(view.height, 48u);
    EXPECT_EQ(view.hotSpotX, 0);
    EXPECT_EQ(view.hotSpotY, 0);
    const svg::Document document = LoadToolIconSvg(std::string("icons/") + picture.name);
    // Scale 2 turns the 24-unit frame into the icon's 48 pixels.
    const Pixels drawn = svg::Rasterize(document, 48, 48, {.scale = 2.0});
    ASSERT_EQ(icon.iconPixels.size(), drawn.size());
    int covered = 0;
    for (std::size_t i = 0; i < drawn.size(); i += 4) {
      // The colour is checked in transparent pixels too: they must be white with alpha 0, not
      // black.
      ASSERT_EQ(icon.iconPixels[i], 255) << "pixel " << i / 4;
      ASSERT_EQ(icon.iconPixels[i + 1], 255) << "pixel " << i / 4;
      ASSERT_EQ(icon.iconPixels[i + 2], 255) << "pixel " << i / 4;
      ASSERT_EQ(icon.iconPixels[i + 3], drawn[i + 3]) << "pixel " << i / 4;
      covered += drawn[i + 3] > 0 ? 1 : 0;
    }
    // 48 * 48 / 20 is 115, so at least 116 of the 2304 pixels, about five per cent, must carry
    // some alpha.
    EXPECT_GT(covered, 48 * 48 / 20) << "the picture should fill a fair part of the icon";
  }
}

/// A palette icon's alpha as the tool strip shows it, at 24 pixels (each the mean of four).
std::vector<double> ShownAlpha(const ToolIcon& icon) {
  std::vector<double> shown;
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 24; ++x) {
      double sum = 0;
      // k runs through a 2 x 2 block: k % 2 is the column and k / 2 the row, so k = 3 reads 2x +
      // 1, 2y + 1. The last shown pixel, 23, 23, reads up to 47, 47, the icon's last one.
      for (int k = 0; k < 4; ++k) sum += At(icon.iconPixels, 48, 2 * x + k % 2, 2 * y + k / 2)[3];
      shown.push_back(sum / 4);
    }
  }
  return shown;
}

/// The normalised correlation of two pictures of the same size.
double Likeness(const std::vector<double>& a, const std::vector<double>& b) {
  // The result runs from -1 to 1, and pictures that differ only in overall strength still score 1.
  // Both lists must have the same length. A picture of one even value has no variance, and 0 / 0
  // gives NaN, which fails the comparison in the test below.
  double ma = 0, mb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    ma += a[i] / static_cast<double>(a.size());
    mb += b[i] / static_cast<double>(b.size());
  }
  double cross = 0, va = 0, vb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    cross += (a[i] - ma) * (b[i] - mb);
    va += (a[i] - ma) * (a[i] - ma);
    vb += (b[i] - mb) * (b[i] - mb);
  }
  return cross / std::sqrt(va * vb);
}

TEST(ToolIcons, NoTwoPaletteIconsLookAlikeAtTheSizeTheStripShows) {
  // The disc of Circle and the hexagon of Polygon, alike by design, correlate at 0.87.
  std::vector<std::vector<double>> shown;
  // Each icon is rendered once and kept, since each is compared with all the others.
  for (const Picture& picture : kPictures) shown.push_back(ShownAlpha(Make(picture)));
  for (std::size_t i = 0; i < kPictures.size(); ++i) {
    for (std::size_t j = i + 1; j < kPictures.size(); ++j) {
      EXPECT_LT(Likeness(shown[i], shown[j]), 0.88) << kPictures[i].name << " and " << kPictures[j].name;
    }
  }
}

// The hot spot is the pixel that contains the working point, hence floor and not round. With a
// whole offset of 4, the pan picture's 14.6 lands at 18.6, which is pixel 18.
TEST(ToolIcons, PointerHotSpotsLandOnTheWorkingPoints) {
  for (const Picture& picture : kPictures) {
    if (!picture.pointer) continue;
    SCOPED_TRACE(picture.name);
    const ToolIcon icon = Make(picture);
    const auto [offsetX, offsetY] = PointerOffset(LoadToolIconSvg(std::string("icons/") + picture.name));
    EXPECT_EQ(icon.hotSpotX, static_cast<int>(std::floor(offsetX + picture.hotX)));
    EXPECT_EQ(icon.hotSpotY, static_cast<int>(std::floor(offsetY + picture.hotY)));
    // These four stop the test because At would otherwise read outside the 32 x 32 cursor.
    ASSERT_GE(icon.hotSpotX, 0);
    ASSERT_GE(icon.hotSpotY, 0);
    ASSERT_LT(icon.hotSpotX, 32);
    ASSERT_LT(icon.hotSpotY, 32);
    EXPECT_GT(At(icon.cursorPixels, 32, icon.hotSpotX, icon.hotSpotY)[3], 0) << "the hot spot is off the picture";
    const IconView view = icon.CursorView();
    EXPECT_EQ(view.pixels, icon.cursorPixels.data());
    EXPECT_EQ(view.width, 32u);
    EXPECT_EQ(view.height, 32u);
    EXPECT_EQ(view.hotSpotX, icon.hotSpotX);
    EXPECT_EQ(view.hotSpotY, icon.hotSpotY);
  }
}

TEST(ToolIcons, TheLineTipAndTheSelectTipAreTheHotSpots) {
  // The pencil's tip is a corner of its outline: the pixel there is solidly drawn.
  const ToolIcon line = MakePointerToolIcon("line", 4, 20);
  const auto [lineX, lineY] = PointerOffset(LoadToolIconSvg("icons/line"));
  // Comparing a whole pixel with a double works here because PointerOffset rounds its result.
  EXPECT_EQ(line.hotSpotX, lineX + 4);
  EXPECT_EQ(line.hotSpotY, lineY + 20);
  EXPECT_GE(At(line.cursorPixels, 32, line.hotSpotX, line.hotSpotY)[3], 128);

  // The arrow's tip lies half a unit down a pixel: the floor drops the half.
  const ToolIcon select = MakePointerToolIcon("select", 5, 2.5);
  const auto [selectX, selectY] = PointerOffset(LoadToolIconSvg("icons/select"));
  // The sum below holds only for a whole offset: with 4, the tip is at 6.5 and its pixel is 6, the
  // same as 4 + 2.
  ASSERT_EQ(selectY, std::floor(selectY));
  EXPECT_EQ(select.hotSpotX, selectX + 5);
  EXPECT_EQ(select.hotSpotY, selectY + 2);
  EXPECT_GT(At(select.cursorPixels, 32, select.hotSpotX, select.hotSpotY)[3], 0);
}

TEST(ToolIcons, PrecisionCursorsCentreTheCrosshairOnTheHotSpotAndThePictureBelowRight) {
  const svg::Document crosshair = LoadToolIconSvg("cursors/crosshair");
  const std::vector<CursorLayer> crosshairOnly = {{&crosshair, 1.0, 0, 0, 0, false}};
  // The crosshair alone, in its own stroke widths, is what each precision cursor is compared with
  // below.
  const Pixels bare = ComposeToolCursor(crosshairOnly);
  for (const Picture& picture : kPictures) {
    if (picture.pointer) continue;
    SCOPED_TRACE(picture.name);
    const ToolIcon icon = Make(picture);
    EXPECT_EQ(icon.hotSpotX, 9);
    EXPECT_EQ(icon.hotSpotY, 9);
    EXPECT_EQ(icon.CursorView().hotSpotX, 9);
    EXPECT_EQ(icon.CursorView().hotSpotY, 9);
    // The hot spot sits in the gap, with the four arms at the same distances around it.
    EXPECT_EQ(At(icon.cursorPixels, 32, 9, 9)[3], 0);
    // The arms are tested at 3 to 6 pixels from the centre, which covers pixels 3 to 6 and 12 to
    // 15 on both axes.
    for (int d = 3; d <= 6; ++d) {
      for (const auto [x, y] : {std::pair{9 - d, 9}, std::pair{9 + d, 9}, std::pair{9, 9 - d}, std::pair{9, 9 + d}}) {
        const std::uint8_t* p = At(icon.cursorPixels, 32, x, y);
        EXPECT_GE(p[3], 250) << x << ", " << y;
        EXPECT_GE(p[0], 200) << x << ", " << y << ": the arms are light";
      }
    }
    // The small picture changes nothing left of or above the lower right square (its rim
    // may reach a pixel or two out of it), and it is there.
    int inSquare = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        const bool differs =
            !std::equal(At(icon.cursorPixels, 32, x, y), At(icon.cursorPixels, 32, x, y) + 4, At(bare, 32, x, y));
        // The small picture is centred in a 17-pixel square that starts at 15. Its rim may reach
        // two pixels out, to 13, so a change further left or above means the picture has moved or
        // grown.
        if (x < 13 || y < 13) {
          ASSERT_FALSE(differs) << x << ", " << y;
        } else {
          inSquare += differs ? 1 : 0;
        }
      }
    }
    // The part that may change is 19 x 19 = 361 pixels. More than 30 changed ones show that the
    // picture was really drawn.
    EXPECT_GT(inSquare, 30);
  }
}

TEST(ToolIcons, AFaintFillAloneGivesTheDarkWash) {
  // A faint disc with a partial edge and an opaque stroke far from it.
  auto document = svg::Parse(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 32 32\" width=\"32\" height=\"32\">"
      "<circle cx=\"10.3\" cy=\"12.6\" r=\"7.2\" fill=\"#000\" fill-opacity=\"0.22\"/>"
      "<polyline points=\"26,4 26,28\" fill=\"none\" stroke=\"#000\" stroke-width=\"2\"/></svg>");
  ASSERT_TRUE(document) << document.error();
  const std::vector<CursorLayer> layers = {{&*document, 1.0, 0, 0, 0, false}};
  const Pixels cursor = ComposeToolCursor(layers);
  // Layer filter 2 leaves the opaque stroke out, so this image holds the disc's coverage alone.
  const Pixels disc = svg::Rasterize(*document, 32, 32, {.layers = 2, .monochrome = true});
  int full = 0, partial = 0;
  for (int y = 0; y < 32; ++y) {
    // The disc ends at 10.3 + 7.2 = 17.5 and the stroke starts at 25, so stopping before 22 keeps
    // the stroke and its rim out of the comparison.
    for (int x = 0; x < 22; ++x) {
      const double coverage = At(disc, 32, x, y)[3] / 255.0;
      const std::uint8_t* p = At(cursor, 32, x, y);
      // Full coverage gives 0.4 * 255 = 102 and half coverage 51. The fill's own opacity of 0.22
      // plays no part in this.
      ASSERT_EQ(p[3], std::lround(0.4 * 255 * coverage)) << x << ", " << y;
      if (coverage == 0) {
        ASSERT_EQ(p[0] + p[1] + p[2], 0) << x << ", " << y;
        continue;
      }
      (coverage == 1 ? full : partial) += 1;
      // The colour is the same at the partly covered edge as in the middle; only the alpha falls
      // off there.
      ASSERT_EQ(p[0], 18) << x << ", " << y;
      ASSERT_EQ(p[1], 22) << x << ", " << y;
      ASSERT_EQ(p[2], 25) << x << ", " << y;
    }
  }
  // Both kinds of pixel must occur, or the loop could pass without having tested the inside or the
  // edge.
  EXPECT_GT(full, 50);
  EXPECT_GT(partial, 10);
  EXPECT_EQ(At(cursor, 32, 12, 12)[3], 102);  // round(0.4 x 255)
  // The stroke (x 25 to 27) is off-white, with a fully dark rim pixel beside it.
  const std::uint8_t* stroke = At(cursor, 32, 25, 16);
  EXPECT_EQ(std::vector<int>(stroke, stroke + 4), (std::vector<int>{250, 250, 247, 255}));
  // Pixel 24 spans 24 to 25 and touches the stroke's left edge, so the rim has to cover it
  // completely.
  const std::uint8_t* rim = At(cursor, 32, 24, 16);
  EXPECT_EQ(std::vector<int>(rim, rim + 4), (std::vector<int>{18, 22, 25, 255}));
}

TEST(ToolIcons, CursorsEqualTheReferenceComposition) {
  // A pointer-style cursor: one layer, strokes 2 pixels wide.
  const ToolIcon line = MakePointerToolIcon("line", 4, 20);
  const svg::Document pencil = LoadToolIconSvg("icons/line");
  const auto [x, y] = PointerOffset(pencil);
  ExpectSameImage(line.cursorPixels, ReferenceCursor({{&pencil, 1.0, x, y, 2.0, true}}));

  // A precision cursor: the crosshair with its own widths and the small picture.
  const ToolIcon circle = MakePrecisionToolIcon("circle");
  const svg::Document crosshair = LoadToolIconSvg("cursors/crosshair");
  const svg::Document disc = LoadToolIconSvg("icons/circle");
  const svg::Box box = svg::Bounds(disc);
  // The picture is shrunk by 0.625 and centred in the 17 pixels from 15 to 32. A box at 2 with
  // width 20 becomes 12.5 wide, and (17 - 12.5) / 2 + 15 - 1.25 gives 16.
  const double bx = std::round((17 - box.width * 0.625) / 2 + 15 - box.x * 0.625);
  const double by = std::round((17 - box.height * 0.625) / 2 + 15 - box.y * 0.625);
  ExpectSameImage(circle.cursorPixels,
                  ReferenceCursor({{&crosshair, 1.0, 0, 0, 0, false}, {&disc, 0.625, bx, by, 1.7, true}}));
}

TEST(ToolIcons, CoverageIsTheMostOfTheLayers) {
  const svg::Document zoom = LoadToolIconSvg("icons/zoom");
  const std::vector<CursorLayer> left = {{&zoom, 1.0, 0, 0, 2.0, true}};
  // The same picture shifted by 8, 6. Both copies are in `both`, where their coverages can meet.
  const std::vector<CursorLayer> right = {{&zoom, 1.0, 8, 6, 2.0, true}};
  const std::vector<CursorLayer> both = {left[0], right[0]};
  const auto a = RenderCursorCoverage(left, 0, 0);
  const auto b = RenderCursorCoverage(right, 0, 0);
  const auto ab = RenderCursorCoverage(both, 0, 0);
  ASSERT_EQ(ab.size(), 1024u);
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(ab[i], std::max(a[i], b[i])) << i;
  // Guards the loop above: if the two coverages were equal, taking the larger would prove nothing.
  EXPECT_NE(a, b);
  // With the last argument at 1.25 the strokes are widened, so more pixels must have some coverage
  // than without it.
  const auto grown = RenderCursorCoverage(left, 0, 1.25);
  EXPECT_GT(std::count_if(grown.begin(), grown.end(), [](double c) { return c > 0; }),
            std::count_if(a.begin(), a.end(), [](double c) { return c > 0; }));
}

TEST(ToolIcons, PrecisionCursorsMadeOnManyThreadsAtOnceAreTheSame) {
  // Every precision cursor draws the one shared crosshair.
  const Pixels expected = MakePrecisionToolIcon("circle").cursorPixels;
  // Each thread writes its own element. A std::vector<bool> would not do here, since it packs
  // several flags into one byte and the writes would race.
  std::array<bool, 8> same{};
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < same.size(); ++t) {
    // `t` is copied because the loop changes it. The other two are references and stay valid,
    // since all the threads are joined before the test ends.
    threads.emplace_back([&same, &expected, t] {
      bool all = true;
      // After the first mismatch the && skips the remaining rounds of that thread.
      for (int i = 0; i < 12; ++i) all = all && MakePrecisionToolIcon("circle").cursorPixels == expected;
      same[t] = all;
    });
  }
  // The flags may only be read after the joins, which also make the threads' writes visible here.
  for (std::thread& thread : threads) thread.join();
  for (std::size_t t = 0; t < same.size(); ++t) EXPECT_TRUE(same[t]) << "thread " << t;
}

TEST(ToolIcons, AnIconWithoutCursorPixelsHasAZeroCursorView) {
  // The icon is gone after this statement. The view can still be read because it holds a null
  // pointer and plain numbers.
  const IconView view = ToolIcon{}.CursorView();
  EXPECT_EQ(view.pixels, nullptr);
  EXPECT_EQ(view.width, 0u);
  EXPECT_EQ(view.height, 0u);
  EXPECT_EQ(view.hotSpotX, 0);
  EXPECT_EQ(view.hotSpotY, 0);
}

// Debian's interpreter: python3-pil is installed for it, whatever python3 PATH finds first.
constexpr const char* kPython = "/usr/bin/python3";

TEST(ToolIcons, ImagesWrittenAsPngReadBackTheSameElsewhere) {
  using testing_support::RunCommand;
  using testing_support::ShellQuote;
  const bool havePngcheck = testing_support::HasTool("pngcheck");
  // Tries the import itself, because the interpreter may be there without the imaging package.
  const bool havePil = RunCommand(std::string(kPython) + " -c 'import PIL'").exitCode == 0;
  // One reader is enough to run the test; each is then used only if it was found.
  if (!havePngcheck && !havePil) GTEST_SKIP() << "neither pngcheck nor python3-pil is installed";
  testing_support::TempDir folder;
  std::vector<std::string> paths;
  Pixels expected;  // every image's pixels, in the order of `paths`
  for (const Picture& picture : kPictures) {
    const ToolIcon icon = Make(picture);
    // Pointers to the two buffers keep the list from copying the pixels. `icon` outlives this
    // loop, so they stay valid.
    for (const auto& [suffix, side, pixels] :
         {std::tuple{"icon", 48u, &icon.iconPixels}, std::tuple{"cursor", 32u, &icon.cursorPixels}}) {
      const auto png = drawing::EncodePng({side, side, *pixels});
      ASSERT_TRUE(png) << picture.name << " " << suffix << ": " << png.error();
      // The ending, as in "line-icon.png", is how the pngcheck part below tells a 48-pixel icon
      // from a 32-pixel cursor.
      const auto path = folder.Path() / (std::string(picture.name) + "-" + suffix + ".png");
      testing_support::WriteBytes(path, *png);
      paths.push_back(path.string());
      expected.insert(expected.end(), pixels->begin(), pixels->end());
    }
  }
  std::string quoted;
  // Each path brings its own leading space, so the whole string can be put straight after a
  // command.
  for (const std::string& path : paths) quoted += " " + ShellQuote(path);
  if (havePngcheck) {
    const auto checked = RunCommand("pngcheck" + quoted);
    EXPECT_EQ(checked.exitCode, 0) << checked.output;
    for (const std::string& path : paths) {
      const bool icon = path.ends_with("-icon.png");
      // Only the start of the report line is compared, up to the colour type; what follows it may
      // vary.
      const std::string line = "OK: " + path + (icon ? " (48x48, 32-bit RGB+alpha" : " (32x32, 32-bit RGB+alpha");
      EXPECT_NE(checked.output.find(line), std::string::npos) << line << "\n" << checked.output;
    }
  }
  if (havePil) {
    // The script writes the raw pixels of all the files in argument order, which is the order
    // `expected` was filled in. For 27 pictures that is 27 * (9216 + 4096) = 359424 bytes.
    const auto read = RunCommand(std::string(kPython) + " -c " +
                                 ShellQuote("import sys\nfrom PIL import Image\nfor name in sys.argv[1:]:\n"
                                            "    im = Image.open(name)\n    assert im.mode == 'RGBA', name\n"
                                            "    sys.stdout.buffer.write(im.tobytes())\n") +
                                 quoted);
    // The output can be raw image bytes, so the message is cut to 2000 of them.
    ASSERT_EQ(read.exitCode, 0) << read.output.substr(0, 2000);
    // Comparing inside EXPECT_TRUE keeps a failure short, without printing the two byte lists.
    EXPECT_TRUE(Pixels(read.output.begin(), read.output.end()) == expected);
  }
}

}  // namespace
}  // namespace tools
