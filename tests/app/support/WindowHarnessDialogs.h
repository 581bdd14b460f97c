// The window harness's verbs for the file dialogs and the interface's windows and fields: the
// browser's state, dialogs opened as the interface's callers open them, the results the
// application took, window rectangles and the active text field. See WindowHarness.h.
#pragma once

#include <optional>
#include <string>

#include "app/AppImpl.h"

namespace app_testing {

/// Puts a recorder between the application and its interface's file dialogs, once the
/// application has one; the "dialogresult" verb reads what it recorded.
void WatchFileDialogResults(App::Impl& app);

/// The answer to one of these verbs; none when `verb` is not one of them.
[[nodiscard]] std::optional<std::string> AnswerDialogVerb(App::Impl& app, float dpiScale, const std::string& verb,
                                                          const std::string& argument);

}  // namespace app_testing
