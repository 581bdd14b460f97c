// What a plugin may reach beyond the model: the check a plugin-only native makes at each call
// and the PermissionError it throws, the matching of network hosts, the set operations that
// grants and the extension manager use, and the sentences that describe permissions to the user.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "scripting/PluginManifest.h"

namespace scripting {

struct PluginNativeContext;
struct PluginRecord;

/// @name Checking a permission at a native call
/// @{

/// Returns when `granted`; otherwise throws a PermissionError (ScriptException kind 5). When
/// the manifest of the context's record declares `permission` ("files.dialog",
/// "files.pluginData", or "network" for any other name, declared when the manifest lists a
/// host) the message names the plugin and tells the user where to grant it; otherwise it tells
/// the plugin's author to declare it. A context without a record counts as declaring nothing.
void RequirePermission(const PluginNativeContext& context, bool granted, std::string_view permission);

/// Whether one of `set`'s network entries admits `host`, taken in ASCII lower case: "*." and a
/// domain admits every name below that domain but not the domain itself; any other entry admits
/// only the host equal to it. An empty set admits nothing.
[[nodiscard]] bool AllowsHost(const PluginPermissions& set, std::string_view host);

/// @}
/// @name Combining permission sets
/// Network entries are compared byte for byte as strings here, never matched as patterns.
/// @{

/// Whether every permission of `wanted` is in `held`; an empty `wanted` is always covered.
[[nodiscard]] bool CoversPermissions(const PluginPermissions& held, const PluginPermissions& wanted);

/// The declared permissions that `grant` also holds, network entries in the declared order.
[[nodiscard]] PluginPermissions IntersectPermissions(const PluginPermissions& declared, const PluginPermissions& grant);

/// One set per single permission of `set`: "files.dialog", then "files.pluginData", then one per
/// network entry in order.
[[nodiscard]] std::vector<PluginPermissions> SplitPermissions(const PluginPermissions& set);

/// Sets the record's granted `permissions`: everything its manifest declares for a built-in
/// plugin; otherwise the declared permissions that `granted`'s entry for its id also holds, or
/// none when `granted` has no entry for it.
void ApplyGrants(PluginRecord& record, const std::map<std::string, PluginPermissions>& granted);

/// @}
/// @name Describing permissions to the user
/// @{

/// Sentences for the user, in this order: one for "files.dialog", one for "files.pluginData",
/// one listing the network entries; none for an empty set.
[[nodiscard]] std::vector<std::string> DescribePermissions(const PluginPermissions& set);

/// @}

}  // namespace scripting
