// A session whose writer keeps every line it sends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mcp/Session.h"

namespace mcp_test {

struct Lines {
  std::vector<std::string> sent;
  [[nodiscard]] mcp::Writer Writer() {
    return [this](std::string_view line) { sent.emplace_back(line); };
  }
};

}  // namespace mcp_test
