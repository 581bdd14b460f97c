// The Materials panel: the current paint with its swatch, name and credit; the model's
// materials with colour and opacity; renaming, recolouring, deleting and removing unused
// materials; material file import and export; the Library tab and the image texture editor.
// It never edits the model: every change is a request.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/AppRequest.h"
#include "application/PresentationState.h"
#include "gui/BackgroundTask.h"
#include "gui/FileDialogs.h"
#include "gui/ImImageEditor.h"
#include "gui/ImMaterialLibrary.h"
#include "gui/ImagePreviews.h"
#include "gui/MaterialLibrary.h"
#include "materialfile/MaterialFile.h"
#include "model/Model.h"

namespace gui {

class DockLayout;

/// The material's name, or "Unnamed material".
[[nodiscard]] std::string MaterialDisplayName(const model::Material& material);
/// "#8040FF": each channel clamped to 0..1, times 255, rounded half away from zero.
[[nodiscard]] std::string MaterialRgbText(const std::array<float, 4>& color);
/// "33%": alpha clamped to 0..1, times 100.
[[nodiscard]] std::string MaterialOpacityText(float alpha);
/// The export dialog's suggested name: control bytes and < > : " / \ | ? * become "_",
/// then ".plmat".
[[nodiscard]] std::string MaterialExportFileName(std::string_view displayName);

/// A link of our own: the label in the link colour, the address in its tooltip, "Copy
/// address" in its context menu. Only "https://" addresses open, through the desktop's
/// `opener`; any other address shows as text and opens nothing.
void DrawWebLink(std::string_view label, const std::string& address, const std::string& opener);
/// The credit line of a material, in muted text, with its source and licence links; nothing
/// for a material without a credit.
void DrawMaterialCredit(const model::Material& material, const std::string& opener);

class ImMaterials {
 public:
  static constexpr const char* kWindowName = "\xEE\x80\x83  Materials###Materials";
  static constexpr const char* kColorPopup = "Edit material color";

  /// Drawn in its area of `layout`, or floating without one.
  explicit ImMaterials(TextureUploader* uploader, DockLayout* layout = nullptr)
      : previews_(uploader), editor_(&previews_), library_(&previews_), layout_(layout) {}
  ~ImMaterials() = default;
  ImMaterials(const ImMaterials&) = delete;
  ImMaterials& operator=(const ImMaterials&) = delete;

  void SetLibrary(std::unique_ptr<MaterialLibrary> library) { library_.SetLibrary(std::move(library)); }
  /// The program credit links open with ("xdg-open" by default).
  void SetLinkOpener(std::string opener) { opener_ = std::move(opener); }
  /// Every frame, open or not: follows the paint, then draws the window while `open`.
  void Draw(const application::PresentationState& state, const model::Model& model, bool* open,
            FileDialogService& dialogs, std::vector<AppRequest>& requests);
  void HandleFileDialogResult(const FileDialogResult& result);
  void BeginExport(const model::Material& material, FileDialogService& dialogs);
  void PollImport(const application::PresentationState& state, std::vector<AppRequest>& requests);
  /// Whether a file dialog result of this purpose belongs to the panel.
  [[nodiscard]] static bool HandlesDialogPurpose(FileDialogPurpose purpose);

  [[nodiscard]] const std::string& Status() const { return status_; }
  [[nodiscard]] bool StatusIsError() const { return statusIsError_; }
  [[nodiscard]] bool IsImporting() const { return importTask_.has_value(); }
  [[nodiscard]] ImagePreviews& Previews() { return previews_; }
  [[nodiscard]] ImImageEditor& Editor() { return editor_; }
  [[nodiscard]] ImMaterialLibrary& Library() { return library_; }

 private:
  using ImportOutcome = std::expected<materialfile::MaterialFile, std::string>;

  void FollowPaint(const application::PresentationState& state, bool* open);
  void DrawContents(const application::PresentationState& state, const model::Model& model,
                    FileDialogService& dialogs, std::vector<AppRequest>& requests);
  void DrawOverview(const application::PresentationState& state, const model::Model& model,
                    FileDialogService& dialogs, std::vector<AppRequest>& requests);
  void DrawColorEditor(const application::PresentationState& state, std::vector<AppRequest>& requests);
  void OpenColorEditor(std::optional<model::Material> material, const std::array<float, 4>& color,
                       std::uint64_t modelId);
  void SetStatus(std::string message, bool error);

  ImagePreviews previews_;
  ImImageEditor editor_;
  ImMaterialLibrary library_;
  DockLayout* layout_;

  bool hadPaintTool_ = false;
  std::optional<model::Material> lastPaintMaterial_;
  std::optional<std::array<float, 4>> lastPaintColor_;

  bool colorOpenRequested_ = false;
  std::optional<model::Material> colorMaterial_;
  std::array<float, 4> color_{1, 1, 1, 1};
  std::uint64_t colorModelId_ = 0;

  std::optional<BackgroundTask<ImportOutcome>> importTask_;
  std::string importName_;
  std::uint64_t importModelId_ = 0;
  bool importDialogPending_ = false;

  std::optional<model::Material> exportMaterial_;

  // The "In model" list, listed again only when the model or its revision changes.
  std::vector<model::Material> overview_;
  std::uint64_t overviewModelId_ = 0;
  std::optional<std::uint64_t> overviewRevision_;

  std::string status_;
  bool statusIsError_ = false;
  std::string opener_ = "xdg-open";
  std::string nameEdit_;
  std::uint64_t nameEditFor_ = ~std::uint64_t{0};
};

}  // namespace gui
