// The working state of one mesh conversion and the two stages that fill it.
#pragma once

#include <atomic>
#include <expected>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "cgmath/Affine3.h"
#include "import/FaceBuild.h"
#include "import/ImportOptions.h"
#include "model/ModelBuilder.h"
#include "skpfile/Import.h"
#include "skpfile/ImportError.h"

struct aiNode;
struct aiScene;

namespace mesh {

struct ImportContext {
  const aiScene* scene = nullptr;
  cgmath::Affine3<double> toModel;
  cgmath::Affine3<double> toModelInverse;
  model::ModelBuilder builder;
  std::vector<std::optional<model::Material>> materials;
  std::map<std::vector<std::uint32_t>, std::optional<model::ComponentDefinition>> definitions;
  std::vector<MeshRecord> records;
  std::unordered_set<const aiNode*> nodesWithGeometry;
  bool linearColours = false;  ///< the file's base colours are linear (glTF); the model's are sRGB
};

using ImportResult = std::expected<skpimport::ImportedModel, ImportError>;

/// Materials, definitions, groups and instances through the builder, then the faces of every
/// record in one operation. Messages come without the file name; the caller adds it.
void ConvertScene(ImportContext& context, ImportResult& result, const application::ImportOptions& options,
                  bool joinedVertices, std::string_view componentName, const std::atomic<bool>* cancel);

}  // namespace mesh
