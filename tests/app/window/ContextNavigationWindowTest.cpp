// Opening a group in the real window: a house of two blocks in one group beside a ground
// patch. A double click opens the group and its dashed grey box shows; Ctrl+A selects only
// the group's contents, highlighted in orange inside the group's outline; Escape leaves and
// the box goes. Opened again, a click on the sky inside the box stays, one outside leaves.
// Judged by screen grabs and by the harness's "selection" answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/WindowHarness.h"
#include "model/Camera.h"
#include "model/ModelBuilder.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using P3 = cgmath::Point3<double>;

/// The six faces of the box [lo, hi] in `context`, sharing their twelve edges.
void AddBox(model::ModelBuilder& b, const model::Entities& context, const P3& lo, const P3& hi) {
  std::vector<model::Vertex> v;
  for (int i = 0; i < 8; ++i)
    v.push_back(b.AddVertex(context, {i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z}));
  const std::array<std::array<int, 4>, 6> faces{
      {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}};
  std::vector<std::pair<std::pair<int, int>, model::Edge>> edges;
  for (const auto& face : faces) {
    std::vector<model::EdgeUse> uses;
    for (int i = 0; i < 4; ++i) {
      const int a = face[i];
      const int c = face[(i + 1) % 4];
      auto found = std::ranges::find_if(edges, [&](const auto& e) { return e.first == std::pair{c, a}; });
      if (found != edges.end()) {
        uses.push_back(b.AddEdgeUse(context, found->second, model::UseDirection::Reversed));
      } else {
        edges.push_back({{a, c}, b.AddEdge(context, v[a], v[c], std::nullopt, {})});
        uses.push_back(b.AddEdgeUse(context, edges.back().second, model::UseDirection::Forward));
      }
    }
    const model::Loop loop = b.AddLoop(context, uses);
    b.AddFace(context, std::span<const model::Loop>(&loop, 1), std::nullopt, model::Visibility::Visible, std::nullopt);
  }
}

/// The house: two blocks with a gap between them in one group, and a ground patch at the root.
model::Model HouseModel() {
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 1, 0, {});
  const model::ComponentDefinition own = b.AddDefinition("", {});
  AddBox(b, own.Entities(), {1, -1.5, 0}, {2, 1.5, 1.5});
  AddBox(b, own.Entities(), {3, -1.5, 0}, {4, 1.5, 1.5});
  b.AddGroup(b.RootContext(), "House", own, cgmath::Affine3<double>::Identity(), std::nullopt,
             model::Visibility::Visible);
  const model::Entities root = b.RootContext();
  std::vector<model::Vertex> v;
  for (const P3& p : {P3{-7, -2, 0}, P3{-3, -2, 0}, P3{-3, 2, 0}, P3{-7, 2, 0}}) v.push_back(b.AddVertex(root, p));
  std::vector<model::EdgeUse> uses;
  for (int i = 0; i < 4; ++i) {
    uses.push_back(
        b.AddEdgeUse(root, b.AddEdge(root, v[i], v[(i + 1) % 4], std::nullopt, {}), model::UseDirection::Forward));
  }
  const model::Loop loop = b.AddLoop(root, uses);
  b.AddFace(root, std::span<const model::Loop>(&loop, 1), std::nullopt, model::Visibility::Visible, std::nullopt);
  auto built = b.Finish();
  if (!built) ADD_FAILURE() << built.error().message;
  return std::move(*built);
}

/// A binary PPM grab (8 or 16 bits a channel) as width, height and 8-bit RGB.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;

  static std::optional<Image> Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    Image image;
    int maximum = 0;
    in >> magic >> image.width >> image.height >> maximum;
    if (!in || magic != "P6" || (maximum != 255 && maximum != 65535) || image.width <= 0 || image.height <= 0) {
      return std::nullopt;
    }
    in.get();
    const std::size_t samples = static_cast<std::size_t>(image.width) * image.height * 3;
    const std::size_t width = maximum == 255 ? 1 : 2;
    std::vector<std::uint8_t> raw(samples * width);
    in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
    if (!in) return std::nullopt;
    image.rgb.resize(samples);
    for (std::size_t i = 0; i < samples; ++i) image.rgb[i] = raw[i * width];  // the high byte first
    return image;
  }
};

/// The pixels within 12 of `color` on every channel: their number and their bounding box.
struct ColorSpread {
  int count = 0;
  int minX = std::numeric_limits<int>::max();
  int minY = std::numeric_limits<int>::max();
  int maxX = -1;
  int maxY = -1;
};

/// The spread of `color` in the window pixels [left, right] x [top, bottom]; the whole
/// image by default.
ColorSpread Spread(const Image& image, std::array<int, 3> color, std::array<int, 4> area = {0, 0, 1 << 20, 1 << 20}) {
  ColorSpread spread;
  for (int y = std::max(0, area[1]); y <= std::min(image.height - 1, area[3]); ++y) {
    for (int x = std::max(0, area[0]); x <= std::min(image.width - 1, area[2]); ++x) {
      const std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
      bool near = true;
      for (int c = 0; c < 3; ++c) near = near && std::abs(p[c] - color[c]) <= 12;
      if (!near) continue;
      ++spread.count;
      spread.minX = std::min(spread.minX, x);
      spread.minY = std::min(spread.minY, y);
      spread.maxX = std::max(spread.maxX, x);
      spread.maxY = std::max(spread.maxY, y);
    }
  }
  return spread;
}

/// The boundary's grey and the selection's orange, as the window shows them.
constexpr std::array<int, 3> kBoxGrey{64, 64, 64};
constexpr std::array<int, 3> kOrange{255, 115, 0};

std::vector<std::string> Entries(const std::string& text) {
  std::vector<std::string> entries;
  std::istringstream in(text);
  std::string entry;
  while (std::getline(in, entry, ';')) entries.push_back(entry);
  return entries;
}

TEST(ContextNavigationWindowTest, OpeningTheHouseGroupSelectingInsideAndLeavingIt) {
  testing_support::ScratchFolder scratch{"context-navigation-window"};
  const fs::path project = scratch.path() / "plenora house.plen";
  app_testing::WriteProjectAt(project, HouseModel(), model::Camera({0, -6, 20}, {0, 0, 0}, {0, 0, 1}, true, 45.0));
  const fs::path channel = scratch.path() / "channel";
  fs::create_directories(channel);
  app_testing::WindowHarness app(
      PLENORA_WINDOW_HARNESS, channel, project,
      {{"PLENORA_DATA_DIR", (scratch.path() / "data").string()}, {"PLENORA_RECOVERY_SECONDS", std::nullopt}});
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");

  const auto screen = [&](const P3& p) {
    const std::optional<std::array<int, 2>> at = app.ScreenOf(p.x, p.y, p.z);
    EXPECT_TRUE(at.has_value()) << p.x << " " << p.y << " " << p.z;
    return at.value_or(std::array<int, 2>{0, 0});
  };
  std::optional<std::array<int, 2>> pointer;
  const auto moveTo = [&](std::array<int, 2> at) {
    if (pointer == at) return;
    ASSERT_TRUE(app.MoveTo(at[0], at[1]));
    ASSERT_TRUE(app.Sync());
    pointer = at;
  };
  const auto click = [&](const P3& p) {
    moveTo(screen(p));
    ASSERT_TRUE(app.Press(1));
    ASSERT_TRUE(app.Release(1));
    ASSERT_TRUE(app.Sync());
  };
  // Both clicks in one burst, well inside the double-click window.
  const auto doubleClick = [&](const P3& p) {
    moveTo(screen(p));
    ASSERT_TRUE(app.Burst("click --repeat 2 --delay 60 1"));
    ASSERT_TRUE(app.Sync());
  };
  int grabs = 0;
  const auto grab = [&] {
    const fs::path path = scratch.path() / ("grab" + std::to_string(++grabs) + ".ppm");
    EXPECT_TRUE(app.Sync());
    EXPECT_TRUE(app.Grab(path));
    std::optional<Image> image = Image::Read(path);
    EXPECT_TRUE(image.has_value()) << path;
    return image.value_or(Image{});
  };

  // Across the gap between the blocks the box's lines show against the sky.
  std::array<int, 4> gap{std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), -1, -1};
  for (const P3& corner : {P3{2.2, -1.5, 0}, P3{2.8, -1.5, 0}, P3{2.2, 1.5, 0}, P3{2.8, 1.5, 0}, P3{2.2, -1.5, 1.5},
                           P3{2.8, -1.5, 1.5}, P3{2.2, 1.5, 1.5}, P3{2.8, 1.5, 1.5}}) {
    const std::array<int, 2> at = screen(corner);
    gap = {std::min(gap[0], at[0]), std::min(gap[1], at[1]), std::max(gap[2], at[0]), std::max(gap[3], at[1])};
  }
  const auto boxLines = [&] { return Spread(grab(), kBoxGrey, gap).count; };
  // The blocks' own walls show there too: what the box adds is counted over the root's picture.
  const int atRoot = boxLines();
  const int kShown = atRoot + 10;
  const int kGone = atRoot + 3;
  const P3 houseTop{1.5, 0, 1.5};
  ASSERT_TRUE(app.Key("space"));
  doubleClick(houseTop);
  EXPECT_EQ(app.Ask("selection"), "") << "entering empties the selection";
  EXPECT_GT(boxLines(), kShown) << "the dashed grey box shows around the open group";

  ASSERT_TRUE(app.Key("ctrl+a"));
  ASSERT_TRUE(app.Sync());
  const std::vector<std::string> selected = Entries(app.Ask("selection").value_or(""));
  EXPECT_EQ(selected.size(), 36u) << "the two blocks' twelve faces and twenty-four edges";
  EXPECT_TRUE(std::ranges::none_of(selected, [](const std::string& e) { return e.starts_with("group"); }));
  const ColorSpread orange = Spread(grab(), kOrange);
  ASSERT_GT(orange.count, 100) << "the selection is highlighted";
  // The highlight stays inside the house's outline on screen, away from the ground patch.
  int left = std::numeric_limits<int>::max(), right = -1, top = std::numeric_limits<int>::max(), bottom = -1;
  for (const P3& corner : {P3{1, -1.5, 0}, P3{4, -1.5, 0}, P3{1, 1.5, 0}, P3{4, 1.5, 0}, P3{1, -1.5, 1.5},
                           P3{4, -1.5, 1.5}, P3{1, 1.5, 1.5}, P3{4, 1.5, 1.5}}) {
    const std::array<int, 2> at = screen(corner);
    left = std::min(left, at[0]);
    right = std::max(right, at[0]);
    top = std::min(top, at[1]);
    bottom = std::max(bottom, at[1]);
  }
  constexpr int kSlack = 4;
  EXPECT_GE(orange.minX, left - kSlack);
  EXPECT_LE(orange.maxX, right + kSlack);
  EXPECT_GE(orange.minY, top - kSlack);
  EXPECT_LE(orange.maxY, bottom + kSlack);

  ASSERT_TRUE(app.Key("Escape"));
  EXPECT_EQ(app.Ask("selection"), "") << "leaving empties the selection";
  EXPECT_LE(boxLines(), kGone) << "the box is gone";

  doubleClick(houseTop);
  EXPECT_GT(boxLines(), kShown) << "open again";
  click({2.5, 0, 1.5});  // the gap between the blocks: sky, but inside the box
  EXPECT_GT(boxLines(), kShown) << "a click on the sky inside the box stays";
  click({-1, 4, 0});  // sky outside the box
  EXPECT_LE(boxLines(), kGone) << "a click on the sky outside the box leaves";
}

}  // namespace
