// The code 5 refusal every command validator and body answers with.
#pragma once

#include <expected>
#include <string>

#include "application/CommandErrors.h"
#include "document/DocumentError.h"
#include "model/ModelError.h"

namespace application::detail {

[[nodiscard]] inline std::unexpected<document::DocumentError> Refuse(std::string message) {
  return std::unexpected(document::DocumentError{document::DocumentErrorCode::kFailed, std::move(message)});
}

/// A model error as code 5 with the model's message.
[[nodiscard]] inline std::unexpected<document::DocumentError> Refuse(const model::ModelError& error) {
  return std::unexpected(PrefixModelError("", error));
}

}  // namespace application::detail
