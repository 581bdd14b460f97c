// Viewport input: the session's own steps before an event reaches the router, acting on the
// router's outcome, the input feedback and the cursor.
#include <spdlog/spdlog.h>

#include <utility>
#include <variant>

#include "application/src/session/SessionData.h"
#include "model/Entity.h"
#include "tools/Tool.h"

namespace application {
namespace {

constexpr tools::ToolId kSelectTool = 3;
constexpr tools::ToolId kPaintTool = 17;

bool IsPress(const ViewportInput& input) {
  return input.kind == ViewportInputKind::MouseDown || input.kind == ViewportInputKind::KeyDown;
}

GuiCapture ToGuiCapture(std::uint16_t capture) {
  return {(capture & kCapturePointer) != 0, (capture & kCaptureKeyboard) != 0};
}

/// Adds a tool's answer to the record: the flags gather, the input point is the answer's.
void AddToolResult(InputOutcome& outcome, const tools::ToolResult& result) {
  InputOutcome answer = DescribeToolAnswer(result);
  outcome.handled = outcome.handled || answer.handled;
  outcome.committed = outcome.committed || answer.committed;
  outcome.inferenceKinds = std::move(answer.inferenceKinds);
  outcome.inputPoint = answer.inputPoint;
  outcome.message.clear();
}

}  // namespace

tools::ToolContext DocumentSession::Data::MakeToolContext() { return tools::ToolContext{view, Binding(), now}; }

void DocumentSession::Data::ApplyToolAnswer(const tools::ToolAnswer& answer) {
  if (!answer) {
    spdlog::warn("Tool input failed: {}", answer.error().message);
    toolText = answer.error().message;
    outcome.inferenceKinds.clear();
    outcome.inputPoint.reset();
    outcome.message = answer.error().message;
    return;
  }
  const tools::ToolResult& result = *answer;
  // A placed import's warnings become the document's notes, which the interface shows.
  if (result.changeSet) {
    for (const std::string& warning : importPlacement.Warnings()) {
      spdlog::warn("Import warning: {}", warning);
      importWarnings.push_back(warning);
    }
    importPlacement.ClearWarnings();
  }
  // A failure here has already put its message on the message line.
  (void)SynchronizeScenes(SyncMode::Changes);
  if (const auto* picked = std::get_if<tools::PaintPickRequest>(&result.request)) {
    editState.paint.SetMaterial(picked->material, picked->record);
  }
  if (result.changeSet && tools.ActiveToolId() == kPaintTool && documentState) {
    editState.paint.RelinkMaterial(documentState->document.Model());
  }
  AddToolResult(outcome, result);
  if (const auto* click = std::get_if<tools::ContextNavigationRequest>(&result.request)) ApplyClickReport(*click);
  ForgetImportWarnings();
}

void DocumentSession::HandleViewportInput(const ViewportInput& input, std::uint16_t capture, std::int32_t canvasWidth,
                                          std::int32_t canvasHeight, float uiScale) {
  Data& d = *data_;
  if (!d.initialized) return;
  const GuiCapture gui = ToGuiCapture(capture);
  // An open context menu holds the viewport: a focus change closes it, nothing else gets through.
  if (d.contextTarget) {
    if (input.kind == ViewportInputKind::FocusLost) d.CancelToolOperation(tools::CancelReason::FocusLost);
    return;
  }
  // The Make Component prompt holds the viewport: Escape closes it, nothing else gets through.
  if (d.editState.ComponentPrompt().has_value()) {
    if (IsEscapePress(input, gui)) d.editState.CloseComponentPrompt();
    return;
  }
  // Esc while an import prepares drops what it prepares.
  if (d.importPlacement.IsPreparing() && !d.importPlacement.IsCancelled() && IsEscapePress(input, gui)) {
    d.importPlacement.Cancel();
    return;
  }
  const float scale = d.LayOutView(canvasWidth, canvasHeight, uiScale);
  // Window pixels to the view's own, from its top-left corner.
  ViewportInput moved = input;
  moved.x -= static_cast<float>(d.viewArea.x);
  moved.y -= static_cast<float>(d.viewArea.y);
  (void)ClickTracker::Observe(d.clicks, moved, gui, {moved.x / scale, moved.y / scale});
  if (IsPress(moved)) {
    d.toolText.clear();
    d.outcome.message.clear();
  }
  if (IsEscapePress(moved, gui) && d.tools.CurrentToolId() == kSelectTool && !d.tools.IsPointerCaptured() &&
      d.documentState && !d.documentState->editContext.path.IsRoot()) {
    if (auto left = d.LeaveContext(); !left) d.ShowMessage(left.error().message);
    return;
  }
  const tools::ToolContext context = d.MakeToolContext();
  RoutedInput routed;
  RouteViewportInput(d.routing, routed, d.tools, context, moved, gui);
  d.pointer = {d.routing.lastPointer.x, d.routing.lastPointer.y, d.routing.pointerInside, capture};
  switch (routed.Index()) {
    case 1:
      // Clicks count by when they arrived, not by when a slow frame got to them.
      d.inputTimeNs = input.timeNs;
      d.ApplyToolAnswer(std::get<tools::ToolAnswer>(routed.Get()));
      d.inputTimeNs = 0;
      break;
    case 2:
      if (auto done = Execute(std::get<gui::AppRequest>(routed.Get())); !done) d.ShowMessage(done.error().message);
      break;
    case 3:
      if (auto opened = d.OpenContextMenu(std::get<ContextMenuPoint>(routed.Get()).position); !opened) {
        d.ShowMessage(opened.error().message);
      }
      break;
    case 4:
      d.outcome = {};
      break;
    default:
      break;
  }
}

bool DocumentSession::WantsEveryPointerMove() const {
  const Data& d = *data_;
  if (!d.initialized) return false;
  const tools::Tool* tool = d.tools.CurrentTool();
  return tool != nullptr && tool->WantsEveryPointerMove();
}

ViewportCursor DocumentSession::UpdateCursor() const {
  Data& d = *data_;
  if (!d.initialized) return {};
  const bool pointerFree = d.routing.pointerInside && !d.routing.capture.mouse;
  if (!d.tools.IsPointerCaptured() && !pointerFree) return {};
  const tools::ToolContext context = d.MakeToolContext();
  if (!d.tools.ShowsCursor(context, d.routing.lastPointer)) return {};
  const tools::Tool* tool = d.tools.CurrentTool();
  if (tool->IsHoverRejected()) return {CursorKind::Rejected, 0};
  if (tool->IsPickingMaterial()) return {CursorKind::MaterialPicker, 0};
  return {CursorKind::Tool, d.tools.CurrentToolId()};
}

InputFeedback DocumentSession::GetInputFeedback() const { return data_->outcome; }

void DocumentSession::ResetInputFeedback() { data_->outcome = {}; }

const std::string& DocumentSession::ToolText() const { return data_->toolText; }

const PointerState& DocumentSession::Pointer() const { return data_->pointer; }

const std::optional<ContextTarget>& DocumentSession::ContextMenuTarget() const { return data_->contextTarget; }

std::uint64_t DocumentSession::TextEditRequests() const { return data_->textEditRequests; }

}  // namespace application
