// The shared record of the transform tools: when it stays current (selection order, undo, the
// tool's own commit, the edit path and its exact transformation), what its preview draws with
// and without copying, the object a pick under the pointer stands for, and the plane basis.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <variant>
#include <vector>

#include "model/Entities.h"
#include "model/ModelOperation.h"
#include "tools/PlaneBasis.h"
#include "tools/TransformTargets.h"
#include "tools/transform/TransformSupport.h"

namespace tools {
namespace {

using namespace transform_testing;

/// Every world point of the overlay's line items, in order.
std::vector<P3> LinePoints(const viewport::View& view) {
  std::vector<P3> points;
  for (const viewport::OverlayItem& item : view.OverlayItems()) {
    if (const auto* primitive = std::get_if<viewport::OverlayPrimitive>(&item)) {
      // The preview draws face triangles as well as lines, and both kinds use the mapped corners.
      // Skipping the other kinds means that a point found by Holds comes from a drawn edge.
      if (primitive->kind != viewport::OverlayPrimitiveKind::Lines) continue;
      points.insert(points.end(), primitive->points.begin(), primitive->points.end());
    }
  }
  return points;
}

bool Holds(const std::vector<P3>& points, const P3& p) {
  for (const P3& q : points) {
    if (cgmath::Length(q - p) < 1e-9) return true;
  }
  return false;
}

// An ASSERT in here leaves just this helper, so the calling test runs on after a failed commit,
// marked as failed. CatchUp comes last because IsCurrent is false while the query scene is behind
// the model; without it the tests would see staleness for the wrong reason.
void Commit(TransformScene& s, const std::function<void(model::ModelOperation&)>& edit) {
  auto operation = s.model.BeginOperation("edit");
  ASSERT_TRUE(operation.has_value());
  edit(*operation);
  ASSERT_TRUE(operation->Commit().has_value());
  s.CatchUp();
}

TEST(TransformTargets, IsCurrentFollowsTheSelectionTheHistoryAndTheEditPath) {
  enum class Then { Nothing, Reorder, UndoAfterCommit, OwnCommitRemembered, EnterGroup, NudgeGroup };
  const struct {
    const char* name;
    bool capture;
    Then then;
    bool current;
  } cases[] = {
      {"never filled", false, Then::Nothing, true},
      {"just taken", true, Then::Nothing, true},
      {"the same elements reordered", true, Then::Reorder, false},
      {"an undo after a commit", true, Then::UndoAfterCommit, false},
      {"its own commit, then remembered", true, Then::OwnCommitRemembered, true},
      {"another edit path", true, Then::EnterGroup, false},
      {"the path's transformation off in its last bit", true, Then::NudgeGroup, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransformScene s;
    // The group's own face is what the nudge case edits from inside.
    if (c.then == Then::NudgeGroup) s.EditIn(s.inGroup);
    if (c.then == Then::NudgeGroup) {
      s.Select({s.groupFace});
    } else {
      s.Select({s.squareEdges[0], s.squareEdges[1]});
    }
    TransformTargets targets;
    // With capture off the record stays as constructed, and the first row expects that to count as
    // current: a record without targets has nothing that could go stale.
    if (c.capture) targets.Capture(s.Context(), std::nullopt);
    switch (c.then) {
      case Then::Nothing:
        break;
      case Then::Reorder:
        // The elements are the same and their order alone differs, so a comparison that ignores
        // order would report the record as current here.
        s.Select({s.squareEdges[1], s.squareEdges[0]});
        break;
      case Then::UndoAfterCommit:
        Commit(s, [&](model::ModelOperation& op) {
          ASSERT_TRUE(s.model.RootContext()
                          .TransformEntities(op, targets.elements, Affine::Translation({0, 0, 1}))
                          .has_value());
        });
        // Brings the record up to the committed revision, which the next check confirms. From
        // there the undo is the one change left that can make it stale.
        targets.RememberSelection(s.Context());
        ASSERT_TRUE(targets.IsCurrent(s.Context()));
        ASSERT_TRUE(s.model.Undo().has_value());
        s.CatchUp();
        break;
      case Then::OwnCommitRemembered:
        Commit(s, [&](model::ModelOperation& op) {
          ASSERT_TRUE(s.model.RootContext()
                          .TransformEntities(op, targets.elements, Affine::Translation({0, 0, 1}))
                          .has_value());
        });
        // Even the tool's own commit makes the record stale until it is remembered. The selection
        // then moves to another edge first, so the final true shows that RememberSelection takes
        // in the selection as it stands, not just the revision.
        ASSERT_FALSE(targets.IsCurrent(s.Context()));
        s.Select({s.loose});
        targets.RememberSelection(s.Context());
        break;
      case Then::EnterGroup:
        s.EditIn(s.inGroup);
        break;
      case Then::NudgeGroup: {
        const double x = s.group.Transformation().translation.x;
        // The gap between two neighbouring doubles is itself exact, so x + step lands on the very
        // next value and the equality check below can be exact. A comparison of transformations
        // with a tolerance would miss this step.
        const double step = std::nextafter(x, 10.0) - x;
        Commit(s, [&](model::ModelOperation& op) {
          const std::vector<model::DrawingElement> group{s.group};
          ASSERT_TRUE(
              s.model.RootContext().TransformEntities(op, group, Affine::Translation({step, 0, 0})).has_value());
        });
        ASSERT_EQ(s.inGroup.Transformation().translation.x, std::nextafter(x, 10.0));
        // The revision is made current, so only the transformation differs.
        targets.RememberSelection(s.Context());
        break;
      }
    }
    // NudgeGroup expects false although RememberSelection ran just before, so that call must leave
    // the captured transformation of the edit path as it was.
    EXPECT_EQ(targets.IsCurrent(s.Context()), c.current);
  }
}

TEST(TransformTargets, ARecordIsStaleWhileTheQuerySceneLagsAndWithoutAModel) {
  TransformScene s;
  TransformTargets targets;
  // The same unfilled record counts as current with a model and as stale without one, so the
  // absence of a model matters even when there are no targets.
  EXPECT_FALSE(targets.IsCurrent(ToolContext{s.view, std::nullopt}));
  auto operation = s.model.BeginOperation("edit");
  ASSERT_TRUE(operation.has_value());
  const std::vector<model::DrawingElement> edge{s.loose};
  ASSERT_TRUE(s.model.RootContext().TransformEntities(*operation, edge, Affine::Translation({0, 1, 0})).has_value());
  ASSERT_TRUE(operation->Commit().has_value());
  // The record has no targets, so the edit cannot have touched them; the query scene still at the
  // older revision is what makes the answer false. CatchUp alone turns it back to true, with no
  // new capture.
  EXPECT_FALSE(targets.IsCurrent(s.Context()));
  s.CatchUp();
  EXPECT_TRUE(targets.IsCurrent(s.Context()));
}

TEST(TransformTargets, DrawPreviewStretchesAttachedEdgesOrMovesACopyWhole) {
  const Affine lift = Affine::Translation({0, 0, 5});
  const struct {
    const char* name;
    Affine transform;
    bool copying;
    bool spurStretched;  // the spur from the fixed (4, 4) to the lifted corner
    bool cornerLifted;
  } cases[] = {
      {"moving", lift, false, true, true},
      {"copying", lift, true, false, true},
      {"identity", Affine::Identity(), false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransformScene s;
    // The spur is not part of this selection but shares the corner (2, 2, 0) with the square. A
    // move therefore drags one end of it, while a copy leaves it where it is.
    s.Select(s.SquareWithEdges());
    TransformTargets targets;
    targets.Capture(s.Context(), std::nullopt);
    ASSERT_FALSE(targets.faceTriangles.empty());
    s.view.ResetOverlay();
    s.view.SetOverlayColor(0.2f, 0.4f, 0.6f, 1.0f);
    targets.DrawPreview(s.view, c.transform, c.copying);
    const std::vector<P3> lines = LinePoints(s.view);
    EXPECT_EQ(Holds(lines, {2, 2, 5}), c.cornerLifted);
    EXPECT_EQ(Holds(lines, {2, 2, 0}), !c.cornerLifted);
    // For the spur's fixed end, moving gives true || false, so the stretched spur is drawn;
    // copying gives false || false, so the spur is left out; identity gives false || true, so it
    // is drawn in place.
    EXPECT_EQ(Holds(lines, {4, 4, 0}), c.spurStretched || !c.cornerLifted);
    EXPECT_FALSE(Holds(lines, {4, 4, 5}));
    // The caller's colour stays on every item, the face triangles mapped as well.
    bool triangles = false;
    for (const viewport::OverlayItem& item : s.view.OverlayItems()) {
      const auto* primitive = std::get_if<viewport::OverlayPrimitive>(&item);
      if (primitive == nullptr) continue;
      EXPECT_EQ(primitive->color[1], 0.4f);
      if (primitive->kind != viewport::OverlayPrimitiveKind::Triangles) continue;
      triangles = true;
      for (const P3& p : primitive->points) EXPECT_EQ(p.z, c.cornerLifted ? 5.0 : 0.0);
    }
    EXPECT_TRUE(triangles);
  }
}

TEST(TransformTargets, SelectCopiesKeepsTheRecordCurrentAlsoWhenTheSelectionRefusesThem) {
  const struct {
    const char* name;
    bool foreign;  // copies from outside the selection's context
  } cases[] = {{"copies selected", false}, {"copies refused", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransformScene s;
    s.Select({s.loose});
    TransformTargets targets;
    targets.Capture(s.Context(), std::nullopt);
    Commit(s, [&](model::ModelOperation& op) {
      const std::vector<model::DrawingElement> edge{s.loose};
      ASSERT_TRUE(s.model.RootContext().TransformEntities(op, edge, Affine::Translation({0, 1, 0})).has_value());
    });
    const std::vector<model::DrawingElement> copies = c.foreign ? std::vector<model::DrawingElement>{s.groupFace}
                                                                : std::vector<model::DrawingElement>{s.spur, s.square};
    const std::string refusal = targets.SelectCopies(s.Context(), copies);
    EXPECT_EQ(refusal.empty(), !c.foreign) << refusal;
    // The commit above moved the model past the captured revision. SelectCopies has to take in the
    // new revision on both outcomes; returning early on a refusal would leave the record stale.
    EXPECT_TRUE(targets.IsCurrent(s.Context()));
    const std::vector<model::DrawingElement> expected =
        c.foreign ? std::vector<model::DrawingElement>{s.loose} : copies;
    ASSERT_EQ(s.selection.Elements().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(s.selection.Elements()[i] == expected[i]);
  }
}

TEST(TransformTargets, ResetForgetsTargetsAndFrame) {
  TransformScene s;
  s.Select(s.SquareWithEdges());
  TransformTargets targets;
  targets.Capture(s.Context(), std::nullopt);
  targets.frame = Affine::Translation({1, 0, 0});
  targets.cameraDependent = true;
  targets.Reset();
  EXPECT_TRUE(targets.elements.empty());
  EXPECT_TRUE(targets.segmentPoints.empty());
  EXPECT_TRUE(targets.movingPoints.empty());
  EXPECT_EQ(targets.frame, Affine::Identity());
  EXPECT_TRUE(targets.frameBox.IsEmpty());
  EXPECT_FALSE(targets.cameraDependent);
  EXPECT_FALSE(targets.stamp.Path().has_value());
  s.Select({s.loose});
  EXPECT_TRUE(targets.IsCurrent(s.Context()));
}

TEST(TransformTargetUnderPointer, TakesTheStepInsideTheContextAndNothingOutsideIt) {
  TransformScene s;
  const model::InstancePath faceInGroup = *s.inGroup.WithLeaf(s.groupFace);
  const model::InstancePath rootEdge = *s.root.WithLeaf(s.loose);
  const struct {
    const char* name;
    std::optional<model::InstancePath> hit;
    const model::InstancePath* editPath;
    std::optional<model::DrawingElement> expected;
  } cases[] = {
      {"no hit", std::nullopt, &s.root, std::nullopt},
      {"a root edge from the root", rootEdge, &s.root, s.loose},
      {"a face in a closed group", faceInGroup, &s.root, s.group},
      {"a face in the open group", faceInGroup, &s.inGroup, s.groupFace},
      {"root geometry outside the open group", rootEdge, &s.inGroup, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The answer is the first step of the hit path past the edit path: with the root open that is
    // the group, with the group open it is the face. A hit path that does not run through the edit
    // path gives nothing.
    const std::optional<model::DrawingElement> element = TransformTargetUnderPointer(c.hit, *c.editPath);
    ASSERT_EQ(element.has_value(), c.expected.has_value());
    if (element) EXPECT_TRUE(*element == *c.expected);
  }
}

TEST(PlaneBasis, IsOrthonormalAndRightHandedForEveryAxis) {
  // The axes have length 1, for example 0.48² + 0.6² + 0.64² = 0.2304 + 0.36 + 0.4096 = 1. Both
  // directions along z are included, where a basis made by a cross product with z would collapse
  // to zero.
  const V3 axes[] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0.6, 0, 0.8}, {0.6, 0.0, -0.8}, {-0.48, 0.6, 0.64}};
  for (const V3& n : axes) {
    SCOPED_TRACE(testing::Message() << n.x << " " << n.y << " " << n.z);
    const auto [b1, b2] = PlaneBasis(n);
    EXPECT_NEAR(cgmath::Length(b1), 1.0, 1e-12);
    EXPECT_NEAR(cgmath::Length(b2), 1.0, 1e-12);
    EXPECT_NEAR(cgmath::Dot(b1, b2), 0.0, 1e-12);
    EXPECT_NEAR(cgmath::Dot(b1, n), 0.0, 1e-12);
    EXPECT_NEAR(cgmath::Dot(b2, n), 0.0, 1e-12);
    // For orthonormal vectors this triple product is 1 or -1, and the sign tells the handedness. A
    // fixed basis of x and y would give -1 for the axis (0, 0, -1).
    EXPECT_NEAR(cgmath::Dot(cgmath::Cross(b1, b2), n), 1.0, 1e-12);
  }
}

}  // namespace
}  // namespace tools
