// What a face mend changed: faces a rounding bent out of their plane, and faces that another
// face in their plane covered whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace model {

struct FaceMends {
  std::uint64_t out_of_plane = 0;  ///< faces snapped flat or split into planar faces
  std::uint64_t covered = 0;       ///< faces deleted under a face in their plane that covered them

  [[nodiscard]] std::uint64_t Total() const { return out_of_plane + covered; }
  friend bool operator==(const FaceMends&, const FaceMends&) = default;
};

/// One sentence per kind of mend that happened: "Repaired N faces that were out of plane",
/// "Removed N faces that other faces in their plane covered" (for one: "Removed 1 face that
/// another face in its plane covered").
[[nodiscard]] std::vector<std::string> FaceMendNotices(const FaceMends& mends);

}  // namespace model
