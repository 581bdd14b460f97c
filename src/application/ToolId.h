// The number that names a tool in the tool registry.
#pragma once

#include <cstdint>

namespace tools {

using ToolId = std::uint32_t;

}  // namespace tools
