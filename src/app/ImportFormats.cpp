/*
 * Builds the table of importable formats and picks how a chosen file gets imported. The table is
 * built anew on every call, and both the dialog filter and the lookup by extension read it, so a
 * format added there reaches both. ImportFileWith looks the path up first and turns to a plugin
 * only when no format lists the extension.
 */
#include "app/ImportFormats.h"

#include <algorithm>
#include <numbers>

#include "application/MeshImport.h"

std::vector<ImportFormat> ListImportFormats() {
  std::vector<ImportFormat> formats;
  ImportFormat skp;
  skp.id = "skp";
  skp.label = ".skp model";
  skp.extensions = {"skp"};
  skp.default_options.unit = static_cast<std::uint32_t>(application::ImportUnit::Meters);
  skp.default_options.axes = application::kImportYAxisUp;
  skp.default_options.softenAngle = 25.0 * std::numbers::pi / 180.0;
  formats.push_back(std::move(skp));
  for (application::MeshImportFormat& mesh : application::MeshImportFormats()) {
    ImportFormat format;
    // The id is still needed here, so this comes before the moves below empty the mesh record.
    format.default_options = application::DefaultImportOptions(mesh.id);
    format.id = std::move(mesh.id);
    format.label = std::move(mesh.label);
    format.extensions = std::move(mesh.extensions);
    format.asks_units = mesh.asksUnits;
    format.asks_axis = mesh.asksAxis;
    format.asks_faces = format.asks_units || format.asks_axis;
    formats.push_back(std::move(format));
  }
  return formats;
}

std::optional<ImportFormat> FindImportFormat(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  // A name without an extension gives an empty string and "model." gives just ".", so neither has
  // anything to look up.
  if (extension.size() < 2) return std::nullopt;
  extension.erase(0, 1);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (ImportFormat& format : ListImportFormats()) {
    if (std::ranges::find(format.extensions, extension) != format.extensions.end()) return std::move(format);
  }
  return std::nullopt;
}

std::string JoinExtensions(std::span<const std::string> extensions) {
  std::string joined;
  for (const std::string& extension : extensions) {
    if (!joined.empty()) joined += ',';
    joined += '.';
    joined += extension;
  }
  return joined;
}

std::string BuildImportFilter() {
  const std::vector<ImportFormat> formats = ListImportFormats();
  std::vector<std::string> all;
  for (const ImportFormat& format : formats) all.insert(all.end(), format.extensions.begin(), format.extensions.end());
  std::string filter = "Models{" + JoinExtensions(all) + "}";
  for (const ImportFormat& format : formats)
    filter += "," + format.label + "{" + JoinExtensions(format.extensions) + "}";
  return filter;
}

bool ImportFileWith(const std::filesystem::path& path, const ImportServices& services) {
  if (std::optional<ImportFormat> format = FindImportFormat(path)) {
    if (format->HasOptions()) {
      // Taking the file means only that the dialog was asked for; the import's own outcome is not
      // known here.
      services.show_options(path, *format);
      return true;
    }
    if (auto imported = services.import(path, format->default_options); !imported) {
      services.show_message(imported.error());
    }
    return true;
  }
  // An empty std::function throws when called, hence the test; the other services are called
  // untested and must be set.
  if (services.open_with_plugin) return services.open_with_plugin(path);
  return false;
}
