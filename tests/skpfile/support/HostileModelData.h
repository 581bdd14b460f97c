// Hostile model data for the limit tests and the fuzz replay: deep nesting, millions of
// records, crafted dimension leads, wide ids and nesting that would multiply decoding.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "support/RecordWriter.h"

namespace skptest {

/// `levels` nested records of the container tag, the innermost one empty; built in place so
/// that 100,000 levels cost no recursion here either.
inline Bytes NestedRecords(std::size_t levels, std::string_view tag = "F701") {
  Bytes out(levels * 6);
  const Bytes t = TagBytes(tag);
  for (std::size_t i = 0; i < levels; ++i) {
    const Bytes length = U32(static_cast<std::uint32_t>((levels - i - 1) * 6));
    out[i * 6] = t[0];
    out[i * 6 + 1] = t[1];
    std::copy(length.begin(), length.end(), out.begin() + static_cast<std::ptrdiff_t>(i * 6 + 2));
  }
  return out;
}

/// An instance whose attribute payload holds `levels` nested attribute containers.
inline Bytes NestedAttributes(std::size_t levels) {
  Bytes inner = NestedRecords(levels, "DD05");
  return ModelEntities({Record("6419", Record("D007", Record("DC05", inner)))});
}

/// `count` empty records back to back.
inline Bytes EmptyRecords(std::size_t count) {
  Bytes out(count * 6, 0);
  return out;
}

/// A vertex, then the lead bytes CC 5B every 6 bytes, each claiming the rest of the buffer as
/// one keyed value: every candidate parses whole, and a plain scan copies quadratically.
inline Bytes DimensionLeadsEverySixBytes(std::size_t count) {
  Bytes out = ModelEntities({Vertex(1, {0, 0, 0})});
  const std::size_t start = out.size();
  out.resize(start + count * 6);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = start + i * 6;
    const Bytes length = U32(static_cast<std::uint32_t>((count - i - 1) * 6));
    out[at] = 0xCC;
    out[at + 1] = 0x5B;
    std::copy(length.begin(), length.end(), out.begin() + static_cast<std::ptrdiff_t>(at + 2));
  }
  return out;
}

/// Definitions nested in definitions, each holding one vertex.
inline Bytes NestedDefinitions(std::size_t levels) {
  Bytes inner;
  for (std::size_t i = levels; i > 0; --i) {
    inner = Definition({.id = i, .name = "d", .entities = Cat({Vertex(1000 + i, {1, 2, 3}), inner})});
  }
  return inner;
}

/// Instances and definitions alternating: each instance's copy of its records would hold
/// everything below it again.
inline Bytes AlternatingInstancesAndDefinitions(std::size_t levels, std::size_t padding) {
  Bytes inner = Record("0000", Bytes(padding, 0x5A));
  for (std::size_t i = levels; i > 0; --i) {
    inner = Definition({.id = i, .entities = Instance({.id = 500 + i, .definition = i, .inside = inner})});
  }
  return ModelEntities({inner});
}

/// Loop records nested in loop records, with edge uses at every level.
inline Bytes NestedLoops(std::size_t levels) {
  Bytes inner;
  for (std::size_t i = levels; i > 0; --i) {
    inner = Record("9411", Cat({EdgeUse(i, false), inner}));
  }
  return ModelEntities({Record("AC0D", Cat({WrappedId(1), Record("AE0D", inner)}))});
}

/// Named dictionaries nested in the bodies of named dictionaries, `levels` deep.
inline Bytes NestedDictionaries(std::size_t levels) {
  Bytes body = Attr("leaf", Str("x"));
  for (std::size_t i = levels; i > 0; --i) {
    body = Cat({Attr("a" + std::to_string(i), Int(static_cast<std::int32_t>(i))),
                Dict("d" + std::to_string(i), body)});
  }
  return ModelEntities({Instance({.id = 1, .dictionaries = Dictionaries({Dict("top", body)})})});
}

struct HostileRow {
  std::string name;
  Bytes modelData;
};

/// The rows the fuzz replay runs; each must finish or fail with a message, within bounded
/// memory.
inline std::vector<HostileRow> HostileRows() {
  return {
      {"records nested 257 levels", NestedRecords(257)},
      {"records nested 100000 levels", NestedRecords(100'000)},
      {"attributes nested 257 levels", NestedAttributes(257)},
      {"attributes nested 100000 levels", NestedAttributes(100'000)},
      {"dimension leads every 6 bytes", DimensionLeadsEverySixBytes(20'000)},
      {"9-byte id", ModelEntities({Node("C409", {IdRecord(1, 9), Record("C509", Point({0, 0, 0}))})})},
      {"definitions nested 200 levels", NestedDefinitions(200)},
      {"instances and definitions alternating", AlternatingInstancesAndDefinitions(120, 4096)},
      {"loops nested 200 levels", NestedLoops(200)},
      {"dictionaries nested 100 levels", NestedDictionaries(100)},
      {"truncated header", Header("F601", 1000)},
  };
}

}  // namespace skptest
