// The error values of the 3D text builder and editor.
#pragma once

#include <string>

#include "document/DocumentError.h"
#include "model/ModelError.h"

namespace application {

/// A code 5 error with `message` as it stands.
[[nodiscard]] document::DocumentError Text3dError(std::string message);

/// A model refusal as "Could not build 3D text: " and its message, code 5.
[[nodiscard]] document::DocumentError Text3dBuildError(const model::ModelError& error);

}  // namespace application
