// A plugin host over the real plugin-only natives, driven frame by frame against a document
// session or a fake task host: built-in plugins made from a source text, and the messages
// their listeners show read back as the log of what they heard.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "application/DocumentSession.h"
#include "application/support/RecordingPresenter.h"
#include "scripting/PluginHost.h"
#include "scripting/Runtime.h"
#include "scripting/src/host/HostImpl.h"
#include "scripting/support/PluginHostTesting.h"
#include "scripting/support/ScriptingFixture.h"

namespace scripting_testing {

class HostRunTest : public ScriptingTest {
 protected:
  void SetUp() override {
    ScriptingTest::SetUp();
    ASSERT_TRUE(session_.Initialize().has_value());
    session_.Update(kWidth, kHeight, 1.0f);
  }

  static constexpr std::int32_t kWidth = 800;
  static constexpr std::int32_t kHeight = 600;

  scripting::PluginHost::Impl& Impl() { return scripting::PluginHostTesting::Impl(plugins_); }
  scripting::PluginRecord& Record(std::uint64_t index) { return *Impl().plugins.at(index); }

  static std::string Manifest(const std::string& id) {
    return R"({"id":")" + id + R"(","name":"Plugin )" + id + R"(","version":"1.0","apiVersion":1})";
  }
  /// A built-in plugin `id` whose activate runs `body` with `context` in scope.
  scripting::PluginFolder Plugin(const std::string& id, const std::string& body) {
    const std::string source = "export function activate(context) {\n" + body + "\n}\n";
    return {scratch_ / id, Manifest(id), std::map<std::string, std::string>{{"index.js", source}}};
  }
  /// Activation code that shows "{tag}:{event}" whenever one of `events` is heard.
  static std::string Listeners(const std::string& tag, const std::vector<std::string>& events) {
    std::string body;
    for (const std::string& event : events) {
      const std::string member = "on" + std::string(1, static_cast<char>(std::toupper(event[0]))) + event.substr(1);
      body += "context." + member + "(() => context.showMessage('" + tag + ":" + event + "'));\n";
    }
    return body;
  }

  static scripting::RunOptions Limited(std::int64_t milliseconds) {
    scripting::RunOptions options;
    options.timeLimit = std::chrono::milliseconds(milliseconds);
    return options;
  }

  /// Loads with the view state of the session's view in place, as frames keep it.
  void Load(const std::vector<scripting::PluginFolder>& folders, document::TaskHost& taskHost) {
    plugins_.SetViewportState(View());
    plugins_.Load(taskHost, folders, Limited(60000));
  }
  void Load(const std::vector<scripting::PluginFolder>& folders) { Load(folders, session_); }

  /// One frame as the coordinator runs it: the session's frame, the budget's, the view state
  /// from the session, then the change events.
  scripting::ChangeNotification Frame(std::int32_t width = kWidth, std::int32_t height = kHeight) {
    session_.Update(width, height, 1.0f);
    plugins_.BeginFrame();
    plugins_.SetViewportState(View());
    return plugins_.NotifyChanges(session_, Limited(5000));
  }
  /// The same against another task host, the view state left as it is.
  scripting::ChangeNotification Frame(document::TaskHost& taskHost) {
    plugins_.BeginFrame();
    return plugins_.NotifyChanges(taskHost, Limited(5000));
  }
  scripting::ViewportState View() {
    const application::ViewportSize size = session_.GetViewportSize();
    return {session_.GetCamera(), size.width, size.height};
  }
  /// Whether the plugin `id` asked for a turn to hear changes in this frame.
  bool Asked(const std::string& id) { return Impl().frameBudget.asked.contains(id + "\nevents"); }
  /// What the listeners showed since the last call, in order.
  std::vector<std::string> TakeHeard() { return std::exchange(Impl().notices, {}); }

  application::RecordingPresenter presenter_;
  application::DocumentSession session_{presenter_};
  scripting::PluginHost plugins_{&runtime_, {}, {}, {}};
};

}  // namespace scripting_testing
