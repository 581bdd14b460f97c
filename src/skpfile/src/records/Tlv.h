// Walks that turn a byte range into tagged records, keyed value lists and record searches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "skpfile/TlvNode.h"
#include "skpfile/src/records/Limits.h"

namespace skpfile {

/// The 41 tags whose payload is walked for child records.
extern const std::set<std::string> kContainerTags;

/// Records of [begin, end) as a tree. A range outside the buffer or reversed throws
/// std::out_of_range "invalid TLV range"; a record that overruns ends its level quietly.
/// A record deeper than detail::kMaxNesting levels (the records of the range are level 1)
/// throws detail::LimitError.
[[nodiscard]] std::vector<TlvNode> parse_tlv(const std::vector<std::uint8_t>& bytes,
                                             std::size_t begin, std::size_t end);
/// The same for records that lie `level` levels down (1 for the top level), so that the
/// nesting limit counts from the top of the buffer.
[[nodiscard]] std::vector<TlvNode> parse_tlv(const std::vector<std::uint8_t>& bytes,
                                             std::size_t begin, std::size_t end,
                                             std::size_t level);

/// Records from offset 0, no recursion, payloads always kept.
[[nodiscard]] std::vector<TlvRecord> parse_tlv_flat(std::span<const std::uint8_t> bytes);

/// All entries or none: a zero key, a short header or an overrunning value empties the list.
[[nodiscard]] std::vector<KeyedValue> parse_keyed_values(std::span<const std::uint8_t> bytes);
/// The same, spending the bytes it reads from `budget`.
[[nodiscard]] std::vector<KeyedValue> parse_keyed_values(std::span<const std::uint8_t> bytes,
                                                         detail::WorkBudget& budget);

/// Value of the first entry with the key, or null.
[[nodiscard]] const std::vector<std::uint8_t>* first_value(const std::vector<KeyedValue>& list,
                                                           std::uint16_t key);

/// The bytes inside a DE 05 wrapper when it fits, else the whole payload.
[[nodiscard]] std::vector<std::uint8_t> unwrap_id_bytes(std::span<const std::uint8_t> payload);

/// The unwrapped part of an id payload, or an empty span when there is no fitting wrapper.
[[nodiscard]] std::span<const std::uint8_t> wrapped_id(std::span<const std::uint8_t> payload);

/// First node in depth-first pre-order (any depth) with the tag, or null.
[[nodiscard]] const TlvNode* find_descendant(const std::vector<TlvNode>& nodes,
                                             const std::string& tag);

/// The node itself when it is the pages record "0702", else its first such descendant.
[[nodiscard]] const TlvNode* find_pages_record(const TlvNode& node);

}  // namespace skpfile

namespace skpfile::detail {

/// A tag text equals the four characters `t` (faster than a string compare in hot walks).
[[nodiscard]] inline bool IsTag(const std::string& tag, const char (&t)[5]) {
  return tag.size() == 4 && tag[0] == t[0] && tag[1] == t[1] && tag[2] == t[2] && tag[3] == t[3];
}

}  // namespace skpfile::detail
