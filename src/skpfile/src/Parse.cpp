// The parse entry: the raw parse, then the assembly of the parsed model.
#include "skpfile/Parse.h"

#include "skpfile/src/ParseErrors.h"
#include "skpfile/src/container/Container.h"

namespace skpfile {

std::expected<SkpModel, SkpParseError> parse(std::span<const std::uint8_t> bytes,
                                             const ParseOptions& options) {
  return detail::CatchParseErrors(
      [&] { return build_model(read_container(bytes, options), options); });
}

std::expected<RawParsed, SkpParseError> parse_raw(std::span<const std::uint8_t> bytes,
                                                  const ParseOptions& options) {
  return detail::CatchParseErrors([&] { return read_container(bytes, options); });
}

}  // namespace skpfile
