// The tool bar: items built from the presentation state, buttons that overflow into "More
// tools", and the active tool's name.
#include "gui/ToolBar.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include "gui/About.h"
#include "gui/Theme.h"

namespace gui {
namespace {

// Pushes exactly three colours, and DrawToolBar pops three once the button is submitted. A colour
// added here means raising both PopStyleColor(3) calls as well.
void PushActiveColors() {
  ImGui::PushStyleColor(ImGuiCol_Button, ThemeColorVec(14));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ThemeColorVec(11, 0.22f));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ThemeColorVec(11, 0.3f));
}

// Reads the hover state of the last submitted item, so it has to run straight after the button it
// describes. Disabled buttons are let through, so a plugin command that cannot run still shows its
// name and tip.
void ItemTooltip(const ToolBarItem& item) {
  if (!ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal | ImGuiHoveredFlags_AllowWhenDisabled)) return;
  ImGui::BeginTooltip();
  ImGui::TextUnformatted(item.label.c_str());
  if (!item.shortcut.empty()) {
    ImGui::SameLine(0, 16);
    ImGui::TextColored(ThemeColorVec(11), "%s", item.shortcut.c_str());
  }
  if (!item.description.empty()) ImGui::TextColored(ThemeColorVec(10), "%s", item.description.c_str());
  ImGui::EndTooltip();
}

}  // namespace

// Looks the tool up by id and uploads its pixels on the first request. The result is cached even
// when it is empty, so a tool without usable pixels is not tried again, and changed pixels under
// the same id are not picked up, until Clear empties the map.
std::optional<TextureHandle> ToolBarIcons::ToolIcon(const application::ToolbarEntry& tool) {
  const auto found = tools_.find(tool.id);
  if (found != tools_.end()) return found->second;
  std::optional<TextureHandle> handle;
  const tools::IconView& icon = tool.icon;
  if (uploader_ != nullptr && icon.pixels != nullptr && icon.width > 0 && icon.height > 0) {
    drawing::ImageBitmap image;
    image.width = icon.width;
    image.height = icon.height;
    // Four bytes per pixel, so a 24 by 24 icon copies 2304 bytes. The width is widened first so
    // that the product is not computed in int.
    image.pixels.assign(icon.pixels, icon.pixels + static_cast<std::size_t>(icon.width) * icon.height * 4);
    handle = uploader_->Upload(image);
    ++toolUploads_;
  }
  tools_.emplace(tool.id, handle);
  return handle;
}

std::optional<TextureHandle> ToolBarIcons::PluginIcon(const std::string& plugin, const std::string& command,
                                                      const std::string& svg, int pixels) {
  if (atlas_ == nullptr) return std::nullopt;
  // The key joins both ids, so two plugins can use the same command id without sharing an icon.
  const std::string key = "plugin/" + plugin + "/" + command;
  if (!atlas_->ParseIcon(key, svg)) return std::nullopt;
  return atlas_->RasterizeIcon(key, pixels, {});
}

// Tools cached without an icon have nothing to destroy. Handles given out earlier are dead after
// this call, so items built before it must be built again.
void ToolBarIcons::Clear() {
  if (uploader_ != nullptr) {
    for (const auto& [id, handle] : tools_) {
      if (handle) uploader_->Destroy(*handle);
    }
  }
  tools_.clear();
}

std::vector<ToolBarItem> BuildToolBarItems(const application::PresentationState& state, ToolBarIcons& icons) {
  std::vector<ToolBarItem> items;
  for (const application::ToolbarEntry& tool : state.toolbar) {
    ToolBarItem item;
    item.label = tool.label;
    item.shortcut = tool.shortcut;
    item.active = tool.active;
    item.groupStart = tool.startsGroup != 0;
    item.request = application::SelectToolAction{tool.id};
    if (const std::optional<TextureHandle> icon = icons.ToolIcon(tool)) {
      item.icon = *icon;
      item.hasIcon = true;
    }
    items.push_back(std::move(item));
  }
  // GetIO needs a current ImGui context; without one the items can still be built, at scale 1.
  const float scale = ImGui::GetCurrentContext() != nullptr ? ImGui::GetIO().DisplayFramebufferScale.x : 1.0f;
  // Icons are drawn 24 units wide, so the raster size follows the framebuffer: scale 1.5 gives 36
  // pixels, 1.3 rounds 31.2 up to 32, and 0.5 is held at 24.
  const int pixels = static_cast<int>(std::ceil(24.0f * std::max(scale, 1.0f)));
  for (const extensions::PluginEntry& plugin : state.plugins) {
    // Cleared only when a command is really added, so the separator goes to the plugin's first
    // visible command: if the first command is skipped, the second one starts the group.
    bool first = true;
    for (const extensions::PluginCommandEntry& command : plugin.commands) {
      if (!command.toolbar || command.icon.empty()) continue;
      ToolBarItem item;
      item.label = command.title;
      item.shortcut = command.shortcut;
      item.description = command.tip;
      // A command without a checked state counts as not active.
      item.active = command.checked.value_or(false);
      item.enabled = IsPluginCommandEnabled(state, plugin, command);
      item.groupStart = first;
      item.request = application::RunPluginCommandAction{plugin.id, command.id};
      if (const std::optional<TextureHandle> icon = icons.PluginIcon(plugin.id, command.id, command.icon, pixels)) {
        item.icon = *icon;
        item.hasIcon = true;
      }
      first = false;
      items.push_back(std::move(item));
    }
  }
  return items;
}

void DrawToolBar(const application::PresentationState& state, ToolBarIcons& icons, RequestList& requests) {
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // The bar starts one frame height down. This is computed before the larger FramePadding is
  // pushed below, because GetFrameHeight includes that padding and would move the bar down.
  ImGui::SetNextWindowPos({0, ImGui::GetFrameHeight()}, ImGuiCond_Always);
  ImGui::SetNextWindowSize({display.x, 60}, ImGuiCond_Always);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {16, 10});
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {8, 8});
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 7);
  ImGui::PushStyleColor(ImGuiCol_Button, ThemeColorVec(1));
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                      ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                      ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
  // ImGui wants End even when Begin returns false. Both ways out must pop the same one colour and
  // six style variables.
  if (!ImGui::Begin("Tool bar", nullptr, kFlags)) {
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(6);
    return;
  }
  ImDrawList& list = *ImGui::GetWindowDrawList();
  const ImVec2 window = ImGui::GetWindowPos();
  const float windowWidth = ImGui::GetWindowWidth();
  list.AddLine({window.x, window.y + 59}, {window.x + windowWidth, window.y + 59}, ThemeColorU32(8));

  const std::vector<ToolBarItem> items = BuildToolBarItems(state, icons);
  std::size_t overflow = items.size();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ToolBarItem& item = items[i];
    if (i > 0) ImGui::SameLine(0, 4);
    // SameLine has already moved the cursor, so this is the width left from where the item would
    // start. The limit covers a separator, this button and the overflow button: 16 + 4 + 40 + 4 +
    // 40 = 104. On a break the overflow button lands on this same row.
    if (ImGui::GetContentRegionAvail().x < 112) {
      overflow = i;
      break;
    }
    if (i > 0 && item.groupStart) {
      const ImVec2 at = ImGui::GetCursorScreenPos();
      list.AddLine({at.x + 8, at.y + 8}, {at.x + 8, at.y + 32}, ThemeColorU32(8));
      // The line is painted straight into the draw list and takes no layout space, so the Dummy
      // reserves its 16 pixels.
      ImGui::Dummy({16, 40});
      ImGui::SameLine(0, 4);
    }
    if (item.active) PushActiveColors();
    ImGui::PushID(static_cast<int>(i));
    ImGui::BeginDisabled(!item.enabled);
    const bool clicked = ImGui::Button("##tool", {40, 40});
    // Ends before the colour is chosen, as GetColorU32 applies the style alpha that BeginDisabled
    // lowers and would dim the icon twice.
    ImGui::EndDisabled();
    const ImVec2 corner = ImGui::GetItemRectMin();
    const ImU32 color = !item.enabled            ? ImGui::GetColorU32(ImGuiCol_TextDisabled)
                        : item.active            ? ThemeColorU32(11)
                        : ImGui::IsItemHovered() ? ThemeColorU32(9)
                                                 : ThemeColorU32(10);
    if (item.hasIcon) {
      list.AddImage(ToImTextureId(item.icon), {corner.x + 8, corner.y + 7}, {corner.x + 32, corner.y + 31}, {0, 0},
                    {1, 1}, color);
    } else {
      list.AddText({corner.x + 8, corner.y + 7}, color, "?");
    }
    if (item.active)
      list.AddRectFilled({corner.x + 14, corner.y + 35}, {corner.x + 26, corner.y + 37}, ThemeColorU32(11), 1);
    ImGui::PopID();
    if (item.active) ImGui::PopStyleColor(3);
    ItemTooltip(item);
    // A click only queues the action; the highlight follows once the presentation state reports
    // the tool as active.
    if (clicked) requests.push_back(item.request);
  }

  if (overflow < items.size()) {
    bool activeInside = false;
    // The overflow button lights up for an active item hidden behind it, so the active state stays
    // visible in a narrow window.
    for (std::size_t i = overflow; i < items.size(); ++i) activeInside = activeInside || items[i].active;
    if (activeInside) PushActiveColors();
    // Opened, queried and begun in the same ID scope, outside any PushID; otherwise the three
    // calls would mean different popups.
    if (ImGui::Button("##more", {40, 40})) ImGui::OpenPopup("More tools");
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 corner = ImGui::GetItemRectMin();
    if (activeInside) ImGui::PopStyleColor(3);
    const ImU32 color = activeInside                                  ? ThemeColorU32(11)
                        : hovered || ImGui::IsPopupOpen("More tools") ? ThemeColorU32(9)
                                                                      : ThemeColorU32(10);
    DrawIcon(8, {corner.x + 10, corner.y + 10}, 20, color);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal)) ImGui::SetTooltip("More tools");
    if (ImGui::BeginPopup("More tools")) {
      for (std::size_t i = overflow; i < items.size(); ++i) {
        const ToolBarItem& item = items[i];
        // The index serves as the ID, so entries with equal labels stay separate.
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::MenuItem(item.label.c_str(), item.shortcut.empty() ? nullptr : item.shortcut.c_str(), item.active,
                            item.enabled)) {
          requests.push_back(item.request);
        }
        ImGui::PopID();
      }
      ImGui::EndPopup();
    }
  }

  // The active tool's name when 180 pixels remain after the last item.
  const float right = window.x + ImGui::GetWindowContentRegionMax().x;
  // Looks at tools alone, so a checked plugin command does not supply the name. If several tools
  // are active the last one wins.
  const application::ToolbarEntry* active = nullptr;
  for (const application::ToolbarEntry& tool : state.toolbar) {
    if (tool.active) active = &tool;
  }
  if (active != nullptr && right - ImGui::GetItemRectMax().x > 180) {
    ImGui::SameLine(0, 20);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(ThemeColorVec(9), "%s", active->label.c_str());
    if (!active->shortcut.empty()) {
      ImGui::SameLine();
      ImGui::TextColored(ThemeColorVec(10), "%s", active->shortcut.c_str());
    }
  }
  // The logo at the right end while it fits.
  if (right - ImGui::GetItemRectMax().x > 55.762756f) {
    // DrawLogo takes the design origin, not the painted corner. The rounded outline starts at x 72
    // - 7 = 65 and y 70 - 7 = 63, which at this scale are the 4.04 and 3.92 subtracted here. The
    // logo thus ends at the right edge and, 24 pixels high, sits centred in the 60 pixel bar.
    DrawLogo(ImGui::GetWindowDrawList(), {right - 23.762758f - 4.0434012f, window.y + 18.0f - 3.9189887f}, 0.06220617f);
  }
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(6);
}

}  // namespace gui
