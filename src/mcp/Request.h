// One queued tool call as checked plain values, and the rules that read a call's arguments.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Camera.h"

namespace mcp {

enum class RequestKind : std::uint32_t {
  Screenshot = 0,
  MouseMove = 1,
  MouseClick = 2,
  MouseButton = 3,
  MouseDrag = 4,
  MouseScroll = 5,
  Key = 6,
  TypeText = 7,
  Quit = 8,
  RecordingStart = 9,
  RecordingStop = 10,
  RecordingMark = 11,
  CaptureConfigure = 12,
  CameraGet = 13,
  CameraSet = 14,
  CameraFit = 15,
  StateGet = 16,
  RunScript = 17,
  OpenModel = 18,
  SaveModel = 19,
  SceneShow = 20,
};

enum class KeyState : std::uint32_t { Press = 0, Down = 1, Up = 2 };
enum class FitView : std::uint32_t { Iso = 0, Top = 1, Bottom = 2, Front = 3, Back = 4, Left = 5, Right = 6 };
enum class MouseButton : std::uint32_t { Left = 0, Middle = 1, Right = 2 };

struct Box3 {
  std::array<double, 3> min{};
  std::array<double, 3> max{};
};

/// A queued tool call. Coordinates are framebuffer pixels; times are milliseconds.
struct Request {
  std::uint64_t sequence = 0;  ///< the session's number for the call
  RequestKind kind = RequestKind::Screenshot;
  float x = 0;
  float y = 0;
  float toX = 0;
  float toY = 0;
  MouseButton button = MouseButton::Left;
  std::uint32_t count = 1;
  float deltaX = 0;
  float deltaY = 0;  ///< wheel notches, positive up
  std::uint32_t buttonUp = 0;
  std::string key;
  KeyState keyState = KeyState::Press;
  std::vector<std::string> modifiers;  ///< canonical names: shift, control, alt, super
  std::string text;
  std::uint32_t durationMs = 300;
  bool capture = true;
  std::string outputDirectory;
  std::uint32_t fps = 10;
  std::string caption;
  std::string label;
  std::string title;
  bool clearKeys = false;
  std::uint32_t width = 960;
  std::uint32_t height = 640;
  bool includeInterface = true;
  bool hideAutomation = true;
  model::Camera camera;
  std::optional<Box3> bounds;
  bool fitSelection = false;
  std::optional<FitView> view;
  std::optional<bool> perspective;
  double padding = 0;
  std::optional<std::uint32_t> cameraDurationMs;
  std::string source;
  std::uint32_t timeoutMs = 30000;
  std::string path;
  bool discard = false;
  std::string sceneName;
  std::uint32_t sceneIndex = 0;
};

/// The kind of a queued tool, if `name` is one (api_reference is answered at once and has none).
std::optional<RequestKind> KindForTool(std::string_view name);

/// Why a call's arguments were refused: a message of its own, or none (the session words it).
struct ArgumentRefusal {
  std::optional<std::string> message;
};

/// Fills `request` (whose kind is set) from the call's arguments by the tool's rules.
/// Returns a refusal when they break any rule; `request` is then partly filled.
std::optional<ArgumentRefusal> ReadToolArguments(Request& request, const nlohmann::json& arguments);

/// The canonical modifier name ("shift", "control", "alt", "super"), or "" when unknown.
std::string NormalizeModifier(std::string_view name);

}  // namespace mcp
