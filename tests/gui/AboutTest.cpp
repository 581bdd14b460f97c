// The logo drawn from data, the About dialog's build info and size, and the licence table
// compared with the dependencies the build really uses.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "base/Version.h"
#include "gui/About.h"
#include "gui/Theme.h"
#include "gui/support/GuiHarness.h"
#include "platform/KeyCodes.h"

namespace {
namespace fs = std::filesystem;
using gui_test::GuiHarness;

struct Bounds {
  ImVec2 min{1e9f, 1e9f};
  ImVec2 max{-1e9f, -1e9f};
};

/// The bounds of the vertices `draw` adds to a plain window's draw list in one frame.
Bounds DrawnBounds(GuiHarness& harness, const std::function<void(ImDrawList*)>& draw) {
  Bounds bounds;
  harness.extra = [&] {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({600, 600});
    ImGui::Begin("Marks", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const int before = list->VtxBuffer.Size;
    draw(list);
    for (int i = before; i < list->VtxBuffer.Size; ++i) {
      // The anti-aliasing fringe's outer vertices are transparent: no pixel reaches them.
      if ((list->VtxBuffer[i].col >> IM_COL32_A_SHIFT) == 0) continue;
      const ImVec2 p = list->VtxBuffer[i].pos;
      bounds.min = {std::min(bounds.min.x, p.x), std::min(bounds.min.y, p.y)};
      bounds.max = {std::max(bounds.max.x, p.x), std::max(bounds.max.y, p.y)};
    }
    ImGui::End();
  };
  harness.Frame();
  harness.extra = nullptr;
  return bounds;
}

TEST(Logo, AtScaleOneItCoversItsRoundedDesignArea) {
  GuiHarness harness;
  const Bounds bounds = DrawnBounds(harness, [](ImDrawList* list) { gui::DrawLogo(list, {0, 0}, 1.0f); });
  // The vertices grown by the 7-unit rounding, and at most the one-pixel fringe of the
  // anti-aliased strokes beyond.
  const auto expectEdge = [](float drawn, float edge, float outward) {
    EXPECT_GE(drawn * outward, edge * outward - 0.1f);
    EXPECT_LE(drawn * outward, edge * outward + 1.01f);
  };
  expectEdge(bounds.min.x, 65.0f, -1);
  expectEdge(bounds.max.x, 447.0f, 1);
  expectEdge(bounds.min.y, 63.0f, -1);
  expectEdge(bounds.max.y, 448.8f, 1);
  // Twice the scale from another origin: the same shape, moved and doubled.
  const Bounds doubled = DrawnBounds(harness, [](ImDrawList* list) { gui::DrawLogo(list, {10, 20}, 0.5f); });
  expectEdge(doubled.min.x, 10 + 65.0f / 2, -1);
  expectEdge(doubled.max.y, 20 + 448.8f / 2, 1);
}

TEST(Logo, ConcaveOutlineFillsOnlyItsOwnArea) {
  GuiHarness harness;
  // The notch between the two legs (x 164..348 below y 370) stays empty: every filled
  // triangle's centre lies inside the outline.
  harness.extra = [] {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({600, 600});
    ImGui::Begin("Fill", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const int vertices = list->VtxBuffer.Size;
    const int indices = list->IdxBuffer.Size;
    const ImVec2 outline[] = {{256, 70},  {440, 176}, {440, 388}, {348, 441}, {348, 317},
                              {256, 370}, {164, 317}, {164, 441}, {72, 388},  {72, 176}};
    gui::DrawRoundedPolygon(list, outline, {0, 0}, 1.0f, 0.0f, IM_COL32_WHITE);
    ASSERT_GT(list->IdxBuffer.Size, indices);
    for (int i = indices; i + 2 < list->IdxBuffer.Size; i += 3) {
      ImVec2 centre{0, 0};
      for (int k = 0; k < 3; ++k) {
        const ImVec2 p = list->VtxBuffer[list->IdxBuffer[i + k]].pos;
        centre = {centre.x + p.x / 3, centre.y + p.y / 3};
      }
      EXPECT_FALSE(centre.x > 170 && centre.x < 342 && centre.y > 380) << centre.x << "," << centre.y;
    }
    EXPECT_GT(list->VtxBuffer.Size, vertices);
    ImGui::End();
  };
  harness.Frame();
}

/// The About dialog's "Copy build info" button top, relative to the dialog's top.
float CopyButtonOffset(int displayWidth) {
  gui_test::HarnessOptions options;
  options.width = displayWidth;
  GuiHarness harness(options);
  harness.gui.OpenAbout();
  harness.Frame();
  harness.Frame();
  const auto button = gui::FindItemByLabel("Copy build info");
  EXPECT_TRUE(button);
  ImGuiWindow* window = ImGui::FindWindowByName("About Plenora");
  EXPECT_NE(window, nullptr);
  if (!button || window == nullptr) return 0;
  return button->min.y - window->Pos.y;
}

TEST(About, WordmarkScalesDownWhenNarrowAndStopsAt340) {
  const float narrow = CopyButtonOffset(300);
  const float wide = CopyButtonOffset(720);
  const float wider = CopyButtonOffset(1280);
  EXPECT_LT(narrow, wide);
  EXPECT_FLOAT_EQ(wide, wider);
  // The reserved height follows the wordmark's width.
  EXPECT_NEAR(gui::WordmarkHeight(340), 340 / 4.873671f, 1e-3f);
}

/// The width in atlas pixels of the lettering's "p" and its width on screen in points.
std::pair<float, float> LetteringP() {
  ImFont* lettering = gui::FontFor(gui::FontRole::Lettering, gui::kLetteringSize);
  const ImFontGlyph* glyph = lettering != nullptr ? lettering->FindGlyphNoFallback('p') : nullptr;
  if (glyph == nullptr) return {0.0f, 0.0f};
  return {(glyph->U1 - glyph->U0) * static_cast<float>(ImGui::GetIO().Fonts->TexWidth), glyph->X1 - glyph->X0};
}

TEST(About, TheWordmarksLetteringHasAPixelForEachPixelItCovers) {
  GuiHarness harness;
  harness.Frame();
  // At the widest wordmark the lettering is drawn at the size it is made at.
  EXPECT_FLOAT_EQ(211.2f * 340.0f / 902.56f, gui::kLetteringSize);
  const auto [texels, points] = LetteringP();
  ASSERT_GT(points, 20.0f) << "the lettering is made at its drawn size, not a text size";
  EXPECT_NEAR(texels, points, 1.5f);
  // On a display of scale 2 it is made again with twice the pixels, at the same size.
  harness.gui.NewFrame({1280, 800, 1.0 / 60, 2.0f});
  (void)harness.gui.Draw({}, std::nullopt);
  harness.gui.Render();
  const auto [texels2, points2] = LetteringP();
  EXPECT_NEAR(points2, points, 0.5f);
  EXPECT_NEAR(texels2, 2 * points, 2.5f);
  harness.Frame();
  EXPECT_NEAR(LetteringP().first, points, 1.5f) << "back on scale 1";
}

TEST(About, CopyBuildInfoEscapeAndTheLicenceLinks) {
  GuiHarness harness;
  harness.gui.OpenAbout();
  harness.Frame();
  harness.Frame();
  EXPECT_TRUE(harness.gui.HasModal());
  int links = 0;
  for (const gui::RegisteredItem& item : gui::LastFrameItems()) links += item.label == "View license";
  EXPECT_GT(links, 0);
  harness.Click("Copy build info");
  EXPECT_EQ(harness.host.clipboard, "Plenora " + std::string(base::Version()));
  EXPECT_EQ(gui::BuildInfoText(), "Plenora 0.25");
  harness.Key(platform::key::kEscape);
  harness.Frame();
  EXPECT_FALSE(gui::FindItemByLabel("Copy build info"));
  EXPECT_FALSE(harness.gui.HasModal());
}

std::string ReadSource(const fs::path& relative) {
  const char* root = std::getenv("PLENORA_SOURCE_DIR");
  std::ifstream in(fs::path(root != nullptr ? root : ".") / relative);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

/// What the build links and embeds, as its CMake files name them: the packages found, the
/// pkg-config modules, the unpacked third_party folders, stb and the font folders. The
/// build's tools and test libraries and the system's GL and windowing are not components.
std::set<std::string> BuildDependencies() {
  std::set<std::string> found;
  const std::set<std::string> notComponents = {"Threads", "PkgConfig", "GTest", "benchmark", "OpenGL"};
  const std::string dependencies = ReadSource("cmake/Dependencies.cmake");
  const std::regex package(R"(find_package\((\w+))");
  for (std::sregex_iterator it(dependencies.begin(), dependencies.end(), package), end; it != end; ++it) {
    if (!notComponents.contains((*it)[1])) found.insert((*it)[1]);
  }
  const std::regex module(R"(pkg_check_modules\(\w+ REQUIRED IMPORTED_TARGET (\w+)\))");
  for (std::sregex_iterator it(dependencies.begin(), dependencies.end(), module), end; it != end; ++it) {
    found.insert((*it)[1]);
  }
  const std::string thirdParty = ReadSource("cmake/ThirdParty.cmake");
  std::smatch folders;
  if (std::regex_search(thirdParty, folders, std::regex(R"(foreach\(_dir ([\w ]+)\))"))) {
    std::istringstream names(folders[1].str());
    for (std::string name; names >> name;) found.insert(name);
  }
  if (thirdParty.find("add_library(plenora_stb") != std::string::npos) found.insert("stb");
  for (const char* file : {"src/text/CMakeLists.txt", "src/gui/CMakeLists.txt"}) {
    const std::string text = ReadSource(file);
    const std::regex font(R"(/usr/share/fonts/[a-z]+/([a-z]+)/)");
    for (std::sregex_iterator it(text.begin(), text.end(), font), end; it != end; ++it) {
      found.insert("fonts/" + (*it)[1].str());
    }
  }
  return found;
}

TEST(About, LicenceTableListsExactlyTheBuildsComponents) {
  const std::set<std::string> dependencies = BuildDependencies();
  ASSERT_GE(dependencies.size(), 10u) << "the CMake files were not read";
  std::set<std::string> listed;
  std::vector<std::string> names;
  for (const gui::OpenSourceComponent& component : gui::OpenSourceComponents()) {
    EXPECT_TRUE(listed.insert(std::string(component.dependency)).second) << component.dependency << " twice";
    names.emplace_back(component.name);
    EXPECT_TRUE(component.link.starts_with("https://")) << component.name;
    EXPECT_FALSE(component.licence.empty()) << component.name;
  }
  for (const std::string& dependency : dependencies)
    EXPECT_TRUE(listed.contains(dependency)) << dependency << " unlisted";
  for (const std::string& entry : listed) EXPECT_TRUE(dependencies.contains(entry)) << entry << " is not in the build";
  // Rows are in name order, ignoring case.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return std::tolower(x) < std::tolower(y); });
  }));
}

}  // namespace
