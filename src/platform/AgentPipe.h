// The agent protocol's pipes on the standard streams: the checks at start, a read that never
// blocks, and a writer that survives a reader that went away.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

/// The protocol's two descriptors.
struct AgentPipe {
  int input = -1;   ///< standard input
  int output = -1;  ///< a private duplicate of the standard output the process started with
};

/// Checks that standard input is a pipe or a socket ("MCP input must be a pipe"), keeps a
/// close-on-exec duplicate of standard output for the protocol and points descriptor 1 at
/// standard error ("could not isolate the MCP protocol stream"). SIGPIPE is ignored from then
/// on, so a write to a pipe nobody reads fails instead of ending the process.
std::expected<AgentPipe, std::string> OpenAgentPipe();

/// Hands what `fd` holds to `onChunk` in chunks of at most 8192 bytes until nothing waits,
/// without blocking. False once the input has ended or failed (hang-up, a 0-byte read, an error).
bool DrainAgentInput(int fd, const std::function<void(std::string_view)>& onChunk);

/// Writes every byte of `line`, retrying interrupted and short writes; stops silently at a
/// broken pipe or any other failure.
void WriteAgentLine(int fd, std::string_view line);

/// Closes a descriptor of the pipe; -1 is ignored.
void CloseAgentDescriptor(int fd);

}  // namespace platform
