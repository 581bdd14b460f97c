// What a finished click means for navigation: enter the clicked group or component, leave
// the open context, or one of the double- and triple-click selection shortcuts (the
// classification is ContextNavigation::ClassifyClick).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "application/ClickTracker.h"
#include "application/ContextNavigation.h"
#include "application/EditHost.h"
#include "cgmath/Affine3.h"
#include "cgmath/Point3.h"
#include "cgmath/Ray.h"
#include "document/TaskHost.h"
#include "model/Entity.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "tools/Tool.h"

namespace viewport {
class View;
}  // namespace viewport

namespace application {

/// A tool's report of a finished click.
struct ClickReport {
  /// What lies under the pointer.
  std::optional<model::DrawingElement> picked;
  cgmath::Point2<float> point{};  ///< view units
  /// Keeps the click from counting or navigating (the click named a plugin item).
  bool ignored = false;

  /// The report a tool's navigation request carries.
  [[nodiscard]] static ClickReport From(const tools::ContextNavigationRequest& request) {
    return {request.target, request.screenPoint, request.namedItem};
  }
};

enum class NavigationClickKind : std::uint8_t {
  None = 0,
  Leave = 1,
  Enter = 2,
  EdgeFaceDouble = 3,
  EdgeFaceTriple = 4,
  AnnotationDouble = 5,
  SectionPlaneDouble = 6,
};

struct NavigationClick {
  NavigationClickKind kind = NavigationClickKind::None;
  /// Enter: the edit path with the clicked instance appended.
  std::optional<model::InstancePath> path;
  /// Kinds 3 to 6: the clicked element.
  std::optional<model::DrawingElement> element;
};

/// Where `ray` meets the plane of `face` placed by `transform`, in world space: the context
/// menu's hit point on a textured face. None for a face without a normal, a transform that
/// flattens it, or a ray along the plane (a denominator of 1e-15 or less).
[[nodiscard]] std::optional<cgmath::Point3<double>> RayOnFacePlane(const model::Face& face,
                                                                   const cgmath::Affine3<double>& transform,
                                                                   const cgmath::Ray<double>& ray);

/// Makes `next` (a hit's context and selection) the edit state. A path other than the edit
/// path is set through `navigation`, so that its definitions and boundary follow it.
void TakeEditState(ContextNavigation& navigation, document::EditContext& edit, viewport::View& view,
                   document::EditContext next);

/// A double click's selection: the element (a face with its bounding edges while hidden
/// geometry is not shown, less what the view's section cut removes) and every element
/// adjacent to each, as far as the view shows them; each element once.
[[nodiscard]] std::vector<model::DrawingElement> NeighbourSelection(const model::Model& model,
                                                                    const model::InstancePath& editPath,
                                                                    const model::DrawingElement& element,
                                                                    const viewport::View& view);

/// A triple click's selection: everything connected to the element that the view shows.
[[nodiscard]] std::vector<model::DrawingElement> ConnectedSelection(const model::DrawingElement& element,
                                                                    const viewport::View& view);

}  // namespace application
