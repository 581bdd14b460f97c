// The built-in tool table's shortcut lookup (registration is Tools::RegisterBuiltinTools).
#pragma once

#include "tools/ToolId.h"

namespace tools {

/// The id of the built-in tool whose shortcut is `key`; 0 when no tool has it.
[[nodiscard]] ToolId BuiltinToolForKey(ToolKey key);

}  // namespace tools
