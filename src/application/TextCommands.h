// Editing text labels and dimension texts: the new wording and the style of labels.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "application/RequestFields.h"
#include "document/DocumentError.h"
#include "model/Entity.h"
#include "model/Model.h"

namespace application {

/// Which parts of the labels' style a request sets.
struct TextStyleChange {
  std::vector<model::Text> labels;
  std::optional<std::string> font;
  std::optional<double> sizePixels;
  std::optional<RgbaColor> color;
};

/// Code 5 "Invalid text target" unless the handle resolves to a text label or a linear
/// dimension, "Text must not be empty" for an empty label text, "Text must be valid UTF-8"
/// for text that is not. True when the text differs from the current one.
[[nodiscard]] std::expected<bool, document::DocumentError> CheckTextEdit(const model::Model& model,
                                                                        const model::Entity& target,
                                                                        const std::string& text);

/// One step "Edit text" (a label) or "Edit dimension text" (a dimension's override).
[[nodiscard]] std::expected<void, document::DocumentError> EditTextContent(model::Model& model,
                                                                          const model::Entity& target,
                                                                          const std::string& text);

/// Code 5 "Select a text label", "Invalid text target", "Text needs a size from 4 to 400 pixels
/// and an opaque color" or "Fonts must be named in valid UTF-8"; true when some label would change.
[[nodiscard]] std::expected<bool, document::DocumentError> CheckTextStyle(const model::Model& model,
                                                                         const TextStyleChange& change);

/// One step "Change text font", "Change text size", "Change text color" or "Change text style".
[[nodiscard]] std::expected<void, document::DocumentError> ApplyTextStyle(model::Model& model,
                                                                         const TextStyleChange& change);

}  // namespace application
