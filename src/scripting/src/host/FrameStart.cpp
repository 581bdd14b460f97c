// The start of a frame of the plugin frame budget.
#include "scripting/src/host/HostImpl.h"

namespace scripting {

void PluginHost::BeginFrame() { impl_->frameBudget.BeginFrame(); }

}  // namespace scripting
