// Moving the edit path: entering groups and components (shared groups made unique on the
// way), the Outliner's target, climbing out of contexts that vanished or were hidden, and the
// box drawn around the open context.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "cgmath/Point3.h"
#include "cgmath/Ray.h"
#include "document/DocumentError.h"
#include "document/TaskHost.h"
#include "model/Camera.h"
#include "model/Id.h"
#include "model/InstancePath.h"
#include "model/ModelChangeSet.h"
#include "model/ModelError.h"
#include "model/Selection.h"

namespace model {
class Model;
}  // namespace model

namespace viewport {
class View;
}  // namespace viewport

namespace application {

// Click classification (NavigationClicks.h).
struct ClickTracker;
struct ClickReport;
struct NavigationClick;

/// The box around the open context.
struct ContextBoundary {
  /// What the view shows at or below the edit path, in the open context's own coordinates;
  /// none at the root, when nothing is shown, and when the path's transformation cannot be
  /// inverted (a container scaled to zero).
  std::optional<cgmath::BBox3<double>> bounds;
  /// The edit path's world transformation; identity at the root.
  cgmath::Affine3<double> transform = cgmath::Affine3<double>::Identity();
};

/// Whether a world-space ray meets the boundary box. False without bounds, and false when the
/// transform cannot be inverted. A ray parallel to a box face hits only inside that slab.
[[nodiscard]] bool RayHitsBoundary(const ContextBoundary& boundary, const cgmath::Ray<double>& ray);

enum class NavigationMode : std::uint32_t {
  Enter = 0,     ///< open the target path itself
  Outliner = 1,  ///< open the context holding the target's last instance and select it
};

/// How an Outliner click changes the selection: 0 select only the instance, 1 add it,
/// 2 toggle it, 3 remove it; above 3 only the selection's context moves.
using OutlinerClickMode = std::uint32_t;

/// A checked navigation, ready to be carried out.
struct NavigationPlan {
  /// Per step of the target, its instance's position among the containers of the context
  /// holding it (ascending id), so that the walk follows into definitions copied on the way.
  std::vector<std::uint64_t> positions;
  NavigationMode mode = NavigationMode::Enter;
  /// Carrying the plan out would change neither the edit path nor the selection.
  bool unchanged = false;
};

/// The selection an Outliner click on `target` (a leafless path whose last step is the clicked
/// instance) leads to; `current` is not changed. Code 0 "Outliner target is not a valid
/// container occurrence" for a root, leaf-ending or invalid target; selection errors pass on.
/// A click into another context than the selection's always selects only the instance.
[[nodiscard]] std::expected<model::Selection, model::ModelError> OutlinerTarget(const model::Model& model,
                                                                                const model::Selection& current,
                                                                                const model::InstancePath& target,
                                                                                OutlinerClickMode mode);

/// The session's owner of the edit path (main thread only). The edit path changes only through
/// SetEditPath; the session calls Revalidate after every synchronisation with model changes and
/// after a hidden-display switch. Navigation errors are code 5: "Invalid navigation target",
/// "Navigation target is hidden", "Navigation parent is hidden", or a model error's message.
class ContextNavigation {
 public:
  /// @name The edit path
  /// @{
  /// Makes `path` the edit path and the view's active path, empties the selection (its context
  /// becomes `path`), records the steps' definitions and refreshes the boundary.
  void SetEditPath(document::EditContext& context, viewport::View& view, const model::InstancePath& path);
  /// Climbs to the longest prefix of the edit path whose steps still exist with the definitions
  /// recorded, then to its first ancestor the view shows. True when the edit path changed (the
  /// caller cancels the tool operation); otherwise only the selection is pruned of what no
  /// longer lies in the context or is not shown. With `changes` (the model's changes since the
  /// last call) leading on from the last walk of the selection, in the same edit path and
  /// display, only the selected elements they touched and those selected since are looked at;
  /// a change that reaches layers or containers, like a call without changes, walks them all.
  bool Revalidate(document::EditContext& context, const model::Model& model, viewport::View& view,
                  const model::ModelChangeSet* changes = nullptr);
  /// Forgets the path's definitions and the boundary (a new document).
  void Reset();
  /// Per step of the edit path, the id of its definition when the path was set.
  [[nodiscard]] const std::vector<model::Id<model::EntityIdTag>>& DefinitionIds() const { return definitionIds_; }
  /// @}

  /// @name Navigation (ValidateTarget, then on a changed plan MakeGroupsUnique and Apply)
  /// @{
  /// The target's positions when it is a valid leafless path walked from the root (in Outliner
  /// mode also not the root); none otherwise.
  [[nodiscard]] static std::optional<NavigationPlan> ResolveTarget(const model::Model& model,
                                                                   const model::InstancePath& target,
                                                                   NavigationMode mode);
  [[nodiscard]] static std::expected<NavigationPlan, document::DocumentError> ValidateTarget(
      const model::Model& model, const document::EditContext& context, const viewport::View& view,
      const model::InstancePath& target, NavigationMode mode, OutlinerClickMode clickMode);
  /// Walks the plan's positions from the root, giving each shared group on the way its own
  /// definition inside one "Make group unique" step (none when nothing was copied). Component
  /// definitions are never copied. The walked path, or the model error (nothing changed).
  [[nodiscard]] static std::expected<model::InstancePath, model::ModelError> MakeGroupsUnique(
      model::Model& model, const NavigationPlan& plan);
  /// Enter: `path` becomes the edit path. Outliner: `path` (the parent walked by
  /// MakeGroupsUnique) becomes the edit path with the Outliner selection; when that selection
  /// cannot be built, nothing changes.
  [[nodiscard]] std::expected<void, document::DocumentError> Apply(document::EditContext& context,
                                                                   const model::Model& model, viewport::View& view,
                                                                   const model::InstancePath& path,
                                                                   const NavigationPlan& plan,
                                                                   OutlinerClickMode clickMode);
  /// @}

  /// @name Clicks (NavigationClicks.cpp)
  /// @{
  /// What a finished click a tool reports means for navigation and selection; `timeNs` is the
  /// session clock in nanoseconds.
  [[nodiscard]] static NavigationClick ClassifyClick(ClickTracker& tracker, const document::EditContext& context,
                                                     const viewport::View& view, const ContextBoundary& boundary,
                                                     const ClickReport& report, std::int64_t timeNs);
  /// @}

  /// @name The boundary box
  /// @{
  /// Recomputes the boundary from the edit path and what the view shows, and whether it turns
  /// with the camera (a camera-facing component inside the open context).
  void RefreshBoundary(const document::EditContext& context, const viewport::View& view);
  /// Per frame: when the boundary turns with the camera and the camera moved, recomputes only
  /// the camera-facing parts; the result equals RefreshBoundary's.
  void RefreshIfCameraMoved(const document::EditContext& context, const viewport::View& view);
  [[nodiscard]] const ContextBoundary& Boundary() const { return boundary_; }
  [[nodiscard]] bool IsCameraDependent() const { return cameraDependent_; }
  /// The box's twelve edges in world coordinates as 24 points in pairs; empty without bounds.
  [[nodiscard]] std::vector<cgmath::Point3<double>> BoundaryLines() const;
  /// @}

 private:
  /// What RefreshIfCameraMoved keeps from the last full refresh.
  struct FacingParts {
    /// The edit path the parts were measured for.
    model::InstancePath path;
    /// The box of everything shown below the edit path outside the facing instances.
    std::optional<cgmath::BBox3<double>> fixedBounds;
    /// Paths to the outermost camera-facing instances inside the open context.
    std::vector<model::InstancePath> facingPaths;
    cgmath::Affine3<double> inverse = cgmath::Affine3<double>::Identity();
    std::uint64_t queryRevision = 0;
    bool hiddenGeometry = false;
    bool hiddenObjects = false;
  };

  /// What the last walk of the selection saw.
  struct Walked {
    std::uint64_t modelId = 0;
    std::uint64_t modelRevision = 0;
    model::InstancePath path;
    bool hiddenGeometry = false;
    bool hiddenObjects = false;
    /// The selection walked, sharing its list until either changes.
    model::Selection selection;
  };

  /// The selected elements whose visibility may have changed since `walked_`; none when that
  /// cannot be told from `changes` and every element must be looked at.
  std::optional<std::vector<model::DrawingElement>> ChangedSinceWalk(const document::EditContext& context,
                                                                     const model::Model& model,
                                                                     const viewport::View& view,
                                                                     const model::ModelChangeSet* changes) const;

  std::vector<model::Id<model::EntityIdTag>> definitionIds_;
  std::optional<Walked> walked_;
  ContextBoundary boundary_;
  bool cameraDependent_ = false;
  model::Camera camera_;
  FacingParts facing_;
};

}  // namespace application
