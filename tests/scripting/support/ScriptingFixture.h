// A task host over one model that records the entries it was asked through and can refuse,
// and a fixture that runs script text through the runtime against it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "document/TaskHost.h"
#include "model/InstancePath.h"
#include "model/ModelBuilder.h"
#include "scripting/Runtime.h"

namespace scripting_testing {

inline model::Model EmptyModel() {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  auto finished = builder.Finish();
  if (!finished) ADD_FAILURE() << finished.error().message;
  return std::move(*finished);
}

/// A triangle face in `context` with its corners at (x, 0, 0), (x + 1, 0, 0) and (x, 1, 0).
inline model::Face AddTriangle(model::ModelBuilder& builder, const model::Entities& context, double x) {
  const model::Vertex corners[] = {builder.AddVertex(context, {x, 0, 0}), builder.AddVertex(context, {x + 1, 0, 0}),
                                   builder.AddVertex(context, {x, 1, 0})};
  std::vector<model::EdgeUse> uses;
  for (int i = 0; i < 3; ++i) {
    const model::Edge edge = builder.AddEdge(context, corners[i], corners[(i + 1) % 3], std::nullopt, {});
    uses.push_back(builder.AddEdgeUse(context, edge, model::UseDirection::Forward));
  }
  const std::vector<model::Loop> loops{builder.AddLoop(context, uses)};
  return builder.AddFace(context, loops, std::nullopt, model::Visibility::Visible, std::nullopt);
}

/// The model's root path; the empty path when the model holds no state.
inline model::InstancePath RootPath(const model::Model& model) {
  return model::InstancePath::Root(model).value_or(model::InstancePath{});
}

class FakeTaskHost : public document::TaskHost {
 public:
  explicit FakeTaskHost(model::Model model = EmptyModel())
      : model_(std::move(model)), context_(RootPath(model_)), selection_(RootPath(model_)) {}

  document::TaskResult RunTask(const document::Task& task) override { return Run("RunTask", task); }
  document::TaskResult ReadTask(const document::Task& task) override { return Run("ReadTask", task); }
  document::TaskResult RunQuietTask(const document::Task& task) override { return Run("RunQuietTask", task); }
  document::TaskResult RunBackgroundTask(const document::Task& task) override { return Run("RunBackgroundTask", task); }

  model::Model& Model() { return model_; }
  model::Selection& Selection() { return selection_; }
  document::EditContext& Context() { return context_; }

  std::string lastEntry;
  /// Returned without running the task.
  std::optional<document::DocumentError> refusal;
  /// Returned after running a task that succeeded.
  std::optional<document::DocumentError> afterwards;
  std::function<void()> beforeFirstChange;

 private:
  document::TaskResult Run(const char* entry, const document::Task& task) {
    lastEntry = entry;
    if (refusal) return std::unexpected(*refusal);
    document::DocumentTask documentTask{model_, selection_, context_, beforeFirstChange};
    document::TaskResult result = task(documentTask);
    if (result && afterwards) return std::unexpected(*afterwards);
    return result;
  }

  model::Model model_;
  document::EditContext context_;
  model::Selection selection_;
};

class ScriptingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / "plenora-js-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
  }

  std::filesystem::path Write(const std::string& name, const std::string& text) {
    const std::filesystem::path path = scratch_ / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  /// Runs `source` as a file run named `name` in the scratch folder.
  std::expected<void, scripting::ScriptError> RunSource(const std::string& source, scripting::RunOptions options = {},
                                                        const std::string& name = "main.js") {
    return runtime_.RunFile(host_, Write(name, source), std::move(options));
  }

  std::expected<void, scripting::ScriptError> Console(const std::string& text, scripting::RunOptions options = {}) {
    return runtime_.RunConsole(host_, text, std::move(options), scripting::DocumentAccess::RunTask);
  }

  static scripting::RunOptions TimeLimit(int milliseconds) {
    scripting::RunOptions options;
    options.timeLimit = std::chrono::milliseconds(milliseconds);
    return options;
  }

  /// What a console input against `host` prints, or the first line of its error.
  std::string Outcome(FakeTaskHost& host, const std::string& text) {
    const auto ran = runtime_.RunConsole(host, text, {}, scripting::DocumentAccess::RunTask);
    if (ran) return runtime_.ConsoleText();
    return ran.error().message.substr(0, ran.error().message.find('\n'));
  }

  struct ConsoleRow {
    const char* text;
    const char* outcome;
  };
  /// Runs the rows in order in one console, each against its expected outcome.
  void ExpectRows(FakeTaskHost& host, std::initializer_list<ConsoleRow> rows) {
    for (const ConsoleRow& row : rows) EXPECT_EQ(Outcome(host, row.text), row.outcome) << row.text;
  }

  std::filesystem::path scratch_;
  FakeTaskHost host_;
  scripting::Runtime runtime_ = std::move(*scripting::Runtime::Create());
};

}  // namespace scripting_testing
