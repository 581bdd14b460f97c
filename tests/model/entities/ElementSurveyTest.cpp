// The survey of a list of drawing elements against one walk through their handles, on lists
// short enough for one range and long enough for the shared pool, with the odd element out
// (another layer, a paint, a flag, an erased element, an annotation, an element of another
// model) at the start, in the middle and at the end.
#include "model/ElementSurvey.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "model/Entities.h"
#include "model/Entity.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "model/Solids.h"
#include "model/support/BuilderSupport.h"

namespace model::testing {
namespace {

bool IsAnnotation(EntityKind kind) {
  return kind == EntityKind::Guide || kind == EntityKind::Text || kind == EntityKind::LinearDimension ||
         kind == EntityKind::SectionPlane;
}

std::optional<Material> PaintOf(const DrawingElement& element) {
  if (!element.IsValid()) return std::nullopt;
  switch (element.Kind()) {
    case EntityKind::Edge: return Edge(element.State(), element.Id()).Material();
    case EntityKind::Face: return Face(element.State(), element.Id()).Material();
    case EntityKind::Group: return Group(element.State(), element.Id()).Material();
    case EntityKind::ComponentInstance:
      return ComponentInstance(element.State(), element.Id(), EntityKind::ComponentInstance).Material();
    default: return std::nullopt;
  }
}

std::optional<Layer> LayerOf(const DrawingElement& element) {
  return element.IsValid() ? element.Layer() : std::nullopt;
}

/// The answers read element by element through the handles.
ElementSurvey WalkedSurvey(const std::vector<DrawingElement>& elements) {
  ElementSurvey survey;
  std::vector<DrawingElement> sized;
  for (const DrawingElement& element : elements) {
    survey.sameLayer = survey.sameLayer && LayerOf(element) == LayerOf(elements.front());
    survey.sameMaterial = survey.sameMaterial && PaintOf(element) == PaintOf(elements.front());
    const bool valid = element.IsValid();
    if (element.Kind() == EntityKind::Edge && valid) {
      const Edge edge(element.State(), element.Id());
      ++survey.edges;
      survey.soft += edge.IsSoft() ? 1 : 0;
      survey.smooth += edge.IsSmooth() ? 1 : 0;
    } else {
      survey.allEdges = false;
    }
    survey.allTexts = survey.allTexts && element.Kind() == EntityKind::Text && valid;
    if (!IsAnnotation(element.Kind())) sized.push_back(element);
  }
  survey.bounds = ElementsBounds(sized);
  return survey;
}

void ExpectSameSurvey(const ElementSurvey& got, const ElementSurvey& want) {
  EXPECT_EQ(got.sameLayer, want.sameLayer);
  EXPECT_EQ(got.sameMaterial, want.sameMaterial);
  EXPECT_EQ(got.allEdges, want.allEdges);
  EXPECT_EQ(got.allTexts, want.allTexts);
  EXPECT_EQ(got.edges, want.edges);
  EXPECT_EQ(got.soft, want.soft);
  EXPECT_EQ(got.smooth, want.smooth);
  ASSERT_EQ(got.bounds.has_value(), want.bounds.has_value());
  if (want.bounds) {
    EXPECT_EQ(got.bounds->min, want.bounds->min);
    EXPECT_EQ(got.bounds->max, want.bounds->max);
  }
}

constexpr int kEdges = 150'000;  // well past the length the shared pool takes

/// A row of loose edges, some soft or smooth, then a few faces, a group, a guide and a text.
struct Row {
  Model model;
  Layer layer;
  Material paint;
};

Row MakeRow() {
  ModelBuilder builder = MakeBuilder();
  const Entities root = builder.RootContext();
  const Layer layer = builder.AddLayer("Walls", {1, 0, 0, 1}, Visibility::Visible);
  const Material paint = builder.AddMaterial("Red", {1, 0, 0, 1}, std::nullopt);
  Vertex last = builder.AddVertex(root, {0, 0, 0});
  for (int i = 1; i <= kEdges; ++i) {
    // The row dips below the ground once, far into the list.
    const Vertex next = builder.AddVertex(root, {double(i), 0, i == 120'000 ? -3.0 : 0.0});
    builder.AddEdge(root, last, next, std::nullopt, EdgeFlags{i % 7 == 0, i % 11 == 0, false});
    last = next;
  }
  for (int i = 0; i < 3; ++i) AddPolygonFace(builder, root, Rectangle(i, 2, i + 1, 3, 0));
  const ComponentDefinition definition = builder.AddDefinition("Box", {});
  AddPolygonFace(builder, definition.Entities(), Rectangle(0, 0, 1, 1, 0));
  builder.AddGroup(root, "", definition, cgmath::Affine3<double>::Translation({0, 0, 9}), std::nullopt,
                   Visibility::Visible);
  builder.AddGuide(root, {0, 0, 50}, {1, 0, 0}, Visibility::Visible);
  builder.AddText(root, "Note", {0, -40, 0}, {0, 0, 1}, std::nullopt, Visibility::Visible, TextStyle{});
  builder.AddText(root, "Other", {0, 40, 0}, {0, 0, 1}, std::nullopt, Visibility::Visible, TextStyle{});
  auto finished = builder.Finish();
  if (!finished) ADD_FAILURE() << finished.error().message;
  return {std::move(*finished), layer, paint};
}

TEST(ElementSurveyTest, AnswersAsOneWalkThroughTheHandlesWhereverTheOddElementLies) {
  Row row = MakeRow();
  const std::vector<DrawingElement> all = row.model.RootContext().Elements();
  // The row's edges come first, as they were made first.
  ASSERT_GT(all.size(), std::size_t{kEdges});
  const std::vector<DrawingElement> edges(all.begin(), all.begin() + kEdges);
  std::vector<DrawingElement> faces;
  for (const DrawingElement& element : all) {
    if (element.Kind() != EntityKind::Edge) faces.push_back(element);
  }
  for (const DrawingElement& edge : edges) ASSERT_EQ(edge.Kind(), EntityKind::Edge);
  const std::vector<Text> texts = row.model.RootContext().Texts();
  const std::vector<Guide> guides = row.model.RootContext().Guides();
  ASSERT_EQ(texts.size(), 2u);
  ASSERT_EQ(guides.size(), 1u);

  // The edits that make elements stand out: on the layer, painted and erased, each at three
  // places of the edge row.
  const std::vector<std::size_t> places{0, 77'777, kEdges - 1};
  auto op = row.model.BeginOperation("Mark");
  ASSERT_TRUE(op);
  const DrawingElement layered = edges[places[1]];
  ASSERT_TRUE(layered.SetLayer(*op, row.layer));
  const DrawingElement painted = edges[places[2]];
  ASSERT_TRUE(painted.SetMaterial(*op, row.paint));
  ASSERT_TRUE(row.model.RootContext().Erase(*op, edges[100'000]));
  ASSERT_TRUE(op->Commit());

  const auto with = [&](std::vector<DrawingElement> list, std::size_t at, const DrawingElement& element) {
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), element);
    return list;
  };
  Row other = MakeRow();
  const DrawingElement foreign = other.model.RootContext().Elements().front();
  const std::vector<DrawingElement> head(edges.begin(), edges.begin() + 1000);
  const std::vector<DrawingElement> noErased(edges.begin(), edges.begin() + 99'999);
  struct Case {
    const char* name;
    std::vector<DrawingElement> list;
  };
  std::vector<Case> cases{
      {"every element", all},
      {"the edges, one erased", edges},
      {"a short run, one range", head},
      {"one element", {edges[5]}},
      {"edges only, layered one in the middle", noErased},
      {"the layered edge first", with(noErased, 0, layered)},
      {"the painted edge last", with(noErased, noErased.size(), painted)},
      {"a text among the edges", with(noErased, 70'000, texts[0])},
      {"a guide first", with(noErased, 0, guides[0])},
      {"an element of another model", with(noErased, 90'000, foreign)},
      {"texts only", {texts[0], texts[1]}},
      {"faces and containers", faces},
  };
  for (const std::size_t at : places) cases.push_back({"a stale edge", with(head, at % head.size(), edges[100'000])});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ElementSurvey want = WalkedSurvey(c.list);
    ExpectSameSurvey(SurveyElements(c.list, {.material = true, .bounds = true}), want);
    // Unasked parts keep their defaults; the others do not change.
    const ElementSurvey bare = SurveyElements(c.list, {});
    EXPECT_TRUE(bare.sameMaterial);
    EXPECT_FALSE(bare.bounds.has_value());
    EXPECT_EQ(bare.sameLayer, want.sameLayer);
    EXPECT_EQ(bare.edges, want.edges);
  }
  // The answers the cases were made for, so that a walk that agrees by chance is seen.
  EXPECT_FALSE(SurveyElements(noErased, {}).sameLayer);
  EXPECT_TRUE(SurveyElements(head, {}).sameLayer);
  EXPECT_FALSE(SurveyElements(with(noErased, noErased.size(), painted), {.material = true}).sameMaterial);
  EXPECT_EQ(SurveyElements(edges, {.bounds = true}).bounds->min.z, -3.0);
  EXPECT_EQ(SurveyElements(edges, {}).edges, std::size_t{kEdges - 1});
  EXPECT_TRUE(SurveyElements(std::vector<DrawingElement>{texts[0], texts[1]}, {}).allTexts);
  EXPECT_TRUE(SurveyElements(std::vector<DrawingElement>{}, {}).allEdges);
}

}  // namespace
}  // namespace model::testing
