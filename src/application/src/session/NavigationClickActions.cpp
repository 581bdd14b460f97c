// What the session does with a finished click a tool reports (enter, leave, the double- and
// triple-click selections), and opening the viewport context menu on a right click.
#include <algorithm>
#include <cmath>
#include <utility>

#include "application/NavigationClicks.h"
#include "application/src/session/SessionData.h"
#include "model/EntityKind.h"
#include "tools/TexturePositionTool.h"
#include "viewport/PickHelper.h"
#include "viewport/SelectionFromPick.h"

namespace application {
namespace {

using document::DocumentError;
using document::DocumentErrorCode;
using Result = std::expected<void, DocumentError>;
using Kind = NavigationClickKind;

constexpr float kContextMenuAperture = 6.0f;

// Replaces the whole selection and turns the model's error into a DocumentError, so each branch of
// ApplyClickReport can store its outcome in one Result.
Result SelectOnly(model::Selection& selection, const std::vector<model::DrawingElement>& elements) {
  if (auto applied = selection.Apply(elements, model::SelectionMode::Replace); !applied) {
    return Fail(DocumentErrorCode::kFailed, applied.error().message);
  }
  return {};
}

}  // namespace

// Classifies the click from the recorded clicks, the edit context and the view, then carries out
// the one action that fits. Without a binding or an open document it does nothing. Nothing is
// returned, so a failed action reaches the user as a message at the end.
void DocumentSession::Data::ApplyClickReport(const tools::ContextNavigationRequest& request) {
  if (!Binding() || !documentState) return;
  document::EditContext& edit = documentState->editContext;
  // The input's own timestamp is used when there is one; 0 means none was recorded and the current
  // time stands in.
  const NavigationClick click = ContextNavigation::ClassifyClick(clicks, edit, view, navigation.Boundary(),
                                                                 ClickReport::From(request),
                                                                 inputTimeNs != 0 ? inputTimeNs : NowNanoseconds());
  const model::Model& model = documentState->document.Model();
  Result done;
  switch (click.kind) {
    case Kind::None:
      return;
    case Kind::Leave:
      done = LeaveContext();
      break;
    case Kind::Enter:
      done = Navigate(*click.path, NavigationMode::Enter, 0);
      break;
    case Kind::EdgeFaceDouble:
      done = SelectOnly(edit.selection, NeighbourSelection(model, edit.path, *click.element, view));
      break;
    case Kind::EdgeFaceTriple:
      done = SelectOnly(edit.selection, ConnectedSelection(*click.element, view));
      break;
    case Kind::AnnotationDouble:
      done = SelectOnly(edit.selection, {*click.element});
      // Counted only once the annotation is selected, so a failed selection asks for no text edit.
      if (done) ++textEditRequests;
      break;
    case Kind::SectionPlaneDouble:
      done = SelectOnly(edit.selection, {*click.element});
      if (done) {
        // The toggle runs after the plane has become the selection, and its own result replaces
        // the selection's in done.
        CommandContext context = MakeCommandContext();
        done = editState.ToggleSectionPlane(edit, context, *this);
      }
      break;
  }
  if (!done) ShowMessage(done.error().message);
}

// Replaces any earlier target and raises the serial, so two menus opened at the same point still
// differ. The hit fields start out unset. The returned reference is to the session's single
// contextTarget, so the next call overwrites what it refers to.
ContextTarget& DocumentSession::Data::OpenContextTarget(cgmath::Point2<float> point,
                                                        std::optional<std::uint8_t> textureMode) {
  contextTarget =
      ContextTarget{++contextMenuSerial, {point.x, point.y}, std::nullopt, {}, false, textureMode, std::nullopt};
  outcome.handled = true;
  return *contextTarget;
}

// Tries three cases in order: a face being positioned by the texture tool, a pickable item of the
// view, then model geometry. The first that applies opens the menu.
std::expected<void, DocumentError> DocumentSession::Data::OpenContextMenu(cgmath::Point2<float> point) {
  if (!Binding() || !documentState) return {};
  // The menu shows at the pointer, in the interface's units: the view's corner lies in the
  // canvas in window pixels.
  const float scale = view.PixelScale();
  // Only the corner is divided by the scale: with viewArea.x at 200 and a scale of 2, a point at x
  // 30 shows at 130. Picking below keeps using the unshifted point.
  const cgmath::Point2<float> onScreen{point.x + static_cast<float>(viewArea.x) / scale,
                                       point.y + static_cast<float>(viewArea.y) / scale};
  const auto open = [&](std::optional<std::uint8_t> textureMode) -> ContextTarget& {
    return OpenContextTarget(onScreen, textureMode);
  };
  if (tools.CurrentToolId() == tools::TexturePositionTool::kId) {
    const auto* tool = dynamic_cast<const tools::TexturePositionTool*>(tools.CurrentTool());
    if (tool != nullptr && tool->PositionedFace()) {
      // The positioning operation goes on and the selection stays; the menu only receives the
      // tool's mode.
      open(tool->Mode());
      return {};
    }
  }
  document::EditContext& edit = documentState->editContext;
  if (std::optional<std::string> item = view.FindPickableAt(point)) {
    CancelToolOperation(tools::CancelReason::FocusLost);
    // An item that is already selected keeps the other selected items with it. A new one becomes
    // the sole pickable and clears the model selection.
    if (std::ranges::find(view.SelectedPickables(), *item) == view.SelectedPickables().end()) {
      view.SetSelectedPickables({*item});
      edit.selection.Clear();
    }
    open(std::nullopt);
    return {};
  }
  viewport::PickHelper picker = view.MakePickHelper(edit.path);
  // A failed pick returns before the tool operation is cancelled, so the tool stays as it was and
  // no menu opens.
  if (auto picked = picker.PickPoint(point, kContextMenuAperture); !picked) {
    return Fail(DocumentErrorCode::kFailed, picked.error().message);
  }
  CancelToolOperation(tools::CancelReason::FocusLost);
  // Stays empty when nothing was hit. SelectionFromPick still runs then, and the menu still opens.
  std::optional<model::InstancePath> snapped;
  if (std::optional<model::InstancePath> best = picker.BestHit()) snapped = picker.SnapToEntity(*best);
  std::optional<viewport::SectionFilter> filter;
  if (view.ShowsSectionCuts()) filter = viewport::SectionFilter{documentState->document.Model().RootContext()};
  auto next = viewport::SelectionFromPick(edit, snapped, !view.ShowsHiddenGeometry(), filter);
  if (!next) return std::unexpected(std::move(next.error()));
  // Both the path and the elements are compared, so a click that leads to the same state does not
  // take a new edit state or drop the selected pickables.
  const bool differs = !(next->path == edit.path) || next->selection.Elements() != edit.selection.Elements();
  if (differs) {
    view.SetSelectedPickables({});
    TakeEditState(navigation, edit, view, std::move(*next));
  }
  // Opened only after the edit state has been settled. What follows just adds a texture hit, so
  // its early returns leave a usable menu with hitValid false.
  ContextTarget& target = open(std::nullopt);
  const std::optional<model::DrawingElement> entity = snapped ? snapped->Leaf() : std::nullopt;
  if (!entity || entity->Kind() != model::EntityKind::Face) return {};
  const model::Face face(entity->State(), entity->Id());
  const std::optional<model::Material> material = face.Material();
  if (!material || !material->IsValid() || !material->HasTexture()) return {};
  auto ray = view.PickRay(point);
  if (!ray) return {};
  // The face lies in its parent's coordinates, hence the parent's transformation. The point, its
  // flag and the face are set together or not at all.
  if (auto hit = RayOnFacePlane(face, snapped->Parent()->Transformation(), *ray)) {
    target.hitPoint = {hit->x, hit->y, hit->z};
    target.hitValid = true;
    target.texturedFace = face;
  }
  return {};
}

}  // namespace application
