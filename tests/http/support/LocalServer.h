// The local HTTP server of the http tests and benchmarks: local_server.py on 127.0.0.1, with a
// self-signed certificate for its https side, started per process and ended by its pid.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace http_testing {

/// One request as the server saw it.
struct SeenRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  std::uint64_t bodyBytes = 0;
  /// For "/keep/" paths: a JSON object body's member names as Python's json reads them.
  std::vector<std::string> jsonKeys;
  /// For "/keep/" paths: the body as text.
  std::string body;

  /// The first value of header `name` (compared without case).
  std::optional<std::string> Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
      if (key.size() == name.size() &&
          std::equal(key.begin(), key.end(), name.begin(),
                     [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
        return value;
      }
    }
    return std::nullopt;
  }
};

class LocalServer {
 public:
  /// Starts the server; throws when it does not come up within `kStartWait`.
  LocalServer() {
    // Loopback never goes through a proxy that the environment may name.
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    std::string pattern =
        (std::filesystem::temp_directory_path() / "plenora-http-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    MakeCertificate();
    Spawn();
    WaitForPorts();
  }
  ~LocalServer() {
    if (pid_ > 0) {
      ::close(stdinWrite_);
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  std::string Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(httpPort_) + std::string(path);
  }
  std::string SecureUrl(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(httpsPort_) + std::string(path);
  }
  /// A port that accepts connections into its backlog and never answers them.
  std::string SilentUrl() const {
    return "http://127.0.0.1:" + std::to_string(silentPort_) + "/";
  }

  /// Every request seen so far, oldest first.
  std::vector<SeenRequest> Requests() const {
    std::vector<SeenRequest> seen;
    std::ifstream log(folder_ / "requests.jsonl");
    for (std::string line; std::getline(log, line);) {
      const auto entry = nlohmann::json::parse(line, nullptr, false);
      if (entry.is_discarded()) continue;  // a line still being written
      SeenRequest request{entry["method"], entry["path"], {}, entry["body_bytes"]};
      for (const auto& header : entry["headers"]) request.headers.emplace_back(header[0], header[1]);
      if (const auto body = entry.find("body"); body != entry.end() && body->is_string()) request.body = *body;
      if (const auto keys = entry.find("json_keys"); keys != entry.end() && keys->is_array()) {
        for (const auto& key : *keys) request.jsonKeys.push_back(key);
      }
      seen.push_back(std::move(request));
    }
    return seen;
  }

  /// Where "/save/NAME" wrote its body (and NAME.type its content type).
  std::filesystem::path SavedPath(std::string_view name) const { return folder_ / std::string(name); }

  /// Requests seen for paths that begin with `prefix`.
  std::vector<SeenRequest> RequestsFor(std::string_view prefix) const {
    std::vector<SeenRequest> matching;
    for (SeenRequest& request : Requests()) {
      if (request.path.starts_with(prefix)) matching.push_back(std::move(request));
    }
    return matching;
  }

  /// Waits (bounded) until a request for `prefix` has arrived.
  bool WaitForRequest(std::string_view prefix) const {
    const auto until = std::chrono::steady_clock::now() + kStartWait;
    while (std::chrono::steady_clock::now() < until) {
      if (!RequestsFor(prefix).empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  static constexpr std::chrono::seconds kStartWait{20};

  static std::filesystem::path Script() {
    const char* source = std::getenv("PLENORA_SOURCE_DIR");
    const std::filesystem::path root = source != nullptr ? source : std::filesystem::current_path();
    return root / "tests/http/support/local_server.py";
  }

  void MakeCertificate() {
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
        "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
        (folder_ / "key.pem").string() + "' -out '" + (folder_ / "cert.pem").string() +
        "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
      throw std::runtime_error("openssl could not make a test certificate");
    }
  }

  void Spawn() {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe[1]);
    const std::string script = Script().string();
    const std::string folder = folder_.string();
    const std::string cert = (folder_ / "cert.pem").string();
    const std::string key = (folder_ / "key.pem").string();
    std::vector<char*> argv{const_cast<char*>("python3"), const_cast<char*>(script.c_str()),
                            const_cast<char*>(folder.c_str()), const_cast<char*>("--cert"),
                            const_cast<char*>(cert.c_str()), const_cast<char*>("--key"),
                            const_cast<char*>(key.c_str()), nullptr};
    const int spawned = ::posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[0]);
    stdinWrite_ = pipe[1];
    if (spawned != 0) {
      pid_ = -1;
      ::close(stdinWrite_);
      throw std::runtime_error("python3 could not be started");
    }
  }

  void WaitForPorts() {
    const auto until = std::chrono::steady_clock::now() + kStartWait;
    const std::filesystem::path ports = folder_ / "ports.json";
    while (std::chrono::steady_clock::now() < until) {
      if (std::filesystem::exists(ports)) {
        std::ifstream in(ports);
        const auto json = nlohmann::json::parse(in);
        httpPort_ = json["http"];
        httpsPort_ = json["https"];
        silentPort_ = json["silent"];
        return;
      }
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        throw std::runtime_error("the local server ended at start-up");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("the local server did not start");
  }

  std::filesystem::path folder_;
  pid_t pid_ = -1;
  int stdinWrite_ = -1;
  int httpPort_ = 0;
  int httpsPort_ = 0;
  int silentPort_ = 0;
};

/// The server of this test process, started on first use.
inline const LocalServer& SharedServer() {
  static const LocalServer server;
  return server;
}

}  // namespace http_testing
