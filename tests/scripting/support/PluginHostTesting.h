// The plugin host's records and private operations opened to tests, and a fixture that writes
// plugin folders in a scratch folder and answers plugin natives through the recording double.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PluginNatives.h"
#include "ScriptingFixture.h"
#include "scripting/PluginHost.h"
#include "scripting/Runtime.h"
#include "scripting/src/host/HostImpl.h"
#include "scripting/src/natives/Call.h"
#include "support/ScratchFolder.h"

namespace scripting {

struct PluginHostTesting {
  static PluginHost::Impl& Impl(PluginHost& host) { return *host.impl_; }
  static bool AddPlugin(PluginHost& host, std::uint64_t index, const PluginFolder& folder) {
    return host.AddPlugin(index, folder);
  }
  static std::optional<std::string> StartPlugin(PluginHost& host, document::TaskHost& taskHost, std::uint64_t index,
                                                const RunOptions& options, DocumentAccess access) {
    return host.StartPlugin(taskHost, index, options, access);
  }
  static std::expected<void, ScriptError> RunJob(PluginHost& host, document::TaskHost& taskHost, std::uint64_t index,
                                                 const RunOptions& options, const Job& job, DocumentAccess access) {
    return host.RunJob(taskHost, index, options, job, access);
  }
  static void StopPlugin(PluginHost& host, std::uint64_t index) { host.StopPlugin(index); }
};

}  // namespace scripting

namespace scripting_testing {

class PluginHostTest : public ::testing::Test {
 protected:
  using Files = std::map<std::string, std::string>;

  PluginHostTest() {
    // Each plugin's natives answer from a double of its own; registerCommand also lands in the
    // record, as the host's own natives put it there.
    Impl().nativeIndex = [this](std::uint64_t index) -> const void* {
      ++starts_;
      PluginDouble& plugin = doubles_[index];
      plugin.hook = [this, index](const std::string& native, scripting::Call& call) {
        if (native == "registerCommand") {
          scripting::PluginCommand command;
          command.id = call.ArgString(0);
          command.title = call.ArgString(1);
          command.stateful = call.ArgBool(6);
          Record(index).status.commands.push_back(command);
        }
      };
      return &plugin;
    };
  }

  scripting::PluginHost::Impl& Impl() { return scripting::PluginHostTesting::Impl(host_); }
  scripting::PluginRecord& Record(std::uint64_t index) { return *Impl().plugins.at(index); }
  bool Runs(std::uint64_t index) { return Record(index).instance.engine != nullptr; }

  /// The manifest of a plugin `id` named "Plugin <id>", with `extra` members appended.
  static std::string Manifest(const std::string& id, const std::string& extra = "") {
    return R"({"id":")" + id + R"(","name":"Plugin )" + id + R"(","version":"1.0","apiVersion":1)" + extra + "}";
  }
  /// An entry module whose activation registers the command `command` and keeps its context.
  static std::string Activating(const std::string& command, const std::string& body = "") {
    return "export function activate(context) {\n  globalThis.pluginContext = context;\n" + body +
           "\n  context.registerCommand({ id: '" + command + "', title: 'T', run() {} });\n}\n";
  }

  /// The folder `name` under the scratch folder, holding `files` (relative path to text).
  std::filesystem::path WriteFolder(const std::string& name, const Files& files) {
    const std::filesystem::path folder = scratch_.path() / name;
    std::filesystem::create_directories(folder);
    for (const auto& [path, text] : files) Write(folder / path, text);
    return folder;
  }
  static void Write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }
  /// A folder on disk whose plugin.json is `manifest` and which holds `files` as well.
  scripting::PluginFolder Folder(const std::string& name, const std::string& manifest, const Files& files = {}) {
    Files all = files;
    all["plugin.json"] = manifest;
    return {WriteFolder(name, all), manifest, std::nullopt};
  }

  void Load(const std::vector<scripting::PluginFolder>& folders, const scripting::RunOptions& options = {}) {
    host_.Load(taskHost_, folders, options);
  }
  std::expected<void, scripting::ScriptError> RunJob(
      std::uint64_t index, const scripting::Job& job, const scripting::RunOptions& options = {},
      scripting::DocumentAccess access = scripting::DocumentAccess::RunTask) {
    return scripting::PluginHostTesting::RunJob(host_, taskHost_, index, options, job, access);
  }
  std::optional<std::string> Start(std::uint64_t index, const scripting::RunOptions& options = {}) {
    return scripting::PluginHostTesting::StartPlugin(host_, taskHost_, index, options,
                                                     scripting::DocumentAccess::RunTask);
  }
  /// A job running `source` as a module in the plugin's engine, found when the job runs.
  scripting::Job Script(std::uint64_t index, const std::string& source) {
    return [this, index, source](scripting::Lease& lease, const scripting::RunOptions& options) {
      scripting::PluginRecord& record = Record(index);
      return record.instance.engine->RunModuleFile(lease, options, record.entryPath.parent_path() / "job.js", source);
    };
  }
  /// A job running the plugin's command `id`.
  scripting::Job Command(std::uint64_t index, const std::string& id) {
    return [this, index, id](scripting::Lease& lease, const scripting::RunOptions& options) {
      scripting::PluginRecord& record = Record(index);
      return record.instance.engine->RunPluginCommand(lease, options, id, record.entryPath.string());
    };
  }
  std::vector<std::string> CommandIds(std::uint64_t index) {
    std::vector<std::string> ids;
    for (const scripting::PluginCommand& command : Record(index).status.commands) ids.push_back(command.id);
    return ids;
  }
  static scripting::RunOptions Limited(std::int64_t milliseconds) {
    scripting::RunOptions options;
    options.timeLimit = std::chrono::milliseconds(milliseconds);
    return options;
  }
  /// The first line of a message.
  static std::string FirstLine(const std::string& message) { return message.substr(0, message.find('\n')); }

  testing_support::ScratchFolder scratch_{"plenora_plugin_host_test"};
  scripting::Runtime runtime_ = std::move(*scripting::Runtime::Create());
  FakeTaskHost taskHost_;
  std::map<std::uint64_t, PluginDouble> doubles_;
  int starts_ = 0;  ///< engines handed their plugin index so far
  scripting::PluginHost host_{&runtime_, {}, {}, {}};
};

}  // namespace scripting_testing
