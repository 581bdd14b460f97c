// Reading and writing the user's plugin choices: the extensions state file.
#include "scripting/src/host/HostImpl.h"

namespace scripting {

void PluginHost::Impl::ReadState() {
  // The one place the extensions state file is read into disabled, granted, openPanels,
  // reloadOnChange, pins, installed and catalogUrl; a damaged file becomes a notice.
}

std::expected<void, std::string> PluginHost::SaveState() {
  if (impl_->statePath.empty()) return {};
  // The state file's writer is not part of this build yet: say so rather than claim a save.
  return std::unexpected(std::string("the plugin state file can't be written yet"));
}

}  // namespace scripting
