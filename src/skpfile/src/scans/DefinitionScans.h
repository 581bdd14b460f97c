// Layer, material-name and definition scans over a whole record tree.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "skpfile/Geometry.h"
#include "skpfile/TlvNode.h"

namespace skpfile {

namespace detail {
class TreeIndex;
}

/// Each walks every record at any depth; a repeated id or name keeps the last record. A value
/// wider than 8 bytes throws std::overflow_error.
void scan_layers(const std::vector<TlvNode>& records, std::map<std::int64_t, std::string>& names,
                 std::map<std::string, bool>& hidden);
void scan_material_ids(const std::vector<TlvNode>& records,
                       std::map<std::int64_t, std::string>& names);
void scan_definitions(const std::vector<TlvNode>& records,
                      std::map<std::int64_t, RawDefinition>& definitions);

void scan_layers(const detail::TreeIndex& index, const std::vector<TlvNode>& records,
                 std::map<std::int64_t, std::string>& names, std::map<std::string, bool>& hidden);
void scan_material_ids(const detail::TreeIndex& index, const std::vector<TlvNode>& records,
                       std::map<std::int64_t, std::string>& names);
void scan_definitions(const detail::TreeIndex& index, const std::vector<TlvNode>& records,
                      std::map<std::int64_t, RawDefinition>& definitions);

}  // namespace skpfile
