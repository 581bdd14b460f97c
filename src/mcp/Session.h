// The JSON-RPC session of the agent protocol: lines framed from the input, the messages
// answered at once, and the tool calls queued as requests.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/Mode.h"
#include "mcp/Request.h"

namespace mcp {

/// Sends one whole line, line feed included.
using Writer = std::function<void(std::string_view)>;

/// Longest line the session reads; a longer one is answered with a parse error and dropped.
inline constexpr std::size_t kMaxLineBytes = std::size_t{16} << 20;
/// Deepest nesting of arrays and objects a message may have.
inline constexpr std::size_t kMaxNesting = 64;

class Session {
 public:
  Session(Writer writer, Mode mode);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  /// Frames the chunk's bytes into lines and handles each line it completes.
  void Feed(std::string_view chunk);
  /// The requests accepted since the last call, in arrival order.
  [[nodiscard]] std::vector<Request> TakePendingRequests();
  /// Writes `message` and a line feed in one writer call.
  void SendLine(std::string message);
  /// Handles one line without its line feed.
  void HandleMessage(std::string_view line);
  [[nodiscard]] Mode GetMode() const;

  /// The JSON-RPC id of the queued call `sequence`, while it is unanswered.
  [[nodiscard]] const nlohmann::json* PendingCallId(std::uint64_t sequence) const;
  void ErasePendingCall(std::uint64_t sequence);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// {"id","jsonrpc":"2.0","result"}.
nlohmann::json MakeResponse(nlohmann::json id, nlohmann::json result);
/// {"error":{"code","message"},"id","jsonrpc":"2.0"}.
nlohmann::json MakeError(int code, std::string_view message, nlohmann::json id);
/// The "instructions" text of `mode`.
std::string ServerInstructions(Mode mode);
/// Compact JSON with raw UTF-8; invalid UTF-8 becomes U+FFFD rather than failing.
std::string SerializeMessage(const nlohmann::json& message);

}  // namespace mcp
