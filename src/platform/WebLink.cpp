#include "platform/WebLink.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace platform {

std::expected<void, std::string> OpenWebLink(std::string_view address, std::string_view opener) {
  if (!address.starts_with("https://") || address.size() == 8) {
    return std::unexpected(std::string("only https:// links are opened"));
  }
  for (const char c : address) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) {
      return std::unexpected(std::string("the link holds a space or a control character"));
    }
  }
  std::string program(opener);
  std::string argument(address);
  std::vector<char*> argv{program.data(), argument.data(), nullptr};
  pid_t child = 0;
  const int started = posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (started == ENOENT) {
    return std::unexpected("no program opens links here (" + program + " was not found)");
  }
  if (started != 0) {
    return std::unexpected("could not start " + program + ": " + std::strerror(started));
  }
  // Reaped in the background so that no finished opener stays behind as a zombie.
  std::thread([child] {
    int status = 0;
    (void)waitpid(child, &status, 0);
  }).detach();
  return {};
}

}  // namespace platform
