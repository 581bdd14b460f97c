// The failure of an import (".skp" and mesh files): a kind and the complete message.
#pragma once

#include <cstdint>
#include <string>

#include "model/ModelError.h"

struct ImportError {
  enum class Kind : std::uint32_t {
    Read = 0,              // the file cannot be read
    Parse = 1,             // cannot be parsed or converted; model errors of codes 4 and 5
    InvalidReference = 2,  // a vertex, edge, material or definition that does not exist
    Geometry = 3,          // a face loop entry with an invalid orientation
    Transform = 4,         // an instance transform of the wrong length
    DefinitionCycle = 5,
  };

  Kind kind = Kind::Parse;
  std::string message;

  /// The model error's message unchanged; codes 0 to 3 become kinds 2 to 5, any other Parse.
  [[nodiscard]] static ImportError FromModelError(const model::ModelError& error);

  friend bool operator==(const ImportError&, const ImportError&) = default;
};
