// The window harness's verbs for the plugin requests the interface queues and for what the
// plugins show the window: "pluginrequest KIND ..." queues one request through the frame's
// dispatch, as a menu, panel or the extension manager would; "extensions" reads the plugins'
// members of the frame's presentation state. See WindowHarness.h.
#pragma once

#include <optional>
#include <string>

#include "app/AppImpl.h"

namespace app_testing {

/// The answer to one of these verbs; none when `verb` is not one of them.
[[nodiscard]] std::optional<std::string> AnswerPluginRequestVerb(App::Impl& app, const std::string& verb,
                                                                 const std::string& argument);

}  // namespace app_testing
