// The cube grid as a tool sees it: bound to a view with the grid's camera and size, with the
// root path and a selection, one per size and built once (building the large one takes
// seconds); and the click a tool benchmark starts from.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "CubeGrid.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/Selection.h"
#include "tools/Tool.h"
#include "viewport/View.h"

namespace benchsupport {

struct BoundCubeGrid {
  CubeGrid grid;
  viewport::View view;
  model::InstancePath root;
  model::Selection selection;

  tools::ToolContext Context() { return tools::ToolContext{view, tools::EditBinding{grid.model, selection, root}}; }

  cgmath::Point2<float> ScreenOf(const cgmath::Point3<double>& p) const {
    const std::optional<cgmath::Point2<float>> screen = view.ProjectToScreen(p);
    if (!screen) throw std::runtime_error("the point does not project");
    return *screen;
  }

  /// What the session does after a tool's change set: the query scene follows the changes.
  bool CatchUp() {
    std::optional<model::ModelChangeSet> changes = grid.model.TakeChanges();
    if (!changes) return true;
    auto next = view.PrepareQueryScene(grid.model, &*changes);
    if (!next) return false;
    view.InstallQueryScene(std::move(*next));
    return true;
  }
};

/// The root-context grid of `edges` edges, bound; the same object on every call for a size.
inline BoundCubeGrid& SharedBoundCubeGrid(std::int64_t edges) {
  static std::map<std::int64_t, std::unique_ptr<BoundCubeGrid>> grids;
  auto& slot = grids[edges];
  if (!slot) {
    CubeGrid grid = MakeCubeGrid(edges, CubeGridForm::OneContext);
    auto root = model::InstancePath::Root(grid.model);
    if (!root) throw std::runtime_error("the grid has no root path");
    model::Selection selection(*root);
    slot = std::make_unique<BoundCubeGrid>(BoundCubeGrid{std::move(grid), {}, *root, std::move(selection)});
    slot->view.Camera() = CubeGridCamera();
    const viewport::PixelSize size{kCubeGridViewWidth, kCubeGridViewHeight};
    slot->view.SetSize(size, size, 1.0f);
    if (!slot->view.BindModel(slot->grid.model)) throw std::runtime_error("cannot bind the grid");
    (void)slot->grid.model.TakeChanges();
  }
  return *slot;
}

/// A move, a press and a release at `at`: the tool's click. The first failed answer, else the
/// release's.
inline tools::ToolAnswer Click(tools::Tool& tool, const tools::ToolContext& context, cgmath::Point2<float> at) {
  if (auto moved = tool.OnPointerMove(context, 0, at); !moved) return moved;
  if (auto pressed = tool.OnLeftButtonDown(context, 0, at); !pressed) return pressed;
  return tool.OnLeftButtonUp(context, 0, at);
}

}  // namespace benchsupport
