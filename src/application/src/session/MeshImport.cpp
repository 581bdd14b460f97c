/*
 * Copies the mesh library's table of importable formats into strings the application owns, and
 * picks the unit, up axis and soften angle an import starts from by format id.
 */
#include "application/MeshImport.h"

#include <numbers>

#include "import/MeshFormats.h"

namespace application {

std::vector<MeshImportFormat> MeshImportFormats() {
  std::vector<MeshImportFormat> formats;
  for (const mesh::MeshFormat& row : mesh::MeshImportFormats()) {
    // The extension list starts empty here and is filled from the row below.
    MeshImportFormat format{std::string(row.extension), std::string(row.label), {}, row.asksUnits, row.asksUpAxis};
    for (std::string_view extension : row.extensions) format.extensions.emplace_back(extension);
    formats.push_back(std::move(format));
  }
  return formats;
}

ImportOptions DefaultImportOptions(std::string_view formatId) {
  ImportOptions options;
  options.unit = static_cast<std::uint32_t>(ImportUnit::Meters);
  options.axes = 0;
  // 25 degrees in radians, about 0.436.
  options.softenAngle = 25.0 * std::numbers::pi / 180.0;
  // Ids match exactly, case included, so any other id keeps metres and axes 0.
  if (formatId == "stl") options.unit = static_cast<std::uint32_t>(ImportUnit::Millimeters);
  if (formatId == "obj") options.axes = kImportYAxisUp;
  if (formatId == "3ds") options.unit = static_cast<std::uint32_t>(ImportUnit::Inches);
  return options;
}

}  // namespace application
