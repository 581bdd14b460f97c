// Model errors turned into command errors.
#include "application/CommandErrors.h"

#include <string>

namespace application {

document::DocumentError PrefixModelError(std::string_view prefix, const model::ModelError& error) {
  return {document::DocumentErrorCode::kFailed, std::string(prefix) + error.message};
}

}  // namespace application
