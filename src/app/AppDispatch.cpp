// The requests of a frame: who serves each alternative, the settings kept in
// "preferences.json", the recovery switch and the recovery dialog's answers.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <limits>
#include <type_traits>
#include <variant>

#include "app/AppImpl.h"
#include "app/Preferences.h"
#include "app/SystemTheme.h"

namespace {

using namespace application;  // NOLINT(google-build-using-namespace): the alternatives' names

/// Serves one alternative; everything without an overload of its own is a session command.
struct Dispatcher {
  App::Impl& app;
  const gui::AppRequest& request;

  template <class Action>
  void operator()(const Action&) const {
    app.ExecuteSessionCommand(request);
  }

  void operator()(const SetNewModelUnitsAction& a) const { app.SetNewModelUnits(a); }
  void operator()(const RequestSaveAction& a) const { app.SaveDocument(a.saveAs); }
  void operator()(const ResolveDiscardAction& a) const { app.AnswerUnsavedChanges(a.choice); }
  void operator()(const ConfirmOverwriteAction& a) const { app.AnswerReplaceProject(a.overwrite); }
  void operator()(const RequestOpenAction&) const { app.ShowOpenDialog(); }
  void operator()(const RequestImportAction&) const { app.ShowImportDialog(); }
  void operator()(const ExportImageAction& a) const {
    ImageExportOptions options;
    options.width = Pixels(a.width);
    options.height = Pixels(a.height);
    options.include_guides = a.includeGuides;
    options.transparent_background = a.transparentBackground;
    options.format = a.format == 1 ? ImageFormat::Jpeg : ImageFormat::Png;
    options.quality = Pixels(a.jpegQuality);
    app.ExportImage(options);
  }
  void operator()(const ExportAnimationAction& a) const {
    app.ExportGif(AnimationExportOptions{Pixels(a.width), Pixels(a.height), Pixels(a.framesPerSecond)});
  }
  void operator()(const RequestExportGltfAction&) const { app.ExportGlb(); }
  void operator()(const RequestRunScriptAction&) const { app.ShowRunScriptDialog(); }
  void operator()(const RunScriptFileAction& a) const { app.QueueScriptFile(a.path); }
  // Without a script runtime there is no console, and its requests are ignored.
  void operator()(const RunInConsoleAction& a) const {
    if (app.console) app.console->SubmitBlock(a.script);
  }
  void operator()(const SubmitConsoleLineAction& a) const {
    if (app.console) app.console->SubmitLine(a.line);
  }
  void operator()(const ClearConsoleAction&) const {
    if (app.console) app.console->Clear();
  }
  // Without a reporter the switch is not shown, and a request is ignored.
  void operator()(const SetUsageStatisticsAction& a) const {
    if (app.usage_statistics) app.usage_statistics->SetEnabled(a.on);
  }
  void operator()(const RequestFeedbackAction&) const { app.workspace_capture_pending = true; }
  void operator()(const SetRecoveryFilesAction& a) const { app.SetRecoveryFilesEnabled(a.on); }
  void operator()(const SetInterfaceThemeAction& a) const { app.SetTheme(a.theme); }
  void operator()(const ResolveRecoveryAction& a) const { app.AnswerRecovery(a.recoveryId, a.choice); }
  void operator()(const SetEnvironmentAction& a) const {
    if (a.backdrop > static_cast<std::uint32_t>(drawing::Backdrop::Plain)) {
      spdlog::warn("Ignoring an environment with the unknown backdrop {}", a.backdrop);
      return;
    }
    app.SetEnvironment(drawing::Environment{static_cast<drawing::Backdrop>(a.backdrop), {a.red, a.green, a.blue}});
  }
  void operator()(const SetFeedbackEmailAction& a) const { app.SetFeedbackEmail(a.email); }
  void operator()(const SetCustomShortcutsAction& a) const { app.SetShortcuts(a.shortcuts); }
  void operator()(const ExitAction&) const { app.RequestQuit(); }

  /// A request's unsigned count as the signed one the checks take; too large stays too large.
  static std::int32_t Pixels(std::uint32_t value) {
    return static_cast<std::int32_t>(std::min<std::uint32_t>(value, std::numeric_limits<std::int32_t>::max()));
  }
};

/// One member of "preferences.json" changed as a read, change and write of the whole file;
/// nothing without a data folder. A failed write is logged by SavePreferences.
template <class Change>
void StorePreference(const std::filesystem::path& path, Change change) {
  if (path.empty()) return;
  Preferences preferences = LoadPreferences(path);
  change(preferences);
  (void)SavePreferences(path, preferences);
}

}  // namespace

void App::Impl::DispatchRequests(std::vector<gui::AppRequest>& requests) {
  // The plugin coordinator takes its requests first; a request goes to one of the two only.
  for (const gui::AppRequest& request : requests) {
    if (plugins && !request.valueless_by_exception() && plugins->HandleCommand(request)) continue;
    DispatchRequest(request);
  }
}

void App::Impl::DispatchRequest(const gui::AppRequest& request) {
  if (request.valueless_by_exception()) {
    spdlog::error("Dropped a request that holds no value");
    return;
  }
  std::visit(Dispatcher{*this, request}, request);
}

void App::Impl::ExecuteSessionCommand(const gui::AppRequest& request) {
  if (auto done = session.Execute(request); !done) session.ShowMessage(done.error().message);
}

void App::Impl::SetNewModelUnits(const application::SetNewModelUnitsAction& action) {
  if (auto done = session.Execute(action); !done) {
    session.ShowMessage(done.error().message);
    return;
  }
  StorePreference(preferences_path, [&](Preferences& p) { p.new_model_units = action.units; });
}

void App::Impl::QueueScriptFile(const std::filesystem::path& path) {
  queued_script = QueuedScript{.script = path, .show_errors = false};
}

void App::Impl::SetRecoveryFilesEnabled(bool enabled) {
  StorePreference(preferences_path, [&](Preferences& p) { p.recovery_files = enabled; });
  if (enabled) {
    SetupRecoveryStore();
  } else if (recovery) {
    recovery->Discard();  // waits for a write under way
    recovery.reset();
  }
}

void App::Impl::SetTheme(std::uint8_t mode) {
  // A mode without a name would drop the stored theme.
  if (mode > static_cast<std::uint8_t>(InterfaceTheme::System)) {
    spdlog::warn("Ignoring the unknown interface theme {}", mode);
    return;
  }
  // The menu has set the interface's mode already, except that following the system needs
  // the system's answer, which the interface does not read itself.
  if (mode == static_cast<std::uint8_t>(InterfaceTheme::System) && shell_gui) {
    const std::optional<bool> dark = SystemUsesDarkTheme();
    shell_gui->SetTheme(mode, dark.has_value() && !*dark);
  }
  StorePreference(preferences_path, [&](Preferences& p) { p.theme = static_cast<InterfaceTheme>(mode); });
}

void App::Impl::AnswerRecovery(const std::string& id, std::uint32_t action) {
  if (!recovery) return;
  const auto listed = std::ranges::find(recovery_listing, id, &recovery::RecoveryFile::id);
  if (listed == recovery_listing.end()) return;
  // The dialog no longer offers it, whatever the outcome.
  const recovery::RecoveryFile file = *listed;
  recovery_listing.erase(listed);
  auto claimed = recovery->Claim(file);
  if (!claimed) {
    session.ShowMessage(claimed.error());
    return;
  }
  if (action == 1) {
    recovery::DiscardRecoveryEntry(*claimed);
    return;
  }
  restored_recovery_model = session.HasDocument() ? session.GetModel().GetId() : 0;
  if (auto opened = session.OpenRecovered(claimed->file.projectPath, claimed->file.documentPath); !opened) {
    session.ShowMessage(opened.error().message);
    return;  // the claimed entry goes out of scope: its lock closes, its files stay
  }
  restored_recovery = std::move(*claimed);
}

void App::Impl::SetEnvironment(const drawing::Environment& value) {
  StorePreference(preferences_path, [&](Preferences& p) { p.environment = value; });
}

void App::Impl::SetFeedbackEmail(const std::string& email) {
  StorePreference(preferences_path, [&](Preferences& p) { p.feedback_email = email; });
}

void App::Impl::SetShortcuts(const std::map<std::string, std::string>& shortcuts) {
  StorePreference(preferences_path, [&](Preferences& p) { p.shortcuts = shortcuts; });
}

void App::Impl::RequestQuit() {
  if (window != nullptr) window->RequestQuit();
}
