// Helpers for recording tests: gates that hold a frame's encoder until the test opens them,
// a recording started in a scratch folder, and readers of what it wrote.
#pragma once

#include <nlohmann/json.hpp>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mcp/Recording.h"
#include "support/ScratchFolder.h"

namespace mcp_test {

/// Holds whoever waits on it until opened.
class Gate {
 public:
  void Open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  /// Blocks until `count` callers have reached Wait.
  void AwaitWaiters(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_ >= count; });
  }
  int Waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int waiting_ = 0;
};

/// An encoder that waits for `gate` (when given) and then returns `bytes`, or fails with
/// `error` when that is not empty.
inline mcp::FrameEncoder GatedEncoder(std::shared_ptr<Gate> gate, std::vector<std::uint8_t> bytes,
                                      std::string error = {}) {
  return [gate, bytes, error]() -> std::expected<std::vector<std::uint8_t>, std::string> {
    if (gate) gate->Wait();
    if (!error.empty()) return std::unexpected(error);
    return bytes;
  };
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

inline nlohmann::json ReadJson(const std::filesystem::path& path) { return nlohmann::json::parse(ReadFile(path)); }

inline std::vector<std::string> ReadLines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::ifstream file(path, std::ios::binary);
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

/// A "recording_start" request for `folder` at `fps`.
inline mcp::Request StartRequest(const std::filesystem::path& folder, std::uint32_t fps = 10,
                                 std::string title = {}) {
  mcp::Request request;
  request.kind = mcp::RequestKind::RecordingStart;
  request.outputDirectory = folder.string();
  request.fps = fps;
  request.title = std::move(title);
  return request;
}

/// Names in `folder`, sorted.
inline std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace mcp_test
