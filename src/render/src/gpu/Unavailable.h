// The error of a GPU resource or pipeline that could not be made.
#pragma once

#include <expected>

#include "document/DocumentError.h"

namespace render::detail {

[[nodiscard]] inline std::unexpected<document::DocumentError> Unavailable(const char* message) {
  return std::unexpected(document::DocumentError{document::DocumentErrorCode::kUnavailable, message});
}

}  // namespace render::detail
