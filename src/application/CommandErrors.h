// Model errors as the session errors that commands report.
#pragma once

#include <string_view>

#include "document/DocumentError.h"
#include "model/ModelError.h"

namespace application {

/// Code 5 with `prefix` and then the model error's message ("Could not make faces: …").
[[nodiscard]] document::DocumentError PrefixModelError(std::string_view prefix, const model::ModelError& error);

}  // namespace application
