// A small drawing for the Measure and Dimension tools, seen from above at a slant: an edge
// A–B along red, a longer edge C–D along red further up green, a square face off to the side,
// and a group moved by (1, 0, 0) holding an edge E–F. The fixture feeds a tool as the session does, the query scene
// catching up after each change set, with a clock the test sets.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "model/Selection.h"
#include "model/support/BuilderSupport.h"
#include "model/support/DrawingChecks.h"
#include "model/support/EditSupport.h"
#include "tools/Tool.h"
#include "tools/ToolClock.h"
#include "viewport/View.h"

namespace tools::measure_testing {

using P2 = cgmath::Point2<float>;
using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;

inline constexpr P3 kA{1, 1, 0};
inline constexpr P3 kB{3, 1, 0};
inline constexpr P3 kC{0, 3, 0};
inline constexpr P3 kD{4, 3, 0};
/// On C–D, away from its ends and its midpoint.
inline constexpr P3 kOnCD{1, 3, 0};
/// Inside the square face.
inline constexpr P3 kInFace{-3, 1, 0};
/// The group's edge in model coordinates; its own are 1 m less along red.
inline constexpr P3 kE{-1, -1, 0};
inline constexpr P3 kF{1, -1, 0};
inline constexpr V3 kGroupMove{1, 0, 0};

inline model::Model BuildDrawing(model::Group& group) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Entities root = b.RootContext();
  b.AddEdge(root, b.AddVertex(root, kA), b.AddVertex(root, kB), std::nullopt, model::EdgeFlags{});
  b.AddEdge(root, b.AddVertex(root, kC), b.AddVertex(root, kD), std::nullopt, model::EdgeFlags{});
  model::testing::AddPolygonFace(b, root, model::testing::Rectangle(-4, 0, -2, 2, 0));
  const model::ComponentDefinition own = b.AddDefinition("", {});
  b.AddEdge(own.Entities(), b.AddVertex(own.Entities(), kE - kGroupMove), b.AddVertex(own.Entities(), kF - kGroupMove),
            std::nullopt, model::EdgeFlags{});
  group = b.AddGroup(root, "", own, cgmath::Affine3<double>::Translation(kGroupMove), std::nullopt,
                     model::Visibility::Visible);
  auto built = b.Finish();
  EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
  return std::move(*built);
}

template <class ToolType>
struct Drawing {
  model::Group group;
  model::Model model;
  model::InstancePath root;
  model::InstancePath inGroup;
  /// The active path the tool is called with.
  const model::InstancePath* path = &root;
  model::Selection selection;
  viewport::View view;
  ToolType tool;
  ToolTime now{};

  Drawing()
      : model(BuildDrawing(group)),
        root(*model::InstancePath::Root(model)),
        inGroup(*root.Append(group)),
        selection(root) {
    view.Camera() = model::Camera({1, -9, 12}, {0.5, 1, 0}, {0, 0, 1}, true, 45.0);
    view.SetSize({600, 600}, {600, 600}, 1.0f);
    EXPECT_TRUE(view.BindModel(model).has_value());
  }

  ToolContext Context() {
    return ToolContext{view, EditBinding{model, selection, *path}, [this] { return now; }};
  }

  P2 Screen(const P3& p) const {
    const std::optional<P2> screen = view.ProjectToScreen(p);
    EXPECT_TRUE(screen.has_value());
    return screen.value_or(P2{});
  }

  void Sync(const model::ModelChangeSet& changes) {
    auto next = view.PrepareQueryScene(model, &changes);
    EXPECT_TRUE(next.has_value());
    if (next) view.InstallQueryScene(std::move(*next));
  }
  ToolAnswer Synced(ToolAnswer answer) {
    if (answer && answer->changeSet) Sync(*answer->changeSet);
    return answer;
  }
  void Undo() {
    auto undone = model.Undo();
    ASSERT_TRUE(undone.has_value());
    Sync(*undone);
  }

  ToolAnswer Move(const P3& p) { return tool.OnPointerMove(Context(), 0, Screen(p)); }
  ToolAnswer ClickAt(P2 press, P2 release) {
    if (auto down = tool.OnLeftButtonDown(Context(), 0, press); !down) return down;
    return Synced(tool.OnLeftButtonUp(Context(), 0, release));
  }
  ToolAnswer Click(const P3& p) {
    if (auto moved = Move(p); !moved) return moved;
    return ClickAt(Screen(p), Screen(p));
  }
  ToolAnswer Key(ToolKey key, bool repeat = false) { return Synced(tool.OnKeyDown(Context(), key, repeat, 0)); }
  /// Every character must be taken.
  void Type(std::string_view text) {
    for (const char c : text) {
      const ToolAnswer typed = tool.OnCharacter(Context(), static_cast<unsigned char>(c));
      ASSERT_TRUE(typed.has_value());
      EXPECT_TRUE(typed->handled) << "character " << c;
    }
  }
  ToolAnswer TypeAndEnter(std::string_view text) {
    Type(text);
    return Key(ToolKey::Enter);
  }

  std::string Dump() const { return model::edit_testing::ExactDump(*model.State()); }
  std::vector<model::Guide> Guides() const { return root.Context().Guides(); }
};

inline void ExpectNear(const P3& a, const P3& b, double tolerance, const char* what = "") {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

inline void ExpectNear(const V3& a, const V3& b, double tolerance, const char* what = "") {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

}  // namespace tools::measure_testing
