// Vertex positions and composed instance transforms of a record tree, keyed by id text.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "skpfile/TlvNode.h"

namespace skpfile {

namespace detail {
class TreeIndex;
}

/// Vertex id (uppercase hexadecimal of its bytes) to x, y, z in inches; a later value for an
/// id replaces the earlier one. The walk fills it with millions of ids in no id order and only
/// the dimension scan looks them up, so values are appended as they come and sorted once, on
/// the first look-up (which makes look-ups unsafe from two threads at once).
class VertexPositions {
 public:
  using Position = std::array<double, 3>;

  VertexPositions() = default;
  VertexPositions(std::initializer_list<std::pair<std::string, Position>> values);

  void set(std::string id, const Position& position);
  /// The position of `id`, or null.
  [[nodiscard]] const Position* find(std::string_view id) const;
  /// The position of `id`; throws std::out_of_range when there is none.
  [[nodiscard]] const Position& at(std::string_view id) const;
  /// Distinct ids.
  [[nodiscard]] std::size_t size() const;
  [[nodiscard]] bool empty() const { return values_.empty(); }

 private:
  void Sort() const;

  mutable std::vector<std::pair<std::string, Position>> values_;
  mutable bool sorted_ = true;
};
/// Instance id text to the transform composed with every enclosing instance's (13 values,
/// or empty when none of them stores one).
using InstanceTransforms = std::map<std::string, std::vector<double>>;

/// Both add to the map; a later record with the same id replaces the earlier value.
void scan_vertex_positions(const TlvNode& root, VertexPositions& positions);
void scan_instance_transforms(const TlvNode& root, InstanceTransforms& transforms);

void scan_vertex_positions(const detail::TreeIndex& index, const TlvNode& root,
                           VertexPositions& positions);
void scan_instance_transforms(const detail::TreeIndex& index, const TlvNode& root,
                              InstanceTransforms& transforms);

}  // namespace skpfile
