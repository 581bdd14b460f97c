// Window events into ImGui, modal and capture queries, idleness, and the pointer's cursor.
#include <imgui.h>
#include <imgui_internal.h>

#include "gui/src/frame/GuiData.h"
#include "platform/KeyCodes.h"

namespace gui {
namespace {

// Names the events that HandleEvent keeps from the rest of the application while a model loads.
// Others, such as Unfocused, are still passed on.
bool IsInputOrDrop(platform::EventType type) {
  using platform::EventType;
  switch (type) {
    case EventType::KeyDown:
    case EventType::KeyUp:
    case EventType::Char:
    case EventType::MouseDown:
    case EventType::MouseUp:
    case EventType::MouseScroll:
    case EventType::MouseMove:
    case EventType::MouseEnter:
    case EventType::MouseLeave:
    case EventType::FilesDropped:
      return true;
    default:
      return false;
  }
}

// Sends the state of all four modifiers, pressed or not, so that a release missed by the window is
// corrected by the next key or button event. ImGui drops states that have not changed.
void FeedModifiers(ImGuiIO& io, std::uint32_t modifiers) {
  io.AddKeyEvent(ImGuiMod_Ctrl, (modifiers & platform::kModifierControl) != 0);
  io.AddKeyEvent(ImGuiMod_Shift, (modifiers & platform::kModifierShift) != 0);
  io.AddKeyEvent(ImGuiMod_Alt, (modifiers & platform::kModifierAlt) != 0);
  io.AddKeyEvent(ImGuiMod_Super, (modifiers & platform::kModifierSuper) != 0);
}

// Returns -1 for a button ImGui should not hear about; Feed then passes on the position but no
// click.
int ImGuiButton(platform::MouseButton button) {
  switch (button) {
    case platform::MouseButton::Left:
      return ImGuiMouseButton_Left;
    case platform::MouseButton::Right:
      return ImGuiMouseButton_Right;
    case platform::MouseButton::Middle:
      return ImGuiMouseButton_Middle;
    case platform::MouseButton::Invalid:
      return -1;
  }
  return -1;
}

/// Feeds one event to ImGui: positions in points (framebuffer pixels over the DPI scale).
void Feed(const platform::WindowEvent& event, float scale, ClickTiming& clicks) {
  using platform::EventType;
  ImGuiIO& io = ImGui::GetIO();
  switch (event.type) {
    case EventType::KeyDown:
    case EventType::KeyUp: {
      // Modifiers are queued before the key, so a shortcut such as Ctrl+S sees Ctrl already held
      // when S arrives.
      FeedModifiers(io, event.modifiers);
      const int key = ImGuiKeyFor(event.key_code);
      // A key without an ImGui counterpart is dropped here, though its modifiers have already been
      // fed.
      if (key != ImGuiKey_None) io.AddKeyEvent(static_cast<ImGuiKey>(key), event.type == EventType::KeyDown);
      break;
    }
    case EventType::Char:
      // Control codes below 32 and DEL (127) are not text. Enter and Backspace reach ImGui through
      // their key events instead.
      if (event.char_code >= 32 && event.char_code != 127) io.AddInputCharacter(event.char_code);
      break;
    case EventType::MouseDown:
    case EventType::MouseUp: {
      FeedModifiers(io, event.modifiers);
      // The position goes in before the button, so the click lands where the event happened and
      // not where the pointer was last seen.
      io.AddMousePosEvent(event.mouse_x / scale, event.mouse_y / scale);
      const int button = ImGuiButton(event.mouse_button);
      if (button < 0) break;
      // Read before the press is added, so it is the index the press gets if ImGui queues it.
      // ImGui may also drop a press that repeats the known state, in which case the queue does not
      // grow.
      const int queued = ImGui::GetCurrentContext()->InputEventsQueue.Size;
      io.AddMouseButtonEvent(button, event.type == EventType::MouseDown);
      if (event.type == EventType::MouseDown) clicks.Offered(button, event.time, queued);
      break;
    }
    case EventType::MouseMove:
    case EventType::MouseEnter:
      io.AddMousePosEvent(event.mouse_x / scale, event.mouse_y / scale);
      break;
    case EventType::MouseLeave:
      // This is ImGui's value for having no mouse position, so nothing stays hovered after the
      // pointer leaves the window.
      io.AddMousePosEvent(-FLT_MAX, -FLT_MAX);
      break;
    case EventType::MouseScroll:
      io.AddMouseWheelEvent(event.scroll_x, event.scroll_y);
      break;
    case EventType::Unfocused:
      // On losing focus ImGui releases the keys it holds as down; their key-up events may go to
      // another window.
      io.AddFocusEvent(false);
      break;
    default:
      break;
  }
}

// Sees a modal only once its window has been begun. A popup that has been requested but not yet
// drawn does not count, which is why HasModal also asks the file dialog directly.
bool ImGuiModalOpen() { return ImGui::GetTopMostPopupModal() != nullptr; }

}  // namespace

// Translates a GLFW key code to an ImGui key. Letters, digits, function keys and keypad digits are
// mapped by their offset in the range, which relies on both sides numbering them consecutively:
// 325 is 5 past 320 and gives ImGuiKey_Keypad5.
int ImGuiKeyFor(int glfwKey) {
  namespace key = platform::key;
  if (glfwKey >= key::kA && glfwKey <= key::kZ) return ImGuiKey_A + (glfwKey - key::kA);
  if (glfwKey >= key::k0 && glfwKey <= key::k9) return ImGuiKey_0 + (glfwKey - key::k0);
  if (glfwKey >= key::kF1 && glfwKey <= key::kF12) return ImGuiKey_F1 + (glfwKey - key::kF1);
  if (glfwKey >= 320 && glfwKey <= 329) return ImGuiKey_Keypad0 + (glfwKey - 320);  // keypad digits
  switch (glfwKey) {
    case key::kSpace:
      return ImGuiKey_Space;
    case key::kApostrophe:
      return ImGuiKey_Apostrophe;
    case key::kComma:
      return ImGuiKey_Comma;
    case key::kMinus:
      return ImGuiKey_Minus;
    case key::kPeriod:
      return ImGuiKey_Period;
    case key::kSlash:
      return ImGuiKey_Slash;
    case key::kSemicolon:
      return ImGuiKey_Semicolon;
    case key::kEqual:
      return ImGuiKey_Equal;
    case key::kLeftBracket:
      return ImGuiKey_LeftBracket;
    case key::kBackslash:
      return ImGuiKey_Backslash;
    case key::kRightBracket:
      return ImGuiKey_RightBracket;
    case key::kGraveAccent:
      return ImGuiKey_GraveAccent;
    case key::kEscape:
      return ImGuiKey_Escape;
    case key::kEnter:
      return ImGuiKey_Enter;
    case key::kTab:
      return ImGuiKey_Tab;
    case key::kBackspace:
      return ImGuiKey_Backspace;
    case key::kInsert:
      return ImGuiKey_Insert;
    case key::kDelete:
      return ImGuiKey_Delete;
    case key::kRight:
      return ImGuiKey_RightArrow;
    case key::kLeft:
      return ImGuiKey_LeftArrow;
    case key::kDown:
      return ImGuiKey_DownArrow;
    case key::kUp:
      return ImGuiKey_UpArrow;
    case key::kPageUp:
      return ImGuiKey_PageUp;
    case key::kPageDown:
      return ImGuiKey_PageDown;
    case key::kHome:
      return ImGuiKey_Home;
    case key::kEnd:
      return ImGuiKey_End;
    case 330:
      return ImGuiKey_KeypadDecimal;
    case 331:
      return ImGuiKey_KeypadDivide;
    case 332:
      return ImGuiKey_KeypadMultiply;
    case key::kKeypadSubtract:
      return ImGuiKey_KeypadSubtract;
    case 334:
      return ImGuiKey_KeypadAdd;
    case 335:
      return ImGuiKey_KeypadEnter;
    // The left and right modifier keys are reported as keys of their own, in addition to the
    // combined ImGuiMod_ states from FeedModifiers.
    case 340:
      return ImGuiKey_LeftShift;
    case 341:
      return ImGuiKey_LeftCtrl;
    case 342:
      return ImGuiKey_LeftAlt;
    case 343:
      return ImGuiKey_LeftSuper;
    case 344:
      return ImGuiKey_RightShift;
    case 345:
      return ImGuiKey_RightCtrl;
    case 346:
      return ImGuiKey_RightAlt;
    case 347:
      return ImGuiKey_RightSuper;
    default:
      // Feed takes ImGuiKey_None as a sign to send no key event.
      return ImGuiKey_None;
  }
}

// Returns true when the event is used up and the application should not act on it. Events are fed
// only once ImGui is initialized, but the loading rule applies before that too.
bool Gui::HandleEvent(const platform::WindowEvent& event) {
  Data& d = *data_;
  if (d.initialized) ImGui::SetCurrentContext(d.context);
  // 1. Drops go nowhere while a model loads or a modal window is open.
  if (event.type == platform::EventType::FilesDropped && (d.loading || (d.initialized && ImGuiModalOpen()))) {
    return true;
  }
  // Falls back to 1 when no usable scale is known, which also keeps Feed from dividing by zero.
  const float scale = d.lastFrame.dpiScale > 0 ? d.lastFrame.dpiScale : 1.0f;
  if (d.initialized) {
    const int before = ImGui::GetCurrentContext()->InputEventsQueue.Size;
    Feed(event, scale, d.clicks);
    // Counts what ImGui really queued and not the window events. One key press can add several
    // entries, and a mouse move to the same position may add none.
    d.inputQueued += static_cast<std::uint64_t>(ImGui::GetCurrentContext()->InputEventsQueue.Size - before);
  }
  // 2. While loading, ImGui still hears the input, and nothing else does. Otherwise the
  //    application decides from GetInputCapture.
  return d.loading && IsInputOrDrop(event.type);
}

std::uint64_t Gui::QueuedInputCount() const { return data_->inputQueued; }
std::uint64_t Gui::HandledInputCount() const { return data_->inputHandled; }

// Lets Escape close the open menus before widgets see the key. The key state it reads belongs to
// the current ImGui frame, so it has to run after that frame has begun.
void Gui::Data::CloseMenusOnEscape() {
  escapeClosedMenus = false;
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // Key repeat is ignored, so holding Escape closes menus once and does not carry on to whatever
  // opens next.
  if (g.OpenPopupStack.Size == 0 || !ImGui::IsKeyPressed(ImGuiKey_Escape, false)) return;
  const ImGuiPopupData& top = g.OpenPopupStack.back();
  // A modal dialog answers Escape itself; menus, context menus and lists above it close.
  if (top.Window != nullptr && (top.Window->Flags & ImGuiWindowFlags_Modal) != 0) return;
  // Closes the popups above the topmost modal and leaves the modal itself open, so a list inside a
  // dialog closes without taking the dialog with it.
  ImGui::ClosePopupsExceptModals();
  // Once the menus are closed the popup stack no longer shows that Escape was used.
  // GetInputCapture reads this flag so that the application does not act on the same press.
  escapeClosedMenus = true;
  // Nothing else in this frame takes this press as its own Escape.
  ImGui::SetKeyOwner(ImGuiKey_Escape, ImGui::GetID("##close menus"), ImGuiInputFlags_LockThisFrame);
}

// Loading counts as modal, even before ImGui is initialized.
bool Gui::HasModal() const {
  const Data& d = *data_;
  if (d.loading) return true;
  if (!d.initialized) return false;
  ImGui::SetCurrentContext(d.context);
  return ImGuiModalOpen() || d.fileDialog.IsOpen();
}

// Tells the application whether ImGui wants the mouse and the keyboard. An explicit request by a
// panel outranks the usual signs: 0 releases the keys even while a widget is active, and another
// value but -1 takes them. With -1, meaning no request, an active widget or an open popup decides.
// The shortcuts panel and an Escape that closed menus take the keys in either case.
Gui::InputCapture Gui::GetInputCapture() const {
  const Data& d = *data_;
  if (!d.initialized) return {};
  ImGui::SetCurrentContext(d.context);
  ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImGuiIO& io = ImGui::GetIO();
  // ImGui 1.90 has no switch that turns its keyboard off. A panel's request holds from the
  // frame that made it through the frame after, when ImGui has already forgotten it.
  const int asked = g.WantCaptureKeyboardNextFrame != -1 ? g.WantCaptureKeyboardNextFrame : d.keyboardAsked;
  // An open menu or list takes the keys too, so that Escape closes it and goes no further.
  const bool keyboard = d.shortcutsPanel.IsCapturingKeys() || d.escapeClosedMenus ||
                        (asked != -1 ? asked != 0 : (g.ActiveId != 0 || g.OpenPopupStack.Size > 0));
  // The file dialog is modal from its request on, before its popup first shows.
  if (d.fileDialog.IsOpen()) return {true, true};
  return {io.WantCaptureMouse, keyboard};
}

// Reports whether drawing another frame now would change nothing, judging by ImGui's state from
// the last one. Each check looks for work that ImGui finishes only in a following frame.
bool Gui::IsIdle() const {
  const Data& d = *data_;
  if (!d.initialized) return true;
  ImGui::SetCurrentContext(d.context);
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // ImGui may spread queued events over several frames, for example a press and release of the
  // same button, so a remaining entry needs another frame.
  if (g.InputEventsQueue.Size > 0) return false;
  for (const ImGuiPopupData& popup : g.OpenPopupStack) {
    // The popup has been opened, but its window has not been drawn yet.
    if (popup.Window == nullptr) return false;
  }
  for (const ImGuiWindow* window : g.Windows) {
    if (!window->Active) continue;
    // A new or resizing window stays hidden while ImGui measures it and appears a frame later.
    if (window->HiddenFramesCannotSkipItems > 0) return false;
    if (window->Collapsed || window->Hidden || (window->Flags & ImGuiWindowFlags_NoScrollbar) != 0) continue;
    // Repeats ImGui's own content measurement, where an explicit size of 0 means the extent comes
    // from the cursor. If the result differs from the ContentSize the frame was laid out with, the
    // next frame may move a scrollbar or resize the window.
    ImVec2 content = window->ContentSizeExplicit;
    if (content.x == 0) content.x = IM_TRUNC(window->DC.CursorMaxPos.x - window->DC.CursorStartPos.x);
    if (content.y == 0) content.y = IM_TRUNC(window->DC.CursorMaxPos.y - window->DC.CursorStartPos.y);
    if (content.x != window->ContentSize.x || content.y != window->ContentSize.y) return false;
  }
  // A ratio strictly between 0 and 1 means the modal dimming is still fading.
  if (g.DimBgRatio > 0.0f && g.DimBgRatio < 1.0f) return false;
  return true;
}

// Picks the cursor by priority: the loading arrow first, then the shape asked for by the request,
// and last ImGui's own shape. Kinds other than 1, 2 and 3 leave the choice to ImGui.
void Gui::UpdateMouseCursor(CursorRequest request) {
  Data& d = *data_;
  if (d.host == nullptr) return;
  using platform::CursorShape;
  if (d.loading) {
    d.host->SetCursor(CursorShape::Arrow);
    return;
  }
  switch (request.kind) {
    case 1: {
      const auto found = d.cursors.find(request.customId);
      // An unknown id, or one whose image was not accepted, shows the arrow.
      if (found != d.cursors.end() && found->second.cursor) {
        d.host->SetCustomCursor(*found->second.cursor);
      } else {
        d.host->SetCursor(CursorShape::Arrow);
      }
      return;
    }
    case 2:
      d.host->SetCursor(CursorShape::Crosshair);
      return;
    case 3:
      d.host->SetCursor(CursorShape::NotAllowed);
      return;
    default:
      break;
  }
  if (!d.initialized) {
    d.host->SetCursor(CursorShape::Arrow);
    return;
  }
  ImGui::SetCurrentContext(d.context);
  // When ImGui does not want the mouse, its cursor shape does not apply and the arrow is set.
  if (!ImGui::GetIO().WantCaptureMouse) {
    d.host->SetCursor(CursorShape::Arrow);
    return;
  }
  switch (ImGui::GetMouseCursor()) {
    case ImGuiMouseCursor_TextInput:
      d.host->SetCursor(CursorShape::IBeam);
      break;
    case ImGuiMouseCursor_ResizeAll:
      d.host->SetCursor(CursorShape::ResizeAll);
      break;
    case ImGuiMouseCursor_ResizeNS:
      d.host->SetCursor(CursorShape::ResizeNS);
      break;
    case ImGuiMouseCursor_ResizeEW:
      d.host->SetCursor(CursorShape::ResizeEW);
      break;
    case ImGuiMouseCursor_ResizeNESW:
      d.host->SetCursor(CursorShape::ResizeNESW);
      break;
    case ImGuiMouseCursor_ResizeNWSE:
      d.host->SetCursor(CursorShape::ResizeNWSE);
      break;
    case ImGuiMouseCursor_Hand:
      d.host->SetCursor(CursorShape::Hand);
      break;
    case ImGuiMouseCursor_NotAllowed:
      d.host->SetCursor(CursorShape::NotAllowed);
      break;
    default:
      d.host->SetCursor(CursorShape::Arrow);
      break;
  }
}

// Ids that are already registered are skipped, so passing the same list again, as Draw does each
// frame, creates nothing new.
void Gui::RegisterCursors(std::span<const CursorDescription> cursors) {
  for (const CursorDescription& cursor : cursors) data_->RegisterCursor(cursor);
}

void Gui::Data::RegisterCursor(const CursorDescription& description) {
  // The first description of an id wins.
  if (cursors.contains(description.id)) return;
  // The entry is created before the image is checked. An id whose image is rejected is therefore
  // not tried again until ReleaseCursors empties the map.
  CursorEntry& entry = cursors[description.id];
  if (const std::optional<drawing::ImageBitmap>& image = description.cursor) {
    // The hot spot must lie before the last column and row: an image 32 wide accepts 0 to 30.
    // Widening to 64 bits keeps the comparison from mixing signed and unsigned values.
    const bool fits = image->width >= 2 && image->height >= 2 && description.hotX >= 0 &&
                      static_cast<std::int64_t>(description.hotX) < static_cast<std::int64_t>(image->width) - 1 &&
                      description.hotY >= 0 &&
                      static_cast<std::int64_t>(description.hotY) < static_cast<std::int64_t>(image->height) - 1;
    // At most 16 slots are given out until ReleaseCursors resets the count. Later ids still get an
    // entry, and a texture if they bring one, but no host cursor.
    if (fits && cursorSlotsUsed < 16) {
      ++cursorSlotsUsed;
      // The pixels come from plugins and tools: only exactly width × height × 4 bytes
      // become a cursor.
      if (image->IsWellFormed() && host != nullptr)
        entry.cursor = host->CreateCursor(*image, description.hotX, description.hotY);
    }
  }
  // The texture does not depend on the cursor image, so it is uploaded even when that image was
  // refused.
  if (description.texture) entry.texture = uploader.Upload(*description.texture);
}

// The handles are destroyed before the map is cleared, since the entries hold them. Afterwards the
// same ids can be registered again with all 16 slots free.
void Gui::Data::ReleaseCursors() {
  for (auto& [id, entry] : cursors) {
    if (entry.cursor && host != nullptr) host->DestroyCursor(*entry.cursor);
    if (entry.texture) uploader.Destroy(*entry.texture);
  }
  cursors.clear();
  cursorSlotsUsed = 0;
}

}  // namespace gui
