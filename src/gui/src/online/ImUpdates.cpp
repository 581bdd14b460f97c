// The update window: menu entries, the offer panel over the 3D view and the check dialog.
#include "gui/ImUpdates.h"

#include <imgui.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <string>
#include <utility>

#include "base/Version.h"
#include "gui/Theme.h"
#include "gui/WidgetKit.h"
#include "platform/WebLink.h"

namespace gui {
namespace {

// Shows what the update checker knows and passes the user's choices back to it. Draw polls the
// checker first, then draws a panel for an offered release and a modal for a check the user asked
// for. The menu entry sets a flag that the next dialog drawing turns into an open popup. Without a
// checker there are no entries and nothing is drawn.
std::string AvailableHeading(const std::string& version) { return "Plenora " + version + " is available"; }

std::string UsingLine() { return "You're using version " + std::string(base::Version()) + "."; }

}  // namespace

void ImUpdates::SetChecker(std::unique_ptr<updates::UpdateChecker> checker) { checker_ = std::move(checker); }

std::vector<MenuEntry> ImUpdates::GetMenuEntries() {
  std::vector<MenuEntry> entries;
  if (!checker_) return entries;
  // The callbacks hold this and look up checker_ when clicked, so the entries must not outlive
  // this object.
  entries.push_back(MenuEntry::Item("Check for Updates...", {}, true, [this] {
    checker_->CheckNow();
    // The popup isn't opened here: its id depends on the id stack, which inside a menu differs
    // from the one where the dialog begins.
    open_check_dialog_ = true;
  }));
  entries.push_back(MenuEntry::Toggle("Check for Updates Automatically", checker_->AutomaticChecks(), true, [this] {
    // Reads the setting again at the click instead of relying on the value the entry was built
    // with. A failure is logged, and the tick shows what the checker reports when the entries are
    // next built.
    if (auto set = checker_->SetAutomaticChecks(!checker_->AutomaticChecks()); !set) {
      spdlog::warn("Could not keep the automatic update check setting: {}", set.error());
    }
  }));
  return entries;
}

void ImUpdates::Draw(ImVec2 areaMin, ImVec2 areaMax) {
  if (!checker_) return;
  // Comes before the drawing so that a result which has just arrived shows in this frame.
  checker_->Poll();
  DrawAvailableUpdate(areaMin, areaMax);
  DrawCheckDialog();
}

void ImUpdates::OpenAddress(const std::string& address) const {
  if (auto opened = platform::OpenWebLink(address, opener_); !opened) {
    spdlog::warn("Could not open {}: {}", address, opened.error());
  }
}

void ImUpdates::DrawAvailableUpdate(ImVec2 areaMin, ImVec2 areaMax) {
  const updates::ReleaseInfo* offered = checker_->AvailableUpdate();
  if (offered == nullptr) return;
  const float width = std::min(areaMax.x - areaMin.x - 24.0f, 460.0f);
  // An area 1000 wide gives the full 460. Below 264 the panel would be narrower than 240 and is
  // left out, while the offer itself stays in the checker.
  if (width < 240.0f) return;
  // The buttons withdraw the offer: the panel draws from its own copy.
  const updates::ReleaseInfo offer = *offered;
  // The pivot is the panel's top right corner, so it stays 12 pixels inside the area as its size
  // follows the text.
  ImGui::SetNextWindowPos({areaMax.x - 12.0f, areaMin.y + 12.0f}, ImGuiCond_Always, {1.0f, 0.0f});
  ImGui::SetNextWindowSizeConstraints({0.0f, 0.0f}, {width, areaMax.y - areaMin.y});
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                      ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                      ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                      ImGuiWindowFlags_NoNav;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {18.0f, 14.0f});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, ImGui::GetStyle().PopupRounding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ThemeColorVec(2));
  ImGui::PushStyleColor(ImGuiCol_Border, ThemeColorVec(7));
  if (ImGui::Begin(kPanelName, nullptr, kFlags)) {
    Heading(AvailableHeading(offer.version));
    Text(UsingLine(), TextTone::Muted);
    Spacing();
    if (Button("Download", ButtonKind::Primary)) {
      OpenAddress(offer.download_url);
      checker_->DismissAvailableUpdate();
    }
    // The release may come without notes; the button is then left out.
    if (!offer.notes_url.empty()) {
      ImGui::SameLine();
      if (Button("What's new")) OpenAddress(offer.notes_url);
    }
    ImGui::SameLine();
    if (Button("Skip this version")) {
      if (auto skipped = checker_->SkipAvailableVersion(); !skipped) {
        spdlog::warn("Could not remember the skipped version: {}", skipped.error());
      }
    }
    ImGui::SameLine();
    if (Button("Not now")) checker_->DismissAvailableUpdate();
  }
  // End must follow Begin even when Begin returns false, and the pops must match the two colours
  // and three variables pushed above.
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
}

void ImUpdates::DrawCheckDialog() {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  if (open_check_dialog_) {
    open_check_dialog_ = false;
    ImGui::OpenPopup(kDialogName);
    // Set in the opening frame alone, so the dialog starts centred and can be dragged afterwards.
    ImGui::SetNextWindowPos({viewport->Pos.x + viewport->Size.x * 0.5f, viewport->Pos.y + viewport->Size.y * 0.5f},
                            ImGuiCond_Always, {0.5f, 0.5f});
  }
  // A height of 0 lets ImGui fit the window to its content, which changes as the check moves from
  // one state to the next.
  ImGui::SetNextWindowSize({std::min(viewport->WorkSize.x, 440.0f), 0.0f}, ImGuiCond_Always);
  bool keepOpen = true;
  if (!ImGui::BeginPopupModal(kDialogName, &keepOpen, ImGuiWindowFlags_NoSavedSettings)) {
    // Closed with its title-bar button, or never opened: a running check ends unseen.
    if (checker_->State() != updates::CheckState::Idle) checker_->ResetState();
    return;
  }
  const std::string own(base::Version());
  // Read once so that the text and the buttons below describe the same state.
  const updates::CheckState state = checker_->State();
  const std::optional<updates::ReleaseInfo> release =
      state == updates::CheckState::Available ? checker_->LastRelease() : std::nullopt;
  switch (state) {
    // Idle shares this text, so a dialog drawn while no check is under way doesn't come up blank.
    case updates::CheckState::Idle:
    case updates::CheckState::Checking:
      ImGui::TextUnformatted("Checking for updates...");
      break;
    case updates::CheckState::UpToDate:
      ImGui::TextUnformatted(("Plenora " + own + " is the latest version.").c_str());
      break;
    case updates::CheckState::Available:
      Heading(AvailableHeading(release ? release->version : std::string()));
      Text(UsingLine(), TextTone::Muted);
      break;
    case updates::CheckState::Failed:
      Text(checker_->Message(), TextTone::Error);
      break;
  }
  Spacing();
  bool close = false;
  if (release) {
    if (Button("Download", ButtonKind::Primary)) {
      OpenAddress(release->download_url);
      // The popup is closed further down through this flag, so the remaining buttons are still
      // drawn in this frame.
      close = true;
    }
    if (!release->notes_url.empty()) {
      ImGui::SameLine();
      if (Button("What's new")) OpenAddress(release->notes_url);
    }
    ImGui::SameLine();
  }
  if (Button("Close")) close = true;
  if (ImGui::IsKeyPressed(ImGuiKey_Escape, true)) close = true;
  if (close) {
    // Drops the finished result, so the next opening doesn't begin with an old answer.
    checker_->ResetState();
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

}  // namespace gui
