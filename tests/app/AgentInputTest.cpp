// Agent events as window events: types, buttons, key codes, held bits and sizes.
#include <gtest/gtest.h>

#include "app/AgentInput.h"
#include "platform/KeyCodes.h"

namespace {

using mcp::InputEvent;
using mcp::InputEventType;
using platform::EventType;

// One event is sent through for each type with the same values. Nearly every field has its own
// number, so two fields swapped in the conversion would show up.
TEST(AgentInput, TypesPositionsAndSizesCarryOver) {
  const std::pair<InputEventType, EventType> types[] = {
      {InputEventType::PointerMove, EventType::MouseMove}, {InputEventType::ButtonDown, EventType::MouseDown},
      {InputEventType::ButtonUp, EventType::MouseUp},      {InputEventType::Scroll, EventType::MouseScroll},
      {InputEventType::KeyDown, EventType::KeyDown},       {InputEventType::KeyUp, EventType::KeyUp},
      {InputEventType::Character, EventType::Char},
  };
  for (const auto& [from, to] : types) {
    InputEvent event{.type = from, .x = 12.5f, .y = 7.0f, .dx = -1.5f, .dy = 2.0f, .scrollX = 0.5f, .scrollY = -3.0f,
                     .character = 0xE9};
    const platform::WindowEvent window = ToWindowEvent(event, 42, 1280, 720);
    EXPECT_EQ(window.type, to);
    EXPECT_EQ(window.frame_count, 42u);
    EXPECT_EQ(window.mouse_x, 12.5f);
    EXPECT_EQ(window.mouse_y, 7.0f);
    EXPECT_EQ(window.mouse_dx, -1.5f);
    EXPECT_EQ(window.mouse_dy, 2.0f);
    EXPECT_EQ(window.scroll_x, 0.5f);
    EXPECT_EQ(window.scroll_y, -3.0f);
    EXPECT_EQ(window.char_code, 0xE9u);
    // The one size passed in fills both the framebuffer and the window size.
    EXPECT_EQ(window.framebuffer_width, 1280);
    EXPECT_EQ(window.framebuffer_height, 720);
    EXPECT_EQ(window.window_width, 1280);
    EXPECT_EQ(window.window_height, 720);
  }
}

TEST(AgentInput, ButtonsKeysAndHeldBitsMapToTheWindowLibrary) {
  // Middle comes before right in the agent's numbering and after it in the window library's.
  const std::pair<std::uint32_t, platform::MouseButton> buttons[] = {
      {0, platform::MouseButton::Left}, {1, platform::MouseButton::Middle}, {2, platform::MouseButton::Right},
      {3, platform::MouseButton::Invalid}, {256, platform::MouseButton::Invalid}};
  for (const auto& [button, expected] : buttons) {
    // Numbers above 2 give Invalid. 256 is in the table because its low eight bits are 0, so a
    // conversion that narrowed it first would report Left.
    EXPECT_EQ(ToWindowEvent({.type = InputEventType::ButtonDown, .button = button}, 0, 1, 1).mouse_button, expected)
        << button;
  }
  // The table takes the ends of each run and the gaps between runs. Digits 20 to 29 become 48 to
  // 57 (an offset of 28), letters 30 to 55 become 65 to 90 (an offset of 35), and numbers in a
  // gap, such as 13 or 56, give 0.
  const std::pair<mcp::KeyCode, int> keys[] = {
      {1, 32},   {2, 39},   {3, 44},   {4, 45},   {5, 46},   {6, 47},   {7, 59},   {8, 61},   {9, 91},  {10, 92},
      {11, 93},  {12, 96},  {20, 48},  {29, 57},  {30, 65},  {55, 90},  {60, 256}, {61, 257}, {62, 258},
      {63, 259}, {64, 260}, {65, 261}, {66, 262}, {67, 263}, {68, 264}, {69, 265}, {70, 266}, {71, 267},
      {72, 268}, {73, 269}, {80, 290}, {91, 301}, {100, 340}, {101, 341}, {102, 342}, {103, 343},
      {0, 0},    {13, 0},   {19, 0},   {56, 0},   {74, 0},   {79, 0},   {92, 0},   {99, 0},   {104, 0},
  };
  for (const auto& [key, expected] : keys) {
    EXPECT_EQ(ToWindowEvent({.type = InputEventType::KeyDown, .key = key}, 0, 1, 1).key_code, expected) << key;
  }
  // Ties the plain numbers of the table to the named constants: 60 gives 256, which is Escape, and
  // 80 gives 290, which is F1.
  EXPECT_EQ(platform::key::kEscape, 256);
  EXPECT_EQ(platform::key::kF1, 290);
  EXPECT_EQ(platform::key::kLeftShift, 340);
  // Here right (32) comes before middle (64), unlike the button numbers above. 127 sets all seven
  // known bits, giving the four keyboard bits 0xF and the three button bits 0x700, while the
  // unknown bit 128 is dropped.
  const std::pair<std::uint32_t, std::uint32_t> held[] = {
      {1, platform::kModifierShift},
      {2, platform::kModifierControl},
      {4, platform::kModifierAlt},
      {8, platform::kModifierSuper},
      {16, platform::kModifierLeftButton},
      {32, platform::kModifierRightButton},
      {64, platform::kModifierMiddleButton},
      {127, 0xF | 0x700},
      {128, 0},
  };
  for (const auto& [bits, expected] : held) {
    EXPECT_EQ(ToWindowEvent({.modifiers = bits}, 0, 1, 1).modifiers, expected) << bits;
  }
}

}  // namespace
