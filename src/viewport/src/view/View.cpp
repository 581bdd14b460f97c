// The view's state and its queries.
#include "viewport/View.h"

#include <algorithm>
#include <utility>

#include "model/FacingCamera.h"
#include "render/CameraProjection.h"
#include "viewport/InputPoint.h"
#include "viewport/src/view/ViewState.h"

namespace viewport {

namespace {

// Smallest depth in front of the eye that ProjectSegment keeps in a perspective view. It has to
// stay above zero: at depth 0 a point lies in the plane of the eye, where the perspective division
// has no finite result.
constexpr double kNearDepth = 1e-6;

PixelSize AtLeastOne(PixelSize size) { return {size.width < 1 ? 0 : size.width, size.height < 1 ? 0 : size.height}; }

}  // namespace

// The state lives behind an owning pointer, so moving a View hands over all of it at once. The
// methods below dereference that pointer, so a moved-from View may only be destroyed or assigned
// to.
View::View() : state_(std::make_unique<State>()) {}
// Defaulted here because destroying or moving the owning pointer needs the complete State type,
// which ViewState.h supplies.
View::~View() = default;
View::View(View&&) noexcept = default;
View& View::operator=(View&&) noexcept = default;

model::Camera& View::Camera() { return state_->camera; }
const model::Camera& View::Camera() const { return state_->camera; }
PixelSize View::Size() const { return state_->size; }
PixelSize View::FramebufferSize() const { return state_->framebufferSize; }
float View::PixelScale() const { return state_->pixelScale; }

void View::SetSize(PixelSize size, PixelSize framebufferSize, float pixelScale) {
  state_->size = AtLeastOne(size);
  state_->framebufferSize = AtLeastOne(framebufferSize);
  // max() with NaN as the second argument keeps 0.01.
  state_->pixelScale = std::max(0.01f, pixelScale);
}

bool View::ShowsHiddenGeometry() const { return state_->showsHiddenGeometry; }
bool View::ShowsHiddenObjects() const { return state_->showsHiddenObjects; }
bool View::ShowsGuides() const { return state_->showsGuides; }
bool View::ShowsAxes() const { return state_->showsAxes; }
bool View::ShowsSectionPlanes() const { return state_->showsSectionPlanes; }
bool View::ShowsSectionCuts() const { return state_->showsSectionCuts; }
bool View::ShowsSectionFill() const { return state_->showsSectionFill; }

namespace {

// A flag whose change invalidates what tools showed for the old display.
void SetResettingFlag(View& view, bool& flag, bool shows) {
  // Setting the value already in place leaves the lock, overlay and tooltip alone, so a repeated
  // call doesn't wipe what a tool is showing.
  if (flag == shows) return;
  flag = shows;
  view.ClearInferenceLock();
  view.ResetOverlay();
  view.SetCursorTooltip(std::string());
}

}  // namespace

void View::SetShowsHiddenGeometry(bool shows) { SetResettingFlag(*this, state_->showsHiddenGeometry, shows); }
void View::SetShowsHiddenObjects(bool shows) { SetResettingFlag(*this, state_->showsHiddenObjects, shows); }
void View::SetShowsGuides(bool shows) { SetResettingFlag(*this, state_->showsGuides, shows); }
void View::SetShowsSectionPlanes(bool shows) { SetResettingFlag(*this, state_->showsSectionPlanes, shows); }
void View::SetShowsSectionCuts(bool shows) { SetResettingFlag(*this, state_->showsSectionCuts, shows); }
// Axes and section fill bypass SetResettingFlag: a lock, overlay or tooltip already in place
// survives the switch.
void View::SetShowsAxes(bool shows) { state_->showsAxes = shows; }
void View::SetShowsSectionFill(bool shows) { state_->showsSectionFill = shows; }

// Replaces the whole inference state, remembered edge included, whereas SetInferenceLock and
// LockInferenceFromInputPoint reset only the lock's own fields.
void View::ClearInferenceLock() { state_->inference = detail::InferenceState{}; }

void View::SetInferenceLock(InferenceLock kind) {
  detail::InferenceState& inference = state_->inference;
  // A perpendicular lock needs a direction, which this call has no argument for, so asking for one
  // leaves the view unlocked; LockInferenceFromInputPoint can set it. Other kinds start without
  // origin or normal, since values of an earlier lock would not belong to the new one.
  inference.lock = kind == InferenceLock::Perpendicular ? InferenceLock::None : kind;
  inference.lockOrigin.reset();
  inference.lockNormal.reset();
  inference.perpendicularDirection.reset();
}

bool View::IsInferenceLocked() const { return state_->inference.lock != InferenceLock::None; }
InferenceLock View::InferenceLockKind() const { return state_->inference.lock; }
detail::InferenceState& View::Inference() { return state_->inference; }
const detail::InferenceState& View::Inference() const { return state_->inference; }

void View::LockInferenceFromInputPoint(const InputPoint& point) {
  detail::InferenceState& inference = state_->inference;
  // Cleared before the search, so a point without a usable candidate ends up unlocked instead of
  // keeping the previous lock.
  inference.lock = InferenceLock::None;
  inference.lockOrigin.reset();
  inference.lockNormal.reset();
  inference.perpendicularDirection.reset();
  const std::vector<detail::Inference>& inferences = point.Candidates();
  // The first axis or perpendicular candidate in list order wins. Given face, green axis, red
  // axis, the result is a green lock: the face is passed over in this loop and red comes too late.
  for (const detail::Inference& candidate : inferences) {
    if (const auto* red = std::get_if<detail::RedAxisInference>(&candidate)) {
      inference.lock = InferenceLock::RedAxis;
      inference.lockOrigin = red->origin;
      return;
    }
    if (const auto* green = std::get_if<detail::GreenAxisInference>(&candidate)) {
      inference.lock = InferenceLock::GreenAxis;
      inference.lockOrigin = green->origin;
      return;
    }
    if (const auto* blue = std::get_if<detail::BlueAxisInference>(&candidate)) {
      inference.lock = InferenceLock::BlueAxis;
      inference.lockOrigin = blue->origin;
      return;
    }
    if (const auto* perpendicular = std::get_if<detail::PerpendicularToEdgeInference>(&candidate)) {
      inference.lock = InferenceLock::Perpendicular;
      inference.lockOrigin = perpendicular->origin;
      // An axis lock is described by its kind and origin; this kind also has to store its
      // direction.
      inference.perpendicularDirection = perpendicular->direction;
      return;
    }
  }
  // Reached only when the first loop found nothing, so a face never outranks an axis or
  // perpendicular candidate, even one listed after it.
  for (const detail::Inference& candidate : inferences) {
    if (const auto* face = std::get_if<detail::OnFaceInference>(&candidate)) {
      inference.lock = InferenceLock::Face;
      // Only the normal is taken from the face candidate, so the input point's own position
      // anchors the lock.
      inference.lockOrigin = point.Position();
      inference.lockNormal = face->normal;
      return;
    }
  }
}

void View::SetCursorTooltip(std::string text) { state_->cursorTooltip = std::move(text); }
const std::string& View::CursorTooltip() const { return state_->cursorTooltip; }

void View::ResetOverlay() { state_->overlay.Reset(); }
void View::SetOverlayColor(float r, float g, float b, float a) { state_->overlay.SetColor({r, g, b, a}); }
void View::SetOverlayLineWidth(float width) { state_->overlay.SetLineWidth(width); }
void View::SetOverlayLineStyle(LineStyle style) { state_->overlay.SetLineStyle(style); }
void View::SetOverlayStyleWord(std::uint32_t word) { state_->overlay.SetStyleWord(word); }
void View::SetOverlayAnchor(const OverlayAnchor& anchor) { state_->overlay.SetAnchor(anchor); }
void View::AddOverlayPrimitive(OverlayPrimitiveKind kind, std::span<const cgmath::Point3<double>> points) {
  state_->overlay.AddWorld(kind, points);
}
void View::AddOverlayScreenPrimitive(OverlayPrimitiveKind kind, std::span<const cgmath::Point2<float>> points) {
  state_->overlay.AddScreen(kind, points);
}
void View::AddOverlayLines(std::span<const cgmath::Point3<double>> points) { state_->overlay.AddLines(points); }
void View::AddOverlayLineStrip(std::span<const cgmath::Point3<double>> points) { state_->overlay.AddLineStrip(points); }
void View::AddOverlayInfiniteLines(std::span<const OverlayLine> lines) { state_->overlay.AddInfiniteLines(lines); }
void View::AddOverlayPoints(std::span<const cgmath::Point3<double>> points, float size) {
  state_->overlay.AddPoints(points, size);
}
void View::AddOverlayText(cgmath::Point2<float> position, std::string text) {
  state_->overlay.AddText(position, std::move(text));
}
void View::AddOverlayImage(OverlayImage image) { state_->overlay.AddImage(std::move(image)); }
const std::vector<OverlayItem>& View::OverlayItems() const { return state_->overlay.Items(); }
const ViewOverlay& View::Overlay() const { return state_->overlay; }
ViewOverlay& View::Overlay() { return state_->overlay; }

void View::SetActivePath(model::InstancePath path) { state_->activePath = std::move(path); }
const std::optional<model::InstancePath>& View::ActivePath() const { return state_->activePath; }

std::expected<detail::ViewProjection, ViewportError> View::Projection() const {
  // Built anew on each call: Camera() hands out a mutable reference, so the view gets no notice of
  // a change that would make a stored projection stale. It uses the view size, not the framebuffer
  // size, so screen positions don't depend on the pixel scale.
  return detail::MakeViewProjection(state_->camera, {state_->size.width, state_->size.height});
}

std::optional<cgmath::Point2<float>> View::ProjectToScreen(const cgmath::Point3<double>& point) const {
  const auto projection = Projection();
  // An empty result covers both a projection that can't be built and a point that isn't visible;
  // Projection() gives the error of the former.
  if (!projection) return std::nullopt;
  const detail::ProjectedPoint projected = detail::ProjectPoint(*projection, point);
  if (!projected.visible) return std::nullopt;
  return projected.screen;
}

std::expected<cgmath::Ray<double>, ViewportError> View::PickRay(cgmath::Point2<float> screen) const {
  const auto projection = Projection();
  if (!projection) return std::unexpected(projection.error());
  return detail::UnprojectPoint(*projection, screen);
}

// Both ends are in-out: one that lies behind or too near the eye is moved along the segment, so
// the caller gets the world ends that match the screen segment. Pass copies if the originals
// matter; they can change even when the result is empty, because projection follows the cut.
std::optional<ScreenSegment> View::ProjectSegment(cgmath::Point3<double>& a, cgmath::Point3<double>& b) const {
  const model::Camera& camera = state_->camera;
  // Under perspective a point behind the eye would project mirrored to the opposite side, so the
  // segment is cut first. Other cameras keep both ends as given.
  if (camera.IsPerspective()) {
    const auto forward = cgmath::Normalized(camera.GetTarget() - camera.GetEye());
    if (!forward) return std::nullopt;
    // Signed depths along the viewing direction, negative behind the eye. The direction must have
    // unit length, or the comparison with kNearDepth would vary with the distance to the target.
    const double da = cgmath::Dot(a - camera.GetEye(), *forward);
    const double db = cgmath::Dot(b - camera.GetEye(), *forward);
    if (da < kNearDepth && db < kNearDepth) return std::nullopt;
    if (da < kNearDepth) {
      // With da = -1 and db = 3 the factor is (1e-6 + 1) / 4, about 0.25: a moves a quarter of the
      // way to b and lands at depth 1e-6. The divisor can't be zero, since da is below kNearDepth
      // and db is not.
      a = a + (b - a) * ((kNearDepth - da) / (db - da));
    } else if (db < kNearDepth) {
      b = b + (a - b) * ((kNearDepth - db) / (da - db));
    }
  }
  const auto screenA = ProjectToScreen(a);
  const auto screenB = ProjectToScreen(b);
  if (!screenA || !screenB) return std::nullopt;
  return ScreenSegment{*screenA, *screenB};
}

bool View::IsPathVisible(const model::InstancePath& path) const {
  if (!path.IsValid()) return false;
  // One failing step hides whatever lies below it. Showing hidden objects lets hidden steps pass,
  // but never an invisible layer.
  for (const model::DrawingElement& step : path.Steps()) {
    if (!step.IsLayerVisible()) return false;
    if (step.IsHidden() && !state_->showsHiddenObjects) return false;
  }
  const std::optional<model::DrawingElement> leaf = path.Leaf();
  // The leaf is judged by IsElementShown, where a hidden element depends on the hidden geometry
  // flag instead. A path without a leaf passes on its steps alone.
  return !leaf || detail::IsElementShown(*this, *leaf);
}

cgmath::Affine3<double> View::OccurrenceTransform(const model::ContextOccurrence& occurrence) const {
  if (!occurrence.facing_camera) return occurrence.transformation;
  const std::uint64_t n = occurrence.facing_camera->step_count;
  static const std::vector<model::DrawingElement> kNoSteps;
  // No active path counts as an empty step list, which can match only when n is 0.
  const auto& active = state_->activePath ? state_->activePath->Steps() : kNoSteps;
  const auto& own = occurrence.path.Steps();
  // True when both paths agree in their first n steps; the occurrence then keeps its stored
  // transformation instead of turning with the camera. With n = 2, active steps A, B, C match own
  // steps A, B, D, while an active path of A alone is too short. The size checks come first
  // because std::equal would otherwise read past the end of a shorter list.
  const bool editingInside = active.size() >= n && own.size() >= n &&
                             std::equal(active.begin(), active.begin() + static_cast<std::ptrdiff_t>(n), own.begin());
  if (editingInside) return occurrence.transformation;
  // The rotation stands on the left, so it acts on points already placed by the occurrence's
  // transformation.
  return model::FacingCameraRotation(occurrence.facing_camera->transformation, state_->camera) *
         occurrence.transformation;
}

drawing::FrameSnapshot View::Snapshot() const {
  drawing::FrameSnapshot frame;
  frame.camera = state_->camera;
  frame.view_width = state_->size.width;
  frame.view_height = state_->size.height;
  // Sides that went through SetSize are not negative, so the cast to unsigned can't wrap round to
  // a huge size.
  frame.framebuffer_width = static_cast<std::uint32_t>(state_->framebufferSize.width);
  frame.framebuffer_height = static_cast<std::uint32_t>(state_->framebufferSize.height);
  frame.pixel_scale = state_->pixelScale;
  frame.view_items = state_->overlay.Items();
  if (state_->activePath) {
    for (const model::DrawingElement& step : state_->activePath->Steps()) {
      frame.edit_path_ids.push_back(step.Id().GetValue());
    }
  }
  frame.show_hidden_geometry = state_->showsHiddenGeometry;
  frame.show_hidden_objects = state_->showsHiddenObjects;
  frame.show_axes = state_->showsAxes;
  frame.section_cuts = state_->showsSectionCuts;
  frame.section_fills = state_->showsSectionFill;
  return frame;
}

// ---- Query scene binding ----------------------------------------------------------------------

std::expected<void, ViewportError> View::BindModel(const model::Model& model) {
  // Builds from the model alone, with no earlier scene or change set. Nothing is installed until
  // the build succeeds, so after a failure the scene bound before is still in use.
  auto built = detail::BuildQueryScene(model, nullptr, nullptr);
  if (!built) return std::unexpected(std::move(built.error()));
  InstallQueryScene(std::move(*built));
  return {};
}

std::expected<std::unique_ptr<detail::QueryScene>, ViewportError> View::PrepareQueryScene(
    const model::Model& model, const model::ModelChangeSet* changes) const {
  // Hands the builder the bound scene, null if there is none, along with the changes. The view
  // stays as it is: the result takes effect only once passed to InstallQueryScene.
  return detail::BuildQueryScene(model, state_->queryScene.get(), changes);
}

void View::InstallQueryScene(std::unique_ptr<detail::QueryScene> scene) {
  // Destroys the former scene, so pointers obtained from BoundQueryScene are no longer valid after
  // this.
  state_->queryScene = std::move(scene);
  // An edge remembered under the former scene must not carry over to the new one; the lock itself
  // stays.
  state_->inference.rememberedEdge.reset();
}

// The lock and tooltip go with the scene; the overlay, active path and plugin items stay.
void View::UnbindModel() {
  state_->queryScene.reset();
  ClearInferenceLock();
  state_->cursorTooltip.clear();
}

std::uint64_t View::QuerySceneRevision() const { return state_->queryScene ? state_->queryScene->revision : 0; }

namespace detail {

// A const View still yields a mutable scene, as constness doesn't pass through the state pointer.
// The view keeps ownership, and the result is null when no scene is bound.
QueryScene* BoundQueryScene(const View& view) { return view.state_->queryScene.get(); }

InferenceState& SolverInferenceState(const View& view) { return view.state_->inference; }

bool IsElementShown(const View& view, const model::Entity& entity) {
  const std::optional<model::DrawingElement> element = entity.AsDrawingElement();
  if (!element || !element->IsLayerVisible()) return false;
  return !element->IsHidden() || view.ShowsHiddenGeometry();
}

bool IsElementShown(const View& view, const model::DrawingElement& element) {
  // Kind and validity are checked before the layer and the hidden state are read.
  if (!model::IsDrawingElementKind(element.Kind()) || !element.IsValid() || !element.IsLayerVisible()) return false;
  return !element.IsHidden() || view.ShowsHiddenGeometry();
}

}  // namespace detail
}  // namespace viewport
