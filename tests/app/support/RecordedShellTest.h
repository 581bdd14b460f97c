// A fixture for the shell's tests on a real session drawn in a hidden window's context: the
// renderer and session started, a recording interface installed, file dialogs opening in a
// scratch folder, and requests dispatched one at a time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "app/AppImpl.h"
#include "app/support/RecordingGui.h"
#include "render/support/GlContext.h"
#include "support/ScratchFolder.h"

namespace app_testing {

/// The bytes of the file at `path`; empty when it cannot be read.
inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RecordedShellTest : public render::testing::GlContextTest {
 protected:
  explicit RecordedShellTest(const char* scratchName) : scratch_(scratchName) {}

  void SetUp() override {
    GlContextTest::SetUp();
    ASSERT_TRUE(app_.renderer.Initialize(4).has_value());
    ASSERT_TRUE(app_.session.Initialize().has_value());
    app_.session_initialized = true;
    auto recording = std::make_unique<RecordingGui>();
    gui_ = recording.get();
    app_.shell_gui = std::move(recording);
    app_.dialog_folder = folder_;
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

  testing_support::ScratchFolder scratch_;
  const std::filesystem::path folder_ = scratch_.path();
  App::Impl app_{AppOptions{}};
  RecordingGui* gui_ = nullptr;
};

}  // namespace app_testing
