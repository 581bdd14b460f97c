// Themes: which mode gives which palette, and a round trip that leaves ImGui's style as it was.
#include <gtest/gtest.h>

#include <cstring>

#include "gui/Theme.h"
#include "gui/support/GuiHarness.h"

namespace {

using gui_test::GuiHarness;

// Reads the active palette itself instead of the reported theme number, so a theme that is
// announced but not applied is noticed.
bool LightIsActive() { return gui::ThemeColor(1) == 0xF6F7F9; }

TEST(GuiTheme, SetThemeTakesEffectAtTheNextFrame) {
  struct Row {
    const char* name;
    std::uint32_t mode;
    bool systemLight;
    bool light;
  };
  // Mode 0 is dark and 1 is light whatever the system says; 2 follows the system flag. An unknown
  // mode such as 7 falls back to dark even on a light system.
  const Row kRows[] = {{"light", 1, false, true},       {"light, system dark", 1, true, true},
                       {"system light", 2, true, true}, {"system dark", 2, false, false},
                       {"dark", 0, true, false},        {"unknown mode", 7, true, false}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    GuiHarness harness;
    harness.Frame();
    // A new harness must start dark, or the check after SetTheme could not tell a change that came
    // too early.
    ASSERT_FALSE(LightIsActive());
    harness.gui.SetTheme(row.mode, row.systemLight);
    EXPECT_FALSE(LightIsActive()) << "applied before the next frame";
    harness.Frame();
    EXPECT_EQ(LightIsActive(), row.light);
    EXPECT_EQ(gui::CurrentTheme(), row.light ? 1 : 0);
    const ImVec4 windowBg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    // Only red is compared: 0xF6 for light and 0x14 for dark, scaled to the 0..1 range of ImGui's
    // colours.
    EXPECT_FLOAT_EQ(windowBg.x, row.light ? 0xF6 / 255.0f : 0x14 / 255.0f);
  }
}

TEST(GuiTheme, DarkToLightToDarkRestoresTheStyle) {
  GuiHarness harness;
  gui::ApplyTheme(0);
  const ImGuiStyle dark = ImGui::GetStyle();
  gui::ApplyTheme(1);
  // Without a real difference here, a theme switch that did nothing would pass the round trip.
  EXPECT_NE(std::memcmp(&dark.Colors, &ImGui::GetStyle().Colors, sizeof(dark.Colors)), 0);
  gui::ApplyTheme(0);
  // Comparing the whole struct also catches sizes or roundings that drift with each switch, not
  // just colours.
  EXPECT_EQ(std::memcmp(&dark, &ImGui::GetStyle(), sizeof(ImGuiStyle)), 0);
}

TEST(GuiTheme, ModalDimmingFollowsThePreview) {
  GuiHarness harness;
  gui::ApplyFrameStyle(false);
  EXPECT_EQ(ImGui::GetStyle().Colors[ImGuiCol_ModalWindowDimBg].w, 0.0f);
  gui::ApplyFrameStyle(true);
  EXPECT_FLOAT_EQ(ImGui::GetStyle().Colors[ImGuiCol_ModalWindowDimBg].w, 0.72f);
}

TEST(GuiTheme, FontsHoldTheIconGlyphsInTextAndHeading) {
  GuiHarness harness;
  harness.Frame();
  for (gui::FontRole role : {gui::FontRole::Text, gui::FontRole::Heading}) {
    ImFont* font = gui::FontFor(role);
    ASSERT_NE(font, nullptr);
    // The plain lookup would return the fallback glyph for a missing one and hide the gap; this
    // one returns null.
    const ImFontGlyph* glyph = font->FindGlyphNoFallback(0xE004);
    ASSERT_NE(glyph, nullptr);
    EXPECT_TRUE(glyph->Visible);
    EXPECT_NE(font->FindGlyphNoFallback(0x20AC), nullptr);  // the euro sign of AltGr+E
  }
  EXPECT_EQ(gui::FontFor(gui::FontRole::Heading, 20.0f)->FontSize, 20.0f);
  EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size >= 4, true);
}

}  // namespace
