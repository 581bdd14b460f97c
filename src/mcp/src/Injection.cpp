// Input requests turned into queued synthetic events, their release frame by frame, the held
// buttons and keys and their release.
#include <algorithm>
#include <cmath>
#include <utility>

#include "mcp/Results.h"
#include "mcp/src/RuntimeState.h"

namespace mcp {

namespace {

// Turns input requests into a queue of synthetic events and hands them out in small batches.
// QueueRequestInput appends a request's events through RequestEvents, FrontDueNs tells when the
// front one is due, and ReleaseDue takes the due ones off the queue. ReleaseDue also updates the
// held bits and the pointer position, so these describe what has been handed out and not what
// still waits. When a request fails, Fail drops the waiting events and queues the release of
// whatever is still held.
constexpr std::int64_t kMaxDragSteps = 3750;

// Sets only the type and position. The movement since the previous event and the held modifiers
// are filled in by ReleaseDue, since they depend on what was released before.
InputEvent At(InputEventType type, float x, float y) {
  InputEvent event;
  event.type = type;
  event.x = x;
  event.y = y;
  return event;
}

/// The key and held bit of a canonical modifier name.
std::pair<KeyCode, std::uint32_t> ModifierKey(std::string_view name) {
  if (name == "shift") return {kKeyShift, kHeldShift};
  if (name == "control") return {kKeyControl, kHeldControl};
  if (name == "alt") return {kKeyAlt, kHeldAlt};
  if (name == "super") return {kKeySuper, kHeldSuper};
  return {0, 0};
}

// RequestEvents::Button stores the MouseButton enum as a number, so that enum must keep the
// numbering used here. An unknown button has no bit and leaves the held state alone.
std::uint32_t ButtonBit(std::uint32_t button) {
  switch (button) {
    case 0:
      return kHeldLeftButton;
    case 1:
      return kHeldMiddleButton;
    case 2:
      return kHeldRightButton;
    default:
      return 0;
  }
}

// Only the four modifiers have a held bit. Other keys give 0, so pressing them does not change
// `held`.
std::uint32_t KeyBit(KeyCode key) {
  switch (key) {
    case kKeyShift:
      return kHeldShift;
    case kKeyControl:
      return kHeldControl;
    case kKeyAlt:
      return kHeldAlt;
    case kKeySuper:
      return kHeldSuper;
    default:
      return 0;
  }
}

bool Sets(const InputEvent& event) {
  return event.type == InputEventType::ButtonDown || event.type == InputEventType::KeyDown;
}

constexpr std::string_view kKeyHint =
    ". Use a letter, digit or punctuation character, or escape, enter, tab, backspace, delete, insert, space, up, "
    "down, left, right, pageup, pagedown, home, end, f1-f12, shift, control, alt or super; a chord such as ctrl+z "
    "also works";

/// The events of one request, with the pointer and held input the runtime had when it began.
class RequestEvents {
 public:
  explicit RequestEvents(Runtime::State& state) : state_(state) {}

  void Move(float x, float y) { Push(At(InputEventType::PointerMove, x, y)); }
  void Button(InputEventType type, MouseButton button, float x, float y) {
    InputEvent event = At(type, x, y);
    event.button = static_cast<std::uint32_t>(button);
    Push(event);
  }
  /// Key and character events stand where the pointer was before this request's events.
  void Key(InputEventType type, KeyCode key) {
    InputEvent event = At(type, state_.pointer_x, state_.pointer_y);
    event.key = key;
    Push(event);
  }
  void Character(std::uint32_t point) {
    InputEvent event = At(InputEventType::Character, state_.pointer_x, state_.pointer_y);
    event.character = point;
    Push(event);
  }
  // delayUs counts from the release of the event before it, not from the moment of queueing; 0
  // makes the event due at once.
  void Push(const InputEvent& event, std::int64_t delayUs = 0) { state_.events.push_back({event, delayUs}); }

  /// Presses the request's modifiers that are not held already.
  void PressModifiers(const std::vector<std::string>& modifiers) {
    for (const std::string& name : modifiers) {
      const auto [key, bit] = ModifierKey(name);
      // A modifier that an earlier request left down is skipped, so ReleaseModifiers does not let
      // go of a key this request never pressed. An unknown name has key 0 and is skipped too.
      if (key == 0 || (state_.held & bit) != 0) continue;
      Key(InputEventType::KeyDown, key);
      pressed_.push_back(key);
    }
  }
  void ReleaseModifiers() {
    // Released in reverse order of pressing, so control then shift comes up as shift then control.
    for (auto key = pressed_.rbegin(); key != pressed_.rend(); ++key) Key(InputEventType::KeyUp, *key);
    pressed_.clear();
  }

 private:
  Runtime::State& state_;
  std::vector<KeyCode> pressed_;
};

/// The refusal of a point outside the canvas, compared as float32; NaN is outside.
std::optional<std::string> CheckPoint(float x, float y, std::int32_t width, std::int32_t height) {
  // Zero is inside and the size itself is outside: on an 800 pixel wide canvas x may be 799.5 but
  // not 800. Each comparison is false for NaN, which is why the test asks for inside and not for
  // outside.
  const bool inside = x < static_cast<float>(width) && y < static_cast<float>(height) && x >= 0.0f && y >= 0.0f;
  if (inside) return std::nullopt;
  return "coordinates are outside the " + std::to_string(width) + "x" + std::to_string(height) + " framebuffer";
}

}  // namespace

std::uint32_t HeldBitOf(const InputEvent& event) {
  switch (event.type) {
    case InputEventType::ButtonDown:
    case InputEventType::ButtonUp:
      return ButtonBit(event.button);
    case InputEventType::KeyDown:
    case InputEventType::KeyUp:
      return KeyBit(event.key);
    default:
      return 0;
  }
}

// Relies on the input kinds standing together in RequestKind from MouseMove to TypeText. A kind
// placed between them counts as input.
bool IsInputKind(RequestKind kind) {
  return kind >= RequestKind::MouseMove && kind <= RequestKind::TypeText;
}

// Returns the refusal text, or nullopt once the events are queued. Each case finishes its checks
// before its first event, so a refused request leaves the queue as it was. Kinds without input
// queue nothing and are accepted.
std::optional<std::string> Runtime::State::QueueRequestInput(const Request& request, std::int32_t width,
                                                             std::int32_t height) {
  RequestEvents queued(*this);
  const float x = request.x;
  const float y = request.y;
  const auto check = [&] { return CheckPoint(x, y, width, height); };
  switch (request.kind) {
    case RequestKind::MouseMove:
      if (auto refused = check()) return refused;
      queued.Move(x, y);
      return std::nullopt;
    case RequestKind::MouseScroll: {
      if (auto refused = check()) return refused;
      queued.Move(x, y);
      InputEvent scroll = At(InputEventType::Scroll, x, y);
      scroll.scrollX = request.deltaX;
      scroll.scrollY = request.deltaY;
      queued.Push(scroll);
      return std::nullopt;
    }
    case RequestKind::MouseButton:
      if (auto refused = check()) return refused;
      queued.Move(x, y);
      queued.Button(request.buttonUp == 0 ? InputEventType::ButtonDown : InputEventType::ButtonUp, request.button, x,
                    y);
      return std::nullopt;
    case RequestKind::MouseClick:
      if (auto refused = check()) return refused;
      queued.Move(x, y);
      queued.PressModifiers(request.modifiers);
      // Down and up differ in type, so ReleaseDue puts each in a batch of its own. A double click
      // without modifiers takes five batches: the move and two down/up pairs.
      for (std::uint32_t i = 0; i < request.count; ++i) {
        queued.Button(InputEventType::ButtonDown, request.button, x, y);
        queued.Button(InputEventType::ButtonUp, request.button, x, y);
      }
      queued.ReleaseModifiers();
      return std::nullopt;
    case RequestKind::MouseDrag: {
      if (auto refused = check()) return refused;
      // The end point is checked before anything is queued; a later refusal would leave the button
      // pressed with no release behind it.
      if (auto refused = CheckPoint(request.toX, request.toY, width, height)) return refused;
      queued.Move(x, y);
      queued.PressModifiers(request.modifiers);
      queued.Button(InputEventType::ButtonDown, request.button, x, y);
      const std::int64_t duration = request.durationMs;
      // About one step per 16 ms, rounded up: 300 ms gives 315 / 16 = 19 steps of 300000 / 19 =
      // 15789 microseconds. A duration of 0 still needs one step, both to reach the end point and
      // to keep the next line from dividing by zero.
      const std::int64_t steps = duration == 0 ? 1 : std::min((duration + 15) / 16, kMaxDragSteps);
      const std::int64_t stepUs = duration * 1000 / steps;
      for (std::int64_t i = 1; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        // t runs from 1/steps to 1, so the start point is not repeated and the last move lands on
        // the end point.
        queued.Push(At(InputEventType::PointerMove, x + t * (request.toX - x), y + t * (request.toY - y)), stepUs);
      }
      queued.Button(InputEventType::ButtonUp, request.button, request.toX, request.toY);
      queued.ReleaseModifiers();
      return std::nullopt;
    }
    case RequestKind::Key: {
      const KeyCode code = KeyCodeFromName(request.key);
      if (code == 0) return "unsupported key: " + request.key + std::string(kKeyHint);
      queued.PressModifiers(request.modifiers);
      // Press queues both events, Down only the first and Up only the second. The temporary
      // modifiers are released in all three cases.
      if (request.keyState != KeyState::Up) queued.Key(InputEventType::KeyDown, code);
      if (request.keyState != KeyState::Down) queued.Key(InputEventType::KeyUp, code);
      queued.ReleaseModifiers();
      return std::nullopt;
    }
    case RequestKind::TypeText: {
      // The whole text is decoded before any character is queued, so invalid bytes near the end do
      // not leave half the text typed.
      const auto points = DecodeUtf8(request.text);
      if (!points) return std::string("text is not valid UTF-8");
      for (const std::uint32_t point : *points) queued.Character(point);
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

// When the front event may go out, in nanoseconds. An empty queue or an undelayed event gives
// `now`; with a delay the result can lie in the past if frames run late.
std::int64_t Runtime::State::FrontDueNs(std::int64_t now) const {
  if (events.empty()) return now;
  const std::int64_t delay = events.front().delayUs;
  return delay > 0 ? last_release_ns + delay * 1000 : now;
}

// Takes the events for one frame off the queue. The clock is read once, so the batch is measured
// against a single moment and the loop cannot chase time that passes while it runs.
std::vector<InputEvent> Runtime::State::ReleaseDue() {
  std::vector<InputEvent> released;
  if (events.empty()) return released;
  const std::int64_t now = clock.nowNs();
  while (!events.empty()) {
    const QueuedEvent& front = events.front();
    if (front.delayUs > 0 && last_release_ns + front.delayUs * 1000 > now) break;
    // A frame takes a run of moves, a run of characters, or one event of another type.
    if (!released.empty()) {
      const InputEventType last = released.back().type;
      if (last != front.event.type) break;
      if (last != InputEventType::PointerMove && last != InputEventType::Character) break;
    }
    // A delayed event advances the time by its planned delay and not to `now`, so lateness does
    // not add up. With 16 ms steps and a call 50 ms after the last release, three moves go out and
    // the time advances by 48 ms.
    last_release_ns = front.delayUs > 0 ? last_release_ns + front.delayUs * 1000 : now;
    // Copied because `front` refers into the queue and is invalid after pop_front.
    InputEvent event = front.event;
    events.pop_front();
    if (const std::uint32_t bit = HeldBitOf(event); bit != 0) {
      // Updated before the event receives its modifiers, so pressing shift already carries the
      // shift bit and releasing it no longer does.
      held = Sets(event) ? (held | bit) : (held & ~bit);
    }
    event.dx = event.x - pointer_x;
    event.dy = event.y - pointer_y;
    pointer_x = event.x;
    pointer_y = event.y;
    // Other events may merely repeat the stored position, so only a move makes the pointer
    // position known.
    if (event.type == InputEventType::PointerMove) pointer_known = true;
    event.modifiers = held;
    released.push_back(event);
  }
  return released;
}

// Works from `held`, so it queues releases just for input that was handed out as pressed. Buttons
// come up before modifiers.
void Runtime::State::QueueReleaseOfHeldInput() {
  RequestEvents queued(*this);
  const std::pair<std::uint32_t, MouseButton> buttons[] = {
      {kHeldLeftButton, MouseButton::Left}, {kHeldMiddleButton, MouseButton::Middle}, {kHeldRightButton, MouseButton::Right}};
  for (const auto& [bit, button] : buttons) {
    if ((held & bit) != 0) queued.Button(InputEventType::ButtonUp, button, pointer_x, pointer_y);
  }
  const std::pair<std::uint32_t, KeyCode> keys[] = {
      {kHeldShift, kKeyShift}, {kHeldControl, kKeyControl}, {kHeldAlt, kKeyAlt}, {kHeldSuper, kKeySuper}};
  for (const auto& [bit, key] : keys) {
    if ((held & bit) != 0) queued.Key(InputEventType::KeyUp, key);
  }
}

// Does nothing without an active request. The result needs the active sequence number, so it is
// made before ClearActive. The queue is cleared before the releases are added, or they would be
// dropped with the rest.
void Runtime::State::Fail(std::string_view text) {
  if (!active) return;
  MakeTextResult(session, active->sequence, text);
  ClearActive();
  events.clear();
  QueueReleaseOfHeldInput();
}

void Runtime::ReleaseHeldInput() { state_->QueueReleaseOfHeldInput(); }

std::optional<std::array<float, 2>> Runtime::PointerPosition() const {
  if (!state_->pointer_known) return std::nullopt;
  return std::array<float, 2>{state_->pointer_x, state_->pointer_y};
}

// Gives the stored position even before a move has been released, when PointerPosition still
// returns nullopt.
std::array<float, 2> Runtime::LastPointerPosition() const { return {state_->pointer_x, state_->pointer_y}; }

}  // namespace mcp
