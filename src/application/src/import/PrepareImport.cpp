/*
 * Loads a file into a model of its own and turns it into one component ready for placing.
 * PrepareImport chooses the loader, rejects content without finite bounds, and wraps or renames
 * the component so that its name is unique. After the commit it captures a snapshot while a second
 * thread may build the meshes. Load and model errors are returned as text, but meshes that cannot
 * be built only leave the mesh map empty.
 */
#include "application/PrepareImport.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <exception>
#include <thread>

#include "import/MeshFormats.h"
#include "import/MeshImport.h"
#include "model/Entities.h"
#include "model/Model.h"
#include "model/ModelOperation.h"
#include "platform/PathText.h"
#include "scene/MeshResources.h"
#include "skpfile/Import.h"

namespace application {

// Returns the base itself when it is free, otherwise the first free number from 2 on. With "Chair"
// and "Chair (2)" taken, the result is "Chair (3)".
std::string UniqueDefinitionName(const std::string& base, const std::vector<std::string>& names) {
  std::string candidate = base;
  for (std::uint64_t n = 2; std::ranges::find(names, candidate) != names.end(); ++n) {
    candidate = base + " (" + std::to_string(n) + ")";
  }
  return candidate;
}

// All or nothing: one definition that fails to build empties the whole result. Exceptions are
// caught here because this runs as the body of a thread, where one that escaped would end the
// program.
PreparedMeshes PrepareImportedMeshes(const std::vector<model::ComponentDefinition>& definitions) {
  PreparedMeshes meshes;
  try {
    for (const model::ComponentDefinition& definition : definitions) {
      const model::Entities context = definition.Entities();
      auto built = scene::BuildMeshResource(context);
      if (!built) return {};
      meshes.try_emplace(context.Context(), std::move(*built));
    }
  } catch (const std::exception& e) {
    spdlog::warn("Could not prepare the imported meshes: {}", e.what());
    return {};
  }
  return meshes;
}

std::expected<PendingImport, std::string> PrepareImport(const std::filesystem::path& path,
                                                        std::vector<std::string> definitionNames,
                                                        const ImportOptions& options,
                                                        const std::atomic<bool>* cancel) {
  std::string base = platform::ToUtf8(path.stem());
  if (base.empty()) base = "Imported Component";
  // A null format selects the SKP loader, so any path that is not a known mesh format goes there.
  // The cancel flag reaches only the mesh loader.
  const mesh::MeshFormat* format = mesh::IsMeshFormat(path);
  auto loaded = format != nullptr
                    ? mesh::ImportMeshFile(path, options, UniqueDefinitionName(base, definitionNames), cancel)
                    : skpimport::LoadSkpFile(path);
  if (!loaded) return std::unexpected(std::move(loaded.error().message));
  model::Model& model = loaded->model;

  model::Entities root = model.RootContext();
  const std::vector<model::DrawingElement> elements = root.Elements();
  const std::optional<cgmath::BBox3<double>> box = root.Bounds();
  if (elements.empty() || !box || box->IsEmpty()) {
    return std::unexpected("The file contains no drawable geometry with usable bounds");
  }
  // A box that is not empty can still hold an infinity or a NaN, which would carry over into the
  // anchor computed from it below.
  for (double c : {box->min.x, box->min.y, box->min.z, box->max.x, box->max.y, box->max.z}) {
    if (!std::isfinite(c)) return std::unexpected("The file contains no usable geometry bounds");
  }
  // The names now cover the receiving model and the loaded file, so the next unique name collides
  // with neither.
  for (const model::ComponentDefinition& definition : model.Definitions()) definitionNames.push_back(definition.Name());

  auto operation = model.BeginOperation("Prepare import");
  if (!operation) return std::unexpected(std::move(operation.error().message));
  model::DrawingElement placed;
  // An SKP file may have many elements at its root, so they are gathered into one new component. A
  // mesh import is expected to bring its own component instance as the first element.
  if (format == nullptr) {
    auto component = root.AddComponent(*operation, elements, UniqueDefinitionName(base, definitionNames));
    if (!component) return std::unexpected(std::move(component.error().message));
    placed = *component;
  } else {
    const model::DrawingElement& first = elements.front();
    if (!first.IsValid() || first.Kind() != model::EntityKind::ComponentInstance) {
      return std::unexpected("The imported file has no component to place");
    }
    placed = first;
    const model::ComponentDefinition definition = model::ComponentInstance(first.State(), first.Id(), model::EntityKind::ComponentInstance).Definition();
    // The definition's own name was added to the list above, so one match is itself and a second
    // one is a clash.
    if (std::ranges::count(definitionNames, definition.Name()) >= 2) {
      if (auto renamed = definition.SetName(*operation, UniqueDefinitionName(base, definitionNames)); !renamed) {
        return std::unexpected(std::move(renamed.error().message));
      }
    }
  }
  // Committed before the capture and the mesh thread start, so both read the finished model.
  if (auto committed = operation->Commit(); !committed) return std::unexpected(std::move(committed.error().message));

  PreparedMeshes meshes;
  std::optional<model::EntitySnapshot> snapshot;
  {
    // The meshes build beside the capture; the thread is joined on every way out.
    std::jthread meshThread;
    // Meshes are built ahead only for a file without layers; otherwise the map is handed over
    // empty. The thread writes to meshes by reference but holds its own list of definitions.
    if (model.Layers().empty()) {
      meshThread = std::jthread([&meshes, definitions = model.Definitions()] { meshes = PrepareImportedMeshes(definitions); });
    }
    auto captured = model::EntitySnapshot::Capture(root, std::span(&placed, 1));
    // The join must come before meshes is read or moved, and before the error return below.
    if (meshThread.joinable()) meshThread.join();
    if (!captured) return std::unexpected(std::move(captured.error().message));
    snapshot = std::move(*captured);
  }
  if (!snapshot->HasPreview(root)) return std::unexpected("The file contains no drawable geometry");
  // The anchor is the centre of the box's bottom face. A box from (0, 0, 0) to (4, 2, 3) gives (2,
  // 1, 0).
  const cgmath::Point3<double> anchor{(box->min.x + box->max.x) / 2, (box->min.y + box->max.y) / 2, box->min.z};
  const std::string fileName = platform::ToUtf8(path.filename());
  std::vector<std::string> warnings;
  for (const auto& warning : loaded->warnings) warnings.push_back(fileName + ": " + warning.message);
  std::string formatName = format != nullptr ? std::string(format->label) : "SKP";
  return PendingImport{std::move(*snapshot), anchor, std::move(warnings), std::move(formatName), std::move(meshes)};
}

}  // namespace application
