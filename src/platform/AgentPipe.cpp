// POSIX pipes behind the agent protocol.
#include "platform/AgentPipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace platform {

// Sets up, reads, writes and closes the descriptors that carry the agent protocol. Opening moves
// the protocol to a private copy of standard output, so ordinary prints can't mix with it.
// Draining polls before each read and passes raw chunks on, and writing loops until the line is
// out or fails without a report.
std::expected<AgentPipe, std::string> OpenAgentPipe() {
  struct stat info{};
  if (fstat(STDIN_FILENO, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))) {
    return std::unexpected(std::string("MCP input must be a pipe"));
  }
  // Text still buffered must leave before descriptor 1 is redirected, or it would come out on
  // standard error.
  std::fflush(stdout);
  // The minimum of 3 keeps the duplicate off the standard descriptors.
  const int output = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (output < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    if (output >= 0) close(output);
    return std::unexpected(std::string("could not isolate the MCP protocol stream"));
  }
  std::signal(SIGPIPE, SIG_IGN);
  return AgentPipe{STDIN_FILENO, output};
}

bool DrainAgentInput(int fd, const std::function<void(std::string_view)>& onChunk) {
  char buffer[8192];
  for (;;) {
    // The zero timeout makes poll return at once.
    pollfd waiting{fd, POLLIN, 0};
    const int ready = poll(&waiting, 1, 0);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (ready == 0) return true;
    if ((waiting.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) return true;
    if ((waiting.revents & POLLNVAL) != 0) return false;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
      return false;
    }
    // A hang-up still delivers what was written before it; the 0-byte read ends the input.
    if (got == 0) return false;
    // The view points into the local buffer, which the next read overwrites, and a chunk may end
    // mid-line.
    onChunk(std::string_view(buffer, static_cast<std::size_t>(got)));
  }
}

void WriteAgentLine(int fd, std::string_view line) {
  if (fd < 0) return;
  std::size_t offset = 0;
  while (offset < line.size()) {
    const ssize_t wrote = write(fd, line.data() + offset, line.size() - offset);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (wrote == 0) return;
    offset += static_cast<std::size_t>(wrote);
  }
}

void CloseAgentDescriptor(int fd) {
  if (fd >= 0) close(fd);
}

}  // namespace platform
