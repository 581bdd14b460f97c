// The Properties panel's material card and text style section.
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "gui/Choices.h"
#include "gui/Properties.h"
#include "gui/Theme.h"
#include "gui/ValueFields.h"
#include "gui/WidgetKit.h"
#include "model/ElementCasts.h"
#include "text/FontCatalog.h"
#include "text/LoadedFont.h"

namespace gui {
namespace {

constexpr float kSwatch = 40.0f;

// Null while fewer than two fonts are loaded. PushFont takes null as the default font, so callers
// push the result unchecked and still pop it.
ImFont* HeadingFont(float size) {
  return ImGui::GetIO().Fonts->Fonts.Size >= 2 ? FontFor(FontRole::Heading, size) : nullptr;
}

/// The colour being dragged in the picker, sent once when the button is released.
struct PendingColor {
  // The labels the colour was picked for. They are compared with the selection on each draw, so a
  // colour never reaches labels selected later.
  std::vector<model::Text> texts;
  ImVec4 color{0, 0, 0, 1};
  // The last frame in which the section kept this colour alive.
  int frame = 0;
  bool active = false;
};

// One static value, shared by all panels of this type, because the drag has to outlive the frame
// it started in.
PendingColor& Pending() {
  static PendingColor pending;
  return pending;
}

bool SearchRow(std::string_view label, int& selected, std::span<const std::string_view> items) {
  return SearchChoice(label, &selected, items);
}

}  // namespace

// `mixed` wins over `material`. With neither, the card shows the default name and `defaultColor`.
void ImProperties::DrawMaterialCard(const std::optional<model::Material>& material, ImVec4 defaultColor, bool mixed) {
  Spacing();
  ImGui::PushID("Material");
  const float fontSize = ImGui::GetFontSize();
  DrawIcon(3, ImGui::GetCursorScreenPos(), fontSize, ImGui::GetColorU32(ImGuiCol_TextDisabled, 1.0f));
  ImGui::Dummy({fontSize, fontSize});
  ImGui::SameLine(0, -1);
  ImGui::TextDisabled("%s", "Material");

  std::string name;
  if (mixed) {
    name = "Multiple Materials";
  } else if (!material) {
    name = "Default Material";
  } else {
    name = material->Name();
    if (name.empty()) name = "\xE2\x80\x94";
  }
  // The card's height must be known before BeginChild, so the name is measured here in the heading
  // font it is drawn with. The floor of 1 matters in a very narrow panel: at zero or below,
  // CalcTextSize stops wrapping and would measure a single line.
  const float wrap = std::max(ImGui::GetContentRegionAvail().x - 66.0f - ImGui::GetStyle().ItemSpacing.x, 1.0f);
  ImGui::PushFont(HeadingFont(16.0f));
  const float nameHeight = ImGui::CalcTextSize(name.c_str(), nullptr, false, wrap).y;
  ImGui::PopFont();

  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {12, 12});
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ThemeColorVec(2));
  // The taller of name and swatch sets the height: a name 16 high gives 40 + 28 = 68, one 60 high
  // gives 88. The pushed padding takes 24 of the 28.
  if (ImGui::BeginChild("Material card", {0, std::max(nameHeight, kSwatch) + 28.0f}, ImGuiChildFlags_Border,
                        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const auto at = [p](float x, float y) { return ImVec2{p.x + x, p.y + y}; };
    if (mixed) {
      // The square is cut into quarters: top left in one colour, bottom right in the other, and
      // half of each remaining quarter as a triangle in that second colour. The offsets are
      // literals, so they must follow any change of kSwatch.
      draw->AddRectFilled(p, at(20, 20), ThemeColorU32(18), 2.0f);
      draw->AddRectFilled(at(20, 20), at(40, 40), ThemeColorU32(19), 2.0f);
      draw->AddTriangleFilled(at(20, 0), at(40, 0), at(40, 20), ThemeColorU32(19));
      draw->AddTriangleFilled(at(0, 20), at(0, 40), at(20, 40), ThemeColorU32(19));
    } else {
      ImVec4 color = defaultColor;
      if (material) {
        const model::Color c = material->Color();
        color = {c.r, c.g, c.b, c.a};
      }
      draw->AddRectFilled(p, at(kSwatch, kSwatch), ImGui::ColorConvertFloat4ToU32(color), 2.0f);
    }
    draw->AddRect(p, at(kSwatch, kSwatch), ThemeColorU32(7), 2.0f, ImDrawFlags_None, 1.0f);
    // Draw list calls don't move the cursor. This reserves the swatch's space so the name lands
    // beside it.
    ImGui::Dummy({kSwatch, kSwatch});
    ImGui::SameLine(0, -1);
    ImGui::BeginGroup();
    ImGui::PushFont(HeadingFont(16.0f));
    ImGui::TextWrapped("%s", name.c_str());
    ImGui::PopFont();
    ImGui::EndGroup();
  }
  // ImGui wants EndChild even when BeginChild returned false.
  ImGui::EndChild();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
  ImGui::PopID();
}

// Each request fills in one property and leaves the others empty, so editing the size of several
// labels doesn't level their fonts or colours.
void ImProperties::DrawTextStyle(const std::vector<model::DrawingElement>& elements, std::vector<AppRequest>& requests,
                                 bool editable) {
  // Stops at the first element that is no label: the section is then not drawn.
  std::vector<model::Text> labels;
  for (const model::DrawingElement& element : elements) {
    std::optional<model::Text> text = model::TryAsText(element);
    if (!text) break;
    labels.push_back(*text);
  }
  const int now = ImGui::GetFrameCount();
  PendingColor& pending = Pending();
  // Drops the colour when the selection changed, editing stopped or the section missed a frame.
  // Stored at frame 100, it survives frame 101 but not 102. This stands before the early return so
  // that selecting something else drops it too.
  if (pending.active && !(pending.texts == labels && editable && pending.frame + 1 >= now)) {
    pending.texts.clear();
    pending.active = false;
  }
  if (labels.empty() || labels.size() != elements.size()) return;
  const model::TextStyle first = labels.front().Style();
  // Only the font is checked for differences. Size and colour show the first label's values.
  const bool fontMixed = std::any_of(labels.begin() + 1, labels.end(),
                                     [&first](const model::Text& text) { return text.Style().font != first.font; });
  BeginDisabled(!editable);
  if (BeginPropertyTable("Text style", 92.0f)) {
    std::string font = first.font;
    if (text::FontPicker("Font", font, fontMixed, SearchRow)) {
      requests.emplace_back(application::SetTextStyleAction{labels, font, std::nullopt, std::nullopt});
    }
    if (!fontMixed) {
      if (!text::IsKnownFont(first.font)) {
        ItemTooltip("This font isn't installed on this computer, so the label shows in the default font.");
      } else if (!text::IsFontAvailable(first.font)) {
        ItemTooltip("This font is damaged and can't be read, so the label shows in the default font.");
      }
    }
    // The field works in whole pixels, so 12.6 shows as 13. The rounded value is sent only when
    // the field reports an edit.
    int size = static_cast<int>(std::lround(first.size));
    if (IntegerField("Size", &size, {4, 400})) {
      requests.emplace_back(
          application::SetTextStyleAction{labels, std::nullopt, static_cast<double>(size), std::nullopt});
    }
    ItemTooltip("In pixels. Labels keep this size on the screen however far away they are.");
    // The model still holds the old colour during the drag, so the pending one is shown instead.
    ImVec4 color = pending.active ? pending.color : ImVec4{first.color.r, first.color.g, first.color.b, first.color.a};
    if (ColorField("Color", &color, false)) {
      pending.texts = labels;
      pending.color = color;
      pending.frame = now;
      pending.active = true;
    } else if (pending.active) {
      // Holding the mouse still reports no change. Without this the colour would count as
      // abandoned two frames later.
      pending.frame = now;
    }
    // A change made with the button up, such as a typed value, is sent in the same frame.
    if (pending.active && !ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
      requests.emplace_back(application::SetTextStyleAction{
          std::move(pending.texts), std::nullopt, std::nullopt,
          application::RgbaColor{pending.color.x, pending.color.y, pending.color.z, pending.color.w}});
      pending.texts.clear();
      pending.active = false;
    }
    EndPropertyTable();
  }
  EndDisabled();
}

}  // namespace gui
