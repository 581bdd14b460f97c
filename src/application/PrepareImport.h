// The preparation of an imported file off the main thread: read as a model of its own, made
// one uniquely named component, captured for the Paste tool with its render meshes built.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "cgmath/Point3.h"
#include "import/ImportOptions.h"
#include "model/Entity.h"
#include "model/EntitySnapshot.h"
#include "render/RenderScene.h"

namespace application {

/// Render meshes of the loaded model's definitions, by drawing context index.
using PreparedMeshes = std::unordered_map<std::uint64_t, drawing::MeshPointer>;

struct PendingImport {
  model::EntitySnapshot snapshot;       ///< the one component instance to place
  cgmath::Point3<double> anchor;        ///< bottom centre of the loaded model's box, metres
  std::vector<std::string> warnings;    ///< "<file name>: <warning>"
  std::string formatName;               ///< the mesh format's label, or "SKP"
  PreparedMeshes meshes;                ///< complete or empty
};

/// `base`, else `base (2)`, `base (3)`, ...: the first not in `names` (compared byte for byte).
[[nodiscard]] std::string UniqueDefinitionName(const std::string& base, const std::vector<std::string>& names);

/// The render meshes of every definition's context; empty at the first that fails.
[[nodiscard]] PreparedMeshes PrepareImportedMeshes(const std::vector<model::ComponentDefinition>& definitions);

/// Reads a mesh file (with the options) or a .skp file (without them) into a model of its
/// own and makes it one component whose name is none of `definitionNames` (the open model's)
/// nor of the file's own definitions. The error is a message for the user. `cancel`, when
/// given, stops a mesh file's reading once set. Touches nothing but the model it loads.
[[nodiscard]] std::expected<PendingImport, std::string> PrepareImport(const std::filesystem::path& path,
                                                                      std::vector<std::string> definitionNames,
                                                                      const ImportOptions& options,
                                                                      const std::atomic<bool>* cancel = nullptr);

}  // namespace application
