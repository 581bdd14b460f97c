// The logo and wordmark drawn from data, and the About dialog.
#include "gui/About.h"

#include <imgui_internal.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <string>

#include "base/Version.h"
#include "gui/Canvas.h"
#include "gui/Theme.h"
#include "gui/WindowFit.h"
#include "platform/WebLink.h"

namespace gui {
namespace {

// Corners in design units, listed in order around the shape. The notch at the bottom makes it
// concave, so it needs the triangulating fill and not ImGui's convex one.
constexpr std::array<ImVec2, 10> kOutline = {{{256, 70},
                                              {440, 176.23245f},
                                              {440, 388.69736f},
                                              {348, 441.81381f},
                                              {348, 317.3487f},
                                              {256, 370.4649f},
                                              {164, 317.3487f},
                                              {164, 441.81381f},
                                              {72, 388.69736f},
                                              {72, 176.23245f}}};
// Shares its corners with the outline except for (256, 282.4649), the inner point where the faces
// meet. Moving a shared corner means changing each table that holds it.
constexpr std::array<ImVec2, 6> kRightFace = {
    {{256, 282.4649f}, {440, 176.23245f}, {440, 388.69736f}, {348, 441.81381f}, {348, 317.3487f}, {256, 370.4649f}}};
constexpr std::array<ImVec2, 4> kTopFace = {{{256, 70}, {440, 176.23245f}, {256, 282.4649f}, {72, 176.23245f}}};
// In design units like the corners, so DrawLogo scales it too: at a scale of 0.48 the radius
// becomes 3.36 pixels.
constexpr float kDesignRounding = 7.0f;
// The full width in the wordmark's own units. DrawWordmark divides by it, so a width of 340 gives
// about 0.3767 pixels per unit.
constexpr float kWordmarkUnits = 902.56f;

// Splits the theme colour as 0xRRGGBB and forces full alpha: 0x336699 becomes 0.2, 0.4, 0.6 and 1.
// The logo needs this because its fill, edges and corner discs overlap, and a translucent colour
// would show darker seams there.
ImU32 Opaque(std::uint8_t index) {
  const std::uint32_t rgb = ThemeColor(index);
  return ImGui::ColorConvertFloat4ToU32({static_cast<float>((rgb >> 16) & 0xFF) / 255.0f,
                                         static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
                                         static_cast<float>(rgb & 0xFF) / 255.0f, 1.0f});
}

/// A link as text in the accent colour with the hand cursor; true when clicked.
bool LinkText(const char* label) {
  const ImVec2 size = ImGui::CalcTextSize(label);
  // Taken before the button is submitted, because that moves the cursor on and the text would be
  // drawn in the wrong place.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The label doubles as the ImGui ID, so links with equal text need a PushID around each of them.
  // It must not be empty either, as InvisibleButton asserts on a zero size.
  const bool clicked = ImGui::InvisibleButton(label, size);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddText(at, ThemeColorU32(11), label);
  if (ImGui::IsItemHovered()) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    draw->AddLine({at.x, at.y + size.y}, {at.x + size.x, at.y + size.y}, ThemeColorU32(11));
  }
  return clicked;
}

}  // namespace

// Fills the polygon, then strokes each edge and puts a disc on each corner, which rounds the
// corners by growing the shape outward. A square of side 10 with radius 2 is painted 14 wide. The
// radius is in screen pixels and is not multiplied by scale, so callers scale it themselves.
void DrawRoundedPolygon(ImDrawList* draw, std::span<const ImVec2> vertices, ImVec2 origin, float scale, float radius,
                        ImU32 colour) {
  std::vector<ImVec2> points;
  points.reserve(vertices.size());
  for (const ImVec2& v : vertices) points.push_back({origin.x + v.x * scale, origin.y + v.y * scale});
  FillConcavePolygon(draw, points, colour);
  if (radius <= 0) return;
  for (std::size_t i = 0; i < points.size(); ++i) {
    // The modulo joins the last corner back to the first. Edges are drawn one at a time so that no
    // joins are formed between them; the discs cover the corners.
    const ImVec2 edge[2] = {points[i], points[(i + 1) % points.size()]};
    // The stroke is centred on the edge, so a thickness of twice the radius reaches one radius
    // outward.
    draw->AddPolyline(edge, 2, colour, 0, 2 * radius);
    draw->AddCircleFilled(points[i], radius, colour);
  }
}

// The order matters: the outline is painted first and the right and top faces go over it, so what
// remains visible of the outline is the left face. The origin is where design point (0, 0) falls;
// the paint itself begins 65 units right and 63 units below it.
void DrawLogo(ImDrawList* draw, ImVec2 origin, float scale) {
  const float radius = kDesignRounding * scale;
  DrawRoundedPolygon(draw, kOutline, origin, scale, radius, Opaque(20));
  DrawRoundedPolygon(draw, kRightFace, origin, scale, radius, Opaque(22));
  DrawRoundedPolygon(draw, kTopFace, origin, scale, radius, Opaque(21));
}

// The divisor is the width to height ratio: a width of 340 gives a height of about 69.8. It has to
// change together with the wordmark's proportions, since DrawAbout reserves its space from it.
float WordmarkHeight(float width) { return width / 4.873671f; }

// Paints into the current window's draw list and takes up no layout space, so the caller reserves
// the area.
void DrawWordmark(ImVec2 topLeft, float width) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const float s = width / kWordmarkUnits;
  // At 0.48 the painted logo starts 65 * 0.48 = 31.2 and 63 * 0.48 = 30.24 units from its origin;
  // subtracting both puts its visible corner on topLeft.
  DrawLogo(draw, {topLeft.x - 31.2f * s, topLeft.y - 30.24f * s}, 0.48f * s);
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  // Depends on the order in which fonts were added to the atlas: the third is preferred, then the
  // second, then the current font.
  ImFont* font =
      atlas->Fonts.Size >= 3 ? atlas->Fonts[2] : (atlas->Fonts.Size >= 2 ? atlas->Fonts[1] : ImGui::GetFont());
  const float size = 211.2f * s;
  const float baseline = topLeft.y + 150.595f * s;
  const float scale = size / font->FontSize;
  // AddText places text by the top of its line, so the wanted baseline is moved up by the scaled
  // ascent.
  const float top = baseline - font->Ascent * scale;
  // The logo is 382 * 0.48 = 183.36 units wide, so the first letter starts 46 units after it.
  float pen = topLeft.x + 229.36f * s;
  const ImU32 ink = Opaque(9);
  const ImU32 dot = Opaque(20);
  const std::string_view name = "plenora";
  // Letters are placed one at a time because the spacing is tighter than the font's own advance,
  // by 3.52 units per letter.
  for (const char letter : name) {
    const ImWchar code = letter == 'i' ? ImWchar(0x0131) : ImWchar(letter);
    const ImFontGlyph* glyph = font->FindGlyph(code);
    char text[4] = {};
    ImTextCharToUtf8(text, code);
    draw->AddText(font, size, {pen, top}, ink, text);
    if (letter == 'i' && glyph != nullptr) {
      const float centreX = pen + (glyph->X0 + glyph->X1) * 0.5f * scale;
      const float centreY = baseline - 115.632f * s;
      const float half = 28.16f * s / 2;
      draw->AddRectFilled({centreX - half, centreY - half}, {centreX + half, centreY + half}, dot, 5.104f * s);
    }
    pen += (glyph != nullptr ? glyph->AdvanceX * scale : 0.0f) - 3.52f * s;
  }
}

// DrawAbout uses each name as the ID of its table row, so names must stay unique.
std::span<const OpenSourceComponent> OpenSourceComponents() {
  // Each licence as the component's Debian copyright file (or, for the unpacked sources, its
  // own licence file) states; the links point at that file for the version the build uses.
  static constexpr OpenSourceComponent kComponents[] = {
      {"Assimp", "BSD-3-Clause", "https://sources.debian.org/src/assimp/5.2.5~ds0-1/debian/copyright/", "assimp"},
      {"CLI11", "BSD-3-Clause", "https://sources.debian.org/src/cli11/2.1.2+ds-1/debian/copyright/", "CLI11"},
      {"Clipper", "BSL-1.0", "https://sources.debian.org/src/libpolyclipping/6.4.2-7/debian/copyright/",
       "polyclipping"},
      {"Dear ImGui", "MIT", "https://sources.debian.org/src/imgui/1.90.1+ds-1/debian/copyright/", "imgui"},
      {"DejaVu fonts", "Bitstream-Vera", "https://sources.debian.org/src/fonts-dejavu/2.37-6/debian/copyright/",
       "fonts/dejavu"},
      {"Earcut", "ISC", "https://sources.debian.org/src/earcut-hpp/1.0.3-1/debian/copyright/", "earcut"},
      {"FlatBuffers", "Apache-2.0", "https://sources.debian.org/src/flatbuffers/2.0.8+dfsg1-2/debian/copyright/",
       "FlatBuffers"},
      {"fmt", "MIT", "https://sources.debian.org/src/fmtlib/9.1.0+ds1-2/debian/copyright/", "fmt"},
      {"giflib", "MIT", "https://sources.debian.org/src/giflib/5.2.1-2.5+deb12u1/debian/copyright/", "GIF"},
      {"GLFW", "Zlib", "https://sources.debian.org/src/glfw3/3.3.8-1/debian/copyright/", "glfw3"},
      {"Inter", "OFL-1.1", "https://sources.debian.org/src/fonts-inter/4.0~beta7+ds-1/debian/copyright/",
       "fonts/inter"},
      {"JSON for Modern C++", "MIT", "https://sources.debian.org/src/nlohmann-json3/3.11.2-2/debian/copyright/",
       "nlohmann_json"},
      {"libcurl", "curl", "https://sources.debian.org/src/curl/7.88.1-10+deb12u15/debian/copyright/", "CURL"},
      {"libjpeg-turbo", "IJG / BSD-3-Clause / Zlib",
       "https://sources.debian.org/src/libjpeg-turbo/1:2.1.5-2/debian/copyright/", "JPEG"},
      {"libpng", "libpng-2.0", "https://sources.debian.org/src/libpng1.6/1.6.39-2+deb12u4/debian/copyright/", "PNG"},
      {"nanosvg", "Zlib", "https://sources.debian.org/src/nanosvg/0.0~git20241219.ea6a6ac-1/debian/copyright/",
       "nanosvg"},
      {"OpenSSL", "Apache-2.0", "https://sources.debian.org/src/openssl/3.0.19-1~deb12u2/debian/copyright/", "OpenSSL"},
      {"QuickJS", "MIT", "https://sources.debian.org/src/quickjs/2025.04.26-1/debian/copyright/", "quickjs"},
      {"spdlog", "MIT", "https://sources.debian.org/src/spdlog/1:1.10.0+ds-0.4/debian/copyright/", "spdlog"},
      {"stb", "MIT / Unlicense", "https://sources.debian.org/src/libstb/0.0~git20220908.8b5f1f3+ds-1/debian/copyright/",
       "stb"},
      {"zlib", "Zlib", "https://sources.debian.org/src/zlib/1:1.2.13.dfsg-1/debian/copyright/", "ZLIB"},
  };
  // The array is static, so the returned span stays valid for the whole run.
  return kComponents;
}

std::string BuildInfoText() { return "Plenora " + std::string(base::Version()); }

// Called every frame. The caller owns both strings of state, neither pointer may be null, and
// linkFailure has to outlive the frame because the message stays until a link opens or the dialog
// is requested again.
void DrawAbout(bool* requested, std::string* linkFailure) {
  constexpr const char* kPopup = "About Plenora";
  if (*requested) {
    *requested = false;
    linkFailure->clear();
    ImGui::OpenPopup(kPopup);
    // Runs on the opening frame alone, so the centring is not repeated while the dialog is up. The
    // size is capped by the work area: 1280 by 480 gives 720 by 480.
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos({viewport->Pos.x + viewport->Size.x / 2, viewport->Pos.y + viewport->Size.y / 2},
                            ImGuiCond_Always, {0.5f, 0.5f});
    ImGui::SetNextWindowSize({std::min(viewport->WorkSize.x, 720.0f), std::min(viewport->WorkSize.y, 520.0f)},
                             ImGuiCond_Always);
  }
  // Passing a pointer gives the dialog its title bar close button.
  bool open = true;
  FitNextWindow(kPopup);
  if (!ImGui::BeginPopupModal(kPopup, &open, ImGuiWindowFlags_NoSavedSettings)) return;
  const float avail = ImGui::GetContentRegionAvail().x;
  const float width = std::min(avail, 340.0f);
  const ImVec2 cursor = ImGui::GetCursorScreenPos();
  DrawWordmark({cursor.x + (avail - width) / 2, cursor.y + 16}, width);
  // Reserves the wordmark with 16 pixels above and below it; at a width of 340 that is about 101.8
  // in height.
  ImGui::Dummy({avail, WordmarkHeight(width) + 32});
  ImGui::TextWrapped("A 3D modeling application.");
  const std::string version(base::Version());
  ImGui::Text("Version %s", version.c_str());
  if (ImGui::Button("Copy build info")) ImGui::SetClipboardText(BuildInfoText().c_str());
  ImGui::Spacing();
  ImGui::Separator();
  ImGui::Spacing();
  ImGui::TextWrapped("With thanks to the open-source projects that make Plenora possible.");
  ImGui::Spacing();
  constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_ScrollY;
  // A link that could not be opened is told between the table and the Close button.
  float footer = ImGui::GetFrameHeightWithSpacing();
  if (!linkFailure->empty()) {
    // Measured with the same wrap width the text will have, so a message of several lines gets its
    // full height.
    footer += ImGui::CalcTextSize(linkFailure->c_str(), nullptr, false, avail).y + ImGui::GetStyle().ItemSpacing.y;
  }
  // A negative height ends the table that far above the bottom of the dialog, so the rows scroll
  // while the message and the button stay in view.
  if (ImGui::BeginTable("Open-source licenses", 3, kFlags, {0, -footer})) {
    ImGui::TableSetupColumn("Component", ImGuiTableColumnFlags_WidthStretch, 2.0f);
    ImGui::TableSetupColumn("License", ImGuiTableColumnFlags_WidthStretch, 1.5f);
    // As wide as the link text, which LinkText measures in the same way.
    ImGui::TableSetupColumn("Text", ImGuiTableColumnFlags_WidthFixed, ImGui::CalcTextSize("View license").x);
    // Keeps the header row in place while the licences scroll; it has to be set before the first
    // row is submitted.
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableHeadersRow();
    for (const OpenSourceComponent& component : OpenSourceComponents()) {
      const std::string name(component.name);
      const std::string licence(component.licence);
      // Every row has a link with the same label, and without this ID they would collide.
      ImGui::PushID(name.c_str());
      ImGui::TableNextRow();
      ImGui::TableSetColumnIndex(0);
      ImGui::TextWrapped("%s", name.c_str());
      ImGui::TableSetColumnIndex(1);
      ImGui::TextWrapped("%s", licence.c_str());
      ImGui::TableSetColumnIndex(2);
      if (LinkText("View license")) {
        if (auto opened = platform::OpenWebLink(component.link); !opened) {
          *linkFailure = "Could not open the license of " + name + ": " + opened.error();
          spdlog::warn("{}", *linkFailure);
        } else {
          // A link that opens removes the message left by an earlier failure.
          linkFailure->clear();
        }
      }
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  if (!linkFailure->empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, ThemeColorU32(17));
    ImGui::TextWrapped("%s", linkFailure->c_str());
    ImGui::PopStyleColor();
    // Found by its text, as a user reads it.
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // Plain text has no ID of its own, so one is made for the test engine. The rectangle is that
    // of the last item, so no other item may come between the message and these lines.
    const ImGuiID id = ImGui::GetID("##link failure");
    IMGUI_TEST_ENGINE_ITEM_ADD(id, g.LastItemData.Rect, nullptr);
    IMGUI_TEST_ENGINE_ITEM_INFO(id, linkFailure->c_str(), 0);
  }
  // The button stands first in the condition, so it is submitted on every frame; placed after an
  // ||, it would be skipped whenever the earlier test held.
  if (ImGui::Button("Close") || ImGui::IsKeyPressed(ImGuiKey_Escape, true) || !open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace gui
