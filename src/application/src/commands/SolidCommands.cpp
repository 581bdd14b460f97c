// Union, subtract, intersect, trim, split and outer shell of the selected solids.
#include "application/SolidCommands.h"

#include <algorithm>
#include <array>
#include <span>

#include "application/SelectionChecks.h"
#include "application/src/commands/CommandRefusal.h"
#include "application/src/commands/CommitSelecting.h"
#include "model/SolidBooleans.h"
#include "model/Solids.h"

namespace application {
namespace {

// Runs the boolean operations on the selected groups and component instances. The operation number
// is cast to SolidOperation and also indexes this table, so the order of labels and enumerators
// must agree. CanCombineSolids and DescribeSolidProblem answer questions beforehand without
// editing. CombineSelectedSolids checks the operands again, opens a model operation, lets
// RunOperation make the model call and passes the resulting groups to CommitSelecting.
constexpr std::array<const char*, 6> kLabels = {"Union", "Subtract", "Intersect", "Trim", "Split", "Outer Shell"};
constexpr tools::ToolId kFirstSolidTool = 29;

bool FitsCount(std::uint32_t operation, std::size_t count) {
  // Numbers that match no enumerator fall past the switch and fit no count.
  switch (static_cast<SolidOperation>(operation)) {
    case SolidOperation::Subtract:
    case SolidOperation::Trim:
    case SolidOperation::Split: return count == 2;
    case SolidOperation::Union:
    case SolidOperation::Intersect: return count >= 2;
    case SolidOperation::OuterShell: return count >= 1;
  }
  return false;
}

bool IsContainerKind(const model::DrawingElement& element) {
  return element.Kind() == model::EntityKind::Group || element.Kind() == model::EntityKind::ComponentInstance;
}

// Tests the list it is given, not the current selection. It covers number and kind only; whether
// the operands are proper solids is left to the model call.
bool FitsOperands(std::uint32_t operation, const std::vector<model::DrawingElement>& selected) {
  return operation <= 5 && FitsCount(operation, selected.size()) && std::ranges::all_of(selected, IsContainerKind);
}

// Remembers the last diagnosis with the model id, revision and element ids it was made for. An
// absent text is a valid answer, meaning no problem was found, so a separate flag tells whether
// the entry was ever filled.
struct ProblemCache {
  std::uint64_t modelId = 0;
  std::uint64_t revision = 0;
  std::vector<std::uint64_t> ids;
  std::optional<std::string> text;
  bool filled = false;
};

std::string AsSentence(std::string text) {
  // Only a lowercase ASCII first letter is changed, so "not closed" becomes "Not closed." and
  // other beginnings stay as they are.
  if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') text.front() = static_cast<char>(text.front() - 'a' + 'A');
  return text + ".";
}

using Elements = std::vector<model::DrawingElement>;
using Outcome = std::expected<Elements, model::ModelError>;

// Turns a single resulting group into a one-element list, so that all operations share one result
// type.
Outcome Groups(const std::expected<model::Group, model::ModelError>& group) {
  if (!group) return std::unexpected(group.error());
  return Elements{*group};
}

/// The model call of the operation's row; the result groups in the model's order.
Outcome RunOperation(const model::Entities& context, model::ModelOperation& op, std::uint32_t operation,
                     const Elements& s) {
  switch (static_cast<SolidOperation>(operation)) {
    case SolidOperation::Union: return Groups(model::SolidUnion(context, op, s));
    case SolidOperation::Subtract:
      // The operands go in reverse order of selection, as they do for Trim, while Split passes
      // them as selected. Swapping them changes the result. FitsCount has ensured that both exist.
      return Groups(model::SolidIntersectOrSubtract(context, op, s[1], s[0], model::SolidBooleanMode::Subtract));
    case SolidOperation::Intersect: {
      auto result = model::SolidIntersectOrSubtract(context, op, s[0], s[1], model::SolidBooleanMode::Intersect);
      // Solids beyond the second are folded in one at a time: for A, B and C, the intersection of
      // A and B is intersected with C. A failed step ends the loop and its error is returned.
      for (std::size_t i = 2; i < s.size() && result; ++i) {
        result = model::SolidIntersectOrSubtract(context, op, *result, s[i], model::SolidBooleanMode::Intersect);
      }
      return Groups(result);
    }
    case SolidOperation::Trim: {
      auto kept = model::SolidTrim(context, op, s[1], s[0]);
      if (!kept) return std::unexpected(kept.error());
      // A trim can succeed without leaving a group, which gives an empty list and not an error.
      return *kept ? Elements{**kept} : Elements{};
    }
    case SolidOperation::Split: {
      auto parts = model::SolidSplit(context, op, s[0], s[1]);
      if (!parts) return std::unexpected(parts.error());
      return Elements(parts->begin(), parts->end());
    }
    case SolidOperation::OuterShell: return Groups(model::SolidOuterShell(context, op, s));
  }
  return Elements{};
}

}  // namespace

// A number beyond the table gives an empty label.
std::string SolidOperationLabel(std::uint32_t operation) { return operation < kLabels.size() ? kLabels[operation] : ""; }

tools::ToolId SolidToolFor(std::uint32_t operation) {
  // Numbers outside 1 to 5 fall back to the first tool: operation 3 gives 32, while 0 and 9 both
  // give 29.
  const std::uint32_t index = operation >= 1 && operation <= 5 ? operation : 0;
  return kFirstSolidTool + index;
}

std::expected<bool, document::DocumentError> CanCombineSolids(const document::EditContext& edit,
                                                             std::uint32_t operation) {
  auto checked = CheckEditSelection(edit);
  // Passes on the error for a selection outside the edit path, and false for an empty one.
  if (!checked || !*checked) return checked;
  const std::uint64_t count = edit.selection.Elements().size();
  // The counts are equal only if every selected element is a group or component instance.
  return operation <= 5 && FitsCount(operation, count) && SelectedContainers(edit.selection) == count;
}

std::optional<std::string> DescribeSolidProblem(const model::Model& model, const document::EditContext& edit) {
  // One entry is kept across calls, so asking about another model or selection replaces it.
  static ProblemCache cache;
  const std::vector<model::DrawingElement>& selected = edit.selection.Elements();
  std::vector<std::uint64_t> ids;
  ids.reserve(selected.size());
  for (const model::DrawingElement& element : selected) ids.push_back(element.Id().GetValue());
  // The ids are compared in order, so the same elements selected in another order are diagnosed
  // again. Any change of model revision has the same effect.
  if (cache.filled && cache.modelId == model.GetId() && cache.revision == model.GetRevision() && cache.ids == ids) {
    return cache.text;
  }
  std::optional<std::string> text;
  for (const model::DrawingElement& element : selected) {
    if (std::optional<std::string> why = model::SolidDiagnostics(element)) {
      text = AsSentence(std::move(*why));
      // Only the first problem found is reported; later elements are not examined.
      break;
    }
  }
  cache = ProblemCache{model.GetId(), model.GetRevision(), std::move(ids), text, true};
  return text;
}

document::DocumentError SolidOperationError(std::uint32_t operation, const model::ModelError& error) {
  return {document::DocumentErrorCode::kFailed, "Could not " + SolidOperationLabel(operation) + ": " + error.message};
}

std::expected<void, document::DocumentError> CombineSelectedSolids(model::Model& model, document::EditContext& edit,
                                                                  const std::vector<model::DrawingElement>& selected,
                                                                  std::uint32_t operation) {
  // This check must precede RunOperation, which indexes the first two operands directly. Refusing
  // here also means that no model operation is opened.
  if (!FitsOperands(operation, selected)) {
    return detail::Refuse(SolidOperationLabel(operation) + " needs a different number of solid groups or components.");
  }
  auto op = model.BeginOperation(SolidOperationLabel(operation));
  if (!op) return std::unexpected(SolidOperationError(operation, op.error()));
  const model::Entities context = edit.path.Context();
  auto result = RunOperation(context, *op, operation, selected);
  if (!result) return std::unexpected(SolidOperationError(operation, result.error()));
  return detail::CommitSelecting(*op, edit, *result, [operation](const model::ModelError& error) {
    return SolidOperationError(operation, error);
  });
}

}  // namespace application
