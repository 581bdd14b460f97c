// The Library tab of the Materials panel: the library's materials as tiles grouped by
// category. A click makes a material the paint, downloading its file first when needed and
// reusing an equal material the model already holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "application/AppRequest.h"
#include "application/PresentationState.h"
#include "gui/BackgroundTask.h"
#include "gui/ImagePreviews.h"
#include "gui/MaterialLibrary.h"
#include "model/Model.h"

namespace gui {

/// The display order of entries: grouped by category (exact bytes, "" a category too), the
/// groups in the order of their first member, members in index order.
[[nodiscard]] std::vector<std::size_t> LibraryDisplayOrder(std::span<const MaterialLibraryEntry> entries);

/// The paint request for a library material: the model's first equal material, else a new one.
void UseOrAddLibraryMaterial(const materialfile::MaterialFile& file, const model::Model& model,
                             std::vector<AppRequest>& requests);

class ImMaterialLibrary {
 public:
  static constexpr float kTileSize = 56.0f;
  static constexpr std::uint64_t kMaxDecodes = 4;

  explicit ImMaterialLibrary(ImagePreviews* previews) : previews_(previews) {}
  ~ImMaterialLibrary();
  ImMaterialLibrary(const ImMaterialLibrary&) = delete;
  ImMaterialLibrary& operator=(const ImMaterialLibrary&) = delete;

  void SetLibrary(std::unique_ptr<MaterialLibrary> library);
  [[nodiscard]] bool HasLibrary() const { return library_ != nullptr; }
  void Draw(const application::PresentationState& state, const model::Model& model, std::vector<AppRequest>& requests);

  [[nodiscard]] const std::optional<std::string>& PendingMaterial() const { return pending_; }
  [[nodiscard]] const std::string& Error() const { return error_; }

 private:
  struct PreviewSlot {
    std::optional<BackgroundTask<PreviewOutcome>> task;
    std::optional<ImagePreview> preview;
    bool failed = false;
  };

  [[nodiscard]] const ImagePreview* GetPreview(std::size_t index);
  void DrawTile(std::size_t index, const application::PresentationState& state, const model::Model& model,
                std::vector<AppRequest>& requests);

  ImagePreviews* previews_;
  std::unique_ptr<MaterialLibrary> library_;
  std::map<std::string, PreviewSlot> slots_;
  std::uint64_t decodesInFlight_ = 0;
  std::optional<std::string> pending_;
  std::uint64_t pendingModelId_ = 0;
  std::string error_;
};

}  // namespace gui
