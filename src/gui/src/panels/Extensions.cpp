// The extension manager window, its install confirmation and the catalog's trust texts.
#include "gui/Extensions.h"

#include <fmt/format.h>
#include <imgui.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <utility>

#include "gui/Dialogs.h"
#include "gui/TestItems.h"
#include "gui/ValueFields.h"
#include "platform/WebLink.h"

namespace gui {
namespace {

// These signs are written as UTF-8 byte escapes, so they come out the same whatever encoding the
// compiler assumes for the source file.
constexpr const char* kPartSeparator = " \xC2\xB7 ";
constexpr const char* kGrantedSign = "  \xE2\x9C\x93 ";
constexpr const char* kRefusedSign = "  \xE2\x9C\x97 ";
constexpr const char* kBullet = "  \xE2\x80\xA2 ";
constexpr float kConfirmationWidth = 440.0f;

/// A line of the confirmation, findable by its text where the item registry records.
void ConfirmationLine(const std::string& text, TextTone tone = TextTone::Plain) {
  Text(text, tone);
  RegisterTextItem(text);
}

// The path constructor takes char8_t text as UTF-8 on every platform. Given plain char it would
// use the native narrow encoding, which on Windows can garble folder names outside ASCII.
std::filesystem::path FromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

/// The muted line under a plugin's name: version, author, origin and the short verdict.
std::string InformationLine(const ExtensionEntryView& entry, std::string_view catalogName) {
  // Parts that are empty or don't apply are skipped, and the separator goes in only once the line
  // has text. Version "1.2" and author "Studio" give "Version 1.2 · Studio", while the author
  // alone gives "Studio". With no part at all the result is empty and DrawEntry leaves the line
  // out.
  std::string line;
  const auto add = [&line](std::string_view part) {
    if (!line.empty()) line += kPartSeparator;
    line += part;
  };
  if (!entry.version.empty()) add("Version " + entry.version);
  if (!entry.author.empty()) add(entry.author);
  if (entry.builtIn) add("Built in");
  // Status 3 adds nothing here, because DrawEntry prints it as an error line of its own.
  if (entry.catalogStatus == 1) add(fmt::format("Reviewed by {}", catalogName));
  if (entry.catalogStatus == 2) add(fmt::format("Community, listed by {}", catalogName));
  return line;
}

}  // namespace

// Copies what the window shows into a view, so that the drawing methods don't depend on the
// presentation state. Plugins keep the order of the state, and DrawEntry relies on that order to
// find the first entry of an id.
ExtensionsView ExtensionsViewOf(const application::PresentationState& state) {
  ExtensionsView view;
  view.plugins.reserve(state.plugins.size());
  for (const extensions::PluginEntry& entry : state.plugins) {
    ExtensionEntryView copy;
    copy.id = entry.id;
    copy.name = entry.name;
    copy.version = entry.version;
    copy.description = entry.description;
    copy.author = entry.author;
    copy.builtIn = entry.builtIn;
    copy.enabled = entry.enabled;
    copy.error = entry.error;
    for (const extensions::PluginPermissionEntry& permission : entry.permissions) {
      copy.permissions.push_back({permission.text, permission.granted});
    }
    copy.digest = entry.digest;
    copy.catalogStatus = entry.catalogStatus;
    view.plugins.push_back(std::move(copy));
  }
  view.pluginsFolder = state.pluginsFolder;
  view.reloadPluginsOnChange = state.reloadPluginsOnChange;
  view.installPreview = state.installPreview;
  view.pluginCatalogUrl = state.pluginCatalogUrl;
  view.pluginCatalogError = state.pluginCatalogError;
  view.pluginCatalogSource = state.pluginCatalogSource;
  view.editable = state.sessionEditable;
  return view;
}

// Turns a catalog status into a sentence and its tone. Statuses 1 to 3 have fixed meanings, and
// every other number counts as unlisted. The install confirmation passes warnUnlisted as true, so
// an unlisted package gets a warning before it is installed. With false an unlisted plugin yields
// an empty text, which a caller must take as nothing to show.
CatalogVerdictText DescribeCatalogVerdict(std::uint32_t verdict, std::string_view catalogName, bool warnUnlisted) {
  switch (verdict) {
    case 1:
      return {fmt::format("Reviewed: {} lists it as a version whose code was reviewed.", catalogName), TextTone::Plain};
    case 2:
      return {fmt::format("Community: {} lists it as published by its author, without a review.", catalogName),
              TextTone::Muted};
    case 3:
      return {fmt::format("{} lists this version with other files, so this isn't the copy it describes.", catalogName),
              TextTone::Error};
    default:
      if (!warnUnlisted) return {};
      return {"Not in the plugin catalog. Install only plugins from authors you trust.", TextTone::Warning};
  }
}

ImExtensions::ImExtensions()
    : opener_([](const std::filesystem::path& folder) {
        // A folder that can't be opened is only logged; the window itself shows no message.
        if (auto opened = platform::OpenInShell(folder); !opened) {
          spdlog::warn("Could not open {}: {}", folder.string(), opened.error());
        }
      }) {}

MenuEntry ImExtensions::GetMenuEntry() {
  // The entry only raises the flag, and the window appears with the next Draw. The lambda keeps a
  // pointer to this object, so the entry must not be run after the object is gone.
  return MenuEntry::Item("Manage Extensions...", {}, true, [this] { open_ = true; });
}

void ImExtensions::Draw(const ExtensionsView& view, std::vector<AppRequest>& requests) {
  // Drawn before the open_ test, so a pending install is put to the user even while the extensions
  // window is closed.
  DrawConfirmation(view, requests);
  // The input is overwritten only when the URL in the state changes. Copying it on every frame
  // would erase what the user is typing before it could be submitted.
  if (view.pluginCatalogUrl != shownCatalogUrl_) {
    shownCatalogUrl_ = view.pluginCatalogUrl;
    catalogUrlInput_ = view.pluginCatalogUrl;
  }
  if (!open_) return;
  ImGui::SetNextWindowSize({460.0f, 520.0f}, ImGuiCond_FirstUseEver);
  // Begin returns false for a collapsed window, yet ImGui still needs the matching End. That is
  // why End stands outside this block.
  if (ImGui::Begin(kWindowName, &open_)) {
    if (!view.pluginsFolder.empty()) DrawFolderBlock(view, requests);
    if (view.plugins.empty()) Text("No plugins are installed.", TextTone::Muted);
    for (std::size_t index = 0; index < view.plugins.size(); ++index) {
      // The index serves as the ID because two entries can share a plugin id, and their buttons
      // and switches have the same labels.
      ImGui::PushID(static_cast<int>(index));
      DrawEntry(view, index, requests);
      ImGui::PopID();
    }
  }
  ImGui::End();
}

// Keeps the modal in step with view.installPreview: a preview opens it, and a preview that goes
// away closes it. The user's answer leaves as a ConfirmPluginInstallAction. While a preview is
// set, a closed popup is opened again, so the handling of the answer has to clear the preview.
void ImExtensions::DrawConfirmation(const ExtensionsView& view, std::vector<AppRequest>& requests) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // Without the IsPopupOpen test the popup would be opened anew on every frame that has a preview.
  if (view.installPreview && !ImGui::IsPopupOpen(kConfirmationName)) {
    ImGui::OpenPopup(kConfirmationName);
    ImGui::SetNextWindowPos({viewport->Pos.x + viewport->Size.x * 0.5f, viewport->Pos.y + viewport->Size.y * 0.5f},
                            ImGuiCond_Appearing, {0.5f, 0.5f});
  }
  // Height 0 fits the contents, also when a newer package changes them under the open popup.
  ImGui::SetNextWindowSize({std::min(viewport->WorkSize.x, kConfirmationWidth), 0.0f}, ImGuiCond_Always);
  // EndPopup may be called only when this returned true, so the early return skips it and the
  // later exits all call it.
  if (!ImGui::BeginPopupModal(kConfirmationName, nullptr, ImGuiWindowFlags_NoSavedSettings)) return;
  // The preview was withdrawn while the popup stood open. There is nothing left to answer, so it
  // closes without sending a request.
  if (!view.installPreview) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  const extensions::PluginInstallPreview& preview = *view.installPreview;
  const std::string heading = preview.version.empty() ? preview.name : preview.name + " " + preview.version;
  Heading(heading);
  RegisterTextItem(heading);
  if (!preview.author.empty()) ConfirmationLine("By " + preview.author, TextTone::Muted);
  if (!preview.description.empty()) ConfirmationLine(preview.description);
  // A set installedVersion alone means that a plugin is being replaced. Its text can still be
  // empty, when the installed plugin states no version, and then the line names no number.
  if (preview.installedVersion) {
    ConfirmationLine(preview.installedVersion->empty()
                         ? std::string("Replaces the installed plugin with the same id.")
                         : "Replaces the installed version " + *preview.installedVersion + ".",
                     TextTone::Muted);
  }
  Spacing();
  const CatalogVerdictText trust = DescribeCatalogVerdict(preview.catalogStatus, view.pluginCatalogSource, true);
  if (!trust.text.empty()) ConfirmationLine(trust.text, trust.tone);
  if (preview.digestChanged) {
    ConfirmationLine("You installed version " + preview.version +
                         " before, with other files. Continue only if you expected it to change.",
                     TextTone::Warning);
  }
  if (!preview.permissionLines.empty()) {
    ConfirmationLine("Installing allows it to:");
    for (const std::string& line : preview.permissionLines) ConfirmationLine(kBullet + line);
  } else {
    ConfirmationLine("It needs no permissions beyond editing the model.", TextTone::Muted);
  }
  ConfirmationLine("SHA-256 " + preview.digest, TextTone::Muted);
  Spacing();
  DialogButtonsSpec buttons;
  buttons.confirmLabel = preview.installedVersion ? "Replace" : "Install";
  const DialogButtonsResult pressed = DialogButtons(buttons);
  // Escape leaves pressed.confirmed false, so the request below carries the same answer as the
  // cancel button.
  const bool escape = !pressed.confirmed && !pressed.cancelled && ImGui::IsKeyPressed(ImGuiKey_Escape, true);
  if (pressed.confirmed || pressed.cancelled || escape) {
    // A refusal is sent too, not just a consent, so that the pending install can be ended either
    // way.
    requests.emplace_back(application::ConfirmPluginInstallAction{pressed.confirmed});
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

void ImExtensions::DrawFolderBlock(const ExtensionsView& view, std::vector<AppRequest>& requests) {
  // Only installing depends on an editable session. The folder button, the reload switch and the
  // catalog fields stay usable without one.
  BeginDisabled(!view.editable);
  if (Button("Install plugin...", ButtonKind::Primary)) requests.emplace_back(application::RequestPluginInstallAction{});
  EndDisabled();
  ItemTooltip("Choose a plugin's zip archive, or the plugin.json in its folder.");
  ImGui::SameLine();
  if (Button("Open plugins folder") && opener_) opener_(FromUtf8(view.pluginsFolder));
  Text("Or put each plugin in a folder of its own in the plugins folder, then restart Plenora.", TextTone::Muted);
  // The switch changes a local copy, because the view is read-only. The new value goes out as a
  // request, and the switch shows it lastingly once the state has taken it over.
  bool reload = view.reloadPluginsOnChange;
  if (Switch("Reload plugins when their files change", &reload)) {
    requests.emplace_back(application::SetPluginReloadAction{reload});
  }
  Text("For writing plugins: an edited plugin restarts, and its state is lost.", TextTone::Muted);
  if (BeginSection("Plugin catalog", false)) {
    Text("A catalog says which plugin versions were reviewed.", TextTone::Muted);
    // Enter in the field and the Refresh button share this flag, so both send the URL as it now
    // stands in the input. Refresh also works with an unchanged URL, which asks for the same
    // catalog again.
    bool submitted = false;
    if (BeginPropertyTable("catalog", kLabelWidth)) {
      TextFieldOptions options;
      options.hint = "https://plugins.example.org/catalog.json";
      // Makes the field report Enter instead of every edit, so that a half-typed URL isn't sent.
      options.enterReturnsTrue = true;
      submitted = TextField("URL", &catalogUrlInput_, options);
      EndPropertyTable();
    }
    if (Button("Refresh")) submitted = true;
    if (submitted) requests.emplace_back(application::SetPluginCatalogAction{catalogUrlInput_});
    if (!view.pluginCatalogError.empty()) Text(view.pluginCatalogError, TextTone::Error);
  }
}

void ImExtensions::DrawEntry(const ExtensionsView& view, std::size_t index, std::vector<AppRequest>& requests) {
  const ExtensionEntryView& entry = view.plugins[index];
  ImGui::Separator();
  Heading(entry.name);
  const std::string line = InformationLine(entry, view.pluginCatalogSource);
  if (!line.empty()) {
    Text(line, TextTone::Muted);
    if (!entry.digest.empty()) ItemTooltip("SHA-256 " + entry.digest);
  }
  // Only a mismatch gets a line of its own. Statuses 1 and 2 already stand in the information
  // line, and an unlisted plugin gets no remark here.
  if (entry.catalogStatus == 3) {
    Text(DescribeCatalogVerdict(3, view.pluginCatalogSource, false).text, TextTone::Error);
  }
  if (!entry.description.empty()) Text(entry.description);
  if (!entry.error.empty()) Text(entry.error, TextTone::Error);
  const auto same = [&entry](const ExtensionEntryView& other) { return other.id == entry.id; };
  // Requests name a plugin by id alone, so the controls belong to the first entry with that id.
  // With the ids a, b, a the entry at index 2 finds its id at index 0 and stops after its texts.
  if (std::any_of(view.plugins.begin(), view.plugins.begin() + static_cast<std::ptrdiff_t>(index), same)) return;
  if (!entry.permissions.empty()) {
    Text("Permissions:", TextTone::Muted);
    // Together these choose the buttons. One granted and one refused permission show both Allow
    // and Revoke, all granted shows only Revoke, and none granted shows only Allow.
    bool allGranted = true;
    bool anyGranted = false;
    for (const ExtensionPermissionView& permission : entry.permissions) {
      allGranted = allGranted && permission.granted;
      anyGranted = anyGranted || permission.granted;
      if (permission.granted) {
        Text(kGrantedSign + permission.text);
      } else {
        Text(kRefusedSign + permission.text + " (not allowed)", TextTone::Warning);
      }
    }
    // Built-in plugins list their permissions but offer no buttons to change them.
    if (!entry.builtIn) {
      if (!allGranted && Button("Allow")) {
        // The request holds one flag for the whole plugin; permissions aren't allowed or revoked
        // one at a time.
        requests.emplace_back(application::SetPluginPermissionsAction{entry.id, true});
      }
      if (anyGranted) {
        if (!allGranted) ImGui::SameLine();
        if (Button("Revoke")) requests.emplace_back(application::SetPluginPermissionsAction{entry.id, false});
      }
    }
  }
  BeginDisabled(!view.editable);
  bool enabled = entry.enabled;
  if (Switch("Enabled", &enabled)) requests.emplace_back(application::SetPluginEnabledAction{entry.id, enabled});
  EndDisabled();
}

}  // namespace gui
