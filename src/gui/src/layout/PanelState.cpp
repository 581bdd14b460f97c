// The "PlenoraPanels" section: reading, writing and the per-frame change check.
#include "gui/PanelState.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "gui/src/layout/SettingsSection.h"

namespace gui {
namespace {

// Keeps named flags that live elsewhere in step with the layout file. Register them before the
// file is read, since ReadLine drops lines whose name it does not know. Apply then compares each
// flag with its last seen value and asks ImGui to save when one differs.
constexpr const char* kTypeName = "PlenoraPanels";

constexpr char kEntryName[] = "State";

}  // namespace

// `flag` is read at once and kept, so it must not be null and must outlive this object's use.
void PanelState::Register(std::string name, bool* flag) { entries_.push_back({std::move(name), flag, *flag}); }

void PanelState::RegisterIniHandler() {
  detail::AddSettingsSection<kEntryName, &PanelState::ReadLine, &PanelState::Write>(kTypeName, this);
}

void PanelState::ReadLine(std::string_view line) {
  settingsRead_ = true;
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return;
  const std::string_view name = line.substr(0, equals);
  const std::string_view value = line.substr(equals + 1);
  for (Entry& entry : entries_) {
    if (entry.name != name) continue;
    *entry.flag = value == "1";
    // Keeps Apply from taking the loaded value for a change.
    entry.last = *entry.flag;
  }
}

std::string PanelState::Write() const {
  std::string text = std::string("[") + kTypeName + "][State]\n";
  for (const Entry& entry : entries_) text += entry.name + "=" + (*entry.flag ? "1" : "0") + "\n";
  text += "\n";
  return text;
}

void PanelState::Apply() {
  for (Entry& entry : entries_) {
    if (*entry.flag == entry.last) continue;
    entry.last = *entry.flag;
    ImGui::MarkIniSettingsDirty();
  }
}

}  // namespace gui
