// Undo and redo through the command bodies, and the units change with its validator.
#include <gtest/gtest.h>

#include <string>

#include "application/HistoryCommands.h"
#include "application/UnitsCommand.h"

namespace application {
namespace {

using document::DocumentErrorCode;

// Checks the units change and the undo and redo helpers as free functions on an empty model,
// without a session. A units change commits a named step, and the history helpers then walk those
// steps, so the checks depend on the order in which changes were applied. Refusals are compared by
// code and, where it is fixed, by exact text.
model::UnitSettings Units(std::uint32_t unit, std::uint32_t decimals, bool suffix) {
  model::UnitSettings settings;
  settings.length_unit = unit;
  settings.decimals = decimals;
  settings.show_suffix = suffix;
  return settings;
}

// The first check stops this helper before error() is read from a successful result. It returns
// from the helper alone, so the calling test goes on.
void ExpectFailure(const std::expected<void, document::DocumentError>& result, const std::string& message) {
  ASSERT_FALSE(result.has_value()) << message;
  EXPECT_EQ(result.error().code, DocumentErrorCode::kFailed);
  EXPECT_EQ(result.error().message, message);
}

TEST(UnitsCommand, ValidatorRefusesInvalidSettingsAndSeesNoChangeInEqualOnes) {
  const model::Model model = model::Model::CreateEmpty();
  const model::UnitSettings current = model.UnitSettings();
  struct Case {
    model::UnitSettings wanted;
    std::optional<bool> changes;  // none: "Invalid unit settings"
  };
  // The rows mark the upper limits: 6 decimals pass and 7 fail, and unit 6 fails. The rows that
  // expect a change also need the empty model to start with a unit other than 2 and decimals other
  // than 6.
  const Case cases[] = {
      {current, false},
      {Units(current.length_unit, current.decimals, !current.show_suffix), true},
      {Units(2, current.decimals, current.show_suffix), true},
      {Units(current.length_unit, 6, current.show_suffix), true},
      {Units(current.length_unit, 7, current.show_suffix), std::nullopt},
      {Units(6, 2, true), std::nullopt},
  };
  for (const Case& c : cases) {
    // The result has three outcomes: an error for invalid settings, false for settings equal to
    // the model's, and true for a real change.
    const auto checked = CheckUnitSettings(model, c.wanted);
    if (!c.changes) {
      ASSERT_FALSE(checked.has_value());
      EXPECT_EQ(checked.error().code, DocumentErrorCode::kFailed);
      EXPECT_EQ(checked.error().message, "Invalid unit settings");
    } else {
      ASSERT_TRUE(checked.has_value());
      EXPECT_EQ(*checked, *c.changes);
    }
  }
}

TEST(HistoryCommands, UnitsChangeIsOneNamedStepThatUndoAndRedoWalk) {
  model::Model model = model::Model::CreateEmpty();
  const model::UnitSettings before = model.UnitSettings();
  EXPECT_FALSE(HasHistoryStep(model, HistoryDirection::Undo));
  ExpectFailure(UndoOrRedo(model, HistoryDirection::Undo), "There is no model operation to undo");
  ExpectFailure(UndoOrRedo(model, HistoryDirection::Redo), "There is no model operation to redo");

  const model::UnitSettings suffixOnly = Units(before.length_unit, before.decimals, !before.show_suffix);
  ASSERT_TRUE(ApplyUnitSettings(model, suffixOnly).has_value());
  EXPECT_EQ(model.UnitSettings(), suffixOnly);
  EXPECT_EQ(model.GetUndoName(), "Change model units");
  EXPECT_EQ(model.GetUndoCount(), 1u);
  // A second step makes the walk below pass through suffixOnly before it reaches the original
  // units.
  ASSERT_TRUE(ApplyUnitSettings(model, Units(0, 2, true)).has_value());

  ASSERT_TRUE(HasHistoryStep(model, HistoryDirection::Undo));
  ASSERT_TRUE(UndoOrRedo(model, HistoryDirection::Undo).has_value());
  EXPECT_EQ(model.UnitSettings(), suffixOnly);
  ASSERT_TRUE(UndoOrRedo(model, HistoryDirection::Undo).has_value());
  EXPECT_EQ(model.UnitSettings(), before);
  EXPECT_FALSE(HasHistoryStep(model, HistoryDirection::Undo));
  ASSERT_TRUE(HasHistoryStep(model, HistoryDirection::Redo));
  // The number 7 acts as Redo here, since the units move forward from before to suffixOnly; 0 maps
  // to Undo.
  ASSERT_TRUE(UndoOrRedo(model, HistoryDirectionFrom(7)).has_value());
  EXPECT_EQ(model.UnitSettings(), suffixOnly);
  EXPECT_EQ(HistoryDirectionFrom(0), HistoryDirection::Undo);
}

TEST(HistoryCommands, NoStepWhileAModelOperationIsOpen) {
  model::Model model = model::Model::CreateEmpty();
  // A committed step comes first, so the refusals below are due to the open operation and not to
  // an empty history.
  ASSERT_TRUE(ApplyUnitSettings(model, Units(1, 2, true)).has_value());
  auto open = model.BeginOperation("Open edit");
  ASSERT_TRUE(open.has_value());
  EXPECT_FALSE(HasHistoryStep(model, HistoryDirection::Undo));
  ExpectFailure(UndoOrRedo(model, HistoryDirection::Undo), "There is no model operation to undo");
  // The units change cannot begin its own operation inside the open one: the units stay.
  const auto nested = ApplyUnitSettings(model, Units(3, 2, true));
  ASSERT_FALSE(nested.has_value());
  EXPECT_EQ(nested.error().code, DocumentErrorCode::kFailed);
  EXPECT_FALSE(nested.error().message.empty());
  EXPECT_EQ(model.UnitSettings(), Units(1, 2, true));
}

}  // namespace
}  // namespace application
