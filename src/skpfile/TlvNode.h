// Tagged records of the model data: as tree nodes, as flat records, and keyed value entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace skpfile {

/// One record of the recursive walk. At most one of `children` and `payload` is non-empty:
/// a container tag whose payload yields no child record keeps its payload bytes.
struct TlvNode {
  std::uint64_t offset = 0;  ///< position of the first tag byte in the walked buffer
  std::uint64_t length = 0;  ///< payload length from the record's header
  std::string tag;           ///< four uppercase hexadecimal digits of the two tag bytes
  std::vector<TlvNode> children;
  std::vector<std::uint8_t> payload;
};

/// One record of the flat walk: the payload is always kept.
struct TlvRecord {
  std::string tag;
  std::vector<std::uint8_t> payload;
};

/// One entry of a keyed value list; keys are numbers (never 0).
struct KeyedValue {
  std::uint16_t key = 0;
  std::vector<std::uint8_t> value;
};

}  // namespace skpfile
