/*
 * Hands a web link or a file path to an opener program named by the caller. Both entry points
 * check their input, start the opener through `StartDetached` and turn its error number into a
 * message. Success means only that the program started: its exit status is discarded.
 */
#include "platform/WebLink.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace platform {

namespace {

/// Starts `program` from PATH with the one argument, without a shell, and reaps it in the
/// background; the errno of a failed start.
int StartDetached(std::string program, std::string argument) {
  // The strings are taken by value because argv needs writable pointers; they need to last only
  // until the spawn call returns.
  std::vector<char*> argv{program.data(), argument.data(), nullptr};
  pid_t child = 0;
  // posix_spawnp returns the error number itself, so errno is not consulted.
  const int started = posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (started != 0) return started;
  // Reaped in the background so that no finished opener stays behind as a zombie.
  std::thread([child] {
    int status = 0;
    (void)waitpid(child, &status, 0);
  }).detach();
  return 0;
}

}  // namespace

std::expected<void, std::string> OpenWebLink(std::string_view address, std::string_view opener) {
  if (!address.starts_with("https://") || address.size() == 8) {
    return std::unexpected(std::string("only https:// links are opened"));
  }
  for (const char c : address) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and be
    // refused as control characters.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) {
      return std::unexpected(std::string("the link holds a space or a control character"));
    }
  }
  const std::string program(opener);
  const int started = StartDetached(program, std::string(address));
  if (started == ENOENT) {
    return std::unexpected("no program opens links here (" + program + " was not found)");
  }
  if (started != 0) {
    return std::unexpected("could not start " + program + ": " + std::strerror(started));
  }
  return {};
}

std::expected<void, std::string> OpenInShell(const std::filesystem::path& path, std::string_view opener) {
  if (path.empty()) return std::unexpected(std::string("no path was given"));
  // The "./" prefix keeps a relative name such as "-x" from reaching the opener as an option.
  std::string argument = path.is_absolute() ? path.string() : (std::filesystem::path(".") / path).string();
  const std::string program(opener);
  const int started = StartDetached(program, std::move(argument));
  if (started == ENOENT) {
    return std::unexpected("nothing opens files here (" + program + " was not found)");
  }
  if (started != 0) {
    return std::unexpected("could not start " + program + ": " + std::strerror(started));
  }
  return {};
}

}  // namespace platform
