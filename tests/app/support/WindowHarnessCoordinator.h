// The window harness's plugins: the application's plugin coordinator on links to its plugin host
// and document session, watched by the harness. The host link passes every call through and
// keeps a copy of each notice the coordinator takes and the outcome of each request it runs, so
// that the harness's plugin verbs answer with what the plugins said; and every run's limit is
// capped at the harness's. See WindowHarness.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/AppImpl.h"
#include "extensions/CoordinatorLinks.h"
#include "extensions/PluginCoordinator.h"

namespace app_testing {

/// Names the longest time limit of any plugin run in milliseconds; without it the window
/// harness runs the application's own coordinator and its plugin verbs answer "no plugins".
inline constexpr const char* kPluginLimitVariable = "PLENORA_HARNESS_PLUGIN_LIMIT_MS";

/// Passes every call to the application's host link; keeps what the harness answers from.
class WatchedHostLink;

class HarnessPluginPump final : public App::Impl::PluginPump {
 public:
  /// `app` must have a plugin host.
  HarnessPluginPump(App::Impl& app, std::chrono::milliseconds limit);
  ~HarnessPluginPump() override;

  void AnimateCamera() override { coordinator_->AnimateCamera(); }
  void Load() override { coordinator_->Load(); }
  /// The coordinator's frame; the verb waiting for it is answered afterwards.
  void Update() override;
  bool HandleCommand(const gui::AppRequest& request) override { return coordinator_->HandleCommand(request); }
  void CompleteInstallDialog(std::uint32_t kind, std::optional<std::filesystem::path> path) override {
    coordinator_->CompleteDialog(kind, std::move(path));
  }
  bool OpenWithFileFormat(const std::filesystem::path& path) override {
    return coordinator_->OpenWithFileFormat(path);
  }
  void DescribeExtensions(application::PresentationState& state) override {
    coordinator_->DescribeExtensions(state);
  }
  std::optional<double> IdleSeconds() const override { return 0.5; }

  /// "plugincommand ID COMMAND", "pluginenable ID 0|1", "plugingrant ID 0|1": queued with the
  /// coordinator as the window queues them, answered after the next frame's plugin step with
  /// "ok" or the message of the request's failure. "plugininstall PATH": the package chosen as
  /// in the install dialog, then confirmed; answered with the install's outcome, or the message
  /// line's sentence when the package was refused.
  void Queue(std::string serial, const std::string& verb, const std::string& pluginId, const std::string& argument);
  /// The answers ready so far, each with its serial, and forgets them.
  std::vector<std::pair<std::string, std::string>> TakeAnswers() { return std::exchange(answers_, {}); }

  /// One line per plugin record in host order: id, "on" or "off", and its error (none: "-"),
  /// separated by tabs, the error's line breaks written as "\n".
  [[nodiscard]] std::string Describe() const;
  /// "pluginreload": turns reloading changed plugins on ("1") or off ("0"); "ok", or
  /// "unknown" for any other argument.
  std::string SetReloadOnChange(const std::string& argument);
  /// The notices the coordinator took since the last ask, one per line, their line breaks
  /// written as "\n".
  [[nodiscard]] std::string TakeNotices();

 private:
  App::Impl& app_;
  std::unique_ptr<WatchedHostLink> host_;
  std::unique_ptr<extensions::CoordinatorSession> session_;
  std::unique_ptr<extensions::PluginCoordinator> coordinator_;
  /// The verb the next Update answers.
  std::optional<std::string> waiting_;
  std::vector<std::pair<std::string, std::string>> answers_;
};

/// Sets the harness's pump as the application's plugins when the environment names a limit and
/// the application has a plugin host.
void InstallHarnessPlugins(App::Impl& app);

/// The harness's pump, when the application has it.
[[nodiscard]] HarnessPluginPump* FindHarnessPlugins(App::Impl& app);

}  // namespace app_testing
