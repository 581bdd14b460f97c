// A plugin engine over a small model whose plugin natives are the recording double: start a
// plugin's module, run its commands, notify it and send it the host's requests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "PluginNatives.h"
#include "ScriptingFixture.h"
#include "cgmath/Affine3.h"
#include "model/ModelBuilder.h"
#include "scripting/Engine.h"

namespace scripting_testing {

/// A root holding a triangle at x = 0 and three groups, each holding one triangle: moved by
/// (10, 0, 0), (0, 20, 0) and (0, 0, 30).
inline model::Model GroupModel() {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  const model::Entities root = builder.RootContext();
  AddTriangle(builder, root, 0);
  for (const cgmath::Vector3<double>& offset :
       {cgmath::Vector3<double>{10, 0, 0}, cgmath::Vector3<double>{0, 20, 0}, cgmath::Vector3<double>{0, 0, 30}}) {
    const model::ComponentDefinition definition = builder.AddDefinition("", {});
    AddTriangle(builder, definition.Entities(), 0);
    builder.AddGroup(root, "", definition, cgmath::Affine3<double>::Translation(offset), std::nullopt,
                     model::Visibility::Visible);
  }
  auto finished = builder.Finish();
  if (!finished) ADD_FAILURE() << finished.error().message;
  return std::move(*finished);
}

class PluginTest : public ::testing::Test {
 protected:
  static constexpr const char* kEntry = "/plugins/demo/main.js";

  void SetUp() override { engine_.SetPluginIndex(&plugin_); }

  /// Starts the module `source`; the error's message, or nothing.
  std::optional<std::string> Start(const std::string& source) {
    scripting::Lease lease(task_, output_, false);
    return MessageOf(engine_.StartPlugin(lease, {}, {"demo", "Demo", "1.0"}, kEntry, source));
  }
  std::optional<std::string> Command(const std::string& id) {
    scripting::Lease lease(task_, output_, false);
    return MessageOf(engine_.RunPluginCommand(lease, {}, id, kEntry));
  }
  std::optional<std::string> Notify(const std::vector<std::string>& events) {
    scripting::Lease lease(task_, output_, false);
    return MessageOf(engine_.Notify(lease, {}, events, kEntry));
  }

  struct Answer {
    std::optional<std::string> error;
    std::string result;
  };
  /// One host request by action name; `readOnly` marks a draw without changes.
  Answer Surface(const std::string& action, const std::string& target, const std::string& inputs,
                 bool readOnly = false) {
    static const std::map<std::string, std::uint32_t> kCodes = {{"draw", 0},       {"close", 1},    {"tool", 2},
                                                                {"timers", 3},     {"viewport", 4}, {"deleteItems", 5},
                                                                {"fileFormat", 6}, {"fetch", 7},    {"fileDialog", 8}};
    const auto code = kCodes.find(action);
    scripting::Lease lease(task_, output_, false);
    Answer answer;
    answer.error = MessageOf(
        engine_.Dispatch(lease, {}, {code == kCodes.end() ? 0u : code->second, target, inputs, readOnly ? 1u : 0u},
                         answer.result, kEntry));
    return answer;
  }
  /// The result of a request that must succeed.
  std::string Draw(const std::string& action, const std::string& target, const std::string& inputs = "{}",
                   bool readOnly = false) {
    Answer answer = Surface(action, target, inputs, readOnly);
    EXPECT_FALSE(answer.error) << *answer.error;
    return answer.result;
  }

  /// The first line of a run's error.
  static std::optional<std::string> MessageOf(const std::optional<scripting::ScriptError>& error) {
    if (!error) return std::nullopt;
    return error->message.substr(0, error->message.find('\n'));
  }

  /// Runs `check` (Python) with the JSON texts written one per line to a file it gets as
  /// its first argument; true when it exits with 0.
  bool CheckWithPython(const std::vector<std::string>& texts, const std::string& check) {
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "plenora-plugin-json";
    std::filesystem::create_directories(folder);
    const std::filesystem::path data = folder / "texts.jsonl";
    const std::filesystem::path script = folder / "check.py";
    {
      std::ofstream out(data, std::ios::binary);
      for (const std::string& text : texts) out << text << "\n";
    }
    std::ofstream(script, std::ios::binary) << check;
    const std::string command = "python3 " + script.string() + " " + data.string();
    return std::system(command.c_str()) == 0;
  }

  /// The group `index` of the root, in creation order.
  model::Group GroupAt(std::size_t index) { return model_.RootContext().Groups().at(index); }
  /// Makes the group `index` the only selected element.
  void Select(std::size_t index) {
    selection_.Clear();
    ASSERT_TRUE(selection_.Add(GroupAt(index)));
  }
  /// Makes the group `index` the active editing context.
  void Enter(std::size_t index) {
    auto inside = RootPath(model_).Append(GroupAt(index));
    ASSERT_TRUE(inside);
    context_.path = *inside;
  }

  model::Model model_ = GroupModel();
  document::EditContext context_{RootPath(model_)};
  model::Selection selection_{RootPath(model_)};
  document::DocumentTask task_{model_, selection_, context_, {}};
  std::string output_;
  PluginDouble plugin_;
  scripting::Engine engine_;
};

}  // namespace scripting_testing
