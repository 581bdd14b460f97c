// The icons in the real window, judged by grabs: each icon-font glyph of the file browser and
// of the Scripting menu is the picture its use names (matched against every glyph of the
// icon font rasterised here from the font the program embeds), the tool strip's Fillet,
// Chamfer and Bevel show their own pictures and differ from one another, and the About
// wordmark's lettering is sharp.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <imstb_truetype.h>

#include "app/support/ScreenPixels.h"
#include "app/support/WindowActions.h"
#include "app/support/WindowHarness.h"
#include "support/ScratchFolder.h"
#include "svg/Svg.h"
#include "tools/ToolIcons.h"

namespace gui::detail {
extern const unsigned char kGuiFont_icons[];
extern const std::size_t kGuiFont_icons_size;
}  // namespace gui::detail

namespace {

namespace fs = std::filesystem;
using app_testing::GrabImage;
using app_testing::WindowHarness;
using Rect = std::array<double, 4>;

/// A grey image, values 0 to 1.
struct Grey {
  int width = 0;
  int height = 0;
  std::vector<double> v;
  [[nodiscard]] double At(int x, int y) const { return v[static_cast<std::size_t>(y) * width + x]; }
};

/// The grab's luminance over [x0, x1) × [y0, y1).
Grey Crop(const GrabImage& grab, int x0, int y0, int x1, int y1) {
  Grey out;
  out.width = std::max(0, x1 - x0);
  out.height = std::max(0, y1 - y0);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const bool inside = x >= 0 && y >= 0 && x < grab.width && y < grab.height;
      const app_testing::Pixel p = inside ? grab.At(x, y) : app_testing::Pixel{0, 0, 0};
      out.v.push_back((0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]) / 255.0);
    }
  }
  return out;
}

/// The normalised correlation of `picture` with the part of `region` at (dx, dy); 0 where either is flat.
double Correlation(const Grey& picture, const Grey& region, int dx, int dy) {
  const double n = static_cast<double>(picture.width) * picture.height;
  double sp = 0, sr = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      sp += picture.At(x, y);
      sr += region.At(x + dx, y + dy);
    }
  }
  const double mp = sp / n, mr = sr / n;
  double cross = 0, vp = 0, vr = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const double a = picture.At(x, y) - mp, b = region.At(x + dx, y + dy) - mr;
      cross += a * b;
      vp += a * a;
      vr += b * b;
    }
  }
  return vp > 1e-9 && vr > 1e-9 ? cross / std::sqrt(vp * vr) : 0.0;
}

/// The best correlation of `picture` anywhere inside `region` (ink light or dark alike).
double BestMatch(const Grey& picture, const Grey& region) {
  double best = -1.0;
  for (int dy = 0; dy + picture.height <= region.height; ++dy) {
    for (int dx = 0; dx + picture.width <= region.width; ++dx) {
      best = std::max(best, std::fabs(Correlation(picture, region, dx, dy)));
    }
  }
  return best;
}

std::uint16_t U16(const unsigned char* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
std::uint32_t U32(const unsigned char* p) {
  return (static_cast<std::uint32_t>(U16(p)) << 16) | U16(p + 2);
}

/// The icon font the program embeds: its glyphs by code point, their names (its "post"
/// table) and their pictures rasterised as ImGui bakes them.
class IconFont {
 public:
  IconFont() {
    const unsigned char* data = gui::detail::kGuiFont_icons;
    if (stbtt_InitFont(&info_, data, 0) == 0) return;
    const std::uint16_t tables = U16(data + 4);
    for (std::uint16_t i = 0; i < tables; ++i) {
      const unsigned char* record = data + 12 + 16 * i;
      if (std::string(reinterpret_cast<const char*>(record), 4) == "post") ReadNames(data + U32(record + 8));
    }
  }

  /// The code point of U+E000..U+E016 whose glyph is named `name`; none without one.
  [[nodiscard]] std::optional<std::uint32_t> CodeOf(const std::string& name) const {
    for (std::uint32_t code = 0xE000; code <= 0xE016; ++code) {
      const int glyph = stbtt_FindGlyphIndex(&info_, static_cast<int>(code));
      if (glyph > 0 && static_cast<std::size_t>(glyph) < names_.size() && names_[glyph] == name) return code;
    }
    return std::nullopt;
  }

  /// The glyph's coverage at `pixels` pixels a line, cut to its ink.
  [[nodiscard]] Grey Picture(std::uint32_t code, float pixels) const {
    const float scale = stbtt_ScaleForPixelHeight(&info_, pixels);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBitmapBox(&info_, static_cast<int>(code), scale, scale, &x0, &y0, &x1, &y1);
    Grey out;
    out.width = x1 - x0;
    out.height = y1 - y0;
    if (out.width <= 0 || out.height <= 0) return {};
    std::vector<unsigned char> bytes(static_cast<std::size_t>(out.width) * out.height);
    stbtt_MakeCodepointBitmap(&info_, bytes.data(), out.width, out.height, out.width, scale, scale,
                              static_cast<int>(code));
    for (const unsigned char b : bytes) out.v.push_back(b / 255.0);
    return out;
  }

  /// The code point whose picture matches `region` best, with its score and the runner-up's.
  struct Verdict {
    std::uint32_t code = 0;
    double score = -1;
    double second = -1;
  };
  [[nodiscard]] Verdict Identify(const Grey& region, float pixels) const {
    Verdict verdict;
    for (std::uint32_t code = 0xE000; code <= 0xE016; ++code) {
      const Grey picture = Picture(code, pixels);
      if (picture.width == 0 || picture.width > region.width || picture.height > region.height) continue;
      const double score = BestMatch(picture, region);
      if (score > verdict.score) {
        verdict.second = verdict.score;
        verdict.score = score;
        verdict.code = code;
      } else {
        verdict.second = std::max(verdict.second, score);
      }
    }
    return verdict;
  }

 private:
  /// Names of a version 2 "post" table: an index per glyph, 258 and up into its own strings.
  void ReadNames(const unsigned char* post) {
    if (U32(post) != 0x00020000) return;
    const std::uint16_t count = U16(post + 32);
    const unsigned char* indices = post + 34;
    std::vector<std::string> own;
    const unsigned char* strings = indices + 2 * count;
    std::uint16_t highest = 0;
    for (std::uint16_t i = 0; i < count; ++i) highest = std::max(highest, U16(indices + 2 * i));
    for (int k = 258; k <= highest; ++k) {
      own.emplace_back(reinterpret_cast<const char*>(strings + 1), strings[0]);
      strings += 1 + strings[0];
    }
    for (std::uint16_t i = 0; i < count; ++i) {
      const std::uint16_t index = U16(indices + 2 * i);
      names_.push_back(index >= 258 ? own[index - 258] : index == 0 ? ".notdef" : "");
    }
  }

  stbtt_fontinfo info_{};
  std::vector<std::string> names_;
};

std::string Hex(std::uint32_t code) {
  std::ostringstream out;
  out << "U+" << std::hex << std::uppercase << code;
  return out.str();
}

std::optional<Rect> ParseRect(const std::optional<std::string>& answer) {
  std::istringstream in(answer.value_or(""));
  Rect rect{};
  if (!(in >> rect[0] >> rect[1] >> rect[2] >> rect[3])) return std::nullopt;
  return rect;
}

class IconWindowTest : public ::testing::Test {
 protected:
  fs::path Home() const { return scratch_.path() / "home"; }
  std::unique_ptr<WindowHarness> Start() {
    const fs::path channel = scratch_.path() / "channel";
    fs::create_directories(channel);
    auto app = std::make_unique<WindowHarness>(PLENORA_WINDOW_HARNESS, channel, std::nullopt,
                                               app_testing::ScratchEnvironment(scratch_.path()));
    EXPECT_TRUE(app->WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
    return app;
  }
  /// The grab of the screen as it is now, the pointer parked where it hovers nothing.
  std::optional<GrabImage> GrabNow(WindowHarness& app, const std::string& name) {
    const fs::path path = scratch_.path() / (name + ".ppm");
    if (!app.Grab(path)) return std::nullopt;
    return app_testing::ReadGrab(path);
  }
  /// Expects the icon font's glyph named `picture` at `code`, and that glyph drawn inside
  /// `area` of the grab (text drawn at 14 pixels a line).
  void ExpectGlyph(const GrabImage& grab, const std::string& use, const std::string& picture, std::uint32_t code,
                   int x0, int y0, int x1, int y1) {
    SCOPED_TRACE(use);
    const std::optional<std::uint32_t> named = font_.CodeOf(picture);
    ASSERT_TRUE(named) << "the icon font has no picture named \"" << picture << "\"";
    EXPECT_EQ(Hex(*named), Hex(code)) << "the picture \"" << picture << "\" sits at another code point";
    const IconFont::Verdict verdict = font_.Identify(Crop(grab, x0, y0, x1, y1), 14.0f);
    EXPECT_EQ(Hex(verdict.code), Hex(*named)) << "drawn: the glyph at " << Hex(verdict.code) << " (score "
                                               << verdict.score << ")";
    EXPECT_GT(verdict.score, 0.75);
    EXPECT_GT(verdict.score - verdict.second, 0.05) << "the runner-up scores " << verdict.second;
  }

  testing_support::ScratchFolder scratch_{"icon-window"};
  IconFont font_;
};

TEST_F(IconWindowTest, TheFileBrowserDrawsThePictureOfEachPlaceButtonAndEntry) {
  const fs::path project = Home() / "Documents" / "project";
  for (const char* place : {"Desktop", "Downloads", "Pictures"}) fs::create_directories(Home() / place);
  fs::create_directories(project / "sub");
  std::ofstream(project / "tool.js") << "print(1);\n";
  std::ofstream(project / "notes.txt") << "notes\n";
  std::ofstream(project / "view.png") << "png\n";
  std::ofstream(project / "house.plen") << "model\n";
  const std::unique_ptr<WindowHarness> app = Start();
  ASSERT_TRUE(app);
  // An import lists every file.
  ASSERT_EQ(app->Ask("opendialog", "2 0 - " + project.string()), "ok");
  ASSERT_TRUE(app->WaitForItem("Cancel"));
  // The pointer rests on the view, outside the dialog, so that no item shows hovered.
  ASSERT_TRUE(app->MoveTo(4, 300));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(app->Sync());
  ASSERT_TRUE(app->WaitForItem("\xEE\x80\x89 Home"));

  struct Labelled {
    const char* use;
    const char* label;  ///< the item's visible label
    const char* picture;
    std::uint32_t code;
  };
  // Sidebar items and list entries: the glyph begins the label at the item's left.
  const Labelled kRows[] = {
      {"Home place", "\xEE\x80\x89  Home", "home", 0xE009},
      {"Desktop place", "\xEE\x80\x8A  Desktop", "desktop", 0xE00A},
      {"Documents place", "\xEE\x80\x80  Documents", "document", 0xE000},
      {"Downloads place", "\xEE\x80\x8B  Downloads", "downloads", 0xE00B},
      {"Pictures place", "\xEE\x80\x88  Pictures", "picture", 0xE008},
      {"the / device", "\xEE\x80\x8C  /", "drive", 0xE00C},
      {"a folder", "\xEE\x80\x86  sub", "folder", 0xE006},
      {"a script file", "\xEE\x80\x85  tool.js", "console", 0xE005},
      {"another file", "\xEE\x80\x87  notes.txt", "file", 0xE007},
      {"an image", "\xEE\x80\x88  view.png", "picture", 0xE008},
      {"a model file", "\xEE\x80\x93  house.plen", "model", 0xE013},
      {"the Home crumb", "\xEE\x80\x89 Home", "home", 0xE009},
  };
  // Buttons: the glyph is the whole label, centred.
  const Labelled kButtons[] = {
      {"Back", "\xEE\x80\x8F", "back", 0xE00F},
      {"Parent folder", "\xEE\x80\x90", "up", 0xE010},
      {"New folder", "\xEE\x80\x8E", "new-folder", 0xE00E},
  };
  std::map<std::string, Rect> rects;
  for (const Labelled& row : kRows) {
    const std::optional<Rect> rect = app->ItemRect(row.label);
    ASSERT_TRUE(rect) << row.use << " is not drawn";
    rects[row.use] = *rect;
  }
  for (const Labelled& button : kButtons) {
    const std::optional<Rect> rect = app->ItemRect(button.label);
    ASSERT_TRUE(rect) << button.use << " is not drawn";
    rects[button.use] = *rect;
  }
  const std::optional<Rect> documents = app->ItemRect("Documents");
  const std::optional<Rect> search = ParseRect(app->Ask("itemexact", "##Search"));
  ASSERT_TRUE(documents && search);
  const std::optional<GrabImage> grab = GrabNow(*app, "browser");
  ASSERT_TRUE(grab);

  for (const Labelled& row : kRows) {
    const Rect& r = rects[row.use];
    ExpectGlyph(*grab, row.use, row.picture, row.code, static_cast<int>(r[0]) - 2, static_cast<int>(r[1]) - 2,
                static_cast<int>(r[0]) + 30, static_cast<int>(r[1] + r[3]) + 2);
  }
  for (const Labelled& button : kButtons) {
    const Rect& r = rects[button.use];
    ExpectGlyph(*grab, button.use, button.picture, button.code, static_cast<int>(r[0]), static_cast<int>(r[1]),
                static_cast<int>(r[0] + r[2]), static_cast<int>(r[1] + r[3]));
  }
  // The separator between the Home crumb and the Documents crumb.
  const Rect& home = rects["the Home crumb"];
  ExpectGlyph(*grab, "the crumb separator", "chevron", 0xE011, static_cast<int>(home[0] + home[2]) - 1,
              static_cast<int>(home[1]) - 1, static_cast<int>((*documents)[0]) + 1,
              static_cast<int>(home[1] + home[3]) + 1);
  // The search field's hint begins with its glyph.
  ExpectGlyph(*grab, "the search hint", "search", 0xE012, static_cast<int>((*search)[0]),
              static_cast<int>((*search)[1]), static_cast<int>((*search)[0]) + 28,
              static_cast<int>((*search)[1] + (*search)[3]));
}

TEST_F(IconWindowTest, TheScriptingMenuShowsTheConsolePictureBesideScriptConsole) {
  const std::unique_ptr<WindowHarness> app = Start();
  ASSERT_TRUE(app);
  ASSERT_TRUE(app->ClickItem("Scripting"));
  const std::optional<Rect> item = app->WaitForItem("\xEE\x80\x85  Script Console");
  ASSERT_TRUE(item);
  const std::optional<Rect> editor = app->ItemRect("\xEE\x80\x87  Script Editor");
  ASSERT_TRUE(editor);
  ASSERT_TRUE(app->MoveTo(static_cast<int>((*item)[0] + (*item)[2]) - 4, static_cast<int>((*editor)[1] + (*editor)[3]) + 30));
  ASSERT_TRUE(app->Sync());
  const std::optional<GrabImage> grab = GrabNow(*app, "scripting");
  ASSERT_TRUE(grab);
  for (const auto& [use, rect, picture, code] :
       {std::tuple{"Script Console", *item, "console", 0xE005u}, std::tuple{"Script Editor", *editor, "file", 0xE007u}}) {
    ExpectGlyph(*grab, use, picture, code, static_cast<int>(rect[0]) - 2, static_cast<int>(rect[1]) - 2,
                static_cast<int>(rect[0]) + 30, static_cast<int>(rect[1] + rect[3]) + 2);
  }
}

/// A tool's palette picture as the tool strip draws it: the 48-pixel icon shown at 24 pixels,
/// each pixel the mean of four.
Grey ToolPicture(std::string_view name) {
  const svg::Document document = tools::LoadToolIconSvg("icons/" + std::string(name));
  const std::vector<std::uint8_t> rgba = svg::Rasterize(document, 48, 48, {.scale = 2.0});
  Grey out;
  out.width = 24;
  out.height = 24;
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 24; ++x) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += rgba[(static_cast<std::size_t>(2 * y + k / 2) * 48 + 2 * x + k % 2) * 4 + 3];
      out.v.push_back(sum / (4 * 255.0));
    }
  }
  return out;
}

TEST_F(IconWindowTest, FilletChamferAndBevelEachShowTheirOwnPicture) {
  const std::unique_ptr<WindowHarness> app = Start();
  ASSERT_TRUE(app);
  ASSERT_TRUE(app->MoveTo(4, 300));
  // The tool strip lists the tools in their table's order: Fillet, Chamfer and Bevel are the
  // twelfth to fourteenth.
  const std::vector<Rect> buttons = app->ItemRects("##tool");
  ASSERT_GE(buttons.size(), 14u);
  const std::optional<GrabImage> grab = GrabNow(*app, "tools");
  ASSERT_TRUE(grab);
  const std::array<std::string_view, 3> kNames = {"fillet", "chamfer", "bevel"};
  std::array<Grey, 3> drawn;
  std::array<Grey, 3> expected;
  for (std::size_t i = 0; i < 3; ++i) {
    const Rect& r = buttons[11 + i];
    // The picture fills 24 × 24 pixels from (8, 7) inside its 40-pixel button.
    drawn[i] = Crop(*grab, static_cast<int>(r[0]) + 7, static_cast<int>(r[1]) + 6, static_cast<int>(r[0]) + 33,
                    static_cast<int>(r[1]) + 32);
    expected[i] = ToolPicture(kNames[i]);
  }
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(std::string(kNames[i]));
    const double own = BestMatch(expected[i], drawn[i]);
    EXPECT_GT(own, 0.95) << "the strip does not show this tool's picture";
    for (std::size_t j = 0; j < 3; ++j) {
      if (j == i) continue;
      const double other = BestMatch(expected[j], drawn[i]);
      EXPECT_LT(other, own - 0.08) << "it looks like the " << kNames[j] << " picture as much as its own";
      EXPECT_LT(other, 0.85) << "it could be taken for the " << kNames[j] << " picture";
    }
  }
}

TEST_F(IconWindowTest, TheAboutWordmarkLetteringIsSharp) {
  const std::unique_ptr<WindowHarness> app = Start();
  ASSERT_TRUE(app);
  ASSERT_TRUE(app_testing::ClickMenuPath(*app, {"Help", "About Plenora..."}));
  const std::optional<Rect> copy = app->WaitForItem("Copy build info");
  ASSERT_TRUE(copy);
  const std::optional<Rect> dialog = app->WindowRect("About Plenora");
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(app->MoveTo(4, 300));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(app->Sync());
  const std::optional<GrabImage> grab = GrabNow(*app, "about");
  ASSERT_TRUE(grab);
  // The lettering: the right three quarters of the 340-point wordmark (the logo is left of
  // them), above the two lines of text over the button.
  const double left = (*dialog)[0] + ((*dialog)[2] - 340.0) / 2;
  const int x0 = static_cast<int>(left + 0.25 * 340), x1 = static_cast<int>(left + 340);
  const int y0 = static_cast<int>((*dialog)[1]) + 24, y1 = static_cast<int>((*copy)[1]) - 44;
  ASSERT_GT(y1 - y0, 40);
  // Grey pixels only (the lettering and its edges, not the orange dot), each placed between
  // the dialog's background and the lettering's colour.
  const app_testing::Pixel background = grab->At(x0, y0);
  app_testing::Pixel ink = background;
  const auto lum = [](const app_testing::Pixel& p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; };
  const auto grey = [](const app_testing::Pixel& p) {
    return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) < 24;
  };
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (grey(grab->At(x, y)) && lum(grab->At(x, y)) > lum(ink)) ink = grab->At(x, y);
    }
  }
  ASSERT_GT(lum(ink) - lum(background), 120) << "no lettering in the wordmark's place";
  int touched = 0, soft = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const app_testing::Pixel p = grab->At(x, y);
      if (!grey(p)) continue;
      const double t = (lum(p) - lum(background)) / (lum(ink) - lum(background));
      if (t < 0.1) continue;
      ++touched;
      if (t < 0.9) ++soft;
    }
  }
  ASSERT_GT(touched, 500) << "too little lettering to judge";
  // Letters some 80 pixels high drawn from pixels of their own size have edges one pixel
  // wide; blown up from small ones, their edges are several pixels of blur.
  EXPECT_LT(static_cast<double>(soft) / touched, 0.4) << soft << " of " << touched << " lettering pixels are blurred";
}

}  // namespace
