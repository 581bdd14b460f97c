// The Diagnostics window's text: the document, the scene's counts and the undo history with
// and without its limits, read back from the glyphs the frame drew.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <array>
#include <map>
#include <string>
#include <utility>

#include "gui/DockLayout.h"
#include "gui/support/GuiHarness.h"

namespace {

using gui_test::GuiHarness;

/// The glyphs the last frame drew in the Diagnostics window, in drawing order, read back
/// from their atlas coordinates. Blanks draw nothing, so they are absent ("Steps12of500").
std::string DrawnText() {
  const ImGuiWindow* window = ImGui::FindWindowByName("###Model viewer");
  if (window == nullptr || !window->WasActive) return {};
  std::map<std::pair<float, float>, ImWchar> glyphs;
  for (const ImFont* font : ImGui::GetIO().Fonts->Fonts) {
    for (const ImFontGlyph& glyph : font->Glyphs) {
      if (glyph.Visible) glyphs.try_emplace({glyph.U0, glyph.V0}, static_cast<ImWchar>(glyph.Codepoint));
    }
  }
  std::string text;
  const ImVector<ImDrawVert>& vertices = window->DrawList->VtxBuffer;
  for (int i = 0; i + 3 < vertices.Size; ++i) {
    // A glyph is four corners: its atlas rectangle's top-left, top-right, bottom-right, bottom-left.
    const ImVec2 a = vertices[i].uv, b = vertices[i + 1].uv, c = vertices[i + 2].uv;
    if (a.y != b.y || b.x != c.x || a.x >= b.x) continue;
    const auto found = glyphs.find({a.x, a.y});
    if (found == glyphs.end() || found->second >= 0x80) continue;
    text += static_cast<char>(found->second);
    i += 3;
  }
  return text;
}

/// Three frames with the Diagnostics window open; the text of the last.
std::string DiagnosticsText(const application::PresentationState& state) {
  GuiHarness harness;
  *harness.gui.PanelFlag("Diagnostics") = true;
  harness.gui.Layout().SelectPanel("Model viewer");  // its tab, over the Outliner's
  for (int i = 0; i < 3; ++i) (void)harness.Frame(state);
  return DrawnText();
}

TEST(GuiDiagnostics, TheUndoHistoryShowsItsLimitsOnlyWhenSet) {
  struct Row {
    std::uint64_t entries;
    std::uint64_t bytes;
    const char* history;  // blanks left out, as drawn
    bool note;
  };
  const Row kRows[] = {
      {0, 0, "Steps12Memory1.5MiB", false},
      {500, 0, "Steps12of500Memory1.5MiB", true},
      {0, 256ull << 20, "Steps12Memory1.5MiBof256.0MiB", true},
      {500, 256ull << 20, "Steps12of500Memory1.5MiBof256.0MiB", true},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.history);
    application::PresentationState state;
    state.documentFileName = "house.plen";
    state.undoCount = 12;
    state.undoBytes = 3ull << 19;  // 1.5 MiB
    state.historyLimits = {row.entries, row.bytes};
    const std::string text = DiagnosticsText(state);
    EXPECT_NE(text.find("DOCUMENThouse.plen"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("UndoHistory") + row.history + (row.note ? "Theoldest" : "Viewport")),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Theoldestundostepsaredroppedpasttheselimits.") != std::string::npos, row.note) << text;
  }
}

TEST(GuiDiagnostics, AnUntitledDocumentAndTheSceneCounts) {
  application::PresentationState state;
  const std::string untitled = DiagnosticsText(state);
  EXPECT_NE(untitled.find("DOCUMENTUntitledmodel"), std::string::npos) << untitled;
  EXPECT_EQ(untitled.find("Geometry"), std::string::npos) << "no statistics, no Geometry section: " << untitled;
  state.sceneStatistics = std::array<std::uint64_t, 4>{3, 7, 1234567, 89};
  const std::string counted = DiagnosticsText(state);
  EXPECT_NE(counted.find("GeometryMeshes3Instances7Triangles1234567Edges89UndoHistory"), std::string::npos) << counted;
}

}  // namespace
