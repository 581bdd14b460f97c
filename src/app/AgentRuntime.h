// AgentRuntime: what the shell's script step needs of the agent protocol: the request being
// served and a way to answer it at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

/// The active `run_script` request.
struct AgentScriptRequest {
  std::uint64_t id = 0;
  std::string source;
  std::optional<std::chrono::milliseconds> timeout;  ///< empty: no limit
};

class AgentRuntime {
 public:
  virtual ~AgentRuntime() = default;
  /// The request being served, if any.
  [[nodiscard]] virtual std::optional<AgentScriptRequest> ActiveScriptRequest() const = 0;
  /// Answers request `id` now with `text`; `failed` marks a failed tool call.
  virtual void CompleteWithText(std::uint64_t id, const std::string& text, bool failed) = 0;
};
