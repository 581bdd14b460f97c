// Radio rows, the search choice with its cached filter, the colour field and the coloured
// drop-downs, both lists clipped to what is visible.
#include "gui/Choices.h"

#include <fmt/format.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <vector>

#include "gui/Theme.h"
#include "gui/WidgetKit.h"

namespace gui {
namespace {

// One text serves every search choice; SearchChoice clears it when a searchable list appears, so
// each list opens unfiltered.
std::string& SearchText() {
  static std::string text;
  return text;
}

/// The passing options of the open search choice, kept while its inputs stay the same.
struct SearchFilter {
  // The fields from here to last are the cache key; passing is valid only for that key.
  ImGuiID id = 0;
  std::string search;
  const std::string_view* data = nullptr;
  std::size_t size = 0;
  std::string_view first;
  std::string_view last;
  std::vector<int> passing;
  // Counts recomputations, not calls, so a cache hit must leave it alone.
  std::size_t runs = 0;
};

SearchFilter& Filter() {
  static SearchFilter filter;
  return filter;
}

// Case is folded byte by byte. The cast to unsigned char is needed because tolower is undefined
// for negative char values. "DOOR" is found in "Front door".
bool ContainsFolded(std::string_view text, std::string_view search) {
  const auto folded = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  return std::search(text.begin(), text.end(), search.begin(), search.end(), folded) != text.end();
}

/// The indices of the options containing `search`; recomputed only when the search text,
/// the control or the options change.
const std::vector<int>& PassingOptions(ImGuiID id, std::span<const std::string_view> options) {
  SearchFilter& filter = Filter();
  const std::string& search = SearchText();
  // front and back are undefined on an empty span, so an empty list is keyed by null views.
  const std::string_view first = options.empty() ? std::string_view{} : options.front();
  const std::string_view last = options.empty() ? std::string_view{} : options.back();
  // Views are compared by address and length, not by their characters, which keeps the check cheap
  // on every frame. The control's ID belongs to the key because the search text is shared between
  // choices.
  const bool same = filter.id == id && filter.search == search && filter.data == options.data() &&
                    filter.size == options.size() && filter.first.data() == first.data() &&
                    filter.first.size() == first.size() && filter.last.data() == last.data() &&
                    filter.last.size() == last.size();
  if (same) {
    // The reference leads into the one static filter, so a later call with other inputs overwrites
    // the list behind it.
    return filter.passing;
  }
  filter.id = id;
  filter.search = search;
  filter.data = options.data();
  filter.size = options.size();
  filter.first = first;
  filter.last = last;
  filter.passing.clear();
  // Walking the options in order leaves the indices ascending, which the binary search in
  // SearchChoice relies on.
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (ContainsFolded(options[i], search)) {
      filter.passing.push_back(static_cast<int>(i));
    }
  }
  ++filter.runs;
  return filter.passing;
}

// The outline is drawn after the fill so that it stays visible on top of it.
void Swatch(ImDrawList* draw, ImVec2 at, float size, const ImVec4& color) {
  const ImVec2 to{at.x + size, at.y + size};
  draw->AddRectFilled(at, to, ImGui::ColorConvertFloat4ToU32(color), 2.0f);
  draw->AddRect(at, to, ThemeColorU32(7), 2.0f, 0, 1.0f);
}

// The result views the caller's string unless that is empty, so the string must outlive it.
std::string_view ShownName(const std::string& name) { return name.empty() ? std::string_view("\xE2\x80\x94") : name; }

// Both -1 and an index equal to count are invalid, so an empty list has no valid index.
bool ValidIndex(int index, std::size_t count) { return index >= 0 && static_cast<std::size_t>(index) < count; }

}  // namespace

std::size_t SearchChoiceFilterCount() { return Filter().runs; }

// Draws the options as radio buttons on one row and writes a pick through selected. An index
// outside the options leaves every button off. The last PopID closes the ID scope that
// PropertyLabel leaves open.
bool Choice(std::string_view label, int* selected, std::span<const std::string_view> options) {
  PropertyLabel(label, true);
  bool changed = false;
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (i > 0) {
      ImGui::SameLine(0, -1);
    }
    // The index keeps two options with the same text apart.
    ImGui::PushID(static_cast<int>(i));
    // ImGui needs a terminated string, which a string_view doesn't promise.
    const std::string text(options[i]);
    // Clicking the button that is already on is not reported as a change.
    if (ImGui::RadioButton(text.c_str(), *selected == static_cast<int>(i)) && *selected != static_cast<int>(i)) {
      *selected = static_cast<int>(i);
      changed = true;
    }
    ImGui::PopID();
  }
  ImGui::PopID();
  return changed;
}

// Returns true only in the frame in which a different option is picked. Each return after
// PropertyLabel must pop its ID scope first.
bool SearchChoice(std::string_view label, int* selected, std::span<const std::string_view> options) {
  PropertyLabel(label, true);
  const std::string preview = ValidIndex(*selected, options.size()) ? std::string(options[*selected]) : std::string();
  // Taken before BeginCombo, because inside the open popup the same text would hash to another ID.
  const ImGuiID id = ImGui::GetID("##control");
  if (!ImGui::BeginCombo("##control", preview.c_str(), ImGuiComboFlags_HeightLarge)) {
    ImGui::PopID();
    return false;
  }
  const bool searchable = options.size() >= kSearchChoiceMinimum;
  // Read while the popup itself is the current window; inside the child below, the call would ask
  // about the child instead.
  const bool appearing = ImGui::IsWindowAppearing();
  if (searchable) {
    if (appearing) {
      SearchText().clear();
      ImGui::SetKeyboardFocusHere(0);
    }
    ImGui::SetNextItemWidth(-FLT_MIN);
    (void)ImGui::InputTextWithHint("##search", "Search", &SearchText());
  }
  const bool all = !searchable || SearchText().empty();
  // With no search text the filter is bypassed and rows equal option indices; otherwise a row has
  // to be translated through passing.
  const std::vector<int>* passing = all ? nullptr : &PassingOptions(id, options);
  const int count = all ? static_cast<int>(options.size()) : static_cast<int>(passing->size());
  const auto indexAt = [&](int row) { return all ? row : (*passing)[row]; };

  bool changed = false;
  if (count == 0) {
    ImGui::PushStyleColor(ImGuiCol_Text, ThemeColorVec(10));
    ImGui::TextUnformatted("No matches");
    ImGui::PopStyleColor();
  } else {
    bool child = true;
    if (searchable) {
      // The list scrolls in its own child so the search field stays in place. It is as tall as its
      // rows up to 16: 5 matches give 5 rows, 40 give 16.
      const float height = ImGui::GetTextLineHeightWithSpacing() * static_cast<float>(std::min(count, 16));
      child = ImGui::BeginChild("##choices", {0, height});
    }
    if (child) {
      // This is a row, not an option index: with passing {2, 5, 9} and *selected 5 it becomes 1. A
      // selection that the search hides leaves it at -1.
      int selectedRow = -1;
      if (ValidIndex(*selected, options.size())) {
        if (all) {
          selectedRow = *selected;
        } else if (const auto found = std::lower_bound(passing->begin(), passing->end(), *selected);
                   found != passing->end() && *found == *selected) {
          selectedRow = static_cast<int>(found - passing->begin());
        }
      }
      ImGuiListClipper clipper;
      clipper.Begin(count);
      if (selectedRow >= 0) {
        // The clipper would skip a selected row that is out of view, and then neither the default
        // focus nor the scroll below could reach it.
        clipper.IncludeItemByIndex(selectedRow);
      }
      while (clipper.Step()) {
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
          const int index = indexAt(row);
          // Keyed by option rather than row, so an option keeps its ID while the filter moves it.
          ImGui::PushID(index);
          const std::string text(options[index]);
          const bool isSelected = index == *selected;
          if (ImGui::Selectable(text.c_str(), isSelected)) {
            // Compared before *selected is overwritten, so picking the current option closes the
            // list without reporting a change.
            changed = index != *selected;
            *selected = index;
            // Selectable closes a popup by itself only when it sits directly in the popup's
            // window, not in a child.
            ImGui::CloseCurrentPopup();
          }
          if (isSelected) {
            ImGui::SetItemDefaultFocus();
            // Centred only on opening; doing it in each frame would undo the user's scrolling.
            if (appearing) {
              ImGui::SetScrollHereY(0.5f);
            }
          }
          ImGui::PopID();
        }
      }
    }
    if (searchable) {
      // ImGui requires EndChild even when BeginChild returned false.
      ImGui::EndChild();
    }
  }
  ImGui::EndCombo();
  ImGui::PopID();
  return changed;
}

// Alpha is left out. Each channel is rounded to the nearest byte: 0.5 gives 127.5, then 128,
// written as 80.
std::string HexColorText(const ImVec4& color) {
  const auto channel = [](float value) {
    // NaN would pass through clamp unchanged and has no defined rounding, so it counts as 0.
    const float clamped = std::clamp(std::isnan(value) ? 0.0f : value, 0.0f, 1.0f);
    return static_cast<unsigned>(std::lround(clamped * 255.0f));
  };
  return fmt::format("#{:02X}{:02X}{:02X}", channel(color.x), channel(color.y), channel(color.z));
}

bool ColorField(std::string_view label, ImVec4* color, bool withAlpha) {
  PropertyLabel(label, true);
  float copy[4] = {color->x, color->y, color->z, color->w};
  const ImGuiColorEditFlags flags =
      withAlpha ? ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel | ImGuiColorEditFlags_AlphaPreviewHalf |
                      ImGuiColorEditFlags_AlphaBar
                : ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel;
  // Editing works on the copy; without withAlpha the stored alpha is left untouched.
  const bool edited = ImGui::ColorEdit4("##control", copy, flags);
  if (edited) {
    color->x = copy[0];
    color->y = copy[1];
    color->z = copy[2];
    if (withAlpha) {
      color->w = copy[3];
    }
  }
  ImGuiContext& context = *ImGui::GetCurrentContext();
  // The hex text becomes ImGui's last item. Restoring the swatch's data afterwards lets item
  // queries by the caller, such as hover tests, refer to the colour control.
  const ImGuiLastItemData swatch = context.LastItemData;
  ImGui::SameLine(0, -1);
  ImGui::AlignTextToFramePadding();
  ImGui::PushStyleColor(ImGuiCol_Text, ThemeColorVec(10));
  ImGui::TextUnformatted(HexColorText(*color).c_str());
  ImGui::PopStyleColor();
  context.LastItemData = swatch;
  ImGui::PopID();
  return edited;
}

bool MaterialChoice(std::string_view label, int* selected, std::span<const MaterialChoiceItem> items) {
  PropertyLabel(label, true);
  const float h = ImGui::GetFrameHeight();
  const bool valid = ValidIndex(*selected, items.size());
  if (valid) {
    Swatch(ImGui::GetWindowDrawList(), ImGui::GetCursorScreenPos(), h, items[*selected].color);
  }
  // The space is reserved even without a valid selection, so the combo doesn't shift sideways.
  ImGui::Dummy({h, h});
  ImGui::SameLine(0, ImGui::GetStyle().ItemInnerSpacing.x);
  ImGui::SetNextItemWidth(-FLT_MIN);
  const std::string preview = valid ? std::string(ShownName(items[*selected].name)) : std::string();
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // Has to be computed before BeginCombo makes the popup's ID stack current.
  const ImGuiID comboId = ImGui::GetID("##control");
  const bool open = ImGui::BeginCombo("##control", preview.c_str(), ImGuiComboFlags_HeightLarge);
  // The item registry finds the combo by its row's label and each choice by its name.
  if (g.TestEngineHookItems) {
    // Anything from "##" on is cut from the label: "Front##2" registers as "Front##control".
    // Without "##", find returns npos and substr keeps the whole label.
    IMGUI_TEST_ENGINE_ITEM_INFO(comboId, (std::string(label.substr(0, label.find("##"))) + "##control").c_str(), 0);
  }
  if (!open) {
    ImGui::PopID();
    return false;
  }
  bool changed = false;
  const float fontSize = ImGui::GetFontSize();
  // Fetched after BeginCombo, so it is the popup's draw list and not that of the window behind it.
  ImDrawList* draw = ImGui::GetWindowDrawList();
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(items.size()));
  if (valid) {
    clipper.IncludeItemByIndex(*selected);
  }
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      ImGui::PushID(i);
      // Saved before Selectable advances the cursor; the swatch and name are then painted over the
      // row at this position.
      const ImVec2 q = ImGui::GetCursorScreenPos();
      const bool isSelected = i == *selected;
      if (ImGui::Selectable("##choice", isSelected, 0, {0, fontSize}) && !isSelected) {
        *selected = i;
        changed = true;
      }
      if (g.TestEngineHookItems) {
        IMGUI_TEST_ENGINE_ITEM_INFO(g.LastItemData.ID, (std::string(ShownName(items[i].name)) + "##choice").c_str(),
                                    g.LastItemData.StatusFlags);
      }
      if (isSelected) {
        ImGui::SetItemDefaultFocus();
      }
      Swatch(draw, q, fontSize, items[i].color);
      const std::string_view name = ShownName(items[i].name);
      // Passing both ends of the view means the name needs no terminator.
      draw->AddText({q.x + fontSize + ImGui::GetStyle().ItemInnerSpacing.x, q.y}, ImGui::GetColorU32(ImGuiCol_Text),
                    name.data(), name.data() + name.size());
      ImGui::PopID();
    }
  }
  ImGui::EndCombo();
  ImGui::PopID();
  return changed;
}

// Puts the default entry at row 0, so materials[i] sits at row i + 1. A pick of row 3 therefore
// stores a copy of materials[2], and row 0 clears the optional.
bool ModelMaterialChoice(std::string_view label, std::optional<model::Material>* material,
                         std::span<const model::Material> materials) {
  std::vector<MaterialChoiceItem> items;
  items.reserve(materials.size() + 1);
  items.push_back({"Default Material", {1, 1, 1, 1}});
  int selected = 0;
  for (std::size_t i = 0; i < materials.size(); ++i) {
    const model::Color color = materials[i].Color();
    items.push_back({materials[i].Name(), {color.r, color.g, color.b, color.a}});
    // Testing selected == 0 keeps the first match when several materials compare equal.
    if (*material && selected == 0 && materials[i] == **material) {
      selected = static_cast<int>(i) + 1;
    }
  }
  if (!MaterialChoice(label, &selected, items)) {
    return false;
  }
  if (selected == 0) {
    material->reset();
  } else {
    *material = materials[static_cast<std::size_t>(selected) - 1];
  }
  return true;
}

}  // namespace gui
