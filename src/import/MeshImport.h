// Reading a mesh file through assimp into a model of its own, in metres with Z up.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <string_view>

#include "import/ImportOptions.h"
#include "skpfile/Import.h"
#include "skpfile/ImportError.h"

namespace mesh {

/// The deepest node nesting a file may have; the root's children are at level 1.
inline constexpr std::size_t kMaxNodeNesting = 256;

/// Reads the file with the options' unit and axes (where its format leaves them open) and
/// converts its scene: unique materials, shared meshes as definitions, groups, instances and
/// faces, added in one committed operation "Import mesh". A non-empty `componentName` makes
/// everything one definition of that name, placed once at the root. Kind 0: not a mesh format;
/// kind 1: the file cannot be read or converted (also not a regular file, nested too deep,
/// cancelled); kinds 2 to 5: model errors. Faces left out give one warning.
///
/// `cancel`, when given, is read while the file is read and between batches of faces; once
/// set, the import stops with a kind 1 error.
[[nodiscard]] std::expected<skpimport::ImportedModel, ImportError> ImportMeshFile(
    const std::filesystem::path& path, const application::ImportOptions& options, std::string_view componentName,
    const std::atomic<bool>* cancel = nullptr);

}  // namespace mesh
