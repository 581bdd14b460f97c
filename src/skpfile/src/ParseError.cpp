// Composes the text of a parse error from its message and context.
#include "skpfile/ParseError.h"

#include <fmt/format.h>

#include <utility>

namespace skpfile {

namespace {

// Each part of the context that is present adds one " | name=value" piece in this fixed order, and
// an absent part leaves no trace. Message "bad" with stage tlv_walk and offset 255 becomes "bad |
// stage=tlv_walk | offset=0xff".
std::string Compose(const std::string& message, const std::optional<ParseStage>& stage,
                    const std::optional<std::uint64_t>& index,
                    const std::optional<std::uint64_t>& count, const std::optional<std::string>& tag,
                    const std::optional<std::uint64_t>& offset,
                    const std::optional<std::int64_t>& definition) {
  std::string text = message;
  if (stage) text += fmt::format(" | stage={}", stage_text(*stage));
  // Printed only as a pair: an index without its count is left out of the text, though the error's
  // own field still holds it.
  if (index && count) text += fmt::format(" | record={}/{}", *index, *count);
  if (tag) text += " | tag=" + *tag;
  if (offset) text += fmt::format(" | offset=0x{:x}", *offset);
  if (definition) text += fmt::format(" | definitionId={}", *definition);
  return text;
}

}  // namespace

const char* stage_text(ParseStage stage) {
  switch (stage) {
    case ParseStage::header: return "header";
    case ParseStage::zip_extract: return "zip_extract";
    case ParseStage::tlv_walk: return "tlv_walk";
    case ParseStage::legacy_walk: return "legacy_walk";
    case ParseStage::legacy_defs: return "legacy_defs";
    case ParseStage::build_scene: return "build_scene";
  }
  // Reached only by a value outside the listed stages, such as a cast integer; the text then shows
  // an empty stage name.
  return "";
}

// The base class is initialised before the members, so Compose reads `tag_` while it is still
// whole and the move into `tag` comes later.
SkpParseError::SkpParseError(std::string message, std::optional<ParseStage> stage_,
                             std::optional<std::uint64_t> record_index_,
                             std::optional<std::uint64_t> record_count_,
                             std::optional<std::string> tag_, std::optional<std::uint64_t> offset_,
                             std::optional<std::int64_t> definition_id_,
                             std::exception_ptr cause_)
    : std::runtime_error(Compose(message, stage_, record_index_, record_count_, tag_, offset_,
                                 definition_id_)),
      stage(stage_),
      record_index(record_index_),
      record_count(record_count_),
      offset(offset_),
      tag(std::move(tag_)),
      definition_id(definition_id_),
      cause(std::move(cause_)) {}

}  // namespace skpfile
