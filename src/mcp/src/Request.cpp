// The argument rules of every queued tool.
#include <algorithm>
#include <cmath>
#include <limits>

#include "mcp/Request.h"

namespace mcp {

using nlohmann::json;

namespace {

// Checks the JSON arguments of a tool call and fills a Request from them. KindForTool maps the
// tool name to the kind, which must be set before ReadToolArguments picks the rules to apply. The
// small Read helpers each check one member: they return false on a bad value and leave the field's
// default alone when an optional member is absent. Keys need more work, because KeyCombination
// splits a chord into modifiers and a key. Limits that depend on the canvas are left to the point
// where input is queued.
constexpr double kFloatMax = 3.4028234663852886e38;

// Refuses anything that is not an object as well as unknown member names, so a misspelled optional
// argument is an error and not silently ignored. It does not check that the names are present.
bool HasOnlyMembers(const json& arguments, std::initializer_list<std::string_view> names) {
  if (!arguments.is_object()) return false;
  for (auto it = arguments.begin(); it != arguments.end(); ++it) {
    if (std::find(names.begin(), names.end(), std::string_view(it.key())) == names.end()) return false;
  }
  return true;
}

// Returns null for an absent member; a member holding JSON null gives a non-null pointer and then
// fails the type checks. The pointer refers into `arguments` and must not outlive it.
const json* Member(const json& arguments, const char* name) {
  const auto it = arguments.find(name);
  return it == arguments.end() ? nullptr : &*it;
}

// An absent optional string succeeds without touching `field`, so a caller that cares about the
// difference has to ask Member itself.
bool ReadString(const json& arguments, const char* name, std::string& field, bool required) {
  const json* value = Member(arguments, name);
  if (value == nullptr) return !required;
  if (!value->is_string()) return false;
  field = value->get<std::string>();
  return true;
}

bool ReadNonEmptyString(const json& arguments, const char* name, std::string& field, bool required) {
  const bool present = Member(arguments, name) != nullptr;
  // Emptiness matters only when the member is present; otherwise an optional field still at its
  // empty default would be refused.
  return ReadString(arguments, name, field, required) && (!present || !field.empty());
}

// Coordinates are required wherever this is used, so an absent one fails. The canvas size is not
// known here, and CheckPoint applies it later.
bool ReadCoordinate(const json& arguments, const char* name, float& field) {
  const json* value = Member(arguments, name);
  if (value == nullptr || !value->is_number()) return false;
  const double d = value->get<double>();
  if (!std::isfinite(d) || d < 0 || d > kFloatMax) return false;
  field = static_cast<float>(d);
  return true;
}

// Unlike a coordinate, a delta may be negative or absent. Whether at least one is nonzero is for
// the caller to test, as it takes both.
bool ReadScrollDelta(const json& arguments, const char* name, float& field) {
  const json* value = Member(arguments, name);
  if (value == nullptr) return true;
  if (!value->is_number()) return false;
  const double d = value->get<double>();
  if (!std::isfinite(d) || std::fabs(d) > kFloatMax) return false;
  field = static_cast<float>(d);
  return true;
}

// The bounds must fit Field, as the casts rely on them, and maximum must not be negative because
// it is compared as unsigned. A number written as 10.0 is a floating-point value in nlohmann::json
// and is refused.
template <typename Field>
bool ReadInteger(const json& arguments, const char* name, Field& field, std::int64_t minimum, std::int64_t maximum,
                 bool required) {
  const json* value = Member(arguments, name);
  if (value == nullptr) return !required;
  // Tested first because is_number_integer is also true for unsigned values. Comparing with the
  // maximum before the signed cast keeps a value above the int64 range from turning negative.
  if (value->is_number_unsigned()) {
    const std::uint64_t n = value->get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(maximum) || static_cast<std::int64_t>(n) < minimum) return false;
    field = static_cast<Field>(n);
    return true;
  }
  if (value->is_number_integer()) {
    const std::int64_t n = value->get<std::int64_t>();
    if (n < minimum || n > maximum) return false;
    field = static_cast<Field>(n);
    return true;
  }
  return false;
}

bool ReadBool(const json& arguments, const char* name, bool& field) {
  const json* value = Member(arguments, name);
  if (value == nullptr) return true;
  if (!value->is_boolean()) return false;
  field = value->get<bool>();
  return true;
}

// Click and drag pass required as false and keep the field's default; mouse_button passes true.
bool ReadButton(const json& arguments, MouseButton& field, bool required) {
  const json* value = Member(arguments, "button");
  if (value == nullptr) return !required;
  if (!value->is_string()) return false;
  const std::string& text = value->get_ref<const std::string&>();
  if (text == "left") field = MouseButton::Left;
  else if (text == "middle") field = MouseButton::Middle;
  else if (text == "right") field = MouseButton::Right;
  else return false;
  return true;
}

// Appends canonical names, so ["ctrl", "Shift"] gives control and shift. An unknown name refuses
// the whole list.
bool ReadModifiers(const json& arguments, std::vector<std::string>& field) {
  const json* value = Member(arguments, "modifiers");
  if (value == nullptr) return true;
  if (!value->is_array()) return false;
  for (std::size_t i = 0; i < value->size(); ++i) {
    const json& element = (*value)[i];
    if (!element.is_string()) return false;
    const std::string name = NormalizeModifier(element.get<std::string>());
    if (name.empty()) return false;
    for (std::size_t j = 0; j < i; ++j) {
      // Compares the raw elements, so the same spelling twice is refused, as the schema's
      // uniqueItems says.
      if ((*value)[j] == element) return false;
    }
    field.push_back(name);
  }
  return true;
}

// Keeps "not given" apart from 0: the optional stays empty when the member is absent and holds 0
// when the client asks for a jump.
bool ReadCameraDuration(const json& arguments, std::optional<std::uint32_t>& field) {
  if (Member(arguments, "durationMs") == nullptr) return true;
  std::uint32_t duration = 0;
  if (!ReadInteger(arguments, "durationMs", duration, 0, 60000, true)) return false;
  field = duration;
  return true;
}

bool ReadPadding(const json& arguments, double& field) {
  const json* value = Member(arguments, "padding");
  if (value == nullptr) return true;
  if (!value->is_number()) return false;
  const double d = value->get<double>();
  // Written as a negated range so that NaN, for which both comparisons are false, is refused.
  if (!(d >= 0 && d <= 0.4)) return false;
  field = d;
  return true;
}

/// An array of exactly three finite numbers.
bool ReadVector(const json* value, std::array<double, 3>& out) {
  // Accepts a null pointer, so callers can pass the result of Member directly. `out` may be partly
  // written when the check fails.
  if (value == nullptr || !value->is_array() || value->size() != 3) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    const json& element = (*value)[i];
    if (!element.is_number()) return false;
    out[i] = element.get<double>();
    if (!std::isfinite(out[i])) return false;
  }
  return true;
}

// A refusal without a text of its own. KeyCombination supplies one where it can name the part that
// is wrong.
std::optional<ArgumentRefusal> Refuse() { return ArgumentRefusal{}; }

// Splits a chord at its plus signs, appends the modifiers to the request and leaves the bare key
// in request.key. "ctrl+shift+z" becomes control, shift and z. A key without a plus, or a single
// character, is left unchanged.
std::optional<ArgumentRefusal> KeyCombination(Request& request) {
  const std::string key = request.key;
  if (key.size() < 2 || key.find('+') == std::string::npos) return std::nullopt;
  // A trailing "++" means the key is the plus sign itself. For "ctrl++" one plus is cut off,
  // "ctrl+" yields the part ctrl, and the key becomes "+".
  const bool plusKey = key.ends_with("++");
  const std::string work = plusKey ? key.substr(0, key.size() - 1) : key;
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The search starts at 1 so that a leading plus is not taken as a separator, which would give an
  // empty modifier.
  std::size_t plus = work.find('+', 1);
  while (plus != std::string::npos) {
    parts.push_back(work.substr(start, plus - start));
    start = plus + 1;
    plus = work.find('+', start);
  }
  const std::string tail = work.substr(start);
  const std::string name = plusKey ? "+" : tail;
  for (const std::string& part : parts) {
    const std::string modifier = NormalizeModifier(part);
    if (modifier.empty()) {
      return ArgumentRefusal{"Invalid arguments for tool key: `" + part + "` in `" + key +
                             "` is not a modifier; use shift, control (ctrl), alt (option) or super (command, cmd, meta)"};
    }
    request.modifiers.push_back(modifier);
  }
  // Reached by input such as "ctrl+", where nothing follows the last separator.
  if (name.empty()) return ArgumentRefusal{"Invalid arguments for tool key: `" + key + "` names no key after its modifiers"};
  request.key = name;
  return std::nullopt;
}

}  // namespace

// Returns the canonical name that ModifierKey understands, or an empty string for anything else.
// ASCII case is ignored, so "Cmd" gives super.
std::string NormalizeModifier(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == "shift") return "shift";
  if (lower == "control" || lower == "ctrl") return "control";
  if (lower == "alt" || lower == "option") return "alt";
  if (lower == "super" || lower == "command" || lower == "cmd" || lower == "meta") return "super";
  return "";
}

// The match is exact, including case. api_reference is in the catalogue but has no kind here, so
// it gives nullopt like an unknown name.
std::optional<RequestKind> KindForTool(std::string_view name) {
  static constexpr std::pair<std::string_view, RequestKind> kTools[] = {
      {"screenshot", RequestKind::Screenshot},
      {"mouse_move", RequestKind::MouseMove},
      {"mouse_click", RequestKind::MouseClick},
      {"mouse_scroll", RequestKind::MouseScroll},
      {"mouse_button", RequestKind::MouseButton},
      {"mouse_drag", RequestKind::MouseDrag},
      {"key", RequestKind::Key},
      {"type_text", RequestKind::TypeText},
      {"recording_start", RequestKind::RecordingStart},
      {"recording_mark", RequestKind::RecordingMark},
      {"capture_configure", RequestKind::CaptureConfigure},
      {"camera_set", RequestKind::CameraSet},
      {"camera_fit", RequestKind::CameraFit},
      {"recording_stop", RequestKind::RecordingStop},
      {"camera_get", RequestKind::CameraGet},
      {"state_get", RequestKind::StateGet},
      {"quit", RequestKind::Quit},
      {"run_script", RequestKind::RunScript},
      {"open_model", RequestKind::OpenModel},
      {"save_model", RequestKind::SaveModel},
      {"scene_show", RequestKind::SceneShow},
  };
  for (const auto& [tool, kind] : kTools) {
    if (tool == name) return kind;
  }
  return std::nullopt;
}

// Returns nullopt when the arguments are valid. Fields are written as they are read, so after a
// refusal the request may be partly filled and should not be used.
std::optional<ArgumentRefusal> ReadToolArguments(Request& r, const json& a) {
  // Depends on the order of RequestKind: Quit and the kinds after it get no screenshot. A new kind
  // must be placed on the side that suits it.
  if (r.kind >= RequestKind::Quit) r.capture = false;
  switch (r.kind) {
    case RequestKind::Screenshot:
      if (!HasOnlyMembers(a, {"path"}) || !ReadNonEmptyString(a, "path", r.path, false)) return Refuse();
      return std::nullopt;
    case RequestKind::MouseMove:
      if (!HasOnlyMembers(a, {"x", "y", "capture"}) || !ReadCoordinate(a, "x", r.x) || !ReadCoordinate(a, "y", r.y) ||
          !ReadBool(a, "capture", r.capture)) {
        return Refuse();
      }
      return std::nullopt;
    case RequestKind::MouseClick:
      if (!HasOnlyMembers(a, {"x", "y", "button", "count", "modifiers", "capture"}) || !ReadButton(a, r.button, false) ||
          !ReadCoordinate(a, "x", r.x) || !ReadCoordinate(a, "y", r.y) || !ReadInteger(a, "count", r.count, 1, 3, false) ||
          !ReadModifiers(a, r.modifiers) || !ReadBool(a, "capture", r.capture)) {
        return Refuse();
      }
      return std::nullopt;
    case RequestKind::MouseScroll:
      if (!HasOnlyMembers(a, {"x", "y", "deltaX", "deltaY", "capture"}) || !ReadCoordinate(a, "x", r.x) ||
          !ReadCoordinate(a, "y", r.y) || !ReadScrollDelta(a, "deltaX", r.deltaX) ||
          !ReadScrollDelta(a, "deltaY", r.deltaY) || (r.deltaX == 0 && r.deltaY == 0) ||
          !ReadBool(a, "capture", r.capture)) {
        return Refuse();
      }
      return std::nullopt;
    case RequestKind::MouseButton: {
      if (!HasOnlyMembers(a, {"x", "y", "button", "state", "capture"}) || !ReadButton(a, r.button, true)) return Refuse();
      const json* state = Member(a, "state");
      if (state == nullptr || !state->is_string() || !ReadCoordinate(a, "x", r.x) || !ReadCoordinate(a, "y", r.y) ||
          !ReadBool(a, "capture", r.capture)) {
        return Refuse();
      }
      if (*state == "down") r.buttonUp = 0;
      else if (*state == "up") r.buttonUp = 1;
      else return Refuse();
      return std::nullopt;
    }
    case RequestKind::MouseDrag:
      if (!HasOnlyMembers(a, {"fromX", "fromY", "toX", "toY", "button", "durationMs", "modifiers", "capture"}) ||
          !ReadButton(a, r.button, false) || !ReadModifiers(a, r.modifiers) || !ReadCoordinate(a, "fromX", r.x) ||
          !ReadCoordinate(a, "fromY", r.y) || !ReadCoordinate(a, "toX", r.toX) || !ReadCoordinate(a, "toY", r.toY) ||
          !ReadBool(a, "capture", r.capture) || !ReadInteger(a, "durationMs", r.durationMs, 0, 60000, false)) {
        return Refuse();
      }
      return std::nullopt;
    case RequestKind::Key: {
      if (!HasOnlyMembers(a, {"key", "state", "modifiers", "capture"})) return Refuse();
      const json* key = Member(a, "key");
      if (key == nullptr || !key->is_string() || key->get_ref<const std::string&>().empty() ||
          !ReadBool(a, "capture", r.capture)) {
        return Refuse();
      }
      r.key = key->get<std::string>();
      if (const json* state = Member(a, "state")) {
        if (!state->is_string()) return Refuse();
        if (*state == "press") r.keyState = KeyState::Press;
        else if (*state == "down") r.keyState = KeyState::Down;
        else if (*state == "up") r.keyState = KeyState::Up;
        else return Refuse();
      }
      // The explicit list is read before the chord is split, so both sources of modifiers end up
      // in the same vector.
      if (!ReadModifiers(a, r.modifiers)) return Refuse();
      if (auto refused = KeyCombination(r)) return refused;
      // The chord and the list can name the same modifier, as in ctrl+z with ["control"].
      // std::unique drops only neighbouring repeats, so the names are sorted first. That also
      // fixes the order of pressing: alt, control, shift, super.
      std::sort(r.modifiers.begin(), r.modifiers.end());
      r.modifiers.erase(std::unique(r.modifiers.begin(), r.modifiers.end()), r.modifiers.end());
      return std::nullopt;
    }
    case RequestKind::TypeText: {
      if (!HasOnlyMembers(a, {"text", "capture"})) return Refuse();
      const json* text = Member(a, "text");
      if (text == nullptr || !text->is_string() || !ReadBool(a, "capture", r.capture)) return Refuse();
      r.text = text->get<std::string>();
      return std::nullopt;
    }
    case RequestKind::RecordingStart:
      if (!HasOnlyMembers(a, {"outputDirectory", "fps", "title"}) ||
          !ReadNonEmptyString(a, "outputDirectory", r.outputDirectory, true) ||
          !ReadInteger(a, "fps", r.fps, 1, 60, false) || !ReadString(a, "title", r.title, false)) {
        return Refuse();
      }
      return std::nullopt;
    case RequestKind::RecordingMark:
      // The field is shared with mouse_drag, which advertises 300; a mark without a duration must
      // hold for 0 ms.
      r.durationMs = 0;
      if (!HasOnlyMembers(a, {"caption", "label", "durationMs", "clearKeys"}) ||
          !ReadString(a, "caption", r.caption, true) || !ReadString(a, "label", r.label, false) ||
          !ReadBool(a, "clearKeys", r.clearKeys) || !ReadInteger(a, "durationMs", r.durationMs, 0, 60000, false)) {
        return Refuse();
      }
      return std::nullopt;
    case RequestKind::CaptureConfigure:
      if (!HasOnlyMembers(a, {"width", "height", "includeInterface", "hideAutomation"}) ||
          !ReadInteger(a, "width", r.width, 320, 8192, true) || !ReadInteger(a, "height", r.height, 240, 8192, true) ||
          !ReadBool(a, "includeInterface", r.includeInterface) || !ReadBool(a, "hideAutomation", r.hideAutomation)) {
        return Refuse();
      }
      return std::nullopt;
    case RequestKind::CameraSet: {
      if (!HasOnlyMembers(a, {"camera", "durationMs"})) return Refuse();
      const json* camera = Member(a, "camera");
      // The nested object gets the same check for unknown members as the arguments themselves.
      if (camera == nullptr || !HasOnlyMembers(*camera, {"eye", "target", "up", "perspective", "fieldOfView"}) ||
          !ReadCameraDuration(a, r.cameraDurationMs)) {
        return Refuse();
      }
      std::array<double, 3> eye{};
      std::array<double, 3> target{};
      std::array<double, 3> up{};
      if (!ReadVector(Member(*camera, "eye"), eye) || !ReadVector(Member(*camera, "target"), target) ||
          !ReadVector(Member(*camera, "up"), up)) {
        return Refuse();
      }
      const json* perspective = Member(*camera, "perspective");
      const json* fov = Member(*camera, "fieldOfView");
      if (perspective == nullptr || !perspective->is_boolean() || fov == nullptr || !fov->is_number()) return Refuse();
      const double degrees = fov->get<double>();
      // Both ends are excluded, matching the exclusive bounds in the schema, and NaN fails as
      // well.
      if (!(degrees > 0 && degrees < 180)) return Refuse();
      r.camera = model::Camera({eye[0], eye[1], eye[2]}, {target[0], target[1], target[2]}, {up[0], up[1], up[2]},
                               perspective->get<bool>(), degrees);
      return std::nullopt;
    }
    case RequestKind::CameraFit: {
      if (!HasOnlyMembers(a, {"target", "bounds", "view", "perspective", "padding", "durationMs"})) return Refuse();
      bool perspective = false;
      if (!ReadBool(a, "perspective", perspective) || !ReadPadding(a, r.padding)) return Refuse();
      const json* bounds = Member(a, "bounds");
      const bool hasTarget = Member(a, "target") != nullptr;
      // target and bounds both say what to frame, so giving both is refused, even with target
      // "model".
      if (hasTarget && bounds != nullptr) return Refuse();
      std::string target;
      std::string view;
      if (!ReadString(a, "target", target, false) || !ReadString(a, "view", view, false) ||
          !ReadCameraDuration(a, r.cameraDurationMs)) {
        return Refuse();
      }
      r.fitSelection = target == "selection";
      // Set only when given, so that an empty optional can mean keeping the current projection.
      // The local variable alone could not tell false from absent.
      if (Member(a, "perspective") != nullptr) r.perspective = perspective;
      if (hasTarget && target != "model" && target != "selection") return Refuse();
      if (Member(a, "view") != nullptr) {
        // The index is cast to FitView, so this list must stay in the order of that enum.
        static constexpr std::string_view kViews[] = {"iso", "top", "bottom", "front", "back", "left", "right"};
        const auto found = std::find(std::begin(kViews), std::end(kViews), view);
        if (found == std::end(kViews)) return Refuse();
        r.view = static_cast<FitView>(found - std::begin(kViews));
      }
      if (bounds != nullptr) {
        Box3 box;
        if (!HasOnlyMembers(*bounds, {"min", "max"}) || !ReadVector(Member(*bounds, "min"), box.min) ||
            !ReadVector(Member(*bounds, "max"), box.max)) {
          return Refuse();
        }
        for (std::size_t i = 0; i < 3; ++i) {
          // Equal values are allowed, so a flat box passes; a box with its ends swapped on one
          // axis does not.
          if (box.max[i] < box.min[i]) return Refuse();
        }
        r.bounds = box;
      }
      return std::nullopt;
    }
    case RequestKind::RecordingStop:
    case RequestKind::CameraGet:
    case RequestKind::StateGet:
    case RequestKind::Quit:
      if (!a.is_object() || !a.empty()) return Refuse();
      return std::nullopt;
    case RequestKind::RunScript:
      if (!HasOnlyMembers(a, {"source", "timeoutMs"}) || !ReadNonEmptyString(a, "source", r.source, true) ||
          !ReadInteger(a, "timeoutMs", r.timeoutMs, 1, 600000, false)) {
        return Refuse();
      }
      return std::nullopt;
    case RequestKind::OpenModel:
      if (!HasOnlyMembers(a, {"path", "discard"}) || !ReadNonEmptyString(a, "path", r.path, true) ||
          !ReadBool(a, "discard", r.discard)) {
        return Refuse();
      }
      return std::nullopt;
    case RequestKind::SaveModel:
      if (!HasOnlyMembers(a, {"path"}) || !ReadNonEmptyString(a, "path", r.path, false)) return Refuse();
      return std::nullopt;
    case RequestKind::SceneShow: {
      if (!HasOnlyMembers(a, {"name", "index", "durationMs"})) return Refuse();
      const bool hasName = Member(a, "name") != nullptr;
      const bool hasIndex = Member(a, "index") != nullptr;
      // The two flags are equal when both or neither are given, and either case is refused. An
      // empty name is refused too, and the index stops at the largest 32-bit signed value.
      if (hasName == hasIndex || !ReadString(a, "name", r.sceneName, false) || !ReadCameraDuration(a, r.cameraDurationMs) ||
          (hasName && r.sceneName.empty()) || !ReadInteger(a, "index", r.sceneIndex, 0, 2147483647, false)) {
        return Refuse();
      }
      return std::nullopt;
    }
  }
  // Reached by a kind that no case handles, so a new kind is refused until its argument rules are
  // added.
  return Refuse();
}

}  // namespace mcp
