// Rename, faces camera, guide deletion and text edits through their checks and bodies:
// step names, nothing done for no change, refusals (invalid UTF-8 among them) that change nothing.
#include <gtest/gtest.h>

#include "application/PropertyCommands.h"
#include "application/TextCommands.h"
#include "application/support/CommandSupport.h"

namespace application::testing {
namespace {

// A document holding one entity of each kind the commands act on. The first box entity goes into
// the component, while box[1] stays loose and serves the tests as a target of the wrong kind.
struct Annotated : CommandModel {
  model::ComponentInstance instance;
  model::Text label;
  model::LinearDimension dimension;
  model::SectionPlane plane;

  Annotated() {
    // The entities are created inside an operation, so the members are assigned here and not in an
    // initialiser list. Setup hands back what the lambda returns, as the group in the rename test
    // shows; the value true is not used.
    Setup([&](model::ModelOperation& operation) {
      model::Entities root = Model().RootContext();
      instance = *root.AddComponent(operation, std::vector<model::DrawingElement>{box[0]}, "Panel");
      label = *root.AddText(operation, "Note", {0, 0, 1}, {1, 0, 0}, model::TextStyle{});
      dimension = *root.AddLinearDimension(operation, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, "");
      plane = *root.AddSectionPlane(operation, {0, 0, 0.5}, {0, 0, 1}, "Cut", "A");
      return true;
    });
  }
};

/// Runs the check, then the body when it says so; the step's name, or none when nothing ran.
template <typename Check, typename Body>
std::optional<std::string> RunCommand(CommandModel& doc, Check&& check, Body&& body) {
  // The check has three outcomes: an error is a refusal, false means there is nothing to change,
  // and true means the body should run.
  const auto wanted = check();
  // The streamed message is evaluated only when the expectation fails, so error() is not called on
  // a result that holds a value.
  EXPECT_TRUE(wanted.has_value()) << wanted.error().message;
  if (!wanted || !*wanted) return std::nullopt;
  // Both readings must be taken between the check and the body, because ExpectStepUndoes measures
  // the undone step against them.
  const std::string before = doc.Dump();
  const std::uint64_t table = doc.TableEnd();
  const auto done = body();
  EXPECT_TRUE(done.has_value()) << done.error().message;
  const std::optional<std::string> name = doc.Model().GetUndoName();
  // The change is still in force after this call: the tests go on to read the new names, texts and
  // styles from the same document.
  if (name) doc.ExpectStepUndoes(before, table, *name);
  return name;
}

TEST(Rename, EachKindGetsItsStepAndInvalidTargetsAndTextAreRefused) {
  Annotated doc;
  const model::ComponentDefinition definition = doc.instance.Definition();
  struct Case {
    model::Entity target;
    std::string name;
    std::optional<std::string> step;
  };
  const model::Group group = doc.Setup([&](model::ModelOperation& operation) {
    return *doc.Model().RootContext().AddGroup(operation);
  });
  // The rows run in order on one document. The second "Level 1" is a no-change case only because
  // the row before it set that name, and the last row clears "Frame", which shows that an empty
  // name is a valid one.
  const Case cases[] = {
      {doc.instance, "Left panel", "Rename component"},
      {definition, "Panels", "Rename component"},
      {group, "Frame", "Rename group"},
      {doc.plane, "Level 1", "Rename section plane"},
      {doc.plane, "Level 1", std::nullopt},  // the current name
      {group, "", "Rename group"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t undoCount = doc.Model().GetUndoCount();
    const auto step = RunCommand(
        doc, [&] { return CheckRename(doc.Model(), c.target, c.name); },
        [&] { return RenameEntity(doc.Model(), c.target, c.name); });
    EXPECT_EQ(step, c.step);
    // A missing step name alone would not show that the history stayed put, so the undo count is
    // compared as well.
    if (!c.step) EXPECT_EQ(doc.Model().GetUndoCount(), undoCount);
  }
  EXPECT_EQ(doc.instance.Name(), "Left panel");
  EXPECT_EQ(definition.Name(), "Panels");  // the instance's own name left it alone

  const std::string before = doc.Dump();
  // Both the check and the body are tried on the wrong kind of entity, because the body must
  // refuse by itself when called without the check.
  ExpectRefused(CheckRename(doc.Model(), doc.box[1], "Face"), "Invalid rename target");
  ExpectRefused(RenameEntity(doc.Model(), doc.box[1], "Face"), "Invalid rename target");
  ExpectRefused(CheckRename(doc.Model(), doc.instance, kNotUtf8), "Names must be valid UTF-8 text");
  // The instance is a valid target in its own model. It is refused here because it belongs to a
  // different one.
  model::Model other = model::Model::CreateEmpty();
  ExpectRefused(CheckRename(other, doc.instance, "Elsewhere"), "Invalid rename target");
  EXPECT_EQ(doc.Dump(), before);
}

TEST(FacesCamera, OnlyAChangeMakesAStep) {
  Annotated doc;
  const model::ComponentDefinition definition = doc.instance.Definition();
  EXPECT_EQ(RunCommand(
                doc, [&] { return CheckFacesCamera(doc.Model(), definition, true); },
                [&] { return ApplyFacesCamera(doc.Model(), definition, true); }),
            "Face camera");
  EXPECT_TRUE(definition.FacingCamera());
  // The check is called directly because RunCommand returns no name for both a refusal and no
  // change. Here it must succeed and hold false.
  const auto same = CheckFacesCamera(doc.Model(), definition, true);
  ASSERT_TRUE(same.has_value());
  EXPECT_FALSE(*same);
  EXPECT_EQ(RunCommand(
                doc, [&] { return CheckFacesCamera(doc.Model(), definition, false); },
                [&] { return ApplyFacesCamera(doc.Model(), definition, false); }),
            "Stop facing camera");
  // An instance is refused even though it has a definition; the caller must pass the definition
  // itself.
  ExpectRefused(CheckFacesCamera(doc.Model(), doc.instance, true), "Invalid component definition");
}

TEST(DeleteGuides, OneStepErasesEveryGuideHiddenOnesToo) {
  CommandModel doc;
  doc.Setup([&](model::ModelOperation& operation) {
    model::Entities root = doc.Model().RootContext();
    EXPECT_TRUE(root.AddGuide(operation, {0, 0, 0}, {1, 0, 0}).has_value());
    // The zero direction makes this guide a point, unlike the line above. It is then hidden, so
    // the test covers both kinds and both visibilities.
    auto point = root.AddGuide(operation, {1, 1, 0}, {0, 0, 0});
    EXPECT_TRUE(point.has_value() && point->SetHidden(operation, true).has_value());
    return true;
  });
  const std::vector<model::Guide> guides = doc.Model().RootContext().Guides();
  // A count of two proves that the list includes the hidden guide. If it did not, the erase below
  // would never be given that guide.
  ASSERT_EQ(guides.size(), 2u);
  // EraseGuides is called without a separate check, so the readings that RunCommand would take are
  // taken by hand.
  const std::string before = doc.Dump();
  const std::uint64_t table = doc.TableEnd();
  ASSERT_TRUE(EraseGuides(doc.Model(), doc.Model().RootContext(), guides).has_value());
  EXPECT_TRUE(doc.Model().RootContext().Guides().empty());
  doc.ExpectStepUndoes(before, table, "Delete guides");
}

TEST(TextEdit, LabelsAndDimensionTexts) {
  Annotated doc;
  struct Case {
    model::Entity target;
    std::string text;
    // The nesting keeps three outcomes apart: a step name, an empty optional for no change, and an
    // error text for a refusal.
    std::expected<std::optional<std::string>, std::string> result;  // the step, or a refusal
  };
  // Order matters here too: the second "Door" makes no step because the first already set it.
  // Empty text is refused for a label but accepted for a dimension, which started with empty text
  // and ends with it again.
  const Case cases[] = {
      {doc.label, "Door", std::optional<std::string>("Edit text")},
      {doc.label, "Door", std::optional<std::string>()},
      {doc.label, "", std::unexpected("Text must not be empty")},
      {doc.dimension, "<> wide", std::optional<std::string>("Edit dimension text")},
      {doc.dimension, "", std::optional<std::string>("Edit dimension text")},
      {doc.box[1], "x", std::unexpected("Invalid text target")},
      {doc.label, kNotUtf8, std::unexpected("Text must be valid UTF-8")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (!c.result) {
      // Only the check runs for a refused row, and the dump shows that checking leaves the
      // document as it was.
      const std::string before = doc.Dump();
      ExpectRefused(CheckTextEdit(doc.Model(), c.target, c.text), c.result.error());
      EXPECT_EQ(doc.Dump(), before);
      continue;
    }
    EXPECT_EQ(RunCommand(
                  doc, [&] { return CheckTextEdit(doc.Model(), c.target, c.text); },
                  [&] { return EditTextContent(doc.Model(), c.target, c.text); }),
              *c.result);
  }
  EXPECT_EQ(doc.label.Content(), "Door");
  EXPECT_EQ(doc.dimension.Text(), "");
}

TEST(TextStyle, StepNamesFollowTheChangedPartsAndInvalidStylesAreRefused) {
  Annotated doc;
  const model::Text second = doc.Setup([&](model::ModelOperation& operation) {
    model::TextStyle large;
    // The second label starts at 20 while the first keeps the default size, so the first row below
    // changes just one of its two targets.
    large.size = 20.0;
    return *doc.Model().RootContext().AddText(operation, "Other", {0, 0, 2}, {1, 0, 0}, large);
  });
  const RgbaColor red{1, 0, 0, 1};
  struct Case {
    // The values are given in the order labels, font, size, color. An empty optional leaves that
    // part of the style as it is.
    TextStyleChange change;
    std::expected<std::optional<std::string>, std::string> result;
  };
  // One changed part gives its own step name, while size and color together give "Change text
  // style". Setting both labels to 20 makes a step because one of them differs, and repeating it
  // makes none. Size 4.0 is accepted as the lower limit, 401.0 lies just past the upper one, and
  // an alpha of 0.5 is not opaque.
  const std::vector<Case> cases = {
      {{{doc.label, second}, std::nullopt, 20.0, std::nullopt}, std::optional<std::string>("Change text size")},
      {{{doc.label, second}, std::nullopt, 20.0, std::nullopt}, std::optional<std::string>()},
      {{{second}, std::nullopt, 4.0, red}, std::optional<std::string>("Change text style")},
      {{{second}, "Serif", std::nullopt, std::nullopt}, std::optional<std::string>("Change text font")},
      {{{second}, std::nullopt, std::nullopt, RgbaColor{0, 0, 1, 1}}, std::optional<std::string>("Change text color")},
      {{{}, std::nullopt, 20.0, std::nullopt}, std::unexpected("Select a text label")},
      {{{doc.label}, std::nullopt, 401.0, std::nullopt},
       std::unexpected("Text needs a size from 4 to 400 pixels and an opaque color")},
      {{{doc.label}, std::nullopt, std::nullopt, RgbaColor{1, 0, 0, 0.5f}},
       std::unexpected("Text needs a size from 4 to 400 pixels and an opaque color")},
      {{{doc.label}, kNotUtf8, std::nullopt, std::nullopt}, std::unexpected("Fonts must be named in valid UTF-8")},
  };
  for (const Case& c : cases) {
    if (!c.result) {
      ExpectRefused(CheckTextStyle(doc.Model(), c.change), c.result.error());
      continue;
    }
    EXPECT_EQ(RunCommand(
                  doc, [&] { return CheckTextStyle(doc.Model(), c.change); },
                  [&] { return ApplyTextStyle(doc.Model(), c.change); }),
              *c.result);
  }
  // The first label keeps the 20 from the first row, so the refused 401 left no trace. The second
  // keeps its size of 4 through the later font and color steps, which shows that parts not named
  // in a change are preserved.
  EXPECT_EQ(doc.label.Style().size, 20.0);
  EXPECT_EQ(second.Style().size, 4.0);
  EXPECT_EQ(second.Style().font, "Serif");
}

}  // namespace
}  // namespace application::testing
