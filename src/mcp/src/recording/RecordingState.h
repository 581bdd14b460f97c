// The private state of a recording, shared by the files that make up mcp::Recording:
// Recording.cpp (state, timing, start, marks, finish), InputLog.cpp, Frames.cpp and
// Storyboard.cpp.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "mcp/Recording.h"
#include "mcp/src/recording/FrameWriters.h"

namespace mcp {

struct Recording::Impl {
  RecordingStatus status;
  std::filesystem::path directory;
  std::ofstream inputLog;
  nlohmann::json storyboard;  ///< null while idle
  std::int64_t startMs = 0;
  std::int64_t firstFrameMs = 0;
  std::uint64_t frameSlot = 0;
  std::int64_t assignedMs = 0;  ///< final durations given so far
  bool frameForced = false;
  std::string caption;
  std::string label;
  std::vector<std::string> keys;  ///< at most one label
  std::uint64_t lastCharacterTicket = 0;
  nlohmann::json pointer;  ///< the latest input in short form; null before any
  /// Last, so that it goes first: the queued frames are written while the rest still stands.
  std::unique_ptr<FrameWriters> writers;

  /// The start of frame slot `slot`, less the 4 ms by which a frame may come early.
  [[nodiscard]] std::int64_t SlotStartMs(std::uint64_t slot) const;
  /// A frame's storyboard entry as it is stored, with its provisional duration.
  [[nodiscard]] nlohmann::json FrameEntry(const std::string& image, std::uint64_t renderedFrame,
                                          const InteractionState& interaction, std::int64_t nowMs) const;
};

/// The storyboard header of a new recording: everything but the durations and the error.
[[nodiscard]] nlohmann::json StoryboardHeader(const std::string& title, std::int32_t width, std::int32_t height,
                                              std::int32_t fps, bool includeInterface, const std::string& version,
                                              const model::Camera& camera);

}  // namespace mcp
