// Tagged record walks, keyed value lists and record searches.
#include "skpfile/src/records/Tlv.h"

#include <array>
#include <stdexcept>

#include "skpfile/src/records/BinaryRead.h"

namespace skpfile {

const std::set<std::string> kContainerTags = {
    "F401", "F701", "D430", "D530", "C832", "7C15", "8813", "8913", "8A13", "8B13", "8C13",
    "8D13", "4C1D", "6419", "F901", "7017", "7117", "D007", "C409", "9411", "9511", "0F01",
    "384A", "B80B", "9713", "2C4C", "AC0D", "AE0D", "F601", "F801", "983A", "993A", "8C3C",
    "8D3C", "9013", "401F", "9113", "9213", "6942", "6C42", "6842"};

namespace detail {

void ThrowNestingLimit(const char* what) {
  throw LimitError(std::string(what) + " nest deeper than " + std::to_string(kMaxNesting) +
                   " levels");
}

}  // namespace detail

namespace {

// The container tags by their two bytes, for the walk's per-record test.
const std::array<bool, 65536>& ContainerTable() {
  static const std::array<bool, 65536> table = [] {
    std::array<bool, 65536> t{};
    const auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    for (const std::string& tag : kContainerTags) {
      t[static_cast<std::size_t>((digit(tag[0]) << 12) | (digit(tag[1]) << 8) |
                                 (digit(tag[2]) << 4) | digit(tag[3]))] = true;
    }
    return t;
  }();
  return table;
}

std::vector<TlvNode> ParseLevel(const std::vector<std::uint8_t>& bytes, std::size_t begin,
                                std::size_t end, std::size_t depth) {
  // Count the records of this level first (their headers are there), so the level's list is
  // allocated once.
  std::size_t count = 0;
  for (std::size_t pos = begin; end - pos >= 6;) {
    const std::uint64_t length = read_u32(bytes, pos + 2);
    if (length > end - pos - 6) break;
    ++count;
    pos += 6 + length;
  }
  std::vector<TlvNode> nodes;
  if (count == 0) return nodes;
  if (depth > detail::kMaxNesting) detail::ThrowNestingLimit("records");
  nodes.reserve(count);
  std::size_t pos = begin;
  while (end - pos >= 6) {
    const std::uint64_t length = read_u32(bytes, pos + 2);
    if (length > end - pos - 6) break;
    TlvNode node;
    node.offset = pos;
    node.length = length;
    node.tag = hex_tag_at(bytes, pos);
    if (length > 0) {
      if (ContainerTable()[static_cast<std::size_t>((bytes[pos] << 8) | bytes[pos + 1])]) {
        node.children = ParseLevel(bytes, pos + 6, pos + 6 + length, depth + 1);
      }
      if (node.children.empty()) {
        node.payload.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos + 6),
                            bytes.begin() + static_cast<std::ptrdiff_t>(pos + 6 + length));
      }
    }
    nodes.push_back(std::move(node));
    pos += 6 + length;
  }
  return nodes;
}

// Checks a keyed value list without copying; returns whether it is whole. The dimension scan
// runs this over long chance spans of the model data, so the bytes are read in place.
bool IsWholeKeyedList(std::span<const std::uint8_t> bytes, std::size_t* headerBytes) {
  const std::uint8_t* p = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t pos = 0;
  std::size_t headers = 0;
  bool whole = true;
  while (pos < size) {
    if (size - pos < 6) {
      whole = false;
      break;
    }
    headers += 6;
    const unsigned key = p[pos] | (unsigned{p[pos + 1]} << 8);
    const std::size_t length = std::size_t{p[pos + 2]} | (std::size_t{p[pos + 3]} << 8) |
                               (std::size_t{p[pos + 4]} << 16) | (std::size_t{p[pos + 5]} << 24);
    if (key == 0 || length > size - pos - 6) {
      whole = false;
      break;
    }
    pos += 6 + length;
  }
  *headerBytes += headers;
  return whole;
}

std::vector<KeyedValue> CopyKeyedList(std::span<const std::uint8_t> bytes) {
  std::vector<KeyedValue> list;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::uint16_t key = read_u16(bytes, pos);
    const std::size_t length = read_u32(bytes, pos + 2);
    const auto value = bytes.subspan(pos + 6, length);
    list.push_back(KeyedValue{key, std::vector<std::uint8_t>(value.begin(), value.end())});
    pos += 6 + length;
  }
  return list;
}

}  // namespace

std::vector<TlvNode> parse_tlv(const std::vector<std::uint8_t>& bytes, std::size_t begin,
                               std::size_t end) {
  return parse_tlv(bytes, begin, end, 1);
}

std::vector<TlvNode> parse_tlv(const std::vector<std::uint8_t>& bytes, std::size_t begin,
                               std::size_t end, std::size_t level) {
  if (end < begin || end > bytes.size()) throw std::out_of_range("invalid TLV range");
  return ParseLevel(bytes, begin, end, level);
}

std::vector<TlvRecord> parse_tlv_flat(std::span<const std::uint8_t> bytes) {
  std::vector<TlvRecord> records;
  std::size_t pos = 0;
  while (bytes.size() - pos >= 6) {
    const std::size_t length = read_u32(bytes, pos + 2);
    if (length > bytes.size() - pos - 6) break;
    const auto payload = bytes.subspan(pos + 6, length);
    records.push_back(
        TlvRecord{hex_tag_at(bytes, pos), std::vector<std::uint8_t>(payload.begin(), payload.end())});
    pos += 6 + length;
  }
  return records;
}

std::vector<KeyedValue> parse_keyed_values(std::span<const std::uint8_t> bytes) {
  std::size_t headers = 0;
  if (!IsWholeKeyedList(bytes, &headers)) return {};
  return CopyKeyedList(bytes);
}

std::vector<KeyedValue> parse_keyed_values(std::span<const std::uint8_t> bytes,
                                           detail::WorkBudget& budget) {
  std::size_t headers = 0;
  const bool whole = IsWholeKeyedList(bytes, &headers);
  budget.Spend(whole ? bytes.size() : headers);
  if (!whole) return {};
  return CopyKeyedList(bytes);
}

const std::vector<std::uint8_t>* first_value(const std::vector<KeyedValue>& list,
                                             std::uint16_t key) {
  for (const KeyedValue& entry : list) {
    if (entry.key == key) return &entry.value;
  }
  return nullptr;
}

std::span<const std::uint8_t> wrapped_id(std::span<const std::uint8_t> payload) {
  if (payload.size() < 6 || payload[0] != 0xDE || payload[1] != 0x05) return {};
  const std::size_t n = read_u32(payload, 2);
  if (n > payload.size() - 6) return {};
  return payload.subspan(6, n);
}

std::vector<std::uint8_t> unwrap_id_bytes(std::span<const std::uint8_t> payload) {
  const bool wrapped = payload.size() >= 6 && payload[0] == 0xDE && payload[1] == 0x05 &&
                       read_u32(payload, 2) <= payload.size() - 6;
  const auto id = wrapped ? wrapped_id(payload) : payload;
  return {id.begin(), id.end()};
}

const TlvNode* find_descendant(const std::vector<TlvNode>& nodes, const std::string& tag) {
  // Explicit stack: a tree built by hand may be deeper than the walk allows.
  std::vector<std::pair<const std::vector<TlvNode>*, std::size_t>> stack{{&nodes, 0}};
  while (!stack.empty()) {
    auto& [list, index] = stack.back();
    if (index == list->size()) {
      stack.pop_back();
      continue;
    }
    const TlvNode& node = (*list)[index++];
    if (node.tag == tag) return &node;
    if (!node.children.empty()) stack.emplace_back(&node.children, 0);
  }
  return nullptr;
}

const TlvNode* find_pages_record(const TlvNode& node) {
  if (detail::IsTag(node.tag, "0702")) return &node;
  return find_descendant(node.children, "0702");
}

}  // namespace skpfile
