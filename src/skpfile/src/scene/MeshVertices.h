// A face group's slots written into a mesh's Y-up float arrays, for both scene builders.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "skpfile/SceneOperations.h"
#include "skpfile/src/scene/SlottedGroup.h"
#include "skpfile/Transform.h"

namespace skpfile::detail {

/// Normals shorter than this are replaced rather than divided.
inline constexpr double kShortNormal = 1e-6;
/// Inches to metres.
inline constexpr double kMetresPerInch = 0.0254;

/// v divided by its length, or `otherwise` when it is shorter than kShortNormal.
[[nodiscard]] inline Triple UnitOr(const Triple& v, const Triple& otherwise) {
  const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (!(length >= kShortNormal)) return otherwise;
  return {v[0] / length, v[1] / length, v[2] / length};
}

/// (x, z, −y) × scale as floats at the slot's three places.
inline void StoreYUp(std::vector<float>& out, std::uint64_t slot, const Triple& v, double scale) {
  out[3 * slot] = static_cast<float>(v[0] * scale);
  out[3 * slot + 1] = static_cast<float>(v[2] * scale);
  out[3 * slot + 2] = static_cast<float>(-v[1] * scale);
}

/// Fills `mesh`'s indices (the last two corners swapped when `swapCorners`), positions,
/// normals and uvs from the group: `place(slot)` gives a slot's position in inches and
/// `turn(unit)` its normal's direction before the axis change.
template <typename Mesh, typename Place, typename Turn>
void FillFromGroup(Mesh& mesh, const SlottedGroup& group, bool swapCorners, Place place, Turn turn) {
  mesh.indices.reserve(group.triangles.size());
  for (std::size_t t = 0; t + 2 < group.triangles.size(); t += 3) {
    const std::uint64_t* s = &group.triangles[t];
    for (const std::uint64_t slot : {s[0], swapCorners ? s[2] : s[1], swapCorners ? s[1] : s[2]}) {
      mesh.indices.push_back(static_cast<std::uint32_t>(slot));  // low 32 bits
    }
  }
  const std::size_t slots = group.positions.size() / 3;
  mesh.positions.assign(3 * slots, 0.0f);
  mesh.normals.assign(3 * slots, 0.0f);
  mesh.uvs.assign(2 * slots, 0.0f);
  for (const SlottedGroup::Slot& s : group.slots) {
    StoreYUp(mesh.positions, s.slot, place(s.slot), kMetresPerInch);
    mesh.uvs[2 * s.slot] = group.uvs[2 * s.slot];
    mesh.uvs[2 * s.slot + 1] = group.uvs[2 * s.slot + 1];
    StoreYUp(mesh.normals, s.slot, turn(UnitOr(s.normal_sum, {0, 0, 1})), 1.0);
  }
}

}  // namespace skpfile::detail
