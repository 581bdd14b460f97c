// A plugin file host for tests: scripted answers per call, every call recorded, a clock the
// test moves.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "extensions/PluginFileWork.h"

namespace extensions_testing {

using Outcome = std::expected<void, scripting::ScriptError>;

// Failures a test can queue in runAnswers or answerResults. Their codes differ, 3 here and 4 in
// Failed, so code that treats the two kinds differently can be driven down either path.
inline Outcome Refused() { return std::unexpected(scripting::ScriptError{3, "Document is unavailable", {}}); }
inline Outcome Failed() { return std::unexpected(scripting::ScriptError{4, "the importer threw", {}}); }

class RecordingFileHost final : public extensions::PluginFileHost {
 public:
  Outcome RunFileFormat(const extensions::PluginFileRequest& request, const scripting::RunOptions& options) override {
    // Recorded before the answer is taken, so a run that fails is in the list too. `runs` and
    // `limits` grow together: the same index in both describes one call.
    runs.push_back(request);
    limits.push_back(options.timeLimit);
    return Next(runAnswers);
  }
  Outcome CompleteFileDialog(const scripting::PluginFileDialog& dialog, std::optional<std::filesystem::path> chosen,
                             const scripting::RunOptions&) override {
    answers.emplace_back(dialog, std::move(chosen));
    return Next(answerResults);
  }
  std::optional<scripting::PluginFileDialog> TakeFileDialogRequest() override {
    // Dialogs leave in the order they were queued, each handed out once.
    if (waiting.empty()) return std::nullopt;
    scripting::PluginFileDialog next = waiting.front();
    waiting.pop_front();
    return next;
  }
  bool CanShowFileDialog(const scripting::PluginFileDialog& dialog) const override {
    // Only the key's presence counts, so an entry set to false also makes the plugin's dialog
    // unshowable.
    return !gone.contains(dialog.pluginId);
  }
  scripting::PluginOrigin OriginOf(std::string_view pluginId) const override {
    // The model id is read at the moment of the call. Changing `modelId` between two calls gives
    // the same plugin two different origins.
    return {std::string(pluginId), 7, modelId};
  }
  std::filesystem::path DocumentPath() const override { return documentPath; }
  bool IsLoading() const override { return loading; }
  std::string PluginName(std::string_view pluginId) const override {
    const auto found = names.find(std::string(pluginId));
    return found == names.end() ? std::string(pluginId) : found->second;
  }
  void ShowMessage(std::string text) override { messages.push_back(std::move(text)); }

  std::deque<Outcome> runAnswers;     ///< one per RunFileFormat; success when empty
  std::deque<Outcome> answerResults;  ///< one per CompleteFileDialog; success when empty
  std::deque<scripting::PluginFileDialog> waiting;
  std::map<std::string, bool> gone;  ///< plugins that may no longer show their dialog
  std::map<std::string, std::string> names;
  std::filesystem::path documentPath;
  std::uint64_t modelId = 11;
  bool loading = false;

  std::vector<extensions::PluginFileRequest> runs;
  std::vector<std::optional<std::chrono::milliseconds>> limits;
  std::vector<std::pair<scripting::PluginFileDialog, std::optional<std::filesystem::path>>> answers;
  std::vector<std::string> messages;

 private:
  // Takes the front answer off the queue, and a default Outcome, which is success, once none is
  // left. With only Failed() queued, the first call fails and the second succeeds.
  static Outcome Next(std::deque<Outcome>& queue) {
    if (queue.empty()) return {};
    Outcome next = queue.front();
    queue.pop_front();
    return next;
  }
};

/// A run scope that only carries its options.
class OptionsScope final : public extensions::RunScope {
 public:
  explicit OptionsScope(std::optional<std::chrono::milliseconds> limit) { options_.timeLimit = limit; }
  const scripting::RunOptions& Options() const override { return options_; }

 private:
  scripting::RunOptions options_;
};

/// Services whose dialogs open (or not, while `refuseDialogs`) and are recorded, on a clock
/// the test sets.
struct RecordingServices {
  std::vector<extensions::PluginDialogRequest> dialogs;
  bool refuseDialogs = false;
  // Starts an hour above the clock's zero, so a test can also step back a little without a
  // negative time.
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};

  // The dialog and clock callbacks hold `this`, so this object must stay in place and outlive the
  // services it makes. They read `refuseDialogs` and `now` when called, so later changes take
  // effect.
  extensions::CoordinatorServices Make() {
    extensions::CoordinatorServices services;
    services.makeRunScope = [](std::optional<std::chrono::milliseconds> limit) {
      return std::make_unique<OptionsScope>(limit);
    };
    services.openFileDialog = [this](extensions::PluginDialogRequest request) {
      // A refused dialog is recorded as well; a test should not read the list's size as the number
      // opened.
      dialogs.push_back(std::move(request));
      return !refuseDialogs;
    };
    services.clock = [this] { return now; };
    return services;
  }
};

}  // namespace extensions_testing
