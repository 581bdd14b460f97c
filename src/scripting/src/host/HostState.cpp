// Reading and writing the user's plugin choices: the extensions state file.
#include "scripting/ExtensionsState.h"
#include "scripting/src/host/HostImpl.h"

namespace scripting {

// Moves the user's plugin choices between the host's record and the state file. Reading replaces
// each choice outright and hands the host's notices to the reader; saving writes the same seven
// fields back. A new choice has to be added on both sides, or it is lost at the next save or load.
void PluginHost::Impl::ReadState() {
  ExtensionsState state = ReadExtensionsState(statePath, notices);
  disabled = std::move(state.disabled);
  granted = std::move(state.granted);
  openPanels = std::move(state.openPanels);
  reloadOnChange = state.reloadOnChange;
  pins = std::move(state.pins);
  installed = std::move(state.installed);
  catalogUrl = std::move(state.catalogUrl);
}

std::expected<void, std::string> PluginHost::SaveState() {
  const Impl& impl = *impl_;
  // A host without a state path keeps its choices in memory only, and saving counts as a success.
  if (impl.statePath.empty()) return {};
  return WriteExtensionsState(impl.statePath, ExtensionsState{.disabled = impl.disabled,
                                                              .granted = impl.granted,
                                                              .openPanels = impl.openPanels,
                                                              .reloadOnChange = impl.reloadOnChange,
                                                              .pins = impl.pins,
                                                              .installed = impl.installed,
                                                              .catalogUrl = impl.catalogUrl});
}

}  // namespace scripting
