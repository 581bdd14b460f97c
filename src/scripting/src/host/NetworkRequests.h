// The host's share of plugin network requests besides PollRequests: what stopping a plugin
// and revoking its grant do to its requests.
#pragma once

#include <string_view>

#include "scripting/src/host/HostImpl.h"

namespace scripting {

/// Cancels every request of the plugin in the fetcher, forgets them and drops the bodies the
/// plugin holds.
void StopRequests(PluginHost::Impl& impl, std::string_view pluginId);

/// Cancels every request of the plugin in the fetcher, in ascending id order, and queues each
/// as failed with "the permission was revoked" in place of any finished entry it had. The
/// requests stay in flight until their failure is delivered.
void RevokeRequests(PluginHost::Impl& impl, std::string_view pluginId);

}  // namespace scripting
