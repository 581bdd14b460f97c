// One "[Type][Entry]" section of the layout file, read and written by an object of ours.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <string_view>

namespace gui::detail {

/// Registers the section `typeName` (a string that outlives the context): the lines of its
/// entry `Entry` go to `ReadLine` of `owner`, and `Write` gives the whole section's text.
template <const char* Entry, auto ReadLine, auto Write, class Owner>
void AddSettingsSection(const char* typeName, Owner* owner) {
  ImGuiSettingsHandler handler;
  handler.TypeName = typeName;
  handler.TypeHash = ImHashStr(typeName);
  handler.ReadOpenFn = [](ImGuiContext*, ImGuiSettingsHandler* self, const char* name) -> void* {
    return std::string_view(name) == Entry ? self->UserData : nullptr;
  };
  handler.ReadLineFn = [](ImGuiContext*, ImGuiSettingsHandler*, void* entry, const char* line) {
    (static_cast<Owner*>(entry)->*ReadLine)(line);
  };
  handler.WriteAllFn = [](ImGuiContext*, ImGuiSettingsHandler* self, ImGuiTextBuffer* out) {
    const std::string text = (static_cast<const Owner*>(self->UserData)->*Write)();
    out->append(text.data(), text.data() + text.size());
  };
  handler.UserData = owner;
  ImGui::AddSettingsHandler(&handler);
}

}  // namespace gui::detail
