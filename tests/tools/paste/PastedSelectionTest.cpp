// The selection a paste leaves, built in one pass, is the one that clearing and adding each
// pasted element in turn (skipping those refused) gives.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/Selection.h"
#include "model/support/BuilderSupport.h"
#include "tools/src/paste/PastedSelection.h"

namespace tools {
namespace {

/// Clear, then Add per element, an element that cannot be added skipped.
std::vector<model::DrawingElement> OneByOne(model::Selection selection,
                                            const std::vector<model::DrawingElement>& pasted) {
  // The parameter is a copy, so clearing it leaves the caller's selection, with its earlier
  // content, for SelectPasted to replace.
  selection.Clear();
  // The cast drops the answer on purpose: a refused element is passed over and the loop goes on to
  // the next one.
  for (const model::DrawingElement& element : pasted) (void)selection.Add(element);
  return selection.Elements();
}

TEST(PastedSelection, MatchesAddingEachElementInTurn) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Entities root = b.RootContext();
  std::vector<model::DrawingElement> top;
  // Four separate edges, each one unit long along y at x = 0, 1, 2 and 3, so no two share a
  // vertex.
  for (int i = 0; i < 4; ++i) {
    top.push_back(b.AddEdge(root, b.AddVertex(root, {double(i), 0, 0}), b.AddVertex(root, {double(i), 1, 0}),
                            std::nullopt, model::EdgeFlags{}));
  }
  const model::ComponentDefinition definition = b.AddDefinition("", model::ContextReservation{});
  const model::Entities inside = definition.Entities();
  // This edge belongs to the definition's own entities, not to the root. A selection at the root
  // refuses it, while one at the group's path can hold it; the cases use it for both sides.
  const model::DrawingElement nested =
      b.AddEdge(inside, b.AddVertex(inside, {0, 0, 1}), b.AddVertex(inside, {1, 0, 1}), std::nullopt, {});
  const model::Group group =
      b.AddGroup(root, "", definition, cgmath::Affine3<double>::Identity(), std::nullopt, model::Visibility::Visible);
  auto built = b.Finish();
  ASSERT_TRUE(built.has_value()) << built.error().message;
  model::Model model = std::move(*built);
  const model::InstancePath rootPath = *model::InstancePath::Root(model);
  const model::InstancePath groupPath = *rootPath.Append(group);

  struct Case {
    const char* name;
    bool inGroup;  ///< the selection's context is the group's, else the root
    std::vector<model::DrawingElement> before;
    std::vector<model::DrawingElement> pasted;
  };
  // The expected list is worked out by OneByOne, so a row gives input alone. With top[1], nested,
  // top[3] at the root, nested is skipped and the two root edges stay in that order. A non-empty
  // `before` shows that old content is dropped, also when nothing is pasted.
  const Case cases[] = {
      {"in order, replacing the selection", false, {top[3]}, {top[0], top[1], top[2]}},
      {"an element twice", false, {}, {top[2], top[0], top[2], top[1]}},
      {"one the context does not hold", false, {top[0]}, {top[1], nested, top[3]}},
      {"nothing pasted", false, {top[0], top[1]}, {}},
      {"none held by the selection's context", true, {nested}, {top[0], top[1]}},
      {"the group itself and what it holds", true, {}, {group, nested}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model::Selection selection(c.inGroup ? groupPath : rootPath);
    // The starting elements must be accepted, or the case would not test what its name says.
    for (const model::DrawingElement& element : c.before) ASSERT_TRUE(selection.Add(element).has_value());
    const std::vector<model::DrawingElement> expected = OneByOne(selection, c.pasted);
    detail::SelectPasted(selection, c.pasted);
    // Vectors are compared, so the order of the elements counts as well as which ones are there.
    EXPECT_EQ(selection.Elements(), expected);
  }
}

}  // namespace
}  // namespace tools
