// Loading a document file into a pending document.
#include "application/DocumentLoading.h"

#include <future>
#include <system_error>
#include <utility>

#include "document/ProjectFile.h"
#include "scene/RenderSceneBuilder.h"
#include "skpfile/Import.h"
#include "skpfile/PageCamera.h"
#include "viewport/QueryScene.h"

namespace application {
namespace {

using QueryBuild = std::expected<std::unique_ptr<viewport::detail::QueryScene>, viewport::ViewportError>;

std::expected<PendingDocument, std::string> WithScene(model::Model model, const std::filesystem::path& path,
                                                      std::vector<std::string> notices,
                                                      std::optional<model::Camera> camera,
                                                      const PlacementBudget& budget) {
  if (auto refused = CheckPlacementBudget(model, budget)) return std::unexpected(std::move(*refused));
  // Both scenes only read the model, so the query scene is built on a thread of its own beside
  // the render scene. Built here, off the window's thread; its error is reported when the
  // document is opened.
  const auto buildQueries = [&model] { return viewport::detail::BuildQueryScene(model, nullptr, nullptr); };
  std::future<QueryBuild> building;
  try {
    building = std::async(std::launch::async, buildQueries);
  } catch (const std::system_error&) {
    // No thread to spare: built after the render scene instead.
    building = std::async(std::launch::deferred, buildQueries);
  }
  auto scene = scene::BuildRenderScene(model, nullptr, nullptr, nullptr);
  // The query thread reads the model, so it ends before the model can go.
  QueryBuild queries = building.get();
  // The reading and both builds freed far more than they keep: the session gives that back
  // on its release thread once the document is installed, since giving it back here locks
  // the allocator's arenas while the window's thread draws its loading frames.
  if (!scene) return std::unexpected(scene.error().message);
  return PendingDocument{std::move(model),  std::move(*scene), path, std::move(notices), std::move(camera), false,
                         std::move(queries)};
}

}  // namespace

std::expected<PendingDocument, std::string> LoadDocumentFile(const std::filesystem::path& path) {
  return LoadDocumentFile(path, DefaultPlacementBudget());
}

std::expected<PendingDocument, std::string> LoadDocumentFile(const std::filesystem::path& path,
                                                             const PlacementBudget& budget) {
  if (document::IsProjectPath(path)) {
    auto contents = document::ReadProjectFile(path);
    if (!contents) return std::unexpected(std::move(contents.error()));
    auto pending = WithScene(std::move(contents->model), path, std::move(contents->notices),
                             std::move(contents->camera), budget);
    // A mended model differs from its file, so a save writes the mend.
    if (pending) pending->restored = contents->repaired;
    return pending;
  }
  auto imported = skpimport::LoadSkpFile(path);
  if (!imported) return std::unexpected(std::move(imported.error().message));
  std::vector<std::string> notices;
  for (auto& warning : imported->warnings) notices.push_back(std::move(warning.message));
  std::optional<model::Camera> camera;
  if (imported->camera) camera = skpimport::FitCameraEye(*imported->camera);
  return WithScene(std::move(imported->model), path, std::move(notices), std::move(camera), budget);
}

std::string FileKind(const std::filesystem::path& path) {
  const std::u8string extension = path.extension().u8string();
  if (extension.size() < 2 || extension.size() > 9) return "other";
  std::string kind;
  for (const char8_t c : extension.substr(1)) {
    char lower = static_cast<char>(c);
    if (lower >= 'A' && lower <= 'Z') lower = static_cast<char>(lower - 'A' + 'a');
    const bool allowed = (lower >= '0' && lower <= '9') || (lower >= 'a' && lower <= 'z');
    if (!allowed) return "other";
    kind.push_back(lower);
  }
  return kind;
}

}  // namespace application
