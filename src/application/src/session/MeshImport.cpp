#include "application/MeshImport.h"

#include <numbers>

namespace application {

std::vector<MeshImportFormat> MeshImportFormats() {
  return {
      {"stl", "STL", {"stl"}, true, true},
      {"obj", "OBJ", {"obj"}, true, true},
      {"ply", "PLY", {"ply"}, true, true},
      {"3ds", "3DS", {"3ds"}, true, false},
      {"gltf", "glTF", {"gltf", "glb"}, false, false},
      {"fbx", "FBX", {"fbx"}, false, false},
      {"dae", "COLLADA", {"dae"}, false, false},
  };
}

ImportOptions DefaultImportOptions(std::string_view formatId) {
  ImportOptions options;
  options.unit = static_cast<std::uint32_t>(ImportUnit::Meters);
  options.axes = kImportYAxisUp;
  options.softenAngle = 25.0 * std::numbers::pi / 180.0;
  if (formatId == "stl") options.unit = static_cast<std::uint32_t>(ImportUnit::Millimeters);
  if (formatId == "obj") options.axes = 0;
  if (formatId == "3ds") options.unit = static_cast<std::uint32_t>(ImportUnit::Inches);
  return options;
}

}  // namespace application
