// The plugin's panels, dialogs, Properties sections and tool options: addSurface,
// setSurfaceOpen and isSurfaceOpen.
#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "scripting/PluginSurface.h"
#include "scripting/src/natives/PluginCalls.h"

namespace scripting {
namespace {

// Lets a plugin declare its surfaces and then open, close or query them by id. Each native first
// gets the calling plugin's context, whose pointers lead to the surface list, the record and the
// set of open panels. AddSurface adds an entry or updates the one with the same id; the other two
// natives find an existing entry through FindSurface and throw if there is none. Changes of the
// open state go through UpdateSurfaceOpen.
std::vector<PluginSurface>& SurfacesOf(const PluginNativeContext& plugin) {
  if (plugin.surfaces == nullptr || plugin.record == nullptr) {
    throw MakeReferenceError("The plugin's panels and dialogs are no longer available");
  }
  return *plugin.surfaces;
}

SurfaceKind KindOfWord(const std::string& word) {
  if (word == "panel") return SurfaceKind::Panel;
  if (word == "dialog") return SurfaceKind::Dialog;
  if (word == "toolOptions") return SurfaceKind::ToolOptions;
  // Any word other than the three above gives Properties; nothing is thrown here.
  return SurfaceKind::Properties;
}

/// Negative sizes (and NaN) are 0.
float SizeOf(double value) { return value > 0.0 ? static_cast<float>(value) : 0.0f; }

/// The calling plugin's surface named by argument 0.
PluginSurface& FindSurface(const Call& call, const PluginNativeContext& plugin) {
  const std::string id = call.ArgString(0);
  std::vector<PluginSurface>& surfaces = SurfacesOf(plugin);
  const auto found = std::ranges::find(surfaces, id, &PluginSurface::id);
  if (found == surfaces.end()) throw MakeReferenceError(fmt::format("This plugin has no panel or dialog '{}'", id));
  // The reference points into the vector, so it must not be kept past a call that adds a surface.
  return *found;
}

}  // namespace

namespace natives {

JSValue AddSurface(Call& call) {
  const PluginNativeContext& plugin = CallingPlugin(call, "add panels and dialogs");
  std::string id = call.ArgString(0);
  const SurfaceKind kind = KindOfWord(call.ArgString(2));
  const float width = SizeOf(call.ArgNumber(4));
  const float height = SizeOf(call.ArgNumber(5));
  // Everything is read and checked before the list changes, so a refusal changes nothing.
  std::string title = call.ArgString(1);
  // Argument 3 is read for dialogs only; for the other kinds modal is false.
  const bool modal = kind == SurfaceKind::Dialog && call.ArgBool(3);
  RequireAtMost(id, kSurfaceIdBytes, "A panel or dialog's id");
  RequireAtMost(title, kSurfaceTitleBytes, "A panel or dialog's title");

  std::vector<PluginSurface>& surfaces = SurfacesOf(plugin);
  auto found = std::ranges::find(surfaces, id, &PluginSurface::id);
  if (found == surfaces.end()) {
    // The cap applies to new ids only, so a plugin at the limit can still update the surfaces it
    // has.
    if (surfaces.size() >= kMostSurfaces) {
      throw MakeRangeError(fmt::format("A plugin may add at most {} panels and dialogs", kMostSurfaces));
    }
    PluginSurface surface;
    // A panel that was open when the plugin last ran opens again.
    surface.open = kind == SurfaceKind::Panel && plugin.openPanels != nullptr &&
                   plugin.openPanels->contains(plugin.record->status.manifest.id + "/" + id);
    // Moved only after the lookup above has used it. That key joins the two ids with a slash:
    // plugin "tools" and surface "main" give "tools/main".
    surface.id = std::move(id);
    surface.kind = kind;
    // insert returns the new entry's position even if the vector had to grow, so the assignments
    // at the end serve new and existing surfaces alike.
    found = surfaces.insert(surfaces.end(), std::move(surface));
  } else if (found->kind != kind) {
    throw MakeTypeError(
        fmt::format("'{}' is already a {}; panels, dialogs and Properties sections need ids of their own", id,
                    SurfaceKindLabel(found->kind)));
  }
  // The open flag is left alone, so declaring an open panel again doesn't close it.
  found->title = std::move(title);
  found->modal = modal;
  found->width = width;
  found->height = height;
  return JS_UNDEFINED;
}

JSValue SetSurfaceOpen(Call& call) {
  const PluginNativeContext& plugin = CallingPlugin(call, "open panels and dialogs");
  const bool open = call.ArgBool(1);
  PluginSurface& surface = FindSurface(call, plugin);
  // AddSurface can do without this set, but the update below dereferences it.
  if (plugin.openPanels == nullptr) throw MakeReferenceError("The plugin's panels and dialogs are no longer available");
  UpdateSurfaceOpen(*plugin.record, surface, open, *plugin.openPanels, plugin.saveState);
  return JS_UNDEFINED;
}

JSValue IsSurfaceOpen(Call& call) {
  const PluginNativeContext& plugin = CallingPlugin(call, "open panels and dialogs");
  return MakeBool(FindSurface(call, plugin).open);
}

}  // namespace natives
}  // namespace scripting
