/*
 * Error numbers 0 to 3 become the kinds numbered 2 to 5; a higher number becomes Parse.
 */
#include "skpfile/ImportError.h"

ImportError ImportError::FromModelError(const model::ModelError& error) {
  const std::uint32_t code = model::CodeNumber(error.code);
  const Kind kind = code <= 3 ? static_cast<Kind>(code + 2) : Kind::Parse;
  return ImportError{kind, error.message};
}
