// Face groups as the scene builders read them: each group's vertex slots in one array in
// vertex-key order, each with its normal sum, rather than two trees of a node per slot.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "skpfile/SceneOperations.h"

namespace skpfile::detail {

struct SlottedGroup {
  struct Slot {
    VertexKey key;
    std::uint64_t slot = 0;
    std::array<double, 3> normal_sum{};
  };

  std::vector<double> positions;         ///< three per vertex slot
  std::vector<float> uvs;                ///< two per vertex slot
  std::vector<std::uint64_t> triangles;  ///< three slot numbers per triangle
  std::vector<Slot> slots;               ///< in vertex-key order
};

/// The groups of `group_faces`, with the same slots, triangles and sums.
[[nodiscard]] std::map<MaterialKey, SlottedGroup> group_face_slots(const RawParsed& raw,
                                                                   const GeometryBuilder& geometry,
                                                                   const TextureFunction& texture,
                                                                   const Rgba& default_color);

}  // namespace skpfile::detail
