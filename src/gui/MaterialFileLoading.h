// Reading a material file chosen by the user: a .plmat archive or a .skm material.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "materialfile/MaterialFile.h"

namespace gui {

/// Reads a regular file of 1 byte to 64 MiB (a pipe or a device is refused at once, without
/// blocking) and decodes it: ".skm" in any case as a .skm material, anything else as a
/// .plmat. Messages name the file by its last component: "Could not open NAME.", "NAME is
/// empty or larger than 64 MB.", "Could not read NAME." or "Could not read NAME: " + the
/// decoder's message. A nameless material takes the file's stem.
[[nodiscard]] std::expected<materialfile::MaterialFile, std::string> LoadMaterialFileFromPath(
    const std::filesystem::path& path);

}  // namespace gui
