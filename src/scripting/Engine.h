// One JavaScript runtime and context with the prelude evaluated, and its entry points.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "scripting/Lease.h"
#include "scripting/ScriptError.h"

namespace scripting {

/// One host request to a plugin's surface function. Action codes 0 to 8: "draw", "close",
/// "tool", "timers", "viewport", "deleteItems", "fileFormat", "fetch", "fileDialog" (others
/// are "draw"). Mode 1 makes the request read only.
struct SurfaceRequest {
  std::uint32_t action = 0;
  std::string target;
  std::string inputs;
  std::uint32_t mode = 0;
};

/// The plugin fields the plugin context is made from.
struct PluginInfo {
  std::string id;
  std::string name;
  std::string version;
};

using ModuleReader = std::function<std::optional<std::string>(const std::filesystem::path&)>;

/// Used on one thread, one run at a time. Every entry point is one run: it begins under the
/// lease and options, runs the JavaScript and the jobs it queues, and ends in at most one
/// error. Between runs no lease is held and no limit applies.
class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  /// "Could not create the JavaScript engine", the prelude's failure, or nothing.
  std::optional<std::string> CreationError() const;

  /// @name Host settings
  /// @{
  /// Non-null marks a plugin engine; opaque to the engine.
  void SetPluginIndex(const void* plugin);
  /// Replaces the module reader: a plugin engine reads modules only through it.
  void SetHostCallback(ModuleReader reader);
  /// While set, every lease check fails with "The model this work was started in is no
  /// longer open".
  void SetDispatching(bool closed);
  /// @}

  /// @name Script and console runs
  /// @{
  std::optional<ScriptError> RunModuleFile(Lease& lease, const RunOptions& options, const std::filesystem::path& path,
                                           const std::string& contents);
  std::optional<ScriptError> EvaluateConsole(Lease& lease, const RunOptions& options, std::string text);
  /// False when the text ends inside a construct; runs nothing and holds no lease.
  bool IsCompleteInput(const std::string& text);
  /// @}

  /// @name Plugin runs
  /// `name` is the UTF-8 path of the plugin's entry module, under which errors are located.
  /// @{
  std::optional<ScriptError> StartPlugin(Lease& lease, const RunOptions& options, const PluginInfo& plugin,
                                         const std::filesystem::path& entry, const std::string& contents);
  std::optional<ScriptError> RunPluginCommand(Lease& lease, const RunOptions& options, const std::string& commandId,
                                              const std::string& name);
  std::optional<ScriptError> Notify(Lease& lease, const RunOptions& options, std::span<const std::string> events,
                                    const std::string& name);
  std::optional<ScriptError> Dispatch(Lease& lease, const RunOptions& options, const SurfaceRequest& request,
                                      std::string& result, const std::string& name);
  std::optional<ScriptError> DeactivatePlugin(Lease& lease, const RunOptions& options, const std::string& name);
  /// @}

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

/// The whole file as raw bytes; nothing when it is not a regular file, cannot be read, or
/// holds `sizeLimit` bytes or more. An empty file gives an empty string.
std::optional<std::string> ReadFileText(const std::filesystem::path& path, std::uint64_t sizeLimit);

}  // namespace scripting
