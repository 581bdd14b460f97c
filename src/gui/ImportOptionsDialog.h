// The Import Options dialog: asks for the units, the up axis and the surface options a mesh
// file does not carry, remembers the answers per format while the program runs, and queues
// the import.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "application/AppRequest.h"

namespace gui {

/// What the shell passes with the file: its format and which questions to ask.
struct ImportPrompt {
  std::string key;    ///< the format's id; answers are remembered under it
  std::string label;  ///< "STL"
  bool asksUnits = false;
  bool asksAxis = false;
  bool asksSurface = false;
  application::ImportOptions defaults;
};

class ImImportOptionsDialog {
 public:
  static constexpr const char* kTitle = "Import Options";

  /// Opens for `path` with the answers confirmed last for the format, else its defaults.
  void Open(std::filesystem::path path, ImportPrompt prompt);
  void Draw(std::vector<AppRequest>& requests);

  [[nodiscard]] bool IsOpen() const { return open_ || openRequested_; }
  [[nodiscard]] const application::ImportOptions& Options() const { return options_; }

 private:
  bool open_ = false;
  bool openRequested_ = false;
  std::filesystem::path path_;
  ImportPrompt prompt_;
  application::ImportOptions options_;
  std::map<std::string, application::ImportOptions> remembered_;
};

}  // namespace gui
