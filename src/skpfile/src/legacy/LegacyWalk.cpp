// The legacy path's entry; the class-archive walk itself is not part of this build yet, so
// every legacy file ends in the walk's failure.
#include "skpfile/src/legacy/LegacyWalk.h"

#include <stdexcept>
#include <string>

namespace skpfile {

RawParsed parse_legacy(std::span<const std::uint8_t> bytes, const ParseOptions& options) {
  log(options, LogLevel::info,
      "Parsing legacy MFC container (" + std::to_string(bytes.size()) + " bytes)");
  const auto cause =
      std::make_exception_ptr(std::runtime_error("legacy class archives are not read yet"));
  throw SkpParseError("legacy .skp parse failed", ParseStage::legacy_walk, std::nullopt,
                      std::nullopt, std::nullopt, std::nullopt, std::nullopt, cause);
}

}  // namespace skpfile
