// Tool results: the interaction state a queued call reports, its structured content, and the
// text and image answers sent through the session.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/Camera.h"

namespace mcp {

class Session;

struct ModeState {
  std::string name;
  bool active = false;
};

/// The interface and model state of a frame.
struct InteractionState {
  std::string activeTool;
  std::uint64_t selectionCount = 0;
  std::string measurementLabel;
  std::string measurementText;
  bool copyMode = false;
  std::string inferenceLock = "none";
  std::string guidance;
  std::string selection;
  std::vector<std::string> selectedItems;         ///< at most ten
  std::optional<std::array<double, 3>> selectionSize;  ///< width, depth, height in metres
  std::string editPath = "Model";
  std::string undo;
  std::string redo;
  bool modified = false;
  std::string units = "m";
  std::uint64_t revision = 0;
  std::uint64_t undoCount = 0;
  bool loading = false;
  std::vector<ModeState> modes;
  std::vector<std::string> shortcuts;
};

/// The explainer recording's status as results report it.
struct RecordingStatus {
  bool active = false;
  std::string outputDirectory;
  std::string storyboard;
  std::string inputLog;
  std::uint64_t frames = 0;
  std::int64_t durationMs = 0;
  std::int32_t fps = 10;
  std::string error;
};

/// What the shell reports after a request.
struct InteractionResult {
  bool handled = false;
  bool committed = false;
  std::vector<std::string> inferences;
  std::optional<std::array<double, 3>> modelPoint;
  std::uint64_t renderedFrame = 0;
  std::optional<InteractionState> state;
  std::optional<RecordingStatus> recording;
  std::optional<model::Camera> camera;
  std::optional<std::pair<std::int32_t, std::int32_t>> captureSize;
  std::optional<std::array<std::int32_t, 4>> viewport;  ///< x, y, width, height
  bool includeInterface = true;
  std::string error;
  std::string output;
  std::string savedPath;
};

/// Bytes a text item or an output member holds before it is cut.
inline constexpr std::size_t kMaxOutputBytes = 20000;

/// The text, or its first 20000 bytes cut at a character boundary followed by a notice.
std::string TruncateOutput(std::string_view text);
/// The structuredContent of a result.
nlohmann::json MakeInteractionResult(const InteractionResult& result);

/// Answers queued call `sequence` with a text item (the output, or "ok") and the state.
void MakeToolResult(Session& session, std::uint64_t sequence, const InteractionResult& result);
/// Answers queued call `sequence` with a PNG image item and the state.
void MakeImageResult(Session& session, std::uint64_t sequence, const std::vector<std::uint8_t>& png,
                     const InteractionResult& result);
/// Answers queued call `sequence` as failed with `text`.
void MakeTextResult(Session& session, std::uint64_t sequence, std::string_view text);

}  // namespace mcp
