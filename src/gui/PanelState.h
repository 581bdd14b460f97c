// Remembered panel state: the open flags of the main panels, kept in the layout file's
// "PlenoraPanels" section; a changed flag asks ImGui to save the file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gui {

class PanelState {
 public:
  struct Entry {
    std::string name;
    bool* flag;
    bool last;
  };

  /// Appends a panel; `flag` must outlive the registry.
  void Register(std::string name, bool* flag);
  /// Adds the "PlenoraPanels" settings handler to the current ImGui context.
  void RegisterIniHandler();
  /// Marks the settings dirty for every flag changed since the last call.
  void Apply();

  /// One line of the "State" entry: "name=1" opens the panel, any other value after "="
  /// (none, "0", "10", "yes") closes it; a line without "=" or for an unknown name changes
  /// nothing. Reading never marks the settings dirty.
  void ReadLine(std::string_view line);
  /// The section as written: header, one "name=0|1" line per panel, an empty line.
  [[nodiscard]] std::string Write() const;
  [[nodiscard]] const std::vector<Entry>& Entries() const { return entries_; }
  /// Whether the layout file held this section.
  [[nodiscard]] bool SettingsRead() const { return settingsRead_; }

 private:
  std::vector<Entry> entries_;
  bool settingsRead_ = false;
};

}  // namespace gui
