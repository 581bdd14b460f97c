// A small model for the Text and Section Plane tests, bound to a view:
//   floor: face (1, 1)-(9, 9) at z = 0 with its four edges;
//   wall: vertical face x -4 to 4, z 0 to 4 in the plane y = 12;
//   group: placed by a translation (1, 0, 0), holding face (-9, -9)-(-3, -3) at z = 0;
//   with `symbols`: section planes "1" and "2" in the root and "4" inside the group's definition.
// The top camera looks down from (0, 0, 10) at 10 pixels a unit on the ground (200 by 200 view);
// the front camera looks along +y at the wall from (0, 0, 2).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "model/Selection.h"
#include "model/support/BuilderSupport.h"
#include "model/support/DrawingChecks.h"
#include "model/support/EditSupport.h"
#include "tools/Tool.h"
#include "viewport/View.h"

namespace tools::annotate_testing {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;
using Pixel = cgmath::Point2<float>;

enum class Camera { Top, Front };

struct AnnotateScene {
  model::Face floor;
  model::Face wall;
  model::Group group;
  model::Model model;
  model::InstancePath root;
  model::InstancePath path;  ///< the edit path tools are called with
  model::Selection selection;
  viewport::View view;

  explicit AnnotateScene(Camera camera = Camera::Top, bool symbols = false)
      : model(Build(*this, symbols)), root(*model::InstancePath::Root(model)), path(root), selection(root) {
    if (camera == Camera::Top) {
      view.Camera() = model::Camera({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, true, 90.0);
    } else {
      view.Camera() = model::Camera({0, 0, 2}, {0, 12, 2}, {0, 0, 1}, true, 90.0);
    }
    view.SetSize({200, 200}, {200, 200}, 1.0f);
    EXPECT_TRUE(view.BindModel(model).has_value());
  }

  static model::Model Build(AnnotateScene& s, bool symbols) {
    using model::testing::Rectangle;
    model::ModelBuilder m = model::testing::MakeBuilder();
    const model::Entities root = m.RootContext();
    s.floor = model::testing::AddPolygonFace(m, root, Rectangle(1, 1, 9, 9, 0));
    s.wall = model::testing::AddPolygonFace(m, root, {{-4, 12, 0}, {4, 12, 0}, {4, 12, 4}, {-4, 12, 4}});
    const model::ComponentDefinition own = m.AddDefinition("", {});
    model::testing::AddPolygonFace(m, own.Entities(), Rectangle(-9, -9, -3, -3, 0));
    s.group = m.AddGroup(root, "", own, cgmath::Affine3<double>::Translation({1, 0, 0}), std::nullopt,
                         model::Visibility::Visible);
    if (symbols) {
      const auto plane = [&](const model::Entities& context, double z, const char* symbol) {
        m.AddSectionPlane(context, {{0, 0, z}, {0, 0, 1}}, "", symbol, model::SectionActivity::Inactive,
                          model::Visibility::Visible);
      };
      plane(root, 20, "1");
      plane(root, 21, "2");
      plane(own.Entities(), 22, "4");
    }
    auto built = m.Finish();
    EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
    return std::move(*built);
  }

  /// Opens the group for editing: tools then work in its context.
  void EnterGroup() {
    auto entered = root.Append(group);
    ASSERT_TRUE(entered.has_value());
    path = *entered;
    selection = model::Selection(path);
  }

  ToolContext Context() { return ToolContext{view, EditBinding{model, selection, path}}; }
  Pixel At(const P3& p) const {
    const std::optional<Pixel> screen = view.ProjectToScreen(p);
    EXPECT_TRUE(screen.has_value());
    return screen.value_or(Pixel{});
  }
  model::detail::ModelState& State() { return *model.State(); }
  /// The exact dump; the first one fixes the table end past which later dumps leave out the
  /// tombstones undo leaves behind.
  std::string Dump() {
    if (!tableEnd) tableEnd = State().EntityCount();
    return model::edit_testing::ExactDump(State(), *tableEnd);
  }
  std::optional<std::uint64_t> tableEnd;

  /// What the session does after a tool's change set: the query scene catches up.
  ToolAnswer Synced(ToolAnswer answer) {
    if (answer && answer->changeSet) {
      auto next = view.PrepareQueryScene(model, &*answer->changeSet);
      EXPECT_TRUE(next.has_value());
      if (next) view.InstallQueryScene(std::move(*next));
    }
    return answer;
  }

  /// The query scene of the model as it is now, built from scratch (after an undo).
  void Resync() {
    auto next = view.PrepareQueryScene(model, nullptr);
    ASSERT_TRUE(next.has_value());
    view.InstallQueryScene(std::move(*next));
  }

  /// A free edge drawn as its own "Draw line" step: the user's previous, unrelated edit.
  void DrawUnrelatedEdge() {
    auto operation = model.BeginOperation("Draw line");
    ASSERT_TRUE(operation.has_value());
    auto added = model.RootContext().AddEdge(*operation, {-9, 9, 0}, {-7, 9, 0}, std::nullopt, {});
    ASSERT_TRUE(added.has_value()) << added.error().message;
    auto committed = operation->Commit();
    ASSERT_TRUE(committed.has_value());
    Synced(ToolResult(true, std::move(*committed)));
  }
};

}  // namespace tools::annotate_testing
