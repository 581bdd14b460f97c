// The plugin coordinator's stand-in for the window tests; see WindowHarnessPlugins.h.
#include "app/support/WindowHarnessPlugins.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/Environment.h"
#include "platform/PathText.h"
#include "scripting/PluginDiscovery.h"
#include "scripting/PluginInstall.h"
#include "scripting/PluginPackage.h"

namespace app_testing {
namespace {

namespace fs = std::filesystem;

// Keeps a notice or an error on one line of the reply, where a real line feed starts the next
// record. Other characters are copied as they are.
std::string OneLine(const std::string& text) {
  std::string line;
  for (const char c : text) line += c == '\n' ? std::string("\\n") : std::string(1, c);
  return line;
}

}  // namespace

// The host gets the camera and the viewport size as they stand at this call; a later change
// reaches it only with the next call.
void PluginStandIn::AnimateCamera() {
  app_.plugin_host->BeginFrame();
  const application::ViewportSize size = app_.session.GetViewportSize();
  app_.plugin_host->SetViewportState({app_.session.GetCamera(), size.width, size.height});
}

// Does its work once; later calls return at the flag. A plugin that fails to load is logged and is
// not tried again from here.
void PluginStandIn::Load() {
  if (loaded_) return;
  // The session resolves plugin images through the host.
  app_.session.SetPluginCallback([&host = *app_.plugin_host](std::string_view pluginId, std::string_view image) {
    // The callback holds a reference to the host, so the host must live for as long as the session
    // may call it.
    return host.FindImage(pluginId, image);
  });
  // Opens the steps of Update that wait for loading: timers, deletions and viewport drawings.
  loaded_ = true;
  std::vector<scripting::PluginFolder> folders = scripting::BuiltInPluginFolders();
  // Without a plugins folder only the built-in plugins load. Otherwise the discovered ones follow
  // them in the list.
  if (!app_.plugins_folder.empty()) {
    std::error_code ignored;
    // A failure is passed over here, so a folder that cannot be created does not stop the built-in
    // plugins from loading.
    fs::create_directories(app_.plugins_folder, ignored);
    // Comes before discovery, so that the search below sees the folder as recovery left it.
    for (const std::string& message : scripting::RecoverInstallJournals(app_.plugins_folder)) {
      spdlog::warn("{}", message);
    }
    std::vector<scripting::PluginFolder> found = scripting::DiscoverPluginFolders(app_.plugins_folder);
    folders.insert(folders.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  }
  WithScope(limit_, [&](scripting::RunOptions options) {
    app_.plugin_host->Load(app_.session, folders, options);
  });
  app_.plugin_host->FetchCatalog();
  app_.plugin_host->ForEachPlugin([](const scripting::PluginStatus& status) {
    if (status.error) spdlog::warn("Plugin '{}' did not load: {}", status.manifest.name, *status.error);
  });
}

// Runs one frame of plugin work in a fixed order: timers, polled requests, queued verbs,
// deletions, reloads, dialog answers, change notices, drawings and new dialogs. Steps that change
// the session come before NotifyChanges, and the drawings come after it, so both work on this
// frame's state. Timers and drawings run under kFrameWorkLimit, the other runs mostly under
// limit_.
void PluginStandIn::Update() {
  // Due timers first, under the coordinator's fixed limit, and not while a model loads.
  if (loaded_ && !app_.session.IsLoading()) {
    WithScope(kFrameWorkLimit, [&](const scripting::RunOptions& options) {
      return app_.plugin_host->RunTimers(app_.session, options);
    });
  }
  WithScope(limit_, [&](const scripting::RunOptions& options) {
    return app_.plugin_host->PollRequests(app_.session, options);
  });
  while (!requests_.empty()) {
    // Moved out and removed before it runs, so the queue no longer holds it during the run.
    // Answers come out in the order the verbs were queued.
    const Request request = std::move(requests_.front());
    requests_.pop_front();
    answers_.emplace_back(request.serial, Run(request));
  }
  // Deletions of the plugin items the user selected, one run each; the host reports failures.
  if (loaded_ && !app_.session.IsLoading()) {
    // Taken only when no model is loading; until then the deletions stay queued in the session.
    for (const application::PluginItemDeletion& deletion : app_.session.TakeQueuedDeletions()) {
      (void)WithScope(limit_, [&](const scripting::RunOptions& options) {
        return app_.plugin_host->DeleteItems(app_.session, deletion.pluginId, deletion.generation, deletion.itemIds,
                                             options);
      });
    }
  }
  WithScope(limit_, [&](const scripting::RunOptions& options) {
    return app_.plugin_host->ReloadChangedPlugins(app_.session, options);
  });
  // Placed before NotifyChanges, so that what a plugin changes on receiving its file is part of
  // this frame's notification.
  CompleteFileDialogs();
  const scripting::ChangeNotification notified = WithScope(
      limit_, [&](const scripting::RunOptions& options) { return app_.plugin_host->NotifyChanges(app_.session, options); });
  for (const std::string& failure : notified.failures) spdlog::warn("{}", failure);
  // The harness makes no widget events: every surface is drawn as nobody asked.
  (void)WithScope(kFrameWorkLimit, [&](const scripting::RunOptions& options) {
    return app_.plugin_host->DrawSurfaces(app_.session, {}, options);
  });
  // The viewport drawings go to the session and its view; what failed waits among the notices.
  if (loaded_ && !app_.session.IsLoading()) {
    const std::vector<scripting::ViewportOutput> drawn = WithScope(
        kFrameWorkLimit,
        [&](const scripting::RunOptions& options) { return app_.plugin_host->DrawViewport(app_.session, options); });
    std::vector<application::PluginViewportOutput> outputs;
    outputs.reserve(drawn.size());
    for (const scripting::ViewportOutput& output : drawn) {
      outputs.push_back({output.pluginId, output.generation, output.viewport});
    }
    // Called even when nothing was drawn, so the session receives an empty list rather than no
    // word at all.
    app_.session.SetPluginViewports(outputs);
  }
  // Last, so that a dialog requested by any step above can open in the same frame. Its answer is
  // delivered by a later Update, since CompleteFileDialogs has already run in this one.
  ShowFileDialogs();
}

// ---- Plugin file dialogs ----

namespace {

/// A filter in the file dialog's syntax: the label without ',', '{' and '}', then the
/// extensions, each with its dot, in braces.
std::string DialogFilter(const scripting::FileDialogFilter& filter) {
  std::string text;
  // Drops the characters that carry meaning in the filter text. The name "Mesh, {old}" with the
  // extensions "obj" and "stl" becomes "Mesh old{.obj,.stl}".
  for (const char c : filter.name) {
    if (c != ',' && c != '{' && c != '}') text += c;
  }
  text += '{';
  for (std::size_t i = 0; i < filter.extensions.size(); ++i) text += (i == 0 ? "." : ",.") + filter.extensions[i];
  return text + '}';
}

}  // namespace

void PluginStandIn::CompleteInstallDialog(std::uint32_t kind, std::optional<std::filesystem::path> path) {
  // Only stores the answer; the plugin hears of it from CompleteFileDialogs in an Update. Other
  // kinds, and answers that come while no plugin dialog is showing, are ignored.
  if ((kind == 0 || kind == 1) && file_dialog_ && file_dialog_shown_) file_dialog_answer_ = std::move(path);
}

void PluginStandIn::CompleteFileDialogs() {
  // While a model loads, the answer stays stored and is looked at again in the next frame.
  if (!file_dialog_ || !file_dialog_answer_ || app_.session.IsLoading()) return;
  const std::expected<void, scripting::ScriptError> delivered =
      WithScope(std::chrono::milliseconds(60000), [&](const scripting::RunOptions& options) {
        // Runs under a fixed limit of 60000 ms, one minute, instead of limit_.
        return app_.plugin_host->CompleteFileDialog(app_.session, *file_dialog_, *file_dialog_answer_, options);
      });
  // A failure of kind 3 keeps both the request and its answer, so the next Update delivers them
  // again. Success or any other failure drops them, which frees the slot for the next request.
  if (!delivered && delivered.error().kind == 3) return;
  file_dialog_.reset();
  file_dialog_answer_.reset();
}

// Handles one dialog at a time: a new request is taken from the host only after
// CompleteFileDialogs has cleared the previous one.
void PluginStandIn::ShowFileDialogs() {
  if (!file_dialog_) {
    file_dialog_ = app_.plugin_host->TakeFileDialogRequest();
    file_dialog_shown_ = false;
    if (!file_dialog_) return;
  }
  if (file_dialog_shown_) return;
  if (!app_.plugin_host->HasPlugin(*file_dialog_)) {
    // The plugin that asked is no longer there, so no dialog opens. Marking it shown and giving it
    // a default answer lets the next CompleteFileDialogs finish the request; otherwise it would
    // block those behind it.
    file_dialog_shown_ = true;
    file_dialog_answer_.emplace();
    return;
  }
  extensions::PluginDialogRequest request;
  request.kind = file_dialog_->save ? extensions::PluginDialogKind::Save : extensions::PluginDialogKind::Open;
  request.title = file_dialog_->title;
  for (const scripting::FileDialogFilter& filter : file_dialog_->filters) {
    // Filters are separated by commas outside the braces, as in "A{.x},B{.y,.z}".
    if (!request.filter.empty()) request.filter += ',';
    request.filter += DialogFilter(filter);
  }
  request.path = platform::PathFromUtf8(file_dialog_->name);
  // If the dialog could not be opened the flag stays false, and the next Update tries again with
  // the same request.
  file_dialog_shown_ = services_.openFileDialog(std::move(request));
}

// Carries out a queued verb at once and returns its answer: "ok", the failure's message, or
// "unknown" for a switch argument other than "0" or "1".
std::string PluginStandIn::Run(const Request& request) {
  scripting::PluginHost& host = *app_.plugin_host;
  if (request.verb == "plugininstall") return Install(request.argument);
  const bool on = request.argument == "1";
  // A command's argument is its id, so it is exempt from this check.
  if (request.verb != "plugincommand" && !on && request.argument != "0") return "unknown";
  const std::expected<void, scripting::ScriptError> outcome =
      WithScope(limit_, [&](scripting::RunOptions options) -> std::expected<void, scripting::ScriptError> {
        if (request.verb == "plugincommand") {
          return host.RunCommand(app_.session, request.pluginId, request.argument, std::move(options));
        }
        if (request.verb == "pluginenable") return host.SetEnabled(app_.session, request.pluginId, on, options);
        return host.SetPermissionsGranted(app_.session, request.pluginId, on, options);
      });
  return outcome ? std::string("ok") : outcome.error().message;
}

std::string PluginStandIn::SetReloadOnChange(const std::string& argument) {
  if (argument != "0" && argument != "1") return "unknown";
  app_.plugin_host->SetReloadOnChange(argument == "1");
  return "ok";
}

// Installs without a dialog or a confirmation step. A package that cannot be loaded answers with
// the loader's message, and the host is not asked.
std::string PluginStandIn::Install(const std::string& chosen) {
  std::expected<scripting::PluginPackage, std::string> package =
      scripting::LoadPluginPackage(platform::PathFromUtf8(chosen));
  if (!package) return package.error();
  const std::expected<void, scripting::ScriptError> outcome =
      WithScope(limit_, [&](const scripting::RunOptions& options) {
        return app_.plugin_host->Install(app_.session, *package, app_.plugins_folder, options);
      });
  return outcome ? std::string("ok") : outcome.error().message;
}

// Takes the notices straight from the host, so each call returns only those added since the last.
std::string PluginStandIn::TakeNotices() {
  std::string text;
  for (const std::string& notice : app_.plugin_host->TakeNotices()) {
    if (!text.empty()) text += '\n';
    text += OneLine(notice);
  }
  return text;
}

std::string PluginStandIn::Describe() const {
  std::string text;
  app_.plugin_host->ForEachPlugin([&text](const scripting::PluginStatus& status) {
    if (!text.empty()) text += '\n';
    text += status.manifest.id + '\t' + (status.enabled ? "on" : "off") + '\t' +
            (status.error ? OneLine(*status.error) : std::string("-"));
  });
  return text;
}

void InstallPluginStandIn(App::Impl& app) {
  const std::optional<std::string> limit = platform::GetEnvironmentVariable(kPluginLimitVariable);
  if (!limit || !app.plugin_host) return;
  const long milliseconds = std::strtol(limit->c_str(), nullptr, 10);
  if (milliseconds <= 0) return;
  // In place of the application's coordinator, which has not loaded anything yet.
  app.plugins = std::make_unique<PluginStandIn>(app, std::chrono::milliseconds(milliseconds));
}

// Null when another kind of pump, or none, is in place.
PluginStandIn* FindPluginStandIn(App::Impl& app) { return dynamic_cast<PluginStandIn*>(app.plugins.get()); }

}  // namespace app_testing
