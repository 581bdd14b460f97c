// The window harness's plugins: a stand-in for the plugin coordinator that finishes the installs
// a crash cut off and loads the built-in plugins and the folders found in the application's
// plugins folder into its plugin host once and, each frame, runs the host's frame start, hands
// it the view, runs due timers, delivers finished network requests, runs the plugin requests the
// harness queued, reloads changed plugins, tells listening plugins about changes and draws their
// surfaces; and the harness's plugin verbs. See WindowHarness.h.
// Every plugin run takes its scope from the application's run-scope factory; plugin file
// dialogs open through the application's dialog opener, one at a time, and their answers go
// back to the plugin.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/AppImpl.h"
#include "extensions/CoordinatorServices.h"
#include "scripting/PluginRecord.h"

namespace app_testing {

/// Names the time limit of every plugin run in milliseconds; without it the harness runs no
/// plugins, as the application without a coordinator.
inline constexpr const char* kPluginLimitVariable = "PLENORA_HARNESS_PLUGIN_LIMIT_MS";

/// The fixed limit of the per-frame plugin steps whatever the harness's own limit.
inline constexpr std::chrono::milliseconds kFrameWorkLimit{5000};

class PluginStandIn : public App::Impl::PluginPump {
 public:
  /// `app` must have a plugin host.
  PluginStandIn(App::Impl& app, std::chrono::milliseconds limit)
      : app_(app), limit_(limit), services_(app.PluginServices()) {}

  /// The host's frame start, first in every frame, and the view's camera and size.
  void AnimateCamera() override;
  /// The first call gives the session the host's plugin images, recovers cut-off installs in
  /// the plugins folder (its messages logged as warnings), then hands the built-in plugins and
  /// the plugin folders found there to the host; later calls do nothing.
  void Load() override;
  /// Runs the due plugin timers (5000 ms), delivers finished network requests, runs the queued
  /// requests, each to its end, in queue order, hands the plugin items the user deleted to
  /// their plugins, reloads the plugins whose folders changed, then the change events, then
  /// draws the plugins' surfaces and their viewport drawings (5000 ms each), the drawings into
  /// the session's view (not while a model loads).
  void Update() override;
  /// The answer of a plugin's open or save dialog (kinds 0 and 1), delivered by a later Update.
  void CompleteInstallDialog(std::uint32_t kind, std::optional<std::filesystem::path> path) override;

  /// One request of the harness: "plugincommand", "pluginenable", "plugingrant" or
  /// "plugininstall".
  struct Request {
    std::string serial;
    std::string verb;
    std::string pluginId;
    std::string argument;  ///< the command id, "0" or "1", or the package's path
  };
  void Queue(Request request) { requests_.push_back(std::move(request)); }
  /// The answers of the requests run so far, each with its serial, and forgets them.
  std::vector<std::pair<std::string, std::string>> TakeAnswers() { return std::exchange(answers_, {}); }

  /// One line per plugin record in host order: id, "on" or "off", and its error (none: "-"),
  /// separated by tabs, the error's line breaks written as "\n".
  [[nodiscard]] std::string Describe() const;
  /// "pluginreload": turns reloading changed plugins on ("1") or off ("0"); "ok", or
  /// "unknown" for any other argument.
  std::string SetReloadOnChange(const std::string& argument);
  /// The notices the plugins left with the host, in order, one per line, as the coordinator
  /// takes them to show; the host holds none afterwards.
  [[nodiscard]] std::string TakeNotices();

 private:
  scripting::RunOptions Options();
  /// Runs `job` with the options of a scope from the application's factory, destroyed as soon
  /// as the job returns.
  template <typename Job>
  auto WithScope(std::optional<std::chrono::milliseconds> limit, Job&& job) {
    const std::unique_ptr<extensions::RunScope> scope = services_.makeRunScope(limit);
    return std::forward<Job>(job)(scope->Options());
  }
  /// Hands a waiting dialog's answer to its plugin (60000 ms); kept for a later frame when the
  /// document refuses it.
  void CompleteFileDialogs();
  /// Takes the host's next dialog request when none is in progress and asks the application to
  /// open it, again in each frame until it opens; a plugin that may no longer have it is
  /// answered without a path.
  void ShowFileDialogs();
  std::string Run(const Request& request);
  /// Reads the package at `chosen` and installs it into the plugins folder.
  std::string Install(const std::string& chosen);

  App::Impl& app_;
  std::chrono::milliseconds limit_;
  bool loaded_ = false;
  std::deque<Request> requests_;
  std::vector<std::pair<std::string, std::string>> answers_;
  // Plugin file dialogs.
  extensions::CoordinatorServices services_;
  std::optional<scripting::PluginFileDialog> file_dialog_;
  bool file_dialog_shown_ = false;
  /// Engaged once answered; the inner path is empty when the dialog was cancelled.
  std::optional<std::optional<std::filesystem::path>> file_dialog_answer_;
};

/// Sets the stand-in as the application's plugins when the environment names a limit and the
/// application has a plugin host.
void InstallPluginStandIn(App::Impl& app);

/// The stand-in, when the application has it.
[[nodiscard]] PluginStandIn* FindPluginStandIn(App::Impl& app);

}  // namespace app_testing
