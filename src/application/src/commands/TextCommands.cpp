// Text label and dimension text edits.
#include "application/TextCommands.h"

#include "application/src/commands/CommandRefusal.h"
#include "application/src/commands/TargetResolution.h"
#include "document/ProjectFormat.h"

namespace application {
namespace {

// Checks and applies edits to text labels and linear dimensions. Each edit comes as a pair: the
// check refuses bad input and tells whether anything would change, and the edit itself runs as one
// model operation. Tests for empty content, valid UTF-8 and the style's limits are made only in
// the checks, so a check has to come before its edit.
constexpr const char* kInvalidTarget = "Invalid text target";

bool IsUtf8(const std::string& text) { return document::IsValidUtf8(text.data(), text.size()); }

// Fields the change leaves unset keep the label's own value, so a size change preserves each
// label's font and color.
model::TextStyle Restyled(model::TextStyle style, const TextStyleChange& change) {
  if (change.font) style.font = *change.font;
  if (change.sizePixels) style.size = *change.sizePixels;
  if (change.color) style.color = {(*change.color)[0], (*change.color)[1], (*change.color)[2], (*change.color)[3]};
  return style;
}

const char* StyleStepName(const TextStyleChange& change) {
  // The specific names apply only when exactly one property changes. Font and size together count
  // as 2 and get the general name.
  const int parts = int(change.font.has_value()) + int(change.sizePixels.has_value()) + int(change.color.has_value());
  if (parts != 1) return "Change text style";
  if (change.font) return "Change text font";
  return change.sizePixels ? "Change text size" : "Change text color";
}

}  // namespace

std::expected<bool, document::DocumentError> CheckTextEdit(const model::Model& model, const model::Entity& target,
                                                           const std::string& text) {
  const auto found = detail::ResolveTarget(model, target);
  if (!found) return detail::Refuse(kInvalidTarget);
  std::string current;
  if (found->Kind() == model::EntityKind::Text) {
    // Only labels must have content; an empty text is accepted for a dimension.
    if (text.empty()) return detail::Refuse("Text must not be empty");
    current = model::Text(found->State(), found->Id()).Content();
  } else if (found->Kind() == model::EntityKind::LinearDimension) {
    current = model::LinearDimension(found->State(), found->Id()).Text();
  } else {
    return detail::Refuse(kInvalidTarget);
  }
  if (!IsUtf8(text)) return detail::Refuse("Text must be valid UTF-8");
  // False means the text is already as requested, so there is nothing to edit.
  return text != current;
}

std::expected<void, document::DocumentError> EditTextContent(model::Model& model, const model::Entity& target,
                                                             const std::string& text) {
  const auto found = detail::ResolveTarget(model, target);
  // Both flags are false when the target could not be resolved, so past the check below the entity
  // is known to exist and to be one of the two kinds.
  const bool label = found && found->Kind() == model::EntityKind::Text;
  const bool dimension = found && found->Kind() == model::EntityKind::LinearDimension;
  if (!label && !dimension) return detail::Refuse(kInvalidTarget);
  auto operation = model.BeginOperation(label ? "Edit text" : "Edit dimension text");
  if (!operation) return detail::Refuse(operation.error());
  // The typed object is built from the entity found in the model, not from the handle in the
  // request.
  auto set = label ? model::Text(found->State(), found->Id()).SetContent(*operation, text)
                   : model::LinearDimension(found->State(), found->Id()).SetText(*operation, text);
  // Leaving here skips the commit.
  if (!set) return detail::Refuse(set.error());
  if (auto committed = operation->Commit(); !committed) return detail::Refuse(committed.error());
  return {};
}

std::expected<bool, document::DocumentError> CheckTextStyle(const model::Model& model, const TextStyleChange& change) {
  if (change.labels.empty()) return detail::Refuse("Select a text label");
  bool changes = false;
  for (const model::Text& label : change.labels) {
    const auto found = detail::ResolveTarget(model, label);
    // One unresolved target refuses the whole request, even when the other labels could be
    // changed.
    if (!found || found->Kind() != model::EntityKind::Text) return detail::Refuse(kInvalidTarget);
    const model::TextStyle current = label.Style();
    const model::TextStyle wanted = Restyled(current, change);
    if (!wanted.IsValid()) return detail::Refuse("Text needs a size from 4 to 400 pixels and an opaque color");
    // One differing label is enough: asking for size 16 on labels of 12 and 16 gives true. The
    // loop still runs on, because the remaining labels must be validated too.
    changes = changes || !(wanted == current);
  }
  // The font name is shared by all labels, so it is tested once after the loop.
  if (change.font && !IsUtf8(*change.font)) return detail::Refuse("Fonts must be named in valid UTF-8");
  return changes;
}

std::expected<void, document::DocumentError> ApplyTextStyle(model::Model& model, const TextStyleChange& change) {
  auto operation = model.BeginOperation(StyleStepName(change));
  if (!operation) return detail::Refuse(operation.error());
  // All labels change within one operation. A failure part way returns before the commit, so the
  // labels are not committed piecemeal.
  for (const model::Text& label : change.labels) {
    if (!label.IsValid()) return detail::Refuse(kInvalidTarget);
    if (auto set = label.SetStyle(*operation, Restyled(label.Style(), change)); !set) return detail::Refuse(set.error());
  }
  if (auto committed = operation->Commit(); !committed) return detail::Refuse(committed.error());
  return {};
}

}  // namespace application
