// The file dialog service: the one way to ask the user for a path. A request names a purpose,
// which decides the title, filters, confirm label, the extension added to a typed name and
// whether an existing file is confirmed first; the result waits until a caller takes it. The
// service remembers its folder, window size and the browser's bookmarks in the layout file.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/FileBrowser.h"

namespace gui {

enum class FileDialogPurpose : std::uint32_t {
  OpenModel = 0,
  SaveProjectAs = 1,
  Import = 2,
  ExportImage = 3,
  ExportAnimation = 4,
  ExportGltf = 5,
  RunScript = 6,
  ChooseImageTexture = 7,
  ImportMaterial = 8,
  ExportMaterial = 9,
  OpenScript = 10,
  SaveScriptAs = 11,
  PluginOpen = 12,
  PluginSave = 13,
  PluginImport = 14,
  PluginExport = 15,
  InstallPlugin = 16,
};

struct FileDialogRequest {
  FileDialogPurpose purpose = FileDialogPurpose::OpenModel;
  std::filesystem::path folder;    ///< where to start; may be empty
  std::filesystem::path fileName;  ///< the name field's first text; may be empty
  bool download = false;           ///< ask for a bare file name instead of a path
  std::string title;               ///< purposes 2 and 12 to 15
  std::string filters;             ///< likewise, in the collection syntax
};

struct FileDialogResult {
  FileDialogPurpose purpose = FileDialogPurpose::OpenModel;
  std::optional<std::filesystem::path> path;  ///< none when the user cancelled
};

struct FileDialogPurposeConfig {
  std::string title;
  std::string filters;
  std::string confirmLabel;
  std::optional<std::string> defaultExtension;
  bool confirmOverwrite = false;
  bool extensionByFilter = false;
};

/// What each purpose shows and does; `request` gives the titles and filters of purposes 2 and
/// 12 to 15 and the file name that orders the image filters.
[[nodiscard]] FileDialogPurposeConfig ConfigureForPurpose(const FileDialogRequest& request);
/// The path a confirmed name becomes: the selected filter's first extension or the default
/// one added to a name typed without one.
[[nodiscard]] std::filesystem::path WithExtension(const std::filesystem::path& chosen,
                                                  const FileDialogPurposeConfig& config,
                                                  std::string_view selectedFilter);
/// The replace prompt's two lines for an existing file: its name, then its folder.
[[nodiscard]] std::array<std::string, 2> ReplacePromptLines(const std::filesystem::path& existing);
/// Whether the download variant takes `name`: no folder part, no drive, not "." or "..".
[[nodiscard]] bool IsValidDownloadName(std::string_view name);

/// The picker's popup id: the title, "##" and the browser's key.
inline constexpr const char* kFilePickerKey = "PlenoraFilePicker";
inline constexpr const char* kReplaceFilePopup = "Replace file?##PlenoraReplaceFile";

class FileDialogService {
 public:
  FileDialogService() = default;
  /// With the browser's places and devices given (tests).
  FileDialogService(std::vector<FileBrowserPlace> places, std::vector<FileBrowserPlace> devices);

  /// Registers the "PlenoraFileDialog" section of the layout file; once, before it is read.
  void RegisterIniHandler();
  void AddExternalPurpose(FileDialogPurpose purpose) { externalPurposes_.push_back(purpose); }
  /// False, dropping the request, while a dialog is open or a result waits.
  [[nodiscard]] bool Open(FileDialogRequest request);
  /// Once per frame inside the ImGui frame.
  void Draw();
  [[nodiscard]] bool IsOpen() const { return request_.has_value(); }
  [[nodiscard]] std::optional<FileDialogPurpose> PendingPurpose() const;
  [[nodiscard]] std::optional<FileDialogResult> TakeResult();
  /// The waiting result when its purpose is one `owns` accepts.
  [[nodiscard]] std::optional<FileDialogResult> TakeResultIf(bool (*owns)(FileDialogPurpose));
  void Close();

  /// @name The layout file's section
  /// @{
  void ReadIniLine(std::string_view line);
  [[nodiscard]] std::string WriteIniState() const;
  /// @}

  [[nodiscard]] ImFileBrowser& Browser() { return browser_; }
  [[nodiscard]] const std::filesystem::path& RememberedFolder() const { return rememberedFolder_; }
  [[nodiscard]] std::array<float, 2> SavedSize() const { return savedSize_; }
  [[nodiscard]] const std::optional<std::filesystem::path>& PendingReplace() const { return pendingReplace_; }
  /// The folder the next picker starts in.
  [[nodiscard]] std::filesystem::path StartFolder(const FileDialogRequest& request) const;

 private:
  void AcceptChosenPath(const std::filesystem::path& chosen);
  void Complete(std::optional<std::filesystem::path> path);
  bool DrawReplacePrompt();
  void DrawDownloadSave();

  ImFileBrowser browser_;
  std::optional<FileDialogRequest> request_;
  std::optional<FileDialogResult> result_;
  std::optional<std::filesystem::path> pendingReplace_;
  std::filesystem::path rememberedFolder_;
  std::array<float, 2> savedSize_{0, 0};
  std::string fileNameUtf8_;
  std::vector<FileDialogPurpose> externalPurposes_;
  bool needsOpen_ = false;
  bool openedExternally_ = false;
  bool openReplacePrompt_ = false;
};

}  // namespace gui
