// A local HTTP server for the library tests: Python's http.server on 127.0.0.1 serving a
// library folder the test writes, started per test and ended by its pid.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace library_testing {

class LibraryServer {
 public:
  /// Serves `root/library`; throws when it does not come up within 20 seconds.
  explicit LibraryServer(std::filesystem::path root) : root_(std::move(root)) {
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    std::filesystem::create_directories(Folder());
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[0], STDIN_FILENO);
    const char* source = std::getenv("PLENORA_SOURCE_DIR");
    const std::string script =
        (std::filesystem::path(source != nullptr ? source : ".") / "tests/gui/library/library_server.py").string();
    const std::string folder = Folder().string();
    std::vector<char*> argv{const_cast<char*>("python3"), const_cast<char*>(script.c_str()),
                            const_cast<char*>(folder.c_str()), nullptr};
    const int spawned = ::posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[0]);
    stdinWrite_ = pipe[1];
    if (spawned != 0) {
      pid_ = -1;
      throw std::runtime_error("python3 could not be started");
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      std::ifstream in(root_ / "port");
      if (in >> port_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("the library server did not start");
  }
  ~LibraryServer() {
    ::close(stdinWrite_);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  LibraryServer(const LibraryServer&) = delete;
  LibraryServer& operator=(const LibraryServer&) = delete;

  /// The folder served at the root.
  std::filesystem::path Folder() const { return root_ / "library"; }
  std::string Url(std::string_view path = "") const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  /// The paths requested so far, oldest first.
  std::vector<std::string> Requests() const {
    std::vector<std::string> paths;
    std::ifstream log(root_ / "requests.log");
    for (std::string line; std::getline(log, line);) paths.push_back(line);
    return paths;
  }
  /// Requests for ".plmat" files wait until ReleaseMaterials (at most 60 s each).
  void HoldMaterials() const { std::ofstream(root_ / "hold") << "held\n"; }
  void ReleaseMaterials() const { std::filesystem::remove(root_ / "hold"); }

 private:
  std::filesystem::path root_;
  pid_t pid_ = -1;
  int stdinWrite_ = -1;
  int port_ = 0;
};

}  // namespace library_testing
