// Point and rectangle picking on the view's query scene: what lies under a screen point, best
// first, and what a screen rectangle selects.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point3.h"
#include "model/Entity.h"
#include "model/InstancePath.h"
#include "render/ViewportError.h"
#include "viewport/PickedElements.h"

namespace viewport {

class View;

/// One picked element occurrence.
struct PickHit {
  /// The occurrence's steps, ending in the element as leaf.
  model::InstancePath path;
  /// Distance along the camera's forward axis from the eye; 0 for a label without an anchor.
  double depth = 0.0;
  /// Pixels from the pick point to the element's projection; 0 for faces and inside labels.
  float screenDistance = 0.0f;
  /// Picked by screen distance (edges, guides, outlines, labels); false for faces.
  bool screenMeasured = false;
  /// For screen-measured hits: not hidden behind a face. True for labels, false for faces.
  bool unobstructed = false;
  /// The occurrence's effective transform as the query scene keeps it.
  cgmath::Affine3<double> transform;
  bool isGuide = false;
  /// For a hit inside an annotation label: the annotation's index in the scene's list.
  std::optional<std::uint64_t> labelOrder;
};

/// A screen rectangle in view pixels, origin top left.
struct ScreenRectangle {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};

/// Picks on the query scene of the view it was made by, inside one active editing context.
/// Movable, not copyable; a moved-from helper may only be assigned to or destroyed. Main
/// thread only, like the view; the view must outlive the helper.
class PickHelper {
 public:
  /// `view` may be null: every pick then fails with code 3 "pick helper has no view".
  PickHelper(const View* view, model::InstancePath activePath);
  ~PickHelper();
  PickHelper(PickHelper&&) noexcept;
  PickHelper& operator=(PickHelper&&) noexcept;
  PickHelper(const PickHelper&) = delete;
  PickHelper& operator=(const PickHelper&) = delete;

  /// @name Point picking
  /// @{
  /// Replaces the hits with the faces, edges, guides, texts, dimensions and section planes of
  /// the active context under `point` (view pixels), best first; an edge, guide, label line or
  /// plane outline counts within `aperture` pixels (negative as 0), a label inside its box.
  /// Returns their number. On failure no hits remain. Errors: code 3 "pick helper has
  /// no view", and those of the query validation and of the view projection, unchanged.
  [[nodiscard]] std::expected<std::uint64_t, ViewportError> PickPoint(cgmath::Point2<float> point, float aperture);
  [[nodiscard]] std::uint64_t HitCount() const;
  /// The first hit's path.
  [[nodiscard]] std::optional<model::InstancePath> BestHit() const;
  [[nodiscard]] std::optional<model::InstancePath> HitAt(std::uint64_t index) const;
  /// The leaf of the hit's path; empty out of range or without a leaf.
  [[nodiscard]] std::optional<model::DrawingElement> HitElement(std::uint64_t index) const;
  [[nodiscard]] std::optional<double> HitDepth(std::uint64_t index) const;
  /// The entity of the active context that `hit` stands for, as the active path with that
  /// entity as leaf: the group or instance directly in the context for a hit nested deeper,
  /// else the hit's own leaf. Empty when the hit does not run through the active context.
  [[nodiscard]] std::optional<model::InstancePath> SnapToEntity(const model::InstancePath& hit) const;
  /// @}

  /// @name Rectangle picking
  /// @{
  /// The elements of the active context that `rectangle` selects, in ascending entity id;
  /// mode 0 window (all of an element inside), 1 crossing (any of it touching). Elements
  /// nested below the active context are reported as their container directly in it. The
  /// point-pick hits are not touched. Errors: code 3 "pick helper has no view", the query
  /// validation's, code 3 "rectangle bounds are invalid" (a bound not finite, a negative
  /// width or height), the view projection's.
  [[nodiscard]] std::expected<PickedElements, ViewportError> PickRectangle(
      const ScreenRectangle& rectangle, std::uint32_t mode) const;
  /// @}

  struct State;

 private:
  std::unique_ptr<State> state_;
};

namespace detail {

/// A hit with the number of its depth run: hits sorted by depth, a new run starting where the
/// gap to the previous depth exceeds 1e-9.
struct RankedPickHit {
  PickHit hit;
  std::uint64_t depthRun = 0;
};

/// The pick order: labels (later first), unobstructed hits (nearer on screen first), then by
/// depth run, screen-measured before faces, screen distance, faces directly in the context
/// (`activeSteps` steps) first, non-guides first, then the path's ids. A strict weak order.
[[nodiscard]] bool ComparePickHits(const RankedPickHit& a, const RankedPickHit& b, std::uint64_t activeSteps);
/// Sorts hits into the pick order, best first; the result does not depend on the input order
/// beyond hits that compare equivalent.
void SortPickHits(std::vector<PickHit>& hits, std::uint64_t activeSteps);

}  // namespace detail

}  // namespace viewport
