// Window events to viewport records, and layout-dependent keys.
#include "app/ViewportInputMapping.h"

#include <cmath>

#include "platform/KeyCodes.h"

namespace {

using application::ViewportButton;
using application::ViewportInputKind;
using application::ViewportKey;
using platform::EventType;

// Sorts window events into viewport kinds; an empty result makes ToViewportInput drop the event.
// Losing focus and being suspended both become FocusLost. The return after the switch covers
// values outside the enumerators.
std::optional<ViewportInputKind> KindOf(EventType type) {
  switch (type) {
    case EventType::MouseEnter: return ViewportInputKind::MouseEnter;
    case EventType::MouseLeave: return ViewportInputKind::MouseLeave;
    case EventType::MouseDown: return ViewportInputKind::MouseDown;
    case EventType::MouseUp: return ViewportInputKind::MouseUp;
    case EventType::MouseMove: return ViewportInputKind::MouseMove;
    case EventType::MouseScroll: return ViewportInputKind::MouseScroll;
    case EventType::KeyDown: return ViewportInputKind::KeyDown;
    case EventType::KeyUp: return ViewportInputKind::KeyUp;
    case EventType::Char: return ViewportInputKind::Character;
    case EventType::Unfocused:
    case EventType::Suspended: return ViewportInputKind::FocusLost;
    case EventType::Invalid:
    case EventType::QuitRequested:
    case EventType::FilesDropped: return std::nullopt;
  }
  return std::nullopt;
}

// Expects a code that passed KeyOf's range check, kA to kZ; the cast relies on these codes being
// upper-case character codes.
ViewportKey LetterKey(int code) {
  // The viewport's letter numbering follows its own table, not the alphabet.
  switch (static_cast<char>(code)) {
    case 'A': return ViewportKey::A;
    case 'B': return ViewportKey::B;
    case 'C': return ViewportKey::C;
    case 'D': return ViewportKey::D;
    case 'E': return ViewportKey::E;
    case 'F': return ViewportKey::F;
    case 'G': return ViewportKey::G;
    case 'H': return ViewportKey::H;
    case 'I': return ViewportKey::I;
    case 'J': return ViewportKey::J;
    case 'K': return ViewportKey::K;
    case 'L': return ViewportKey::L;
    case 'M': return ViewportKey::M;
    case 'N': return ViewportKey::N;
    case 'O': return ViewportKey::O;
    case 'P': return ViewportKey::P;
    case 'Q': return ViewportKey::Q;
    case 'R': return ViewportKey::R;
    case 'S': return ViewportKey::S;
    case 'T': return ViewportKey::T;
    case 'U': return ViewportKey::U;
    case 'V': return ViewportKey::V;
    case 'W': return ViewportKey::W;
    case 'X': return ViewportKey::X;
    case 'Y': return ViewportKey::Y;
    case 'Z': return ViewportKey::Z;
    default: return ViewportKey::None;
  }
}

// Folds keys that mean the same to the viewport: left and right modifiers, both Enter keys, and
// keypad plus and minus with Equal and Minus. A key without a case, such as a digit key, gives
// None.
ViewportKey KeyOf(int code) {
  namespace key = platform::key;
  if (code >= key::kA && code <= key::kZ) return LetterKey(code);
  switch (code) {
    case key::kEqual:
    case key::kKeypadAdd: return ViewportKey::Equal;
    case key::kMinus:
    case key::kKeypadSubtract: return ViewportKey::Minus;
    case key::kEscape: return ViewportKey::Escape;
    case key::kDelete: return ViewportKey::Delete;
    case key::kBackspace: return ViewportKey::Backspace;
    case key::kSpace: return ViewportKey::Space;
    case key::kLeftShift:
    case key::kRightShift: return ViewportKey::Shift;
    case key::kLeftControl:
    case key::kRightControl: return ViewportKey::Control;
    case key::kLeftAlt:
    case key::kRightAlt: return ViewportKey::Alt;
    case key::kLeftSuper:
    case key::kRightSuper: return ViewportKey::Super;
    case key::kDown: return ViewportKey::Down;
    case key::kLeft: return ViewportKey::Left;
    case key::kRight: return ViewportKey::Right;
    case key::kUp: return ViewportKey::Up;
    case key::kEnter:
    case key::kKeypadEnter: return ViewportKey::Enter;
    default: return ViewportKey::None;
  }
}

ViewportButton ButtonOf(platform::MouseButton button) {
  switch (button) {
    case platform::MouseButton::Left: return ViewportButton::Left;
    case platform::MouseButton::Right: return ViewportButton::Right;
    case platform::MouseButton::Middle: return ViewportButton::Middle;
    case platform::MouseButton::Invalid: return ViewportButton::None;
  }
  return ViewportButton::None;
}

// Together with IsPunctuationKey this sets which keys MapKeyToLayout may change: 26 letters and 11
// punctuation keys.
bool IsLetterKey(int code) { return code >= platform::key::kA && code <= platform::key::kZ; }

/// The punctuation keys whose key code is their US character.
bool IsPunctuationKey(int code) {
  namespace key = platform::key;
  switch (code) {
    case key::kApostrophe:
    case key::kComma:
    case key::kMinus:
    case key::kPeriod:
    case key::kSlash:
    case key::kSemicolon:
    case key::kEqual:
    case key::kLeftBracket:
    case key::kBackslash:
    case key::kRightBracket:
    case key::kGraveAccent: return true;
    default: return false;
  }
}

}  // namespace

// Reads key_code as it stands, so MapKeyToLayout has to run first if the record is to follow the
// user's layout.
std::optional<application::ViewportInput> ToViewportInput(const platform::WindowEvent& event) {
  const std::optional<ViewportInputKind> kind = KindOf(event.type);
  if (!kind) return std::nullopt;
  application::ViewportInput input;
  input.kind = *kind;
  input.x = event.mouse_x;
  input.y = event.mouse_y;
  input.scroll_x = event.scroll_x;
  input.scroll_y = event.scroll_y;
  // Button, key and scroll are filled whatever the event type, so a reader should go by kind
  // before using them.
  input.button = ButtonOf(event.mouse_button);
  input.key = KeyOf(event.key_code);
  // Keeps the lowest four modifier bits and drops any higher ones.
  input.modifiers = event.modifiers & 0xF;
  input.repeat = event.key_repeat;
  input.character = *kind == ViewportInputKind::Character ? event.char_code : 0;
  // Seconds to nanoseconds, rounded: 1.5 becomes 1'500'000'000. Zero, negative and NaN times fail
  // the comparison and give 0.
  input.timeNs = event.time > 0.0 ? static_cast<std::int64_t>(std::llround(event.time * 1e9)) : 0;
  return input;
}

int KeyForLayoutCharacter(int key, std::uint32_t character) {
  if (character == 0) return key;
  // On a layout with Y and Z swapped, 'z' on the Y key gives 122 - 97 + 65 = 90, the code of 'Z'.
  // Lower and upper case lead to the same key.
  if (character >= 'a' && character <= 'z') return platform::key::Letter(static_cast<char>(character - 'a' + 'A'));
  if (character >= 'A' && character <= 'Z') return platform::key::Letter(static_cast<char>(character));
  // '+' is not the code of a punctuation key, so it has to be caught here; the tests below would
  // let it fall through to kInvalidKey.
  if (character == '+' || character == '=') return platform::key::kEqual;
  // The punctuation keys carry their character's code, '=' aside (handled above).
  if (character < 128 && IsPunctuationKey(static_cast<int>(character))) return static_cast<int>(character);
  // A Cyrillic letter on the A key keeps A, so the key stays usable; the same letter on the
  // semicolon key gives kInvalidKey, as does a digit on a letter key.
  if (IsLetterKey(key) && character >= 128) return key;
  return platform::kInvalidKey;
}

platform::WindowEvent MapKeyToLayout(platform::WindowEvent event, const LayoutCharacterLookup& lookup) {
  if (event.type != EventType::KeyDown && event.type != EventType::KeyUp) return event;
  if (!IsLetterKey(event.key_code) && !IsPunctuationKey(event.key_code)) return event;
  // An empty lookup counts as no character, which keeps the key code.
  const std::uint32_t character = lookup ? lookup(event.key_code, event.scan_code) : 0;
  // Key-down and key-up take the same path, so a press and its release agree as long as the lookup
  // answers the same for both. The scan code stays physical.
  event.key_code = KeyForLayoutCharacter(event.key_code, character);
  return event;
}
