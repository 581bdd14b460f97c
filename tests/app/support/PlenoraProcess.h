// The plenora executable as a child process with its own environment: started, waited for
// with a time limit, its standard output and error kept in files.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace app_testing {

struct ProcessResult {
  int code = -1;  ///< the exit code; -1 when it was killed or did not start
  std::string out;
  std::string err;
};

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PlenoraProcess {
 public:
  /// Starts `program` with `arguments`; `environment` entries replace the test's variables
  /// of the same name, and an entry without a value removes the variable.
  PlenoraProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::optional<std::string>>& environment,
                 const std::filesystem::path& scratch)
      : outPath_(scratch / "stdout.txt"), errPath_(scratch / "stderr.txt") {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string variable(*entry);
      const std::string name = variable.substr(0, variable.find('='));
      if (!environment.contains(name)) variables.push_back(variable);
    }
    for (const auto& [name, value] : environment) {
      if (value) variables.push_back(name + "=" + *value);
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    constexpr int kWrite = O_WRONLY | O_CREAT | O_TRUNC;
    posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(), kWrite, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), kWrite, 0644);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  PlenoraProcess(const PlenoraProcess&) = delete;
  PlenoraProcess& operator=(const PlenoraProcess&) = delete;
  ~PlenoraProcess() {
    if (pid_ > 0) Kill(SIGKILL);
  }

  [[nodiscard]] bool Started() const { return pid_ > 0; }
  /// What the process wrote to standard error so far.
  [[nodiscard]] std::string ErrorText() const { return ReadFile(errPath_); }
  [[nodiscard]] bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    const pid_t got = waitpid(pid_, &status, WNOHANG);
    if (got == 0) return true;
    status_ = status;
    pid_ = -1;
    return false;
  }

  /// Waits up to `limit` for the exit; a process still running then is killed.
  ProcessResult Wait(std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (Running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (pid_ > 0) Kill(SIGKILL);
    ProcessResult result;
    if (status_ && WIFEXITED(*status_)) result.code = WEXITSTATUS(*status_);
    result.out = ReadFile(outPath_);
    result.err = ReadFile(errPath_);
    return result;
  }

  void Kill(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = status;
    pid_ = -1;
  }

 private:
  std::filesystem::path outPath_;
  std::filesystem::path errPath_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

/// Runs to the end.
inline ProcessResult RunPlenora(const std::vector<std::string>& arguments,
                                const std::map<std::string, std::optional<std::string>>& environment,
                                const std::filesystem::path& scratch) {
  PlenoraProcess process(PLENORA_EXE, arguments, environment, scratch);
  return process.Wait();
}

}  // namespace app_testing
