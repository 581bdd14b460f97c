// Fuzz entry point: the agent protocol session over arbitrary bytes, fed in chunks whose sizes
// come from the input. Every answer must be one line of JSON, and no line gets two answers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/Session.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "agent_session_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte sets the chunk size, as reads of different lengths would split the input.
  const std::size_t chunk = 1 + data[0] % 64;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::size_t answers = 0;
  bool agentMode = (data[0] & 0x80) != 0;
  mcp::Session session(
      [&answers](std::string_view line) {
        ++answers;
        if (line.empty() || line.back() != '\n' || line.substr(0, line.size() - 1).find('\n') != std::string_view::npos) {
          Fail("an answer is not one line");
        }
        if (!nlohmann::json::accept(line.substr(0, line.size() - 1))) Fail("an answer is not JSON");
      },
      agentMode ? mcp::Mode::Agent : mcp::Mode::Input);
  for (std::size_t offset = 0; offset < input.size(); offset += chunk) session.Feed(input.substr(offset, chunk));
  (void)session.TakePendingRequests();
  std::size_t lines = 1;
  for (const char c : input) lines += c == '\n' ? 1 : 0;
  if (answers > lines) Fail("a line was answered twice");
  return 0;
}
