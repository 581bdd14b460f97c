// The formats a file can be imported from, the Import dialog's filter, and the choice of
// importer for one file: the options dialog, a direct import or a plugin importer.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "application/RequestFields.h"

struct ImportFormat {
  std::string id;
  std::string label;                    ///< shown in the dialog filter
  std::vector<std::string> extensions;  ///< lower case, without the dot
  bool asks_units = false;
  bool asks_axis = false;
  bool asks_faces = false;  ///< asks_units or asks_axis: the face options are shown too
  application::ImportOptions default_options;

  /// The Import Options dialog is shown before importing.
  [[nodiscard]] bool HasOptions() const { return asks_units || asks_axis; }
};

/// The project-file row first, then the mesh formats in their order.
[[nodiscard]] std::vector<ImportFormat> ListImportFormats();
/// The first format listing the path's extension, compared in any ASCII case.
[[nodiscard]] std::optional<ImportFormat> FindImportFormat(const std::filesystem::path& path);
/// {gltf, glb} gives ".gltf,.glb".
[[nodiscard]] std::string JoinExtensions(std::span<const std::string> extensions);
/// "Models{...}" with every extension, then one entry per format.
[[nodiscard]] std::string BuildImportFilter();

/// What choosing an importer may ask of the interface, the session and the plugins.
struct ImportServices {
  std::function<void(const std::filesystem::path&, const ImportFormat&)> show_options;
  std::function<std::expected<void, std::string>(const std::filesystem::path&, const application::ImportOptions&)>
      import;
  /// Empty without a plugin coordinator; true when a plugin importer took the file.
  std::function<bool(const std::filesystem::path&)> open_with_plugin;
  std::function<void(std::string)> show_message;
};

/// True when an importer took the file (a direct import's error is shown and still counts);
/// false when nothing imports it, which the caller reports.
[[nodiscard]] bool ImportFileWith(const std::filesystem::path& path, const ImportServices& services);
