// The recording's input log: one compact JSON line per injected event, the pointer record
// and the keys label that later frames show.
#include <cmath>
#include <utility>

#include "mcp/src/recording/RecordingState.h"

namespace mcp {

namespace {

// LogInput drives the helpers here: it refreshes the pointer record, builds the event's JSON
// record with fields chosen by event type, and replaces the keys label for the types that have
// one. Pointer and keys live in the shared Impl, from which FrameEntry copies them into later
// storyboard entries. A line written without error also forces the next frame, so FrameDue answers
// true before the next slot opens.
constexpr std::uint32_t kHeldButtons = kHeldLeftButton | kHeldRightButton | kHeldMiddleButton;

std::string_view KindName(InputEventType type) {
  switch (type) {
    case InputEventType::PointerMove: return "mouse_move";
    case InputEventType::ButtonDown: return "mouse_down";
    case InputEventType::ButtonUp: return "mouse_up";
    case InputEventType::Scroll: return "mouse_scroll";
    case InputEventType::KeyDown: return "key_down";
    case InputEventType::KeyUp: return "key_up";
    case InputEventType::Character: return "character";
  }
  // A value that matches no case is logged as a plain move.
  return "mouse_move";
}

std::string_view ButtonName(std::uint32_t button) {
  switch (static_cast<MouseButton>(button)) {
    case MouseButton::Middle: return "middle";
    case MouseButton::Right: return "right";
    // Left shares the final return with numbers that match no case, so those read as "left" too.
    case MouseButton::Left: break;
  }
  return "left";
}

/// The code point as UTF-8, one to four bytes.
std::string Utf8(std::uint32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Example: 0x20AC gives E2 82 AC. A surrogate such as 0xD800 also takes this branch; its bytes
    // are not valid UTF-8, and the JSON serialiser rejects them in LogInput.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // The mask keeps the lead byte within F0 to F7 whatever the higher bits hold.
    out += static_cast<char>(0xF0 | ((c >> 18) & 0x07));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

/// The chord's text: the held modifiers other than the key itself, then the key.
std::string ChordLabel(const InputEvent& event) {
  struct Modifier {
    std::uint32_t bit;
    KeyCode key;
  };
  // The table fixes the order in the label, whatever order the keys were pressed in.
  static constexpr Modifier kOrder[] = {
      {kHeldControl, kKeyControl}, {kHeldShift, kKeyShift}, {kHeldAlt, kKeyAlt}, {kHeldSuper, kKeySuper}};
  std::string label;
  for (const Modifier& modifier : kOrder) {
    // A modifier's own key press may carry its held bit as well; the second test keeps its name
    // from appearing twice.
    if ((event.modifiers & modifier.bit) != 0 && event.key != modifier.key) {
      label += Recording::KeyLabel(modifier.key) + " + ";
    }
  }
  return label + Recording::KeyLabel(event.key);
}

}  // namespace

// Each code range indexes its table or alphabet by offset: 32 gives "C", 85 gives "F6". Codes in
// the gaps, such as 13 to 19, give "Unknown". The table lookups are unchecked, so a range's bounds
// and its table's length must change together.
std::string Recording::KeyLabel(KeyCode key) {
  static constexpr std::string_view kPunctuation[] = {"Space", "'", ",", "-", ".", "/", ";", "=", "[", "\\", "]", "`"};
  static constexpr std::string_view kNamed[] = {"Esc",        "Enter",      "Tab",      "Backspace", "Insert",
                                                "Delete",     "Right arrow", "Left arrow", "Down arrow", "Up arrow",
                                                "Page Up",    "Page Down",  "Home",     "End"};
  static constexpr std::string_view kModifiers[] = {"Shift", "Ctrl", "Alt", "Super"};
  const std::uint32_t code = key;
  if (code >= 1 && code <= 12) return std::string(kPunctuation[code - 1]);
  if (code >= 20 && code <= 29) return std::string(1, static_cast<char>('0' + (code - 20)));
  if (code >= 30 && code <= 55) return std::string(1, static_cast<char>('A' + (code - 30)));
  if (code >= 60 && code <= 73) return std::string(kNamed[code - 60]);
  if (code >= 80 && code <= 91) return "F" + std::to_string(code - 79);
  if (code >= 100 && code <= 103) return std::string(kModifiers[code - 100]);
  return "Unknown";
}

// Without an active recording this succeeds and does nothing, so callers need not check first.
std::expected<void, std::string> Recording::LogInput(const InputEvent& event, std::optional<std::uint64_t> sequence,
                                                     std::int64_t nowMs) {
  Impl& s = *impl_;
  if (!s.status.active) return {};
  const std::string_view kind = KindName(event.type);
  const double x = event.x;
  const double y = event.y;
  // `modifiers` holds mouse button bits beside the modifier key bits; the pointer record keeps
  // only the buttons, while the log line below stores the whole value.
  s.pointer = {{"buttons", event.modifiers & kHeldButtons}, {"kind", kind}, {"x", x}, {"y", y}};

  nlohmann::json record = {
      {"kind", kind}, {"modifiers", event.modifiers}, {"timestamp_ms", nowMs - s.startMs}, {"x", x}, {"y", y}};
  if (sequence) record["command_token"] = *sequence;
  switch (event.type) {
    case InputEventType::ButtonDown:
    case InputEventType::ButtonUp: {
      const std::string_view button = ButtonName(event.button);
      record["button"] = button;
      s.keys = {std::string(button) + " click"};
      break;
    }
    case InputEventType::Scroll: {
      const double sx = event.scrollX;
      const double sy = event.scrollY;
      record["scroll_x"] = sx;
      record["scroll_y"] = sy;
      // Equal amounts count as vertical, and a vertical amount of zero then reads as "scroll up".
      if (std::fabs(sx) > std::fabs(sy)) {
        s.keys = {"scroll sideways"};
      } else {
        s.keys = {sy < 0 ? "scroll down" : "scroll up"};
      }
      break;
    }
    case InputEventType::KeyDown:
      record["key"] = KeyLabel(event.key);
      s.keys = {ChordLabel(event)};
      break;
    // A release leaves the label alone, so later frames go on showing the chord that was pressed.
    case InputEventType::KeyUp:
      record["key"] = KeyLabel(event.key);
      break;
    case InputEventType::Character: {
      const std::string text = Utf8(event.character);
      record["codepoint"] = event.character;
      record["text"] = text;
      const std::uint64_t ticket = sequence.value_or(0);
      // Characters with the same sequence number grow one label: "h" then "i" under number 7 show
      // "hi". Events without a number share ticket 0. The empty test protects `front()`, since
      // Mark may have cleared the keys.
      if (ticket == s.lastCharacterTicket && !s.keys.empty()) {
        s.keys = {s.keys.front() + text};
      } else {
        s.keys = {text};
      }
      s.lastCharacterTicket = ticket;
      break;
    }
    case InputEventType::PointerMove:
      break;
  }
  try {
    s.inputLog << record.dump() << '\n';
    // Flushing after each line brings a write error out at this event, where the check below can
    // see it.
    s.inputLog.flush();
  } catch (const nlohmann::json::exception&) {
    // A code point that is no character cannot be written as UTF-8 text.
    s.inputLog.setstate(std::ios::failbit);
  }
  // The stream's fail state stays set once raised, so later events and Finish report the failure
  // too.
  if (s.inputLog.fail()) return std::unexpected(std::string("could not write recording input log"));
  s.frameForced = true;
  return {};
}

}  // namespace mcp
