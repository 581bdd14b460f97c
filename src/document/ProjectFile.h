// Project files on disk: checking their names, reading them whole, replacing them safely,
// and saving a model to one.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "document/ProjectReader.h"
#include "model/Camera.h"
#include "model/Model.h"

namespace document {

/// @name Names
/// @{
/// The extension (std::filesystem's: from the last dot of the file name) is ".plen" in any
/// ASCII case.
[[nodiscard]] bool IsProjectPath(const std::filesystem::path& path);
/// The path to save to: ".plen" appended when the name has no extension (also to a name
/// that is ".plen" alone), an extension in any case kept as written. Refuses an empty path
/// or file name ("A project filename is required") and other extensions, "." included
/// ("Project output must use the .plen extension").
[[nodiscard]] std::expected<std::filesystem::path, std::string> ValidateProjectFilename(std::filesystem::path path);
/// @}

/// The project in the file `path` (fewer than 0x7FFFFFFF bytes), read whole into one buffer and handed to ReadProject.
/// Refusals: "Could not open project '<path>'" (missing, unreadable, a folder, a pipe or a
/// device), "Project exceeds the supported file size", "Could not read the complete
/// project", or the reader's own message (also for an empty file). Temporary siblings that
/// killed saves left are removed first (platform::RemoveStaleTemporaries). Any thread may
/// call it.
[[nodiscard]] std::expected<ProjectContents, std::string> ReadProjectFile(const std::filesystem::path& path);

/// Writes `bytes` to the validated `target` (see ValidateProjectFilename, whose refusals
/// pass on unchanged) through a temporary sibling that is flushed to the disk and moved over
/// the target in one step, so a failed or interrupted save leaves the old file whole.
/// Temporary siblings that killed saves left are removed first. Refusals: "Could not create
/// a temporary file beside the project", "Could not write or replace project; the existing
/// file was preserved" (no temporary file is left), the same with "(the disk is full)" or
/// "(the folder is read-only)" after "project", "Could not create a project temporary
/// file: " and the reason. Any thread may call it.
[[nodiscard]] std::expected<void, std::string> WriteProjectFile(const std::filesystem::path& target,
                                                                std::span<const std::uint8_t> bytes);

/// Saves `model` with `camera` to `target`: the bytes, the file and the refusals of
/// WriteProject followed by WriteProjectFile, the name's refusal first. The writer's checks
/// of the encoded bytes run while a second thread writes them to the temporary sibling and
/// flushes it; the sibling replaces the target only when both succeeded (a refused check
/// wins over a failed write), and the thread has ended when this returns. The model must
/// stay unchanged during the call. Any thread may call it.
[[nodiscard]] std::expected<void, std::string> SaveProjectFile(const std::filesystem::path& target,
                                                               const model::Model& model,
                                                               const std::optional<model::Camera>& camera);

}  // namespace document
