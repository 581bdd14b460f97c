// What the viewport, tools and commands answered, and the cursor the viewport wants.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/ToolId.h"

namespace application {

/// What the interface, a tool or a command answered since the record was last reset: the
/// session's one record for the input feedback of agent recordings, the command outcome and
/// the agent request's interaction. The flags gather until a reset; the input point's kinds
/// and position and the message describe the last tool answer.
struct InputOutcome {
  bool handled = false;    ///< the view or the model changed: a tool or command responded
  bool committed = false;  ///< the model changed
  std::vector<std::string> inferenceKinds;
  std::optional<std::array<double, 3>> inputPoint;
  std::string message;  ///< the failed tool input's message, else empty

  friend bool operator==(const InputOutcome&, const InputOutcome&) = default;
};

/// The same record under the name the viewport's feedback goes by.
using InputFeedback = InputOutcome;

/// Capture flags of a viewport input: what the interface holds while the event arrives.
enum InputCapture : std::uint16_t {
  kCaptureNone = 0x000,
  kCapturePointer = 0x001,
  kCaptureKeyboard = 0x100,
  kCaptureBoth = 0x101,
};

enum class CursorKind : std::uint32_t { Default = 0, Tool = 1, MaterialPicker = 2, Rejected = 3 };

struct ViewportCursor {
  CursorKind kind = CursorKind::Default;
  tools::ToolId tool = 0;  ///< the tool whose cursor shows, for CursorKind::Tool

  friend bool operator==(const ViewportCursor&, const ViewportCursor&) = default;
};

/// Where the pointer was and what held the input at the last viewport input.
struct PointerState {
  float x = 0.0f;  ///< view units
  float y = 0.0f;
  bool inside = false;
  std::uint16_t capture = kCaptureNone;
};

}  // namespace application
