// ImGui's window-settings section reader, with the lookup by id made a hash lookup.
#include "gui/src/layout/WindowSettingsIndex.h"

#include <imgui_internal.h>

namespace gui::detail {

void WindowSettingsIndex::Install() {
  ImGuiSettingsHandler* handler = ImGui::FindSettingsHandler("Window");
  if (handler == nullptr) return;
  applyAll_ = handler->ApplyAllFn;
  handler->UserData = this;
  handler->ReadInitFn = ReadInit;
  handler->ReadOpenFn = ReadOpen;
  handler->ApplyAllFn = ApplyAll;
}

void WindowSettingsIndex::ReadInit(ImGuiContext* context, ImGuiSettingsHandler* handler) {
  auto& self = *static_cast<WindowSettingsIndex*>(handler->UserData);
  ImChunkStream<ImGuiWindowSettings>& all = context->SettingsWindows;
  self.offsets_.clear();
  // The first live entry of an id, as ImGui's own lookup finds it.
  for (ImGuiWindowSettings* settings = all.begin(); settings != nullptr; settings = all.next_chunk(settings)) {
    if (!settings->WantDelete) self.offsets_.emplace(settings->ID, all.offset_from_ptr(settings));
  }
}

void* WindowSettingsIndex::ReadOpen(ImGuiContext* context, ImGuiSettingsHandler* handler, const char* name) {
  auto& self = *static_cast<WindowSettingsIndex*>(handler->UserData);
  ImChunkStream<ImGuiWindowSettings>& all = context->SettingsWindows;
  const ImGuiID id = ImHashStr(name);
  ImGuiWindowSettings* settings = nullptr;
  if (const auto found = self.offsets_.find(id); found != self.offsets_.end()) {
    settings = all.ptr_from_offset(found->second);
    *settings = ImGuiWindowSettings();  // a repeated section starts over
  } else {
    settings = ImGui::CreateNewWindowSettings(name);
    self.offsets_.emplace(id, all.offset_from_ptr(settings));
  }
  settings->ID = id;
  settings->WantApply = true;
  return settings;
}

void WindowSettingsIndex::ApplyAll(ImGuiContext* context, ImGuiSettingsHandler* handler) {
  auto& self = *static_cast<WindowSettingsIndex*>(handler->UserData);
  // Settings made after the read are not indexed: the index ends with it.
  self.offsets_.clear();
  if (self.applyAll_ != nullptr) self.applyAll_(context, handler);
}

}  // namespace gui::detail
