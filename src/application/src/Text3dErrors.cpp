// The error values of the 3D text builder and editor.
#include "application/src/Text3dErrors.h"

#include <utility>

namespace application {

document::DocumentError Text3dError(std::string message) {
  return document::DocumentError{document::DocumentErrorCode::kFailed, std::move(message)};
}

document::DocumentError Text3dBuildError(const model::ModelError& error) {
  return Text3dError("Could not build 3D text: " + error.message);
}

}  // namespace application
