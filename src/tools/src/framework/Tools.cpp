/*
 * Owns the registered tools and routes pointer, key and character input to the one that is
 * current. The current tool is the top of the temporary stack, or the active tool when that stack
 * is empty. Input goes to the tool's handler and its answer then passes through ApplyResult, which
 * may switch tools. A handled press captures its button until release, and switching tools ends
 * that capture. Tools receive the context in each call, so whoever changes the current tool must
 * pass one in.
 */
#include "tools/Tools.h"

#include <algorithm>
#include <utility>

#include "tools/PasteTool.h"
#include "viewport/View.h"

namespace tools {

namespace {

constexpr ToolId kSelectTool = 3;
constexpr ToolId kPasteTool = 15;

ToolError NotRegistered() { return {ToolError::kNotRegistered, "tool is not registered"}; }

}  // namespace

Tools::Tools() = default;
Tools::~Tools() = default;

// The source is left empty, with no active tool and no capture. capturedButton_ is just copied,
// because it is read only while captured_ is true.
Tools::Tools(Tools&& other) noexcept
    : entries_(std::move(other.entries_)),
      active_(std::exchange(other.active_, 0)),
      temporary_(std::move(other.temporary_)),
      captured_(std::exchange(other.captured_, false)),
      capturedButton_(other.capturedButton_) {
  other.entries_.clear();
  other.temporary_.clear();
}

Tools& Tools::operator=(Tools&& other) noexcept {
  if (this != &other) {
    entries_ = std::move(other.entries_);
    other.entries_.clear();
    active_ = std::exchange(other.active_, 0);
    temporary_ = std::move(other.temporary_);
    other.temporary_.clear();
    captured_ = std::exchange(other.captured_, false);
    capturedButton_ = other.capturedButton_;
  }
  return *this;
}

std::expected<void, ToolError> Tools::Register(ToolDescriptor descriptor, std::unique_ptr<Tool> tool) {
  if (descriptor.id == 0) return std::unexpected(ToolError{ToolError::kInvalidArgument, "tool ID must be valid"});
  if (!tool) return std::unexpected(ToolError{ToolError::kNullTool, "tool instance must not be null"});
  if (entries_.contains(descriptor.id)) {
    return std::unexpected(ToolError{ToolError::kAlreadyRegistered, "tool ID is already registered"});
  }
  // The ID is read first because the next line moves the descriptor away in the same call that
  // needs the key.
  const ToolId id = descriptor.id;
  entries_.emplace(id, Entry{std::move(descriptor), std::move(tool)});
  return {};
}

std::expected<void, ToolError> Tools::Unregister(const ToolContext& context, ToolId id, ToolId fallback) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return std::unexpected(NotRegistered());
  if (id == fallback) {
    return std::unexpected(ToolError{ToolError::kInvalidArgument, "a tool can't fall back to itself"});
  }
  const bool onStack = std::find(temporary_.begin(), temporary_.end(), id) != temporary_.end();
  // A tool in use is taken out of use before its entry is erased, since erasing destroys it. If it
  // is only on the stack, the whole stack is cleared, the active tool resumes and the fallback is
  // not used.
  if (id == active_ || onStack) {
    ClearTemporaryTools(context, CancelReason::Reselected);
    if (id == active_) {
      Tool& tool = *it->second.tool;
      tool.Cancel(context, CancelReason::Reselected);
      tool.Deactivate(context);
      // Zero means no tool. It stays that way when the fallback is not registered, so active_ does
      // not name an erased entry.
      active_ = 0;
      EndCapture();
      if (Tool* next = Find(fallback)) {
        active_ = fallback;
        next->Activate(context);
      }
    }
  }
  entries_.erase(id);
  return {};
}

const ToolDescriptor* Tools::FindDescriptor(ToolId id) const {
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : &it->second.descriptor;
}

// The pointers lead into entries_, so they must not be kept past Unregister or Clear. Equal order
// values are sorted by ID, which makes the result repeatable: order 10 with ID 7 comes before
// order 10 with ID 9.
std::vector<const ToolDescriptor*> Tools::Descriptors() const {
  std::vector<const ToolDescriptor*> list;
  list.reserve(entries_.size());
  for (const auto& [id, entry] : entries_) list.push_back(&entry.descriptor);
  std::sort(list.begin(), list.end(), [](const ToolDescriptor* a, const ToolDescriptor* b) {
    return a->order != b->order ? a->order < b->order : a->id < b->id;
  });
  return list;
}

Tool* Tools::Find(ToolId id) const {
  if (id == 0) return nullptr;
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : it->second.tool.get();
}

ToolId Tools::CurrentToolId() const { return temporary_.empty() ? active_ : temporary_.back(); }

Tool* Tools::CurrentTool() const { return Find(CurrentToolId()); }

// The lookup comes first, so an unknown ID leaves the stack, the active tool and the capture as
// they were. Choosing the tool that is already active only cancels its work; it gets no Deactivate
// and Activate pair.
std::expected<void, ToolError> Tools::Activate(const ToolContext& context, ToolId id) {
  Tool* tool = Find(id);
  if (!tool) return std::unexpected(NotRegistered());
  if (!temporary_.empty()) ClearTemporaryTools(context, CancelReason::Reselected);
  if (id == active_) {
    tool->Cancel(context, CancelReason::Reselected);
    EndCapture();
    return {};
  }
  if (Tool* old = Find(active_)) old->Deactivate(context);
  EndCapture();
  active_ = id;
  tool->Activate(context);
  return {};
}

std::expected<void, ToolError> Tools::PushTemporary(const ToolContext& context, ToolId id) {
  Tool* tool = Find(id);
  if (!tool) return std::unexpected(NotRegistered());
  // The tool below is suspended rather than deactivated, so it can keep its work for the Resume in
  // PopTemporary. Capture ends because the pressed button belonged to that tool.
  if (Tool* current = CurrentTool()) current->Suspend(context);
  EndCapture();
  temporary_.push_back(id);
  tool->Activate(context);
  return {};
}

std::expected<void, ToolError> Tools::PopTemporary(const ToolContext& context) {
  if (temporary_.empty()) {
    return std::unexpected(ToolError{ToolError::kNoTemporaryTool, "no temporary tool is active"});
  }
  if (Tool* top = Find(temporary_.back())) top->Deactivate(context);
  EndCapture();
  // The pop must come before CurrentTool is asked, or Resume would go to the tool that was just
  // deactivated. Unlike ClearTemporaryTools, this way out sends no Cancel.
  temporary_.pop_back();
  if (Tool* current = CurrentTool()) current->Resume(context);
  return {};
}

// Unwinds from the top, cancelling and deactivating each tool, and resumes the active tool once at
// the end. The tools in between are not resumed. The active tool is resumed even when the stack
// was empty, which is why Activate, CancelCurrent and Clear test the stack first.
void Tools::ClearTemporaryTools(const ToolContext& context, CancelReason reason) {
  while (!temporary_.empty()) {
    if (Tool* top = Find(temporary_.back())) {
      top->Cancel(context, reason);
      top->Deactivate(context);
    }
    temporary_.pop_back();
  }
  if (Tool* active = Find(active_)) active->Resume(context);
  EndCapture();
}

// Cancels the whole stack and the active tool with it, not just the top. The active tool may then
// name a successor; the result of that switch is ignored, so an unregistered successor leaves the
// cancelled tool active.
void Tools::CancelCurrent(const ToolContext& context, CancelReason reason) {
  context.view.get().ClearInferenceLock();
  EndCapture();
  if (!temporary_.empty()) ClearTemporaryTools(context, reason);
  Tool* active = Find(active_);
  if (!active) return;
  active->Cancel(context, reason);
  if (const std::optional<ToolId> next = active->ToolAfterCancel(reason)) {
    (void)Activate(context, *next);
  }
}

void Tools::Clear(const ToolContext& context) {
  if (!temporary_.empty()) ClearTemporaryTools(context, CancelReason::FocusLost);
  // Deactivate needs a living tool, so it runs before entries_ is emptied.
  if (Tool* active = Find(active_)) active->Deactivate(context);
  EndCapture();
  active_ = 0;
  temporary_.clear();
  entries_.clear();
}

std::expected<void, ToolError> Tools::BeginPaste(const ToolContext& context, model::EntitySnapshot content,
                                                 const cgmath::Affine3<double>& transform,
                                                 cgmath::Point2<float> pointer, PlacementOptions options) {
  // Activating first also cancels a paste that is already running, as the same ID is then chosen
  // again.
  if (auto activated = Activate(context, kPasteTool); !activated) return activated;
  auto* paste = dynamic_cast<PasteTool*>(CurrentTool());
  if (!paste) {
    return std::unexpected(ToolError{ToolError::kNotRegistered, "Paste is not the registered placement tool"});
  }
  paste->Begin(context, std::move(content), transform, pointer, std::move(options));
  // Begin reports nothing itself, so HasContent tells whether there is something to place. If not,
  // the select tool takes over.
  if (!paste->HasContent()) return Activate(context, kSelectTool);
  return {};
}

// Errors and answers without a next tool pass through unchanged. If the requested switch fails,
// its error replaces the tool's own answer.
ToolAnswer Tools::ApplyResult(const ToolContext& context, ToolAnswer answer) {
  if (!answer || !answer->nextTool) return answer;
  if (auto activated = Activate(context, *answer->nextTool); !activated) {
    return std::unexpected(std::move(activated.error()));
  }
  return answer;
}

ToolAnswer Tools::PointerDown(const ToolContext& context, std::uint32_t button, Modifiers modifiers,
                              cgmath::Point2<float> point) {
  // While one button is captured, further presses are dropped: with the left button held, a right
  // press reaches no tool.
  if (captured_) return ToolResult{};
  Tool* tool = CurrentTool();
  if (!tool) return ToolResult{};
  ToolAnswer answer;
  switch (button) {
    case kLeftButton:
      answer = tool->OnLeftButtonDown(context, modifiers, point);
      break;
    case kMiddleButton:
      answer = tool->OnMiddleButtonDown(context, modifiers, point);
      break;
    case kRightButton:
      answer = tool->OnRightButtonDown(context, modifiers, point);
      break;
    default:
      return ToolResult{};
  }
  // Capture is set before ApplyResult on purpose. If the answer names a next tool, Activate ends
  // the capture again; the other way round, the new tool would hold a capture for a press it did
  // not receive.
  if (answer && answer->handled) {
    captured_ = true;
    capturedButton_ = button;
  }
  return ApplyResult(context, std::move(answer));
}

ToolAnswer Tools::PointerUp(const ToolContext& context, std::uint32_t button, Modifiers modifiers,
                            cgmath::Point2<float> point) {
  // Only the captured button's release gets through. Without a capture a release is still
  // delivered, so a tool must cope with a release whose press it did not handle.
  if (captured_ && button != capturedButton_) return ToolResult{};
  Tool* tool = CurrentTool();
  if (!tool) return ToolResult{};
  ToolAnswer answer;
  switch (button) {
    case kLeftButton:
      answer = tool->OnLeftButtonUp(context, modifiers, point);
      break;
    case kMiddleButton:
      answer = tool->OnMiddleButtonUp(context, modifiers, point);
      break;
    case kRightButton:
      answer = tool->OnRightButtonUp(context, modifiers, point);
      break;
    default:
      return ToolResult{};
  }
  if (captured_) EndCapture();
  return ApplyResult(context, std::move(answer));
}

ToolAnswer Tools::PointerMove(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) {
  Tool* tool = CurrentTool();
  if (!tool) return ToolResult{};
  return ApplyResult(context, tool->OnPointerMove(context, modifiers, point));
}

ToolAnswer Tools::Wheel(const ToolContext& context, Modifiers modifiers, float delta, cgmath::Point2<float> point) {
  Tool* tool = CurrentTool();
  if (!tool) return ToolResult{};
  return ApplyResult(context, tool->OnWheel(context, modifiers, delta, point));
}

ToolAnswer Tools::KeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers modifiers) {
  // Escape is dealt with here and is not passed to OnKeyDown; tools learn of it through Cancel.
  // The answer depends on the tool that is current after the cancel, which may be a different one.
  if (key == ToolKey::Escape) {
    CancelCurrent(context, CancelReason::Escape);
    return ToolResult(CurrentTool() != nullptr);
  }
  Tool* tool = CurrentTool();
  if (!tool) return ToolResult{};
  return ApplyResult(context, tool->OnKeyDown(context, key, repeat, modifiers));
}

ToolAnswer Tools::KeyUp(const ToolContext& context, ToolKey key, Modifiers modifiers) {
  Tool* tool = CurrentTool();
  if (!tool) return ToolResult{};
  return ApplyResult(context, tool->OnKeyUp(context, key, modifiers));
}

ToolAnswer Tools::Character(const ToolContext& context, std::uint32_t codePoint) {
  Tool* tool = CurrentTool();
  if (!tool) return ToolResult{};
  return ApplyResult(context, tool->OnCharacter(context, codePoint));
}

bool Tools::ShowsCursor(const ToolContext& context, cgmath::Point2<float> point) const {
  const Tool* tool = CurrentTool();
  return tool != nullptr && tool->ShowsCursor(context, point);
}

}  // namespace tools
