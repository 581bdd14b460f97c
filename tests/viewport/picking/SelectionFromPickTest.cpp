// The selection a click makes: the clicked element or its container, what a face or a curve
// edge brings along, a click on the selection, the section filter and a refused add.
#include "viewport/SelectionFromPick.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"

namespace viewport {
namespace {

using P3 = cgmath::Point3<double>;
using model::testing::Rectangle;

// In the root: face A (x 0..2) and face B (x 2..3) sharing the soft edge x = 2, an open
// chain of three edges in one curve, and a group whose context holds one face.
struct ClickModel {
  // Declared first, so it is initialized first and destroyed last; the handles and the path below
  // name elements of it.
  model::Model model;
  model::Face faceA;
  model::Face faceB;
  model::Edge softEdge;
  model::Edge hardEdgeOfA;
  std::vector<model::Edge> curveEdges;
  model::Group group;
  model::Face faceInGroup;
  model::InstancePath root;

  // With sectionPlane false the model holds no cut, so the same geometry serves the tests with and
  // without a section filter. Handles from the builder stay usable after the finished model is
  // moved into the struct.
  static ClickModel Make(bool sectionPlane) {
    model::ModelBuilder builder = model::testing::MakeBuilder();
    const model::Entities root = builder.RootContext();
    const P3 p[6] = {{0, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 0}, {0, 1, 0}};
    std::vector<model::Vertex> v;
    for (const P3& point : p) v.push_back(builder.AddVertex(root, point));
    // The soft argument sets both flags, so e14 is soft and smooth while the other six edges are
    // hard. The indices point into v, which follows the order of p.
    const auto edge = [&](int a, int b, bool soft) {
      return builder.AddEdge(root, v[a], v[b], std::nullopt, model::EdgeFlags{.soft = soft, .smooth = soft});
    };
    const model::Edge e01 = edge(0, 1, false);
    const model::Edge e14 = edge(1, 4, true);
    const model::Edge e45 = edge(4, 5, false);
    const model::Edge e50 = edge(5, 0, false);
    const model::Edge e12 = edge(1, 2, false);
    const model::Edge e23 = edge(2, 3, false);
    const model::Edge e34 = edge(3, 4, false);
    const auto use = [&](const model::Edge& e, bool reversed) {
      return builder.AddEdgeUse(root, e, reversed ? model::UseDirection::Reversed : model::UseDirection::Forward);
    };
    // Both loops run counterclockwise seen from +z, each use starting where the one before it
    // ended. A walks the shared edge from vertex 1 to 4; B needs it from 4 to 1 to close
    // 1-2-3-4-1, hence the reversed use. The faces share one edge object, not two coincident ones.
    const std::vector<model::EdgeUse> usesA{use(e01, false), use(e14, false), use(e45, false), use(e50, false)};
    const std::vector<model::EdgeUse> usesB{use(e12, false), use(e23, false), use(e34, false), use(e14, true)};
    const std::vector<model::Loop> loopA{builder.AddLoop(root, usesA)};
    const std::vector<model::Loop> loopB{builder.AddLoop(root, usesB)};
    const model::Face faceA = builder.AddFace(root, loopA, std::nullopt, model::Visibility::Visible, std::nullopt);
    const model::Face faceB = builder.AddFace(root, loopB, std::nullopt, model::Visibility::Visible, std::nullopt);

    std::vector<model::Vertex> chain;
    // Vertices at x = 5, 6, 7 and 8, clear of both faces, give three edges end to end.
    for (int i = 0; i < 4; ++i) chain.push_back(builder.AddVertex(root, {5.0 + i, 0, 0}));
    std::vector<model::Edge> curveEdges;
    for (int i = 0; i < 3; ++i) {
      curveEdges.push_back(builder.AddEdge(root, chain[i], chain[i + 1], std::nullopt, model::EdgeFlags{}));
    }
    // Membership in this curve is what makes a click on one of the three edges select them all;
    // hardEdgeOfA has none and comes alone.
    builder.AddCurve(root, curveEdges);

    const model::ComponentDefinition definition = builder.AddDefinition("Group", model::ContextReservation{});
    const model::Face faceInGroup =
        model::testing::AddPolygonFace(builder, definition.Entities(), Rectangle(0, 0, 1, 1, 0));
    // The face lives in the definition's context, so InGroup reaches it by a path that goes
    // through this group.
    const model::Group group = builder.AddGroup(root, "Group", definition, cgmath::Affine3<double>::Identity(),
                                                std::nullopt, model::Visibility::Visible);
    if (sectionPlane) {
      // Keeps x <= 1.9: B and the shared edge lie wholly on the cut side, A crosses the plane.
      builder.AddSectionPlane(root, cgmath::Plane3<double>{{1.9, 0, 0}, {-1, 0, 0}}, "Cut", "S1",
                              model::SectionActivity::Active, model::Visibility::Visible);
    }
    auto finished = builder.Finish();
    // EXPECT records the failure and goes on, because ASSERT cannot return from a function that
    // has a result. The conditional keeps error() from being read on success.
    EXPECT_TRUE(finished.has_value()) << (finished ? "" : finished.error().message);
    model::Model model = std::move(*finished);
    // Must come before the return statement, which moves the model away first. The local variable
    // does not hide the namespace of the same name: a name before :: is looked up without regard
    // to variables.
    model::InstancePath rootPath = *model::InstancePath::Root(model);
    return ClickModel{std::move(model), faceA, faceB, e14, e01, curveEdges, group, faceInGroup, std::move(rootPath)};
  }

  // Both helpers dereference their results unchecked, so pass only a leaf for which the path can
  // be made: an element of the root here, one of the group's definition in InGroup.
  model::InstancePath At(const model::DrawingElement& leaf) const { return *root.WithLeaf(leaf); }
  model::InstancePath InGroup(const model::DrawingElement& leaf) const { return *root.Append(group)->WithLeaf(leaf); }
};

// Converts face, edge and group handles to the vector type that selection.Elements() is compared
// with. The call's parentheses also keep the commas of the braced list from splitting the
// arguments of EXPECT_EQ.
std::vector<model::DrawingElement> Elements(std::initializer_list<model::DrawingElement> elements) { return elements; }

// The elements go in one by one, and the selection gives them back in that order, which the vector
// comparisons rely on. Each must belong to the context that path names, or Add reports an error.
document::EditContext ContextWith(const model::InstancePath& path, std::initializer_list<model::DrawingElement> selected) {
  document::EditContext context(path);
  for (const model::DrawingElement& element : selected) EXPECT_TRUE(context.selection.Add(element).has_value());
  return context;
}

TEST(SelectionFromPickTest, AClickSelectsWhatItMeansInTheContext) {
  const ClickModel m = ClickModel::Make(false);
  struct Case {
    const char* name;
    std::optional<model::InstancePath> picked;
    bool faceWithEdges;
    std::vector<model::DrawingElement> expected;
  };
  const Case cases[] = {
      {"no hit empties the selection", std::nullopt, true, {}},
      {"a leafless path at the context's depth", m.root, true, {}},
      {"a face in a group selects the group", m.InGroup(m.faceInGroup), true, Elements({m.group})},
      {"a face with hidden geometry hidden brings its soft surface and visible soft edges", m.At(m.faceA), true,
       Elements({m.faceA, m.faceB, m.softEdge})},
      {"a face with hidden geometry shown comes alone", m.At(m.faceA), false, Elements({m.faceA})},
      {"an edge of a curve selects the whole curve", m.At(m.curveEdges[1]), true,
       Elements({m.curveEdges[0], m.curveEdges[1], m.curveEdges[2]})},
      {"an edge outside a curve comes alone", m.At(m.hardEdgeOfA), false, Elements({m.hardEdgeOfA})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with a selected edge that no case picks, so every expected result differs from it and
    // a selection left unchanged would be noticed.
    const document::EditContext current = ContextWith(m.root, {m.curveEdges[0]});
    const auto next = SelectionFromPick(current, c.picked, c.faceWithEdges, std::nullopt);
    ASSERT_TRUE(next.has_value()) << next.error().message;
    EXPECT_EQ(next->path, m.root);
    // Order counts: the clicked face comes first, then its neighbour, then the soft edge. The
    // curve comes in chain order although its middle edge was clicked.
    EXPECT_EQ(next->selection.Elements(), c.expected);
  }
}

TEST(SelectionFromPickTest, ClickingASelectedElementKeepsTheWholeSelection) {
  const ClickModel m = ClickModel::Make(false);
  const document::EditContext current = ContextWith(m.root, {m.faceB, m.group, m.hardEdgeOfA});
  // The second pick is a face that is not itself selected. It counts as a click on the selection
  // because it resolves to m.group, which is.
  for (const model::InstancePath& picked : {m.At(m.hardEdgeOfA), m.InGroup(m.faceInGroup)}) {
    const auto next = SelectionFromPick(current, picked, true, std::nullopt);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->selection.Elements(), Elements({m.faceB, m.group, m.hardEdgeOfA}));
  }
}

TEST(SelectionFromPickTest, TheSectionFilterDropsWhatTheCutRemovesFromAFace) {
  const ClickModel m = ClickModel::Make(true);
  const document::EditContext current(m.root);
  const SectionFilter filter{m.model.RootContext()};
  // A spans x from 0 to 2 and keeps a part at x <= 1.9, so it stays. B starts at x = 2 and the
  // shared edge lies there, so both drop out.
  const auto filtered = SelectionFromPick(current, m.At(m.faceA), true, filter);
  ASSERT_TRUE(filtered.has_value());
  EXPECT_EQ(filtered->selection.Elements(), Elements({m.faceA}));
  // The plane is active in the model here too; without a filter argument it has no effect on the
  // expansion.
  const auto unfiltered = SelectionFromPick(current, m.At(m.faceA), true, std::nullopt);
  ASSERT_TRUE(unfiltered.has_value());
  EXPECT_EQ(unfiltered->selection.Elements(), Elements({m.faceA, m.faceB, m.softEdge}));
  // The filter applies only to a face's expansion.
  const auto edge = SelectionFromPick(current, m.At(m.softEdge), true, filter);
  ASSERT_TRUE(edge.has_value());
  EXPECT_EQ(edge->selection.Elements(), Elements({m.softEdge}));
}

TEST(SelectionFromPickTest, ARefusedAddFailsWithTheModelsMessageAndLeavesTheContext) {
  const ClickModel m = ClickModel::Make(false);
  // Inside the group, a hit on a root face names an element of another context.
  const model::InstancePath groupPath = *m.root.Append(m.group);
  // The context lies one level below the root, while the pick ends in the root itself. No
  // container inside the context can stand for faceA, so the face itself is added, and that fails.
  const document::EditContext current = ContextWith(groupPath, {m.faceInGroup});
  const auto next = SelectionFromPick(current, m.At(m.faceA), false, std::nullopt);
  ASSERT_FALSE(next.has_value());
  EXPECT_EQ(next.error().code, document::DocumentErrorCode::kFailed);
  EXPECT_EQ(next.error().message, "selected element does not belong to the active context");
  EXPECT_EQ(current.selection.Elements(), Elements({m.faceInGroup}));
}

}  // namespace
}  // namespace viewport
