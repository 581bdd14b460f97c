// The walk over the model data, in two halves that the container runs around its units step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "skpfile/ParseOptions.h"
#include "skpfile/RawParsed.h"
#include "skpfile/TlvNode.h"
#include "skpfile/src/scans/PositionScans.h"

namespace skpfile {

struct RecordSpan {
  std::uint64_t offset = 0;  ///< of the record's first tag byte
  std::uint64_t length = 0;  ///< payload length; the payload starts at offset + 6
};

/// Records of [begin, end) one after another; a record that does not fit ends the list.
[[nodiscard]] std::vector<RecordSpan> list_record_spans(const std::vector<std::uint8_t>& bytes,
                                                        std::size_t begin, std::size_t end);

/// The model's current style as the style selection names it.
struct StyleSelection {
  std::string current;
  std::string second;
  bool flag = false;
};

/// What the first half of the walk leaves for the second.
struct ModelDataWalk {
  VertexPositions positions;
  InstanceTransforms transforms;
  std::optional<TlvNode> pages;  ///< the first pages record
  StyleSelection style;
};

/// The record list, every record's scans, the camera and style selection, and the style flags
/// of `out.styles`. Throws SkpParseError (stage tlv_walk, with the record's number, tag and
/// offset) when a record fails or passes a limit.
[[nodiscard]] ModelDataWalk walk_model_records(const std::vector<std::uint8_t>& bytes,
                                               RawParsed& out, const ParseOptions& options);

/// Pages, dimensions, the "Layer0" defaults and the closing log line; page and dimension
/// failures are logged and cost only those members.
void finish_model_data(const std::vector<std::uint8_t>& bytes, const ModelDataWalk& walk,
                       RawParsed& out, const ParseOptions& options);

}  // namespace skpfile
