// The layout file's "[Window]" sections read in linear time. ImGui finds the settings of each
// section it reads by walking every window's settings read so far; during a read this index
// finds them by id instead.
#pragma once

#include <imgui.h>

#include <unordered_map>

struct ImGuiContext;
struct ImGuiSettingsHandler;

namespace gui::detail {

class WindowSettingsIndex {
 public:
  /// Takes over the current context's "Window" handler's reading of section heads; the index
  /// must outlive the context.
  void Install();

 private:
  static void ReadInit(ImGuiContext* context, ImGuiSettingsHandler* handler);
  static void* ReadOpen(ImGuiContext* context, ImGuiSettingsHandler* handler, const char* name);
  static void ApplyAll(ImGuiContext* context, ImGuiSettingsHandler* handler);

  /// Settings id to its offset in the context's settings, while a read runs.
  std::unordered_map<ImGuiID, int> offsets_;
  void (*applyAll_)(ImGuiContext*, ImGuiSettingsHandler*) = nullptr;
};

}  // namespace gui::detail
