// The options of one mesh import, as the Import Options dialog edits them.
#pragma once

#include <cstdint>

namespace application {

/// `ImportOptions::axes` when the file's Y axis points up (the file is turned to Z up).
inline constexpr std::uint32_t kImportYAxisUp = 1;

/// The options of a mesh import.
struct ImportOptions {
  std::uint32_t unit = 0;  ///< index into the import unit list (millimetres first); 5 and up are metres
  std::uint32_t axes = 0;  ///< kImportYAxisUp, or anything else to keep the file's axes
  bool mergeCoplanar = false;
  bool softenEdges = false;  ///< not read: a soften angle of 0 softens nothing
  double softenAngle = 0.0;  ///< radians

  friend bool operator==(const ImportOptions&, const ImportOptions&) = default;
};

}  // namespace application
