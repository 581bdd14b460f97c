// The agent control mode, fixed for the life of the process.
#pragma once

#include <cstdint>

namespace mcp {

enum class Mode : std::uint32_t {
  Input = 0,  ///< "--mcp=input": the input-control tools
  Agent = 1,  ///< "--mcp=agent": those and the script, model and scene tools
};

}  // namespace mcp
