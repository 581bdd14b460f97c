// What the session does with a finished click a tool reports (enter, leave, the double- and
// triple-click selections), and opening the viewport context menu on a right click.
#include <algorithm>
#include <cmath>
#include <utility>

#include "application/NavigationClicks.h"
#include "application/src/session/SessionData.h"
#include "cgmath/Vector3.h"
#include "model/EntityKind.h"
#include "model/TransformationCheck.h"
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
constexpr double kParallelDenominator = 1e-15;

Result SelectOnly(model::Selection& selection, const std::vector<model::DrawingElement>& elements) {
  if (auto applied = selection.Apply(elements, model::SelectionMode::Replace); !applied) {
    return Fail(DocumentErrorCode::kFailed, applied.error().message);
  }
  return {};
}

/// Where `ray` meets the plane of `face` placed by `transform`, in world space; none for a
/// face without a normal, a flattening transform or a ray along the plane.
std::optional<cgmath::Point3<double>> RayOnFacePlane(const model::Face& face, const cgmath::Affine3<double>& transform,
                                                     const cgmath::Ray<double>& ray) {
  const std::optional<cgmath::Vector3<double>> normal = face.Normal();
  const std::vector<model::EdgeUse> uses = face.OuterLoop().EdgeUses();
  if (!normal || uses.empty() || !model::IsValidTransformation(transform)) return std::nullopt;
  // The plane's world normal from two of its directions carried by the transform.
  const cgmath::Vector3<double> helper =
      std::abs(normal->x) < 0.9 ? cgmath::Vector3<double>{1, 0, 0} : cgmath::Vector3<double>{0, 1, 0};
  const cgmath::Vector3<double> u = cgmath::Cross(*normal, helper);
  const cgmath::Vector3<double> v = cgmath::Cross(*normal, u);
  cgmath::Vector3<double> worldNormal = cgmath::Cross(transform.ApplyVector(u), transform.ApplyVector(v));
  const double length = std::sqrt(cgmath::LengthSquared(worldNormal));
  if (!(length > 0.0) || !std::isfinite(length)) return std::nullopt;
  worldNormal = worldNormal / length;
  const cgmath::Point3<double> origin = transform.ApplyPoint(uses.front().Start().Position());
  const double denominator = cgmath::Dot(worldNormal, ray.direction);
  if (!(std::abs(denominator) > kParallelDenominator)) return std::nullopt;
  const double t = cgmath::Dot(worldNormal, origin - ray.origin) / denominator;
  return ray.At(t);
}

}  // namespace

void DocumentSession::Data::ApplyClickReport(const tools::ContextNavigationRequest& request) {
  if (!Binding() || !documentState) return;
  document::EditContext& edit = documentState->editContext;
  const NavigationClick click = ContextNavigation::ClassifyClick(clicks, edit, view, navigation.Boundary(),
                                                                 ClickReport::From(request), NowNanoseconds());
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
      if (done) ++textEditRequests;
      break;
    case Kind::SectionPlaneDouble:
      done = SelectOnly(edit.selection, {*click.element});
      if (done) {
        CommandContext context = MakeCommandContext();
        done = editState.ToggleSectionPlane(edit, context, *this);
      }
      break;
  }
  if (!done) ShowMessage(done.error().message);
}

std::expected<void, DocumentError> DocumentSession::Data::OpenContextMenu(cgmath::Point2<float> point) {
  if (!Binding() || !documentState) return {};
  const auto open = [&](std::optional<std::uint8_t> textureMode) -> ContextTarget& {
    contextTarget = ContextTarget{++contextMenuSerial, {point.x, point.y}, std::nullopt, {}, false, textureMode};
    outcome.handled = true;
    return *contextTarget;
  };
  if (tools.CurrentToolId() == tools::TexturePositionTool::kId) {
    const auto* tool = dynamic_cast<const tools::TexturePositionTool*>(tools.CurrentTool());
    if (tool != nullptr && tool->PositionedFace()) {
      open(tool->Mode());
      return {};
    }
  }
  document::EditContext& edit = documentState->editContext;
  if (std::optional<std::string> item = view.FindPickableAt(point)) {
    CancelToolOperation(tools::CancelReason::FocusLost);
    if (std::ranges::find(view.SelectedPickables(), *item) == view.SelectedPickables().end()) {
      view.SetSelectedPickables({*item});
      edit.selection.Clear();
    }
    open(std::nullopt);
    return {};
  }
  viewport::PickHelper picker = view.MakePickHelper(edit.path);
  if (auto picked = picker.PickPoint(point, kContextMenuAperture); !picked) {
    return Fail(DocumentErrorCode::kFailed, picked.error().message);
  }
  CancelToolOperation(tools::CancelReason::FocusLost);
  std::optional<model::InstancePath> snapped;
  if (std::optional<model::InstancePath> best = picker.BestHit()) snapped = picker.SnapToEntity(*best);
  std::optional<viewport::SectionFilter> filter;
  if (view.ShowsSectionCuts()) filter = viewport::SectionFilter{documentState->document.Model().RootContext()};
  auto next = viewport::SelectionFromPick(edit, snapped, !view.ShowsHiddenGeometry(), filter);
  if (!next) return std::unexpected(std::move(next.error()));
  const bool differs = !(next->path == edit.path) || next->selection.Elements() != edit.selection.Elements();
  if (differs) {
    view.SetSelectedPickables({});
    TakeEditState(navigation, edit, view, std::move(*next));
  }
  ContextTarget& target = open(std::nullopt);
  const std::optional<model::DrawingElement> entity = snapped ? snapped->Leaf() : std::nullopt;
  if (!entity || entity->Kind() != model::EntityKind::Face) return {};
  const model::Face face(entity->State(), entity->Id());
  const std::optional<model::Material> material = face.Material();
  if (!material || !material->IsValid() || !material->HasTexture()) return {};
  auto ray = view.PickRay(point);
  if (!ray) return {};
  if (auto hit = RayOnFacePlane(face, snapped->Parent()->Transformation(), *ray)) {
    target.hitPoint = {hit->x, hit->y, hit->z};
    target.hitValid = true;
  }
  return {};
}

}  // namespace application
