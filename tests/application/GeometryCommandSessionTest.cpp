// The geometry commands reach their wrappers through the session: make faces and soften
// edges, then undo and redo.
#include <gtest/gtest.h>

#include <vector>

#include "application/support/SessionFixture.h"

namespace application {
namespace {

class GeometrySession : public SessionFixture {
 protected:
  void SelectRootEdges() {
    model::Selection& selection = session.GetSelection();
    selection.Clear();
    for (const model::Edge& edge : session.GetModel().RootContext().Edges()) ASSERT_TRUE(selection.Add(edge).has_value());
  }
};

TEST_F(GeometrySession, MakeFacesAndSoftenEdgesAreUndoSteps) {
  AddEdge({0, 0, 0}, {1, 0, 0});
  AddEdge({1, 0, 0}, {1, 1, 0});
  AddEdge({1, 1, 0}, {0, 1, 0});
  AddEdge({0, 1, 0}, {0, 0, 0});
  AddEdge({1, 0, 0}, {2, 0, 1});
  AddEdge({2, 0, 1}, {2, 1, 1});
  AddEdge({2, 1, 1}, {1, 1, 0});
  Frame();
  SelectRootEdges();
  session.ResetOutcome();
  ASSERT_TRUE(session.Execute(MakeFacesAction{}).has_value());
  model::Model& model = session.GetModel();
  EXPECT_EQ(model.GetUndoName(), "Make Faces");
  EXPECT_TRUE(session.Outcome().committed);
  const std::size_t faces = model.RootContext().Faces().size();
  EXPECT_EQ(faces, 2u);  // a flat square and one folded up along x = 1
  ASSERT_EQ(session.GetSelection().Elements().size(), faces);

  // The faces fold by 45 degrees along their shared edge; the panel softens it.
  Frame();
  SelectRootEdges();
  ASSERT_TRUE(session.Execute(SoftenEdgesAction{50.0, true, false}).has_value());
  EXPECT_EQ(model.GetUndoName(), "Soften Edges");
  const auto fold = [&] {
    for (const model::Edge& edge : model.RootContext().Edges()) {
      if (edge.Start().Position().x == 1.0 && edge.End().Position().x == 1.0) return edge;
    }
    return model::Edge{};
  }();
  ASSERT_TRUE(fold.IsValid());
  EXPECT_TRUE(fold.IsSoft() && fold.IsSmooth());
  ASSERT_TRUE(session.Execute(SoftenEdgesAction{30.0, true, false}).has_value());
  EXPECT_FALSE(fold.IsSoft() || fold.IsSmooth());
  ASSERT_TRUE(session.Execute(UndoAction{}).has_value());
  EXPECT_EQ(model.GetUndoName(), "Make Faces");  // both panel changes were one step
  ASSERT_TRUE(session.Execute(UndoAction{}).has_value());
  EXPECT_TRUE(model.RootContext().Faces().empty());
  ASSERT_TRUE(session.Execute(RedoAction{}).has_value());
  EXPECT_EQ(model.RootContext().Faces().size(), faces);
}

}  // namespace
}  // namespace application
