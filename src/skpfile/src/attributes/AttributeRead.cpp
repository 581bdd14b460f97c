// Attribute dictionaries: dictionary lists, bodies and typed values.
#include "skpfile/src/attributes/AttributeRead.h"

#include "skpfile/src/records/BinaryRead.h"
#include "skpfile/src/records/Tlv.h"
#include "skpfile/src/records/Limits.h"
#include "skpfile/src/records/TreeIndex.h"

namespace skpfile {

namespace {

using detail::WorkBudget;
using Bytes = std::vector<std::uint8_t>;
using Dictionary = std::map<std::string, ParsedAttribute>;

// One reading of a payload: nesting level checks and the work budget.
struct Reader {
  const Bytes& bytes;
  // Shared by all nested calls of one reading, so bytes visited again at a deeper level are
  // charged again.
  WorkBudget budget;

  // Slices of [begin, end), which lie at `level` (the payload's own records are level 1).
  std::vector<TlvSlice> Split(std::size_t begin, std::size_t end, std::size_t level) {
    std::vector<TlvSlice> slices;
    std::size_t pos = begin;
    // A record is two tag bytes, a four-byte length and the payload. `pos` never passes `end`, so
    // the unsigned difference cannot wrap; fewer than six leftover bytes are ignored.
    while (end - pos >= 6) {
      const std::size_t length = read_u32(bytes, pos + 2);
      // Compared with the room left rather than added to `pos`. A record that claims more than
      // this ends the split, and those before it are kept.
      if (length > end - pos - 6) break;
      if (level > detail::kMaxNesting) detail::ThrowNestingLimit("attribute records");
      budget.Spend(6);
      slices.push_back(TlvSlice{hex_tag_at(bytes, pos), pos + 6, pos + 6 + length});
      pos += 6 + length;
    }
    return slices;
  }

  std::string Text(const TlvSlice& s) {
    budget.Spend(s.end - s.begin);
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(s.begin),
                       bytes.begin() + static_cast<std::ptrdiff_t>(s.end));
  }

  // Reads only the first record of the range. An unknown tag, a payload of the wrong size or a
  // truncated record gives a default-constructed value instead of an error.
  ParsedAttribute Value(std::size_t begin, std::size_t end, std::size_t level) {
    using Kind = ParsedAttribute::Kind;
    ParsedAttribute value;
    if (end - begin < 6) return value;
    const std::size_t length = read_u32(bytes, begin + 2);
    if (length > end - begin - 6) return value;
    if (level > detail::kMaxNesting) detail::ThrowNestingLimit("attribute records");
    budget.Spend(6);
    const TlvSlice s{hex_tag_at(bytes, begin), begin + 6, begin + 6 + length};
    const std::size_t n = s.end - s.begin;
    if (detail::IsTag(s.tag, "AD38")) {
      value.kind = Kind::String;
      value.text = Text(s);
    } else if (detail::IsTag(s.tag, "AA38") && n == 1) {
      value.kind = Kind::Bool;
      value.integer = bytes[s.begin] != 0 ? 1 : 0;
    } else if ((detail::IsTag(s.tag, "AF38") || detail::IsTag(s.tag, "A938")) && n == 8) {
      value.kind = detail::IsTag(s.tag, "AF38") ? Kind::Real : Kind::Double;
      value.number = read_f64(bytes, s.begin);
    } else if (detail::IsTag(s.tag, "A738") && n == 4) {
      value.kind = Kind::Int;
      // The cast restores the sign: FFFFFFFF reads as -1.
      value.integer = static_cast<std::int32_t>(read_u32(bytes, s.begin));
    } else if ((detail::IsTag(s.tag, "B438") || detail::IsTag(s.tag, "B538")) && n == 24) {
      value.kind = Kind::Vector3;
      value.vector = {read_f64(bytes, s.begin), read_f64(bytes, s.begin + 8),
                      read_f64(bytes, s.begin + 16)};
    } else if (detail::IsTag(s.tag, "AE38")) {
      value.kind = Kind::List;
      // Each A438 wraps one item: the wrapper lies one level down and the value's own record two.
      // Other tags are skipped, while an empty wrapper still adds a default item.
      for (const TlvSlice& inner : Split(s.begin, s.end, level + 1)) {
        if (detail::IsTag(inner.tag, "A438")) value.items.push_back(Value(inner.begin, inner.end, level + 2));
      }
    }
    return value;
  }

  // Pairs a B636 name with the next A438 value at the same level. Of two names in a row the later
  // counts, and a repeated name overwrites the earlier value.
  void Body(std::size_t begin, std::size_t end, std::size_t level, Dictionary& dict) {
    std::string pending;
    for (const TlvSlice& s : Split(begin, end, level)) {
      if (detail::IsTag(s.tag, "B636")) {
        pending = Text(s);
      } else if (detail::IsTag(s.tag, "A438") && !pending.empty()) {
        dict[pending] = Value(s.begin, s.end, level + 1);
        pending.clear();
      } else if (is_attribute_container_tag(s)) {
        // Entries of nested containers land in the same dictionary, so the nesting is flattened. A
        // pending name is not handed down, but stays waiting for a value at this level.
        Body(s.begin, s.end, level + 1, dict);
      }
    }
  }

  void Collect(std::size_t begin, std::size_t end, std::size_t level, AttributeDictionaries& out) {
    const std::vector<TlvSlice> slices = Split(begin, end, level);
    for (std::size_t i = 0; i < slices.size(); ++i) {
      const TlvSlice& s = slices[i];
      if (detail::IsTag(s.tag, "B436")) {
        std::string name = Text(s);
        Dictionary dict;
        // The record right after the name is taken as the body whatever its tag. The loop does not
        // skip it, so a container body is also searched for dictionaries of its own. A name with
        // nothing after it gives an empty dictionary.
        if (i + 1 < slices.size()) Body(slices[i + 1].begin, slices[i + 1].end, level + 1, dict);
        // A later dictionary of the same name replaces the earlier one whole; their entries are
        // not merged.
        out[std::move(name)] = std::move(dict);
      } else if (is_attribute_container_tag(s)) {
        Collect(s.begin, s.end, level + 1, out);
      }
    }
  }
};

// The budget is sized from the range to be read, and each outer call starts a fresh one.
Reader MakeReader(const Bytes& bytes, std::size_t size) {
  return Reader{bytes, WorkBudget(detail::BudgetFor(size), "attribute dictionaries")};
}

}  // namespace

std::vector<TlvSlice> split_tlv_range(const Bytes& bytes, std::size_t begin, std::size_t end) {
  std::vector<TlvSlice> slices;
  // Must come before the loop: with `begin` past `end` the unsigned subtraction would wrap and the
  // reads would leave the buffer.
  if (begin > end || end > bytes.size()) return slices;
  std::size_t pos = begin;
  while (end - pos >= 6) {
    const std::size_t length = read_u32(bytes, pos + 2);
    if (length > end - pos - 6) break;
    slices.push_back(TlvSlice{hex_tag_at(bytes, pos), pos + 6, pos + 6 + length});
    pos += 6 + length;
  }
  return slices;
}

ParsedAttribute read_attribute_value(const Bytes& bytes, std::size_t begin, std::size_t end) {
  if (end > bytes.size() || begin > end) return {};
  Reader reader = MakeReader(bytes, end - begin);
  return reader.Value(begin, end, 1);
}

// A438 and AE38 also serve as value and list records, so callers must test for those roles first.
bool is_attribute_container_tag(const TlvSlice& slice) {
  const std::string& t = slice.tag;
  return detail::IsTag(t, "DD05") || detail::IsTag(t, "B536") || detail::IsTag(t, "B136") || detail::IsTag(t, "B236") || detail::IsTag(t, "B336") || detail::IsTag(t, "B036") ||
         detail::IsTag(t, "A438") || detail::IsTag(t, "AE38");
}

// Adds to `out` without clearing it, so several payloads can be gathered into one map.
void extract_attribute_dictionaries(const Bytes& bytes, AttributeDictionaries& out) {
  Reader reader = MakeReader(bytes, bytes.size());
  reader.Collect(0, bytes.size(), 1, out);
}

void extract_model_attributes(const detail::TreeIndex& index, const TlvNode& root,
                              AttributeDictionaries& out) {
  const TlvNode* holder = index.First(root, "8813");
  if (holder != nullptr) extract_holder_attributes(*holder, out);
}

void extract_holder_attributes(const TlvNode& holder, AttributeDictionaries& out) {
  for (const TlvNode& group : holder.children) {
    if (!detail::IsTag(group.tag, "D007")) continue;
    for (const TlvNode& record : group.children) {
      // Only the payload is read, so a DC05 node that was split into children contributes nothing.
      if (detail::IsTag(record.tag, "DC05")) extract_attribute_dictionaries(record.payload, out);
    }
  }
}

// Builds an index for this one lookup; a caller that already has one for the tree can use the
// other overload.
void extract_model_attributes(const TlvNode& root, AttributeDictionaries& out) {
  const detail::TreeIndex index(std::span<const TlvNode>(&root, 1));
  extract_model_attributes(index, root, out);
}

}  // namespace skpfile
