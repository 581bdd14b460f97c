// The mesh file formats that import as components, and their default import options.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "application/RequestFields.h"
#include "import/ImportOptions.h"

namespace application {

/// Indices of the Import Options dialog's unit list.
enum class ImportUnit : std::uint32_t { Millimeters = 0, Centimeters = 1, Meters = 2, Inches = 3, Feet = 4 };

struct MeshImportFormat {
  std::string id;
  std::string label;                    ///< shown in the dialog filter
  std::vector<std::string> extensions;  ///< lower case, without the dot
  bool asksUnits = false;
  bool asksAxis = false;
};

/// The rows of the importer's format table (stl, obj, ply, 3ds, gltf, fbx and dae, in that
/// order) as owned strings.
[[nodiscard]] std::vector<MeshImportFormat> MeshImportFormats();

/// Meters, the file's axes kept and a 25-degree soften angle; millimeters for "stl", Y up
/// for "obj", inches for "3ds". Merging and softening are off.
[[nodiscard]] ImportOptions DefaultImportOptions(std::string_view formatId);

}  // namespace application
