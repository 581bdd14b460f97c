// The mesh file formats that import as components, and their default import options.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "application/RequestFields.h"

namespace application {

/// `ImportOptions::axes` when the file's Y axis points up.
inline constexpr std::uint32_t kImportYAxisUp = 1;

/// Indices of the Import Options dialog's unit list.
enum class ImportUnit : std::uint32_t { Millimeters = 0, Centimeters = 1, Meters = 2, Inches = 3, Feet = 4 };

struct MeshImportFormat {
  std::string id;
  std::string label;                    ///< shown in the dialog filter
  std::vector<std::string> extensions;  ///< lower case, without the dot
  bool asksUnits = false;
  bool asksAxis = false;
};

/// stl, obj, ply, 3ds, gltf, fbx and dae, in that order.
[[nodiscard]] std::vector<MeshImportFormat> MeshImportFormats();

/// Meters, Y axis up and a 25-degree soften angle; millimeters for "stl", Z up for "obj",
/// inches for "3ds". Merging and softening are off.
[[nodiscard]] ImportOptions DefaultImportOptions(std::string_view formatId);

}  // namespace application
