// Window events to viewport records, and keys remapped by the keyboard layout.
#include "app/ViewportInputMapping.h"

#include <cstdint>
#include <map>
#include <utility>

#include <gtest/gtest.h>

#include "platform/KeyCodes.h"

namespace {

namespace key = platform::key;
using application::ViewportButton;
using application::ViewportInputKind;
using application::ViewportKey;
using platform::EventType;
using platform::WindowEvent;

// Builds window events by hand and checks the viewport records made from them, then the step that
// renames a key by the character its layout puts there. The tables feed ToViewportInput one event
// at a time and compare a single field of the record. KeyForLayoutCharacter is tested alone as a
// rule on a key and a character, and MapKeyToLayout with a lookup that stands in for the system's
// layout. A field not set on an event keeps the default of WindowEvent.
WindowEvent Event(EventType type, int keyCode = platform::kInvalidKey) {
  WindowEvent event;
  event.type = type;
  event.key_code = keyCode;
  return event;
}

TEST(ViewportInputMappingTest, KindsFollowTheEventTypeAndOthersGiveNoRecord) {
  // Two different events, losing the focus and being suspended, end in the same FocusLost kind. No
  // value means that the event must give no record at all, not a record with an empty kind.
  const std::pair<EventType, std::optional<ViewportInputKind>> kCases[] = {
      {EventType::MouseEnter, ViewportInputKind::MouseEnter}, {EventType::MouseLeave, ViewportInputKind::MouseLeave},
      {EventType::MouseDown, ViewportInputKind::MouseDown},   {EventType::MouseUp, ViewportInputKind::MouseUp},
      {EventType::MouseMove, ViewportInputKind::MouseMove},   {EventType::MouseScroll, ViewportInputKind::MouseScroll},
      {EventType::KeyDown, ViewportInputKind::KeyDown},       {EventType::KeyUp, ViewportInputKind::KeyUp},
      {EventType::Char, ViewportInputKind::Character},        {EventType::Unfocused, ViewportInputKind::FocusLost},
      {EventType::Suspended, ViewportInputKind::FocusLost},   {EventType::QuitRequested, std::nullopt},
      {EventType::FilesDropped, std::nullopt},                {EventType::Invalid, std::nullopt},
  };
  for (const auto& [type, kind] : kCases) {
    SCOPED_TRACE(static_cast<int>(type));
    const auto input = ToViewportInput(Event(type));
    // This has to stop the test on a mismatch, because the next check dereferences `input`
    // whenever a kind is expected.
    ASSERT_EQ(input.has_value(), kind.has_value());
    if (kind) EXPECT_EQ(input->kind, *kind);
  }
}

TEST(ViewportInputMappingTest, KeysButtonsAndModifiersFollowTheirTables) {
  // Several physical keys share one viewport key: the keypad's plus counts as Equal, its Enter as
  // Enter, and a left or right modifier as the plain one. A key with no counterpart, such as F1 or
  // the comma, still gives a record, but with the key None.
  const std::pair<int, ViewportKey> kKeys[] = {
      {key::kEqual, ViewportKey::Equal},         {key::kKeypadAdd, ViewportKey::Equal},
      {key::kMinus, ViewportKey::Minus},         {key::kKeypadSubtract, ViewportKey::Minus},
      {key::kEscape, ViewportKey::Escape},       {key::kDelete, ViewportKey::Delete},
      {key::kBackspace, ViewportKey::Backspace}, {key::Letter('B'), ViewportKey::B},
      {key::Letter('A'), ViewportKey::A},        {key::Letter('Z'), ViewportKey::Z},
      {key::Letter('W'), ViewportKey::W},        {key::kSpace, ViewportKey::Space},
      {key::kRightShift, ViewportKey::Shift},    {key::kLeftControl, ViewportKey::Control},
      {key::kRightAlt, ViewportKey::Alt},        {key::kLeftSuper, ViewportKey::Super},
      {key::kDown, ViewportKey::Down},           {key::kUp, ViewportKey::Up},
      {key::kKeypadEnter, ViewportKey::Enter},   {key::kF1, ViewportKey::None},
      {key::kComma, ViewportKey::None},          {platform::kInvalidKey, ViewportKey::None},
  };
  for (const auto& [code, expected] : kKeys) {
    SCOPED_TRACE(code);
    EXPECT_EQ(ToViewportInput(Event(EventType::KeyDown, code))->key, expected);
  }
  const std::pair<platform::MouseButton, ViewportButton> kButtons[] = {
      {platform::MouseButton::Left, ViewportButton::Left},
      {platform::MouseButton::Right, ViewportButton::Right},
      {platform::MouseButton::Middle, ViewportButton::Middle},
      {platform::MouseButton::Invalid, ViewportButton::None},
  };
  // An invalid button does not suppress the record either; it arrives as a MouseDown with the
  // button None.
  for (const auto& [button, expected] : kButtons) {
    WindowEvent event = Event(EventType::MouseDown);
    event.mouse_button = button;
    EXPECT_EQ(ToViewportInput(event)->button, expected);
  }

  WindowEvent move = Event(EventType::MouseMove);
  move.mouse_x = 12.5f;
  move.mouse_y = 40.0f;
  move.mouse_dx = 3.0f;
  move.modifiers = platform::kModifierShift | platform::kModifierSuper | platform::kModifierLeftButton;
  move.char_code = 'x';  // only character records carry it
  const auto input = ToViewportInput(move);
  // Exact comparison is fine here, since 12.5 and 40 have exact float values and are expected to
  // pass through unscaled.
  EXPECT_EQ(input->x, 12.5f);
  EXPECT_EQ(input->y, 40.0f);
  // 0x9 is two bits, 0x8 and 0x1, for the three flags set above: Shift and Super count, and the
  // held mouse button adds nothing.
  EXPECT_EQ(input->modifiers, 0x9u);
  EXPECT_EQ(input->character, 0u);

  WindowEvent character = Event(EventType::Char);
  // A code above 0x7F would come out changed if it passed through a signed char on the way.
  character.char_code = 0x00E9;
  EXPECT_EQ(ToViewportInput(character)->character, 0x00E9u);
  WindowEvent scroll = Event(EventType::MouseScroll);
  scroll.scroll_y = -2.0f;
  EXPECT_EQ(ToViewportInput(scroll)->scroll_y, -2.0f);
  WindowEvent repeat = Event(EventType::KeyDown, key::Letter('E'));
  repeat.key_repeat = true;
  EXPECT_TRUE(ToViewportInput(repeat)->repeat);
}

struct LayoutCase {
  const char* name;
  int key;                  // the physical key at its US position
  std::uint32_t character;  // what the layout puts there
  // Either a key code, which may be `key` itself, or kInvalidKey when the pair must match no key.
  int expected;
};

TEST(ViewportInputMappingTest, LayoutCharactersChooseTheKey) {
  // A character that belongs to a known key decides, wherever it is typed: 'm' on the semicolon
  // key gives M, and ',' on the M key gives the comma. A character outside ASCII leaves a letter
  // key as it is, so 0x0430 on F stays F, but makes a punctuation key invalid, as 0x0436 does on
  // the semicolon. '@' has no key of its own here and gives none even on a letter key. Zero means
  // that the layout gave no character, and the key is kept.
  const LayoutCase kCases[] = {
      {"AZERTY Q position", key::Letter('Q'), 'a', key::Letter('A')},
      {"AZERTY A position", key::Letter('A'), 'q', key::Letter('Q')},
      {"AZERTY W position", key::Letter('W'), 'z', key::Letter('Z')},
      {"AZERTY M position", key::Letter('M'), ',', key::kComma},
      {"AZERTY semicolon position", key::kSemicolon, 'm', key::Letter('M')},
      {"German Y position", key::Letter('Y'), 'z', key::Letter('Z')},
      {"German Z position", key::Letter('Z'), 'y', key::Letter('Y')},
      {"upper-case letter", key::Letter('K'), 'K', key::Letter('K')},
      {"plus sign", key::kEqual, '+', key::kEqual},
      {"Russian letter keeps its key", key::Letter('F'), 0x0430, key::Letter('F')},
      {"Russian semicolon position", key::kSemicolon, 0x0436, platform::kInvalidKey},
      {"Russian grave position", key::kGraveAccent, 0x0451, platform::kInvalidKey},
      {"ASCII symbol on a letter key", key::Letter('Q'), '@', platform::kInvalidKey},
      {"no character", key::kPeriod, 0, key::kPeriod},
      {"every punctuation key", key::Letter('P'), '[', key::kLeftBracket},
  };
  for (const LayoutCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeyForLayoutCharacter(c.key, c.character), c.expected);
  }
}

TEST(ViewportInputMappingTest, OnlyKeyEventsOfLayoutKeysAreRemapped) {
  // An AZERTY layout: Q and A swap, and the scan code is what the lookup receives.
  const std::map<int, std::uint32_t> azerty{{key::Letter('Q'), 'a'}, {key::Letter('A'), 'q'}};
  int scanSeen = 0;
  // Captures by reference, so `azerty` and `scanSeen` must outlive the lookup. For a code that is
  // not in the map it returns 0, which leaves the key unchanged.
  const LayoutCharacterLookup lookup = [&](int code, int scan) -> std::uint32_t {
    scanSeen = scan;
    const auto found = azerty.find(code);
    return found == azerty.end() ? 0 : found->second;
  };
  WindowEvent down = Event(EventType::KeyDown, key::Letter('Q'));
  down.scan_code = 24;
  // The lookup turns Q into 'a', and that character selects the key A. The result is read from the
  // returned event.
  EXPECT_EQ(MapKeyToLayout(down, lookup).key_code, key::Letter('A'));
  EXPECT_EQ(scanSeen, 24);
  // A release is renamed by the same rule as a press. Otherwise a key pressed under one code would
  // be released under another and seem to stay down.
  EXPECT_EQ(MapKeyToLayout(Event(EventType::KeyUp, key::Letter('A')), lookup).key_code, key::Letter('Q'));

  scanSeen = 0;
  EXPECT_EQ(MapKeyToLayout(Event(EventType::KeyDown, key::kEscape), lookup).key_code, key::kEscape);
  EXPECT_EQ(MapKeyToLayout(Event(EventType::KeyDown, key::k0), lookup).key_code, key::k0);
  // Q is in the map, so a remap would turn it into A. It stays Q because of the event type: a
  // character event already carries the layout's result.
  WindowEvent character = Event(EventType::Char, key::Letter('Q'));
  EXPECT_EQ(MapKeyToLayout(character, lookup).key_code, key::Letter('Q'));
  EXPECT_EQ(scanSeen, 0) << "no lookup for keys outside the layout-dependent set";
}

}  // namespace
