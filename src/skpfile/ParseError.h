// The one exception that stops a parse of a ".skp" file, with where in the parse it stopped.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace skpfile {

/// Stage of the reader that failed; the numbers are fixed.
enum class ParseStage : std::uint32_t {
  header = 0,
  zip_extract = 1,
  tlv_walk = 2,
  legacy_walk = 3,
  legacy_defs = 4,
  build_scene = 5,
};

/// Text of a stage as the error prints it; empty for a value outside the enumeration.
[[nodiscard]] const char* stage_text(ParseStage stage);

/// `what()` is composed once, at construction, from the message and the context that is set:
/// "message | stage=… | record=i/n | tag=… | offset=0x… | definitionId=…". Copies share `cause`.
class SkpParseError : public std::runtime_error {
 public:
  explicit SkpParseError(std::string message, std::optional<ParseStage> stage = std::nullopt,
                         std::optional<std::uint64_t> record_index = std::nullopt,
                         std::optional<std::uint64_t> record_count = std::nullopt,
                         std::optional<std::string> tag = std::nullopt,
                         std::optional<std::uint64_t> offset = std::nullopt,
                         std::optional<std::int64_t> definition_id = std::nullopt,
                         std::exception_ptr cause = nullptr);

  std::optional<ParseStage> stage;
  std::optional<std::uint64_t> record_index;
  std::optional<std::uint64_t> record_count;
  std::optional<std::uint64_t> offset;
  std::optional<std::string> tag;
  std::optional<std::int64_t> definition_id;
  std::exception_ptr cause;
};

}  // namespace skpfile
