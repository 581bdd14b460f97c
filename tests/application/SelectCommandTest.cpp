// What select all, invert and select related choose, filtered by visibility and layers.
#include <gtest/gtest.h>

#include <algorithm>

#include "application/SelectCommands.h"
#include "application/support/CommandSupport.h"

namespace application::testing {
namespace {

/// The box with one face hidden, one on a hidden layer, a text, a guide and a hidden group.
struct Layered : CommandModel {
  model::Text label;
  model::Guide guide;
  model::Group hiddenGroup;
  model::Material paint;

  // Builds everything in one Setup operation. Faces 4 and 5 are invisible for different reasons,
  // one by its own hidden flag and one through its layer, so that a test can tell whether a filter
  // looks at both.
  Layered() {
    Setup([&](model::ModelOperation& operation) {
      model::Entities root = Model().RootContext();
      EXPECT_TRUE(box[4].SetHidden(operation, true).has_value());
      auto layer = Model().CreateLayer(operation, "Off", {0, 0, 0, 1});
      // The && keeps SetVisible from running on a layer that could not be created.
      EXPECT_TRUE(layer.has_value() && layer->SetVisible(operation, false).has_value());
      EXPECT_TRUE(box[5].SetLayer(operation, *layer).has_value());
      label = *root.AddText(operation, "Note", {0, 0, 1}, {1, 0, 0}, model::TextStyle{});
      guide = *root.AddGuide(operation, {0, 0, 0}, {1, 0, 0});
      hiddenGroup = *root.AddGroup(operation);
      EXPECT_TRUE(hiddenGroup.SetHidden(operation, true).has_value());
      paint = *Model().CreateMaterial(operation, "Red", {1, 0, 0, 1}, std::nullopt);
      // Faces 0 and 3 are the visible bearers of the material, 4 and 5 the filtered ones. Faces 1
      // and 2 stay unpainted, so a match by material that took in too much would show.
      for (int i : {0, 3, 4, 5}) EXPECT_TRUE(box[i].SetMaterial(operation, paint).has_value());
      return true;
    });
  }

  // Keeps the order of Elements(), since the tests compare whole vectors and so check the order as
  // well as the content.
  std::vector<model::DrawingElement> VisibleGeometry() {
    std::vector<model::DrawingElement> visible = Model().RootContext().Elements();
    std::erase_if(visible, [](const model::DrawingElement& e) { return !e.IsVisible(); });
    return visible;
  }
};

bool Has(const std::vector<model::DrawingElement>& list, const model::DrawingElement& element) {
  return std::ranges::find(list, element) != list.end();
}

TEST(SelectAll, VisibleGeometryThenAnnotationsThenGuidesWhenShown) {
  Layered doc;
  const auto all = CollectSelectableElements(doc.Model().RootContext(), IncludeGuides::No);
  std::vector<model::DrawingElement> expected = doc.VisibleGeometry();
  // Six faces less the hidden one and the one on the hidden layer leave four. All twelve edges
  // stay, because hiding a face does not hide its edges.
  EXPECT_EQ(expected.size(), 4u + 12u);  // four faces and the twelve edges
  expected.push_back(doc.label);
  EXPECT_EQ(all, expected);
  // Appended after the label, so the comparison also fixes guides as the last part of the list.
  expected.push_back(doc.guide);
  EXPECT_EQ(CollectSelectableElements(doc.Model().RootContext(), IncludeGuides::Yes), expected);
  EXPECT_FALSE(Has(all, doc.box[4]));
  EXPECT_FALSE(Has(all, doc.box[5]));
  EXPECT_FALSE(Has(all, doc.hiddenGroup));
}

TEST(SelectRelated, ModesFollowConnectionsAndTheHiddenDisplay) {
  Layered doc;
  doc.Select({doc.box[0]});
  const HiddenShown none{};
  // The first flag alone reveals face 4, which is hidden itself. Face 5 stays out even then, as
  // its layer is what hides it.
  const HiddenShown geometry{true, false};

  // The second argument picks the mode by number: the calls below use 0 for everything connected,
  // 1 for edges, 2 for faces, 3 for the bounding edges and 4 for the same material.
  const auto connected = SelectRelated(doc.edit, 0, none);
  EXPECT_TRUE(Has(connected, doc.box[1]));
  EXPECT_FALSE(Has(connected, doc.box[4]));  // hidden
  EXPECT_FALSE(Has(connected, doc.box[5]));  // on a hidden layer
  const auto shown = SelectRelated(doc.edit, 0, geometry);
  EXPECT_TRUE(Has(shown, doc.box[4]));
  EXPECT_FALSE(Has(shown, doc.box[5]));

  const auto faces = SelectRelated(doc.edit, 2, none);
  EXPECT_TRUE(std::ranges::all_of(faces, [](const auto& e) { return e.Kind() == model::EntityKind::Face; }));
  // Four is the number of visible faces in the box, so the selected face itself is part of the
  // result.
  EXPECT_EQ(faces.size(), 4u);
  const auto edges = SelectRelated(doc.edit, 1, none);
  EXPECT_TRUE(std::ranges::all_of(edges, [](const auto& e) { return e.Kind() == model::EntityKind::Edge; }));
  // All twelve edges, not just the four around the selected face: the search goes on through the
  // connected geometry.
  EXPECT_EQ(edges.size(), 12u);

  const auto bounding = SelectRelated(doc.edit, 3, none);
  // The face is counted twice because the result is not freed of duplicates; a caller must cope
  // with the repeated element.
  ASSERT_EQ(bounding.size(), 1u + 1u + 4u);  // the face, AdjacentElements' own face, its four edges
  EXPECT_EQ(bounding[0], doc.box[0]);

  // The selected hidden face stays; the same material leaves out hidden and layered faces.
  doc.Select({doc.box[4], doc.box[0]});
  EXPECT_TRUE(Has(SelectRelated(doc.edit, 2, none), doc.box[4]));
  const auto same = SelectRelated(doc.edit, 4, none);
  // Face 4 is selected and has the material, yet it drops out here, whereas mode 2 above kept it.
  EXPECT_EQ(same, (std::vector<model::DrawingElement>{doc.box[0], doc.box[3]}));
  const auto sameShown = SelectRelated(doc.edit, 4, geometry);
  // The selection was made as 4, 0 but the result runs 0, 3, 4, so it does not follow the order of
  // selecting.
  EXPECT_EQ(sameShown, (std::vector<model::DrawingElement>{doc.box[0], doc.box[3], doc.box[4]}));

  // With only an edge selected there is no face whose bounds could be collected, and mode 5 finds
  // nothing either.
  doc.Select({doc.Model().RootContext().Edges().front()});
  EXPECT_TRUE(SelectRelated(doc.edit, 3, none).empty());
  EXPECT_TRUE(SelectRelated(doc.edit, 5, none).empty());
}

}  // namespace
}  // namespace application::testing
