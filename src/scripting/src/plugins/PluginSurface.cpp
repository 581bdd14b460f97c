// The surface kind's label and the open/close step of a plugin's surface.
#include "scripting/PluginSurface.h"

#include "scripting/PluginRecord.h"

namespace scripting {

// Names the surface kinds for display and keeps a surface's open flag and the shared set of open
// panels in step.
const char* SurfaceKindLabel(SurfaceKind kind) {
  switch (kind) {
    case SurfaceKind::Panel:
      return "panel";
    case SurfaceKind::Dialog:
      return "dialog";
    case SurfaceKind::ToolOptions:
      return "tool's options";
    case SurfaceKind::Properties:
      break;
  }
  return "Properties section";
}

void UpdateSurfaceOpen(PluginRecord& record, PluginSurface& surface, bool open, std::set<std::string>& openPanels,
                       const std::function<void()>& saveState) {
  surface.open = open;
  if (open) {
    // Opening forgets an earlier stop and any retry time for this surface.
    record.stoppedSurfaces.erase(surface.id);
    record.retryAfter.erase(surface.id);
  }
  if (surface.kind != SurfaceKind::Panel) return;
  std::string key = record.status.manifest.id + "/" + surface.id;
  // Both calls tell whether the set changed, so opening a panel already listed doesn't save again.
  const bool changed = open ? openPanels.insert(std::move(key)).second : openPanels.erase(key) != 0;
  if (changed && saveState) saveState();
}

}  // namespace scripting
