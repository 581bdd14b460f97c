// A recording double of the 45 plugin-only natives: same names and order, each call logged,
// answers kept in one record per plugin that a test reads and sets.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace scripting {
class Call;
}

namespace scripting_testing {

/// The plugin record the double's natives read through the engine's plugin index.
struct PluginDouble {
  std::string pluginId = "demo";
  /// One line per call: the native's name, then its arguments as JSON joined by ", " in
  /// parentheses.
  std::vector<std::string> calls;
  /// Runs after a call was logged and before it answers; may throw a ScriptException.
  std::function<void(const std::string& native, scripting::Call& call)> hook;

  std::map<std::string, std::string> surfaceKinds;
  std::map<std::string, bool> open;
  std::map<std::string, bool> listening;
  std::vector<std::string> commands;  ///< ids in registration order
  std::set<std::string> tools;
  std::map<std::string, std::pair<bool, bool>> commandStates;
  std::vector<std::string> selectedTools;  ///< tool selections asked for, in order
  std::vector<std::string> messages;
  double timerDue = -1;
  bool viewportHooks = false;

  std::string locale = "en-GB";
  std::string decimal = ".";
  std::string group = ",";
  std::string list = ",";
  std::vector<double> grouping{3};
  bool groupingRepeats = true;
  double viewWidth = 800;
  double viewHeight = 600;

  bool filesDialog = true;
  bool pluginData = true;
  std::vector<std::string> hosts{"example.com"};
  std::vector<std::string> features{"tools", "panels", "dialogs"};
  std::vector<std::string> selectedItems;

  double nextRequest = 1;
  std::map<double, std::string> bodies;  ///< response bodies the host still keeps
  struct ChosenFile {
    std::string contents;
    bool save = false;
  };
  std::map<double, ChosenFile> chosen;
  std::set<double> released;
  std::map<std::string, std::string> dataFiles;
  std::map<std::string, std::string> settings;
  struct Image {
    double width = 0;
    double height = 0;
    std::string pixels;
  };
  double nextImage = 1;
  std::map<double, Image> images;
  std::vector<std::string> formats;

  /// The calls to `native`, in order.
  std::vector<std::string> CallsTo(const std::string& native) const;
};

/// Appends the double to the native table (once, before the first engine).
void InstallPluginNatives();

/// The names of the 45 entries, in table order.
std::vector<std::string> PluginNativeNames();

}  // namespace scripting_testing
