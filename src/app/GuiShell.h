// The interface as the shell sees it: gui::Gui behind the ShellGui calls.
#pragma once

#include <memory>

#include "app/ShellGui.h"

namespace gui {
class Gui;
}

/// A ShellGui that asks `gui`, which must outlive it. Its file dialogs are refused until the
/// interface has a file browser; the theme and the modal state are the interface's own.
[[nodiscard]] std::unique_ptr<ShellGui> MakeGuiShell(gui::Gui& gui);
