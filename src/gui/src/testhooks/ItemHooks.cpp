// ImGui's item hooks: a per-frame record of item ids, labels and rectangles.
#include <imgui.h>
#include <imgui_internal.h>

#include <unordered_map>

#include "gui/TestItems.h"

namespace {

// Keeps a per-frame record of the items ImGui submits, so that callers can look one up by its
// label. ImGui calls the hooks while it lays out widgets, and RegisterTextItem sends plain text
// through the same two hooks. Everything shares one global registry, which ForFrame rolls over the
// first time it is used in a new frame. Readers go through LastFrameItems, which returns a
// finished frame rather than one still being built.
struct Registry {
  ImGuiContext* context = nullptr;
  int frame = -1;
  std::vector<gui::RegisteredItem> current;
  std::unordered_map<ImGuiID, std::size_t> index;
  std::vector<gui::RegisteredItem> last;
};
Registry g_registry;

Registry& ForFrame(ImGuiContext* context) {
  // Another context starts from an empty registry, because ids and frame counts from two contexts
  // can't be compared.
  if (g_registry.context != context) {
    g_registry = Registry{};
    g_registry.context = context;
  }
  if (g_registry.frame != context->FrameCount) {
    // The frame is -1 until first use, so a fresh registry has nothing to hand over. Frames in
    // which nothing reached the registry are skipped: after frame 5, a next use in frame 9 makes
    // frame 5's items the last ones.
    if (g_registry.frame >= 0) g_registry.last = std::move(g_registry.current);
    g_registry.current.clear();
    // The index holds positions in `current`, so both must be emptied together.
    g_registry.index.clear();
    g_registry.frame = context->FrameCount;
  }
  return g_registry;
}

/// Before any "##", without the spaces a label may start with to make room for an icon.
std::string_view Visible(std::string_view label) {
  const std::size_t marker = label.find("##");
  std::string_view visible = marker == std::string_view::npos ? label : label.substr(0, marker);
  while (!visible.empty() && visible.front() == ' ') visible.remove_prefix(1);
  return visible;
}

}  // namespace

void ImGuiTestEngineHook_ItemAdd(ImGuiContext* ctx, ImGuiID id, const ImRect& bb, const ImGuiLastItemData* item) {
  Registry& registry = ForFrame(ctx);
  const bool disabled = item != nullptr && (item->InFlags & ImGuiItemFlags_Disabled) != 0;
  const auto found = registry.index.find(id);
  // An id seen again this frame keeps its place and label and takes the newest rectangle, which
  // also fills in an entry that ItemInfo made first.
  if (found != registry.index.end()) {
    registry.current[found->second].min = bb.Min;
    registry.current[found->second].max = bb.Max;
    registry.current[found->second].disabled = disabled;
    return;
  }
  registry.index.emplace(id, registry.current.size());
  registry.current.push_back({id, {}, bb.Min, bb.Max, disabled});
}

void ImGuiTestEngineHook_ItemInfo(ImGuiContext* ctx, ImGuiID id, const char* label, ImGuiItemStatusFlags) {
  Registry& registry = ForFrame(ctx);
  if (label == nullptr) return;
  // Some items (tabs) give their label before they are added.
  const auto found = registry.index.find(id);
  if (found == registry.index.end()) {
    registry.index.emplace(id, registry.current.size());
    registry.current.push_back({id, label, {}, {}});
    return;
  }
  registry.current[found->second].label = label;
}

void ImGuiTestEngineHook_Log(ImGuiContext*, const char*, ...) {}

const char* ImGuiTestEngine_FindItemDebugLabel(ImGuiContext* ctx, ImGuiID id) {
  Registry& registry = ForFrame(ctx);
  const auto found = registry.index.find(id);
  // The pointer leads into the current record, so it holds only until that label changes, the
  // vector grows or the frame rolls over.
  return found == registry.index.end() ? nullptr : registry.current[found->second].label.c_str();
}

namespace gui {

void SetItemRegistryEnabled(bool enabled) {
  if (ImGuiContext* context = ImGui::GetCurrentContext()) context->TestEngineHookItems = enabled;
}

// Takes the rectangle of ImGui's last item, so call it right after drawing the text. Equal texts
// in one ID scope share an id and leave one entry, at the last position.
void RegisterTextItem(std::string_view text) {
  ImGuiContext* context = ImGui::GetCurrentContext();
  if (context == nullptr || !context->TestEngineHookItems || context->CurrentWindow == nullptr) return;
  // An id of its own scope, so that a line never takes the place of a widget with its label.
  ImGui::PushID("##text");
  const ImGuiID id = ImGui::GetID(text.data(), text.data() + text.size());
  ImGui::PopID();
  const std::string label(text);
  ImGuiTestEngineHook_ItemAdd(context, id, context->LastItemData.Rect, &context->LastItemData);
  ImGuiTestEngineHook_ItemInfo(context, id, label.c_str(), ImGuiItemStatusFlags_None);
}

const std::vector<RegisteredItem>& LastFrameItems() {
  ImGuiContext* context = ImGui::GetCurrentContext();
  if (context == nullptr) return g_registry.last;
  Registry& registry = ForFrame(context);
  // Between frames the frame just ended is the last complete one.
  return context->FrameCountEnded == registry.frame ? registry.current : registry.last;
}

std::optional<RegisteredItem> FindItemByLabel(std::string_view label) {
  for (const RegisteredItem& item : LastFrameItems()) {
    // A label "  Save##dialog" is found both as "Save" and by its full text; the first match in
    // order of registration wins.
    if (!item.label.empty() && (Visible(item.label) == label || item.label == label)) return item;
  }
  return std::nullopt;
}

}  // namespace gui
