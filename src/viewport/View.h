// The viewport as the rest of the system sees it: camera, sizes, display flags, inference
// lock, cursor tooltip, tool overlay and the active edit path.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "cgmath/Point3.h"
#include "cgmath/Ray.h"
#include "cgmath/Vector3.h"
#include "model/Camera.h"
#include "model/Entity.h"
#include "model/InstancePath.h"
#include "model/Occurrences.h"
#include "render/CameraProjection.h"
#include "render/FrameSnapshot.h"
#include "render/ViewOverlay.h"
#include "render/ViewportError.h"
#include "viewport/PickHelper.h"
#include "plugincontract/PluginContract.h"
#include "viewport/QueryScene.h"

namespace model {
class Model;
class ModelChangeSet;
}  // namespace model

namespace viewport {

class PickHelper;
class View;
class InputPoint;

/// What the inference is locked to.
enum class InferenceLock : std::uint32_t {
  None = 0,
  RedAxis = 1,
  GreenAxis = 2,
  BlueAxis = 3,
  Face = 4,
  Perpendicular = 5,
};

/// A width and height in pixels.
struct PixelSize {
  std::int32_t width = 0;
  std::int32_t height = 0;

  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

/// Two screen points (view pixels, y down).
struct ScreenSegment {
  cgmath::Point2<float> a{};
  cgmath::Point2<float> b{};
};

namespace detail {

/// The direction of the last edge-like inference of a solved point and where it was seen from.
struct RememberedEdge {
  cgmath::Point3<double> anchor{};
  cgmath::Vector3<double> direction{};
};

/// The view's inference lock and the inference solver's memory between pointer moves.
struct InferenceState {
  InferenceLock lock = InferenceLock::None;
  /// The point the locked axis line, perpendicular line or face plane passes through.
  std::optional<cgmath::Point3<double>> lockOrigin;
  /// Face lock: the normal of the locked plane.
  std::optional<cgmath::Vector3<double>> lockNormal;
  /// Perpendicular lock: the direction of the locked line.
  std::optional<cgmath::Vector3<double>> perpendicularDirection;
  std::optional<RememberedEdge> rememberedEdge;
};

/// The view's bound query scene, null while none is bound. The query validation hands it out
/// from a const view and refreshes its camera-driven parts; nothing else should call this.
[[nodiscard]] QueryScene* BoundQueryScene(const View& view);

/// The view's inference state for a solve, which updates the remembered edge while the tool
/// holds the view const; nothing but the input point's picks should call this.
[[nodiscard]] InferenceState& SolverInferenceState(const View& view);

}  // namespace detail

/// One per document session; main thread only. Movable, not copyable; a moved-from view may
/// only be assigned to or destroyed.
class View {
 public:
  View();
  ~View();
  View(View&&) noexcept;
  View& operator=(View&&) noexcept;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  /// @name Size, scale and camera
  /// @{
  /// Not checked here: the session validates a camera before writing it.
  [[nodiscard]] model::Camera& Camera();
  [[nodiscard]] const model::Camera& Camera() const;
  [[nodiscard]] PixelSize Size() const;
  [[nodiscard]] PixelSize FramebufferSize() const;
  [[nodiscard]] float PixelScale() const;
  /// Sizes below 1 are stored as 0; the pixel scale is at least 0.01.
  void SetSize(PixelSize size, PixelSize framebufferSize, float pixelScale);
  /// @}

  /// @name Display flags (the View menu's seven entries)
  /// The setters of hidden geometry, hidden objects, guides, section planes and section cuts
  /// reset the inference lock, the overlay and the cursor tooltip when the value changes; the
  /// axes and section fill setters only store.
  /// @{
  [[nodiscard]] bool ShowsHiddenGeometry() const;
  [[nodiscard]] bool ShowsHiddenObjects() const;
  [[nodiscard]] bool ShowsGuides() const;
  [[nodiscard]] bool ShowsAxes() const;
  [[nodiscard]] bool ShowsSectionPlanes() const;
  [[nodiscard]] bool ShowsSectionCuts() const;
  [[nodiscard]] bool ShowsSectionFill() const;
  void SetShowsHiddenGeometry(bool shows);
  void SetShowsHiddenObjects(bool shows);
  void SetShowsGuides(bool shows);
  void SetShowsAxes(bool shows);
  void SetShowsSectionPlanes(bool shows);
  void SetShowsSectionCuts(bool shows);
  void SetShowsSectionFill(bool shows);
  /// @}

  /// @name Inference lock
  /// @{
  /// Lock none and every optional of the inference state empty.
  void ClearInferenceLock();
  /// Stores `kind` (a perpendicular lock stores none: it needs an input point) and empties
  /// the lock origin, normal and perpendicular direction; the remembered edge stays.
  void SetInferenceLock(InferenceLock kind);
  [[nodiscard]] bool IsInferenceLocked() const;
  [[nodiscard]] InferenceLock InferenceLockKind() const;
  [[nodiscard]] detail::InferenceState& Inference();
  [[nodiscard]] const detail::InferenceState& Inference() const;
  /// Locks to what `point` lies on: its first axis or Perpendicular to Edge line, else the
  /// plane of its first On Face inference through its position; else nothing is locked. The
  /// remembered edge stays. Inferences left without a value are skipped.
  void LockInferenceFromInputPoint(const InputPoint& point);
  /// @}

  /// @name Cursor tooltip (empty hides it)
  /// @{
  void SetCursorTooltip(std::string text);
  [[nodiscard]] const std::string& CursorTooltip() const;
  /// @}

  /// @name Overlay (forwarded to the view's ViewOverlay)
  /// @{
  void ResetOverlay();
  void SetOverlayColor(float r, float g, float b, float a);
  void SetOverlayLineWidth(float width);
  void SetOverlayLineStyle(LineStyle style);
  void SetOverlayStyleWord(std::uint32_t word);
  void SetOverlayAnchor(const OverlayAnchor& anchor);
  void AddOverlayPrimitive(OverlayPrimitiveKind kind, std::span<const cgmath::Point3<double>> points);
  void AddOverlayScreenPrimitive(OverlayPrimitiveKind kind, std::span<const cgmath::Point2<float>> points);
  void AddOverlayLines(std::span<const cgmath::Point3<double>> points);
  void AddOverlayLineStrip(std::span<const cgmath::Point3<double>> points);
  void AddOverlayInfiniteLines(std::span<const OverlayLine> lines);
  void AddOverlayPoints(std::span<const cgmath::Point3<double>> points, float size);
  void AddOverlayText(cgmath::Point2<float> position, std::string text);
  void AddOverlayImage(OverlayImage image);
  [[nodiscard]] const std::vector<OverlayItem>& OverlayItems() const;
  [[nodiscard]] const ViewOverlay& Overlay() const;
  /// The same list, for callers that draw into it with the recorder's operations.
  [[nodiscard]] ViewOverlay& Overlay();
  /// @}

  /// @name Active path (the group or component being edited)
  /// @{
  void SetActivePath(model::InstancePath path);
  /// Empty until a model's path is set.
  [[nodiscard]] const std::optional<model::InstancePath>& ActivePath() const;
  /// @}

  /// @name Projection
  /// @{
  /// The projection of the current camera at the current size, or its error.
  [[nodiscard]] std::expected<detail::ViewProjection, ViewportError> Projection() const;
  /// None when the camera and size give no projection or the point lies behind the eye.
  [[nodiscard]] std::optional<cgmath::Point2<float>> ProjectToScreen(const cgmath::Point3<double>& point) const;
  /// The ray through a screen point; projection errors are returned with their code and message.
  [[nodiscard]] std::expected<cgmath::Ray<double>, ViewportError> PickRay(cgmath::Point2<float> screen) const;
  /// Projects a segment, first moving an end that lies behind a perspective eye forward to
  /// depth 1e-6 (written back to the argument); none when both ends lie behind or either end
  /// does not project.
  [[nodiscard]] std::optional<ScreenSegment> ProjectSegment(cgmath::Point3<double>& a, cgmath::Point3<double>& b) const;
  /// @}

  /// @name Picking
  /// @{
  /// A pick helper bound to this view and a copy of `context`, with no hits.
  [[nodiscard]] PickHelper MakePickHelper(model::InstancePath context) const;
  /// @}

  /// @name Other queries
  /// @{
  /// A valid path whose container steps lie on visible layers (hidden steps only while hidden
  /// objects show) and whose leaf, if any, is shown.
  [[nodiscard]] bool IsPathVisible(const model::InstancePath& path) const;
  /// The transform with which an occurrence's annotations are drawn: turned toward the camera
  /// inside a camera-facing instance that is not being edited.
  [[nodiscard]] cgmath::Affine3<double> OccurrenceTransform(const model::ContextOccurrence& occurrence) const;
  /// A frame record of the view; its model id and revision are 0 (the session fills in the
  /// presented scene's).
  [[nodiscard]] drawing::FrameSnapshot Snapshot() const;
  /// @}

  /// @name Plugin items (snap targets and pickable items that plugins draw)
  /// Ids match by exact byte equality. Every selected id names a pickable.
  /// @{
  void SetPluginSnaps(std::vector<plugincontract::PluginSnap> snaps);
  [[nodiscard]] const std::vector<plugincontract::PluginSnap>& PluginSnaps() const;
  /// Also drops from the selection the ids that no longer name a pickable, keeping the order.
  void SetPluginPickables(std::vector<plugincontract::PluginPickable> items);
  [[nodiscard]] const std::vector<plugincontract::PluginPickable>& PluginPickables() const;
  /// Keeps, in their order, the ids that name a pickable.
  void SetSelectedPickables(std::vector<std::string> ids);
  [[nodiscard]] const std::vector<std::string>& SelectedPickables() const;
  /// The pickable whose segment or point lies nearest `position`, within 8 pixels; on a tie
  /// the later one.
  [[nodiscard]] std::optional<std::string> FindPickableAt(cgmath::Point2<float> position) const;
  /// The pickables that lie wholly inside `rectangle` (bounds included) or, crossing, touch
  /// it; in pickable order.
  [[nodiscard]] std::vector<std::string> SelectPickablesInRectangle(const ScreenRectangle& rectangle,
                                                                    bool crossing) const;
  /// @}

  /// @name Queries on the bound scene
  /// @{
  /// The box of the shown edges and faces of the visible occurrences under `path`, mapped by
  /// their occurrence transforms and then by `transform`; soft edges only while hidden
  /// geometry shows. None when the query fails validation or nothing is shown.
  [[nodiscard]] std::optional<cgmath::BBox3<double>> VisibleBounds(const model::InstancePath& path,
                                                                   const cgmath::Affine3<double>& transform) const;
  /// As VisibleBounds, leaving out the occurrences at or below any of `skipped`.
  [[nodiscard]] std::optional<cgmath::BBox3<double>> VisibleBoundsOutside(
      const model::InstancePath& path, const cgmath::Affine3<double>& transform,
      std::span<const model::InstancePath> skipped) const;
  /// The box, in the coordinates `worldToFrame` maps to, of the end points of the shown edges
  /// of the visible occurrences under `path` (curves are edges, so their points count), each
  /// mapped by its occurrence transform and then by `worldToFrame`; soft edges only while
  /// hidden geometry shows. None when the path is not in the bound scene or nothing is shown.
  [[nodiscard]] std::optional<cgmath::BBox3<double>> PathBoundsInFrame(
      const model::InstancePath& path, const cgmath::Affine3<double>& worldToFrame) const;
  /// The end of a visible edge under `path` nearest `point`, within `radius` (a tie goes to the
  /// later one). None without a bound scene, for an invalid path, another model's path or a
  /// revision other than the scene's.
  [[nodiscard]] std::optional<cgmath::Point3<double>> NearestEdgeEndpoint(const cgmath::Point3<double>& point,
                                                                          double radius,
                                                                          const model::InstancePath& path) const;
  /// @}

  /// @name Query scene binding
  /// @{
  /// Builds a fresh query scene of `model` and binds it, emptying the remembered edge. On
  /// failure the builder's error, and the view keeps what it had.
  [[nodiscard]] std::expected<void, ViewportError> BindModel(const model::Model& model);
  /// Builds the next scene from the bound one (none while unbound) and `changes` (may be null:
  /// a full build), without installing it.
  [[nodiscard]] std::expected<std::unique_ptr<detail::QueryScene>, ViewportError> PrepareQueryScene(
      const model::Model& model, const model::ModelChangeSet* changes) const;
  /// Replaces the bound scene and empties the remembered edge; the lock and overlay stay.
  void InstallQueryScene(std::unique_ptr<detail::QueryScene> scene);
  /// Drops the bound scene, clears the inference lock and the cursor tooltip.
  void UnbindModel();
  /// The model revision the bound scene was built for; 0 while unbound.
  [[nodiscard]] std::uint64_t QuerySceneRevision() const;
  /// @}

 private:
  friend detail::QueryScene* detail::BoundQueryScene(const View& view);
  friend detail::InferenceState& detail::SolverInferenceState(const View& view);

  struct State;
  std::unique_ptr<State> state_;
};

namespace detail {
/// A drawing element on a visible layer, hidden only while hidden geometry shows.
[[nodiscard]] bool IsElementShown(const View& view, const model::Entity& entity);
/// The same for a handle that is already a drawing element, without making another.
[[nodiscard]] bool IsElementShown(const View& view, const model::DrawingElement& element);
}  // namespace detail

}  // namespace viewport
