// Reading attribute dictionaries out of record payloads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "skpfile/Attributes.h"
#include "skpfile/TlvNode.h"

namespace skpfile {

namespace detail {
class TreeIndex;
}

/// One record of a flat split: its tag and the payload range [begin, end).
struct TlvSlice {
  std::string tag;
  std::size_t begin = 0;
  std::size_t end = 0;
};

/// Records of [begin, end), in order; an overrunning record ends the sequence quietly.
[[nodiscard]] std::vector<TlvSlice> split_tlv_range(const std::vector<std::uint8_t>& bytes,
                                                    std::size_t begin, std::size_t end);

/// The value whose records lie in [begin, end): only the first record counts.
[[nodiscard]] ParsedAttribute read_attribute_value(const std::vector<std::uint8_t>& bytes,
                                                   std::size_t begin, std::size_t end);

/// "DD05", "B536", "B136", "B236", "B336", "B036", "A438" or "AE38".
[[nodiscard]] bool is_attribute_container_tag(const TlvSlice& slice);

/// Adds the dictionaries found in the whole payload to `out`; a dictionary replaces one of
/// the same name. Malformed data ends a level quietly. Levels nested deeper than 256, or a
/// payload whose nested dictionaries would be read more than 16 times over, throw
/// detail::LimitError.
void extract_attribute_dictionaries(const std::vector<std::uint8_t>& bytes,
                                    AttributeDictionaries& out);

/// The model's own dictionaries: the "DC05" children of the "D007" children of the first
/// "8813" below the model's "F601" record.
void extract_model_attributes(const TlvNode& root, AttributeDictionaries& out);
void extract_model_attributes(const detail::TreeIndex& index, const TlvNode& root,
                              AttributeDictionaries& out);
/// The dictionaries of that "8813" record itself.
void extract_holder_attributes(const TlvNode& holder, AttributeDictionaries& out);

}  // namespace skpfile
