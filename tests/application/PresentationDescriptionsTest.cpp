// What the presentation state says about the selection, the document, the view and the
// current tool: the summary, the title from file names of any bytes, the status line and
// value box, the inference lock, the tool bar, the overlay's labels and images, and the tool
// answer agents read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/PresentationBuilder.h"
#include "application/support/PresentationSupport.h"
#include "tools/framework/RecordingTool.h"

namespace application {
namespace {

using K = model::EntityKind;
using P2 = cgmath::Point2<float>;

// Builds elements with no model behind them: each holds an empty weak_ptr, an id and a kind, so a
// function given them has to manage with what the element itself carries. Ids count from 1 in list
// order; {Edge, Face, Face} gives elements 1, 2 and 3, so two entries of one kind still stand for
// distinct elements.
std::vector<model::DrawingElement> Elements(std::initializer_list<K> kinds) {
  std::vector<model::DrawingElement> elements;
  std::uint64_t id = 1;
  for (const K kind : kinds)
    elements.emplace_back(std::weak_ptr<model::detail::ModelState>{}, model::EntityId(id++), kind);
  return elements;
}

TEST(PresentationTextsTest, SelectionSummaryCountsKindsInTheirFixedOrder) {
  struct Case {
    std::initializer_list<K> kinds;
    std::string_view summary;
  };
  // In the rows with several phrases the input order differs from the expected one, so a summary
  // that merely followed the selection would fail. Each phrase picks singular or plural by its own
  // count, and a kind with no phrase of its own is pooled: two vertices and one definition read as
  // "3 other", a word that takes no plural. An empty selection gives an empty text rather than a
  // zero count.
  const Case cases[] = {
      {{}, ""},
      {{K::Edge, K::Face, K::Face}, "2 faces, 1 edge"},
      {{K::Group, K::Face, K::Edge, K::Face}, "2 faces, 1 edge, 1 group"},
      {{K::Vertex, K::ComponentDefinition, K::Vertex}, "3 other"},
      {{K::SectionPlane, K::LinearDimension, K::Text, K::Guide, K::ComponentInstance, K::ComponentInstance},
       "2 components, 1 guide, 1 text label, 1 dimension, 1 section plane"},
      {{K::Text, K::Text, K::LinearDimension, K::LinearDimension, K::SectionPlane, K::SectionPlane, K::Guide, K::Guide,
        K::Group, K::Group, K::ComponentDefinition},
       "2 groups, 2 guides, 2 text labels, 2 dimensions, 2 section planes, 1 other"},
  };
  for (const Case& c : cases) EXPECT_EQ(SelectionSummary(Elements(c.kinds)), c.summary);
}

TEST(PresentationTextsTest, TitleAndFileNamesAreValidUtf8) {
  // The flag appends " *" with or without a name, and an empty name also drops the " - "
  // separator.
  EXPECT_EQ(WindowTitle("", false), "Plenora");
  EXPECT_EQ(WindowTitle("", true), "Plenora *");
  EXPECT_EQ(WindowTitle("box.plen", false), "Plenora - box.plen");
  EXPECT_EQ(WindowTitle("box.plen", true), "Plenora - box.plen *");

  struct Case {
    std::string_view bytes;
    std::string_view text;
  };
  // The number of replacement marks (EF BF BD) is part of the rule. A valid beginning that is cut
  // short collapses into one mark, so E2 82 gives one and the letter after it survives. A byte
  // that can't continue the sequence before it is not swallowed: C0 never starts a sequence and AF
  // is then a stray continuation, which gives two marks. ED allows no A0 after it and F4 no 90, so
  // those rows give one mark for each byte.
  const Case cases[] = {
      {"plain.plen", "plain.plen"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8F\xA0", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8F\xA0"},
      {"b\xFFx", "b\xEF\xBF\xBDx"},                                              // a byte that never starts a sequence
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // an overlong form
      {"\xED\xA0\x80!", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD!"},                // a surrogate
      {"\xE2\x82", "\xEF\xBF\xBD"},                                              // cut short at the end
      {"\xE2\x82x", "\xEF\xBF\xBDx"},                                            // cut short before a letter
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToValidUtf8(c.bytes), c.text) << c.bytes;
  }
  // Only the last path component is used, so the bad byte in the directory name leaves no mark;
  // the one in the file name is replaced as in the table above.
  EXPECT_EQ(FileNameText(std::filesystem::path("/tmp/d\xFF/b\xFFx.plen")), "b\xEF\xBF\xBDx.plen");
  EXPECT_EQ(FileNameText({}), "");
}

TEST(PresentationTextsTest, InferenceLockIds) {
  // The position in this array is the lock's number, so the order of the names matters.
  const std::string_view ids[] = {"none", "red_axis", "green_axis", "blue_axis", "face_plane", "perpendicular_to_edge"};
  // An empty optional compares unequal to any name, so a number without an id fails the check
  // instead of being dereferenced.
  for (std::uint32_t lock = 0; lock < 6; ++lock) EXPECT_EQ(InferenceLockId(lock), ids[lock]);
  // Six is the first number past the table; it gives no id rather than falling back to "none".
  EXPECT_FALSE(InferenceLockId(6).has_value());
}

// ---------------------------------------------------------------------------------------------
// The current tool.

/// A tool whose texts and value box the test sets.
class ScriptedTool : public tools::testing::RecordingTool {
 public:
  explicit ScriptedTool(tools::testing::CallLog& log) : Recording("scripted", log) {}
  std::string status;
  std::string prompt;
  tools::ValueBoxState box;
  bool copy = false;
  // Static storage keeps the hints and step names valid after Guidance() returns, even where the
  // guidance only refers to them.
  static constexpr tools::KeyHint kHints[] = {{"Ctrl", "", "", "Copy"}};
  static constexpr std::string_view kSteps[] = {"Start", "End"};
  // The returned view points into the string field, so it must not be used after the test changes
  // that field.
  std::string_view StatusText() const override { return status; }
  tools::ToolGuidance Guidance() const override {
    tools::ToolGuidance guidance;
    guidance.prompt = prompt;
    guidance.keyHints = kHints;
    guidance.stepNames = kSteps;
    guidance.currentStep = 1;
    guidance.toggles[0] = {"Copy", true};
    // Slot 1 is skipped and keeps its default, which puts a gap between two labelled toggles.
    guidance.toggles[2] = {"Snap", false};
    return guidance;
  }
  tools::ValueBoxState ValueBox() const override { return box; }
  bool IsCopyMode() const override { return copy; }
};

// Owns a registry whose one tool, id 9, is already active when the constructor ends. The
// constructor uses EXPECT because gtest's ASSERT macros return from the enclosing function and
// can't be used in a constructor.
struct ToolFixture {
  ToolFixture() {
    auto owned = std::make_unique<ScriptedTool>(log);
    // Taken before the move below, which hands ownership to the registry and leaves the unique_ptr
    // null.
    tool = owned.get();
    tools::ToolDescriptor descriptor;
    descriptor.id = 9;
    descriptor.label = "Move";
    descriptor.listed = true;
    EXPECT_TRUE(registry.Register(descriptor, std::move(owned)).has_value());
    view.SetSize({800, 600}, {800, 600}, 1.0f);
    EXPECT_TRUE(registry.Activate(tools::ToolContext{view, std::nullopt}, 9).has_value());
  }
  // Starts from a blank state on each call, so nothing seen in one result can be left over from an
  // earlier one. The null argument means no document, and the last one is the pointer position the
  // state should report.
  PresentationState Fill() {
    return FillPresentationState(PresentationState{}, nullptr, view, registry, std::nullopt, {4.0f, 5.0f});
  }

  // Declared before the registry so that it is destroyed after it: the registered tool was
  // constructed with a reference to this log.
  tools::testing::CallLog log;
  viewport::View view;
  tools::Tools registry;
  // Not owned; the registry holds the tool, so this is usable only while the registry does.
  ScriptedTool* tool = nullptr;
};

TEST(PresentationToolTest, StatusLineJoinsLabelAndStatusOrShowsTheLabelAlone) {
  ToolFixture f;
  f.tool->status = "Pick the start point";
  EXPECT_EQ(f.Fill().statusText, "Move: Pick the start point");
  // With an empty status the ": " separator has to go too, leaving the bare label.
  f.tool->status.clear();
  const PresentationState state = f.Fill();
  EXPECT_EQ(state.statusText, "Move");
  EXPECT_EQ(state.toolLabel, "Move");
  // Without a document the title has no name, and the pointer is the routing state's.
  EXPECT_EQ(state.windowTitle, "Plenora");
  EXPECT_EQ(state.pointer, (P2{4.0f, 5.0f}));
}

TEST(PresentationToolTest, GuidanceIsCopiedAndTogglesWithoutLabelAreLeftOut) {
  ToolFixture f;
  f.tool->prompt = "Pick the end point";
  const PresentationState state = f.Fill();
  EXPECT_EQ(state.guidance.prompt, "Pick the end point");
  ASSERT_EQ(state.guidance.keyHints.size(), 1u);
  EXPECT_EQ(state.guidance.keyHints[0].action, "Copy");
  EXPECT_EQ(state.guidance.stepNames, (std::vector<std::string>{"Start", "End"}));
  EXPECT_EQ(state.guidance.currentStep, 1u);
  // The unlabelled slot 1 is dropped without ending the list: the toggle from slot 2 moves up to
  // second place and keeps its off value.
  EXPECT_EQ(state.guidance.toggles, (std::vector<ToolToggle>{{"Copy", true}, {"Snap", false}}));
  EXPECT_FALSE(state.guidance.warning);
}

TEST(PresentationToolTest, ValueBoxStatesAboveThreeReadAsEmpty) {
  ToolFixture f;
  // Pairs of the tool's value and the one expected in the state. 3 is the last value passed
  // through; 4 and 200 become 0 and are not clamped to 3.
  const std::pair<std::uint8_t, std::uint32_t> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {200, 0}};
  for (const auto& [given, shown] : cases) {
    f.tool->box = {"Length", "12", given, "too long"};
    // Copy mode is on in one row only, so both of its values are checked next to the box state.
    f.tool->copy = given == 2;
    const PresentationState state = f.Fill();
    // The cast makes gtest print a number, since a std::uint8_t would be streamed as a character.
    EXPECT_EQ(state.valueBoxState, shown) << int(given);
    EXPECT_EQ(state.valueLabel, "Length");
    EXPECT_EQ(state.valueText, "12");
    EXPECT_EQ(state.valueMessage, "too long");
    // The same message arrives in two fields, and it does so even in the rows whose box state
    // reads as 0.
    EXPECT_EQ(state.valueSuffix, "too long") << "shown after the value";
    EXPECT_EQ(state.copyMode, given == 2);
  }
}

TEST(PresentationToolTest, InferenceLockNameFollowsTheView) {
  ToolFixture f;
  EXPECT_EQ(f.Fill().inferenceLock, "none");
  f.view.SetInferenceLock(viewport::InferenceLock::BlueAxis);
  EXPECT_EQ(f.Fill().inferenceLock, "blue_axis");
  // Written straight into the inference state instead of through the setter; the name has to
  // follow either way, so it is read from the view at each fill.
  f.view.Inference().lock = viewport::InferenceLock::Perpendicular;
  EXPECT_EQ(f.Fill().inferenceLock, "perpendicular_to_edge");
}

TEST(PresentationToolTest, ToolbarListsFlaggedToolsByOrderThenId) {
  tools::testing::CallLog log;
  tools::Tools registry;
  // Labels and shortcuts are derived from the id, so an entry that mixes up two tools shows in the
  // joined text. A failed ASSERT in here leaves only the lambda, not the test.
  const auto add = [&](tools::ToolId id, bool listed, std::int32_t order) {
    tools::ToolDescriptor descriptor;
    descriptor.id = id;
    descriptor.label = "T" + std::to_string(id);
    descriptor.shortcut = "K" + std::to_string(id);
    descriptor.listed = listed;
    descriptor.order = order;
    descriptor.startsGroup = id == 4 ? 1 : 0;
    ASSERT_TRUE(registry.Register(descriptor, std::make_unique<tools::testing::RecordingTool>("t", log)).has_value());
  };
  // Registered as 5, 4, 3, 8. Tool 8 comes first with order 1; 4 and 5 tie on order 2 and fall
  // back to the id, which reverses their registration order. Tool 3 has the lowest order but is
  // not listed, so it must not appear at all.
  add(5, true, 2);
  add(4, true, 2);
  add(3, false, 0);
  add(8, true, 1);
  viewport::View view;
  ASSERT_TRUE(registry.Activate(tools::ToolContext{view, std::nullopt}, 4).has_value());
  const PresentationState state = FillPresentationState(PresentationState{}, nullptr, view, registry, std::nullopt, {});
  std::vector<std::string> entries;
  for (const ToolbarEntry& e : state.toolbar) {
    entries.push_back(fmt::format("{} {} {} {} {}", e.id, e.label, e.shortcut, e.active, e.startsGroup));
  }
  EXPECT_EQ(entries, (std::vector<std::string>{"8 T8 K8 false 0", "4 T4 K4 true 1", "5 T5 K5 false 0"}));
}

TEST(PresentationToolTest, TheCurrentToolsPointerIsDescribedUnderItsId) {
  tools::testing::CallLog log;
  tools::Tools registry;
  // A 2 x 2 pointer whose pixels count up, so a copy from the wrong place shows.
  static const std::uint8_t kPixels[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const auto add = [&](tools::ToolId id, bool withCursor) {
    tools::ToolDescriptor descriptor;
    descriptor.id = id;
    descriptor.label = "T" + std::to_string(id);
    descriptor.listed = true;
    // Sixteen bytes make 2 x 2 pixels of four bytes each. The hot spot is (1, 0), with unequal
    // coordinates, so swapping x and y would show.
    if (withCursor) descriptor.cursor = {kPixels, 2, 2, 1, 0};
    ASSERT_TRUE(registry.Register(descriptor, std::make_unique<tools::testing::RecordingTool>("t", log)).has_value());
  };
  add(4, true);
  add(5, false);
  viewport::View view;
  // Fills from a blank state each time, so a pointer described for one tool can't linger after
  // another becomes current.
  const auto fill = [&] {
    return FillPresentationState(PresentationState{}, nullptr, view, registry, std::nullopt, {});
  };
  EXPECT_TRUE(fill().cursors.empty()) << "no current tool, no pointer";
  ASSERT_TRUE(registry.Activate(tools::ToolContext{view, std::nullopt}, 4).has_value());
  const PresentationState state = fill();
  ASSERT_EQ(state.cursors.size(), 1u);
  const CursorDescription& cursor = state.cursors[0];
  // The description carries the id of the tool, 4, by which a reader can tell whose pointer it is.
  EXPECT_EQ(cursor.id, 4u);
  ASSERT_TRUE(cursor.cursor.has_value());
  EXPECT_EQ(cursor.cursor->width, 2u);
  EXPECT_EQ(cursor.cursor->height, 2u);
  EXPECT_EQ(cursor.cursor->pixels, std::vector<std::uint8_t>(std::begin(kPixels), std::end(kPixels)));
  EXPECT_EQ(cursor.hotX, 1);
  EXPECT_EQ(cursor.hotY, 0);
  EXPECT_FALSE(cursor.texture.has_value());
  // A tool without a pointer of its own describes none.
  ASSERT_TRUE(registry.Activate(tools::ToolContext{view, std::nullopt}, 5).has_value());
  EXPECT_TRUE(fill().cursors.empty());
}

TEST(PresentationToolTest, ToolAnswerNamesItsInferencesAndSkipsKindZero) {
  // Of the kinds 0, 3 and 14, the zero yields no name while 3 and 14 become "endpoint" and
  // "red_axis" in the order given. The empty second argument goes with an outcome that is not
  // committed.
  tools::ToolResult result(true, std::nullopt, tools::InputPointReport{{0, 3, 14}, {1.0, 2.0, 3.0}});
  const InputOutcome outcome = DescribeToolAnswer(result);
  EXPECT_TRUE(outcome.handled);
  EXPECT_FALSE(outcome.committed);
  EXPECT_EQ(outcome.inferenceKinds, (std::vector<std::string>{"endpoint", "red_axis"}));
  EXPECT_EQ(outcome.inputPoint, (std::array<double, 3>{1.0, 2.0, 3.0}));
  EXPECT_TRUE(outcome.message.empty());

  // Without a report the point is an empty optional, not the origin, so a reader can tell "no
  // point" from a point at zero.
  const InputOutcome bare = DescribeToolAnswer(tools::ToolResult(false));
  EXPECT_FALSE(bare.handled);
  EXPECT_TRUE(bare.inferenceKinds.empty());
  EXPECT_FALSE(bare.inputPoint.has_value());
}

// ---------------------------------------------------------------------------------------------
// Labels and images over the viewport.

viewport::View LookingAlongY() {
  viewport::View view;
  // The eye stands at y = -0.25 looking toward +y.
  view.Camera() = model::Camera({0, -0.25, 0.5}, {0, 10, 0.5}, {0, 0, 1}, true, 60.0);
  view.SetSize({800, 600}, {800, 600}, 1.0f);
  return view;
}

TEST(PresentationOverlayTest, WorldImagePartlyBehindTheEyeKeepsOnlyCellsWhoseFourPointsProject) {
  viewport::View view = LookingAlongY();
  viewport::OverlayImage image;
  // One pixel is enough: the number of quads comes from the fixed 8 x 8 grid, not from the size of
  // the bitmap.
  image.image = std::make_shared<drawing::ImageBitmap>(drawing::ImageBitmap{1, 1, {255, 0, 0, 255}});
  // v runs from y = -1 to y = 3 in steps of 0.5: grid rows 0 and 1 lie behind the eye.
  image.corners = {{{-1, -1, 0}, {1, -1, 0}, {1, 3, 0}, {-1, 3, 0}}};
  const std::vector<ImageQuad> quads = ImageQuads(image, view);
  // Rows 0 and 1 lie at y = -1 and -0.5, behind the eye at -0.25; row 2 at y = 0 is the first in
  // front. The second row of cells spans rows 1 and 2, so it goes too, leaving 6 of 8 rows of 8
  // cells.
  ASSERT_EQ(quads.size(), 6u * 8u);
  for (const ImageQuad& quad : quads) {
    EXPECT_GE(quad.uv[0].y, 2.0f / 8.0f);
    // Each surviving cell keeps its own eighth of the texture, so dropping cells cuts the image
    // off instead of stretching it over the rest.
    EXPECT_FLOAT_EQ(quad.uv[1].x - quad.uv[0].x, 0.125f);
    EXPECT_FLOAT_EQ(quad.uv[3].y - quad.uv[0].y, 0.125f);
  }
  EXPECT_EQ(quads.front().uv[0], (P2{0.0f, 0.25f}));
  EXPECT_EQ(quads.back().uv[2], (P2{1.0f, 1.0f}));
  // Each corner is the projection of its grid point.
  const auto projected = view.ProjectToScreen({-1, 0, 0});
  ASSERT_TRUE(projected.has_value());
  // At u = 0 and v = 0.25 the grid point has x = -1 and y = -1 + 0.25 * 4 = 0, which is the point
  // projected above.
  EXPECT_EQ(quads.front().points[0], *projected);

  // All in front: the whole grid.
  image.corners = {{{-1, 1, 0}, {1, 1, 0}, {1, 3, 0}, {-1, 3, 0}}};
  EXPECT_EQ(ImageQuads(image, view).size(), 64u);
  // All behind: nothing.
  image.corners = {{{-1, -3, 0}, {1, -3, 0}, {1, -1, 0}, {-1, -1, 0}}};
  EXPECT_TRUE(ImageQuads(image, view).empty());
}

TEST(PresentationOverlayTest, ScreenImageIsOneQuadAndOverlayTextsBecomeLabels) {
  viewport::View view = LookingAlongY();
  viewport::OverlayImage image;
  image.image = std::make_shared<drawing::ImageBitmap>(drawing::ImageBitmap{1, 1, {255, 0, 0, 255}});
  image.screenSpace = true;
  // Above the valid range; the state is expected to clamp it to 1.
  image.opacity = 1.5f;
  image.corners = {{{10, 20, 0}, {110, 20, 0}, {110, 70, 0}, {10, 70, 0}}};
  view.AddOverlayImage(image);
  // Set before the text is added; the label is expected to carry this colour.
  view.SetOverlayColor(1.0f, 0.0f, 0.0f, 1.0f);
  view.AddOverlayText({30.0f, 40.0f}, "12 m");
  tools::Tools registry;
  const PresentationState state = FillPresentationState(PresentationState{}, nullptr, view, registry, std::nullopt, {});
  ASSERT_EQ(state.viewportImages.size(), 1u);
  EXPECT_EQ(state.viewportImages[0].opacity, 1.0f);
  // This compares pointers: the state refers to the same bitmap and holds no copy of its pixels.
  EXPECT_EQ(state.viewportImages[0].image, image.image);
  ASSERT_EQ(state.viewportImages[0].quads.size(), 1u);
  const ImageQuad& quad = state.viewportImages[0].quads[0];
  // Screen-space corners pass through unprojected with z dropped, in the order they were given,
  // and the texture corners follow that same order.
  EXPECT_EQ(quad.points, (std::array<P2, 4>{P2{10, 20}, P2{110, 20}, P2{110, 70}, P2{10, 70}}));
  EXPECT_EQ(quad.uv, (std::array<P2, 4>{P2{0, 0}, P2{1, 0}, P2{1, 1}, P2{0, 1}}));
  ASSERT_EQ(state.viewportLabels.size(), 1u);
  EXPECT_EQ(state.viewportLabels[0], (ViewportLabel{{30.0f, 40.0f}, "12 m", {1.0f, 0.0f, 0.0f, 1.0f}}));
}

}  // namespace
}  // namespace application
