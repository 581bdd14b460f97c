// A fixture for the shell's tests on a real session drawn in a hidden window's context: the
// renderer and session started and stopped around each test, a scratch folder, requests
// dispatched one at a time, loads waited for and one committed edit; and reading a file's bytes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

#include "app/AppImpl.h"
#include "render/support/GlContext.h"
#include "support/ScratchFolder.h"

namespace app_testing {

/// The bytes of the file at `path`; empty when it cannot be read.
inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AppSessionTest : public render::testing::GlContextTest {
 protected:
  explicit AppSessionTest(const char* scratchName) : scratch_(scratchName) {}

  void SetUp() override {
    GlContextTest::SetUp();
    ASSERT_TRUE(app_.renderer.Initialize(4).has_value());
    ASSERT_TRUE(app_.session.Initialize().has_value());
    app_.session_initialized = true;
  }
  void TearDown() override {
    app_.session.Shutdown();
    app_.renderer.ReleaseResources();
    GlContextTest::TearDown();
  }

  void Dispatch(gui::AppRequest request) {
    std::vector<gui::AppRequest> queue;
    queue.push_back(std::move(request));
    app_.DispatchRequests(queue);
  }
  /// Updates the session until its load has finished (10 s at most).
  void FinishLoad() {
    for (int i = 0; i < 5000 && app_.session.IsLoading(); ++i) {
      app_.session.Update(64, 64, 1.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(app_.session.IsLoading());
  }
  /// One committed edit: a line at height `z`.
  void DrawLine(double z = 0) {
    model::Model& model = app_.session.GetModel();
    auto op = model.BeginOperation("Line");
    ASSERT_TRUE(op.has_value());
    ASSERT_TRUE(model.RootContext().AddEdge(*op, {0, 0, z}, {1, 0, z}, std::nullopt, model::FaceFill{}).has_value());
    ASSERT_TRUE(op->Commit().has_value());
  }

  testing_support::ScratchFolder scratch_;
  App::Impl app_{AppOptions{}};
};

}  // namespace app_testing
