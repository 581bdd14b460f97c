// A fixture for the shell's tests on a real session drawn in a hidden window's context (see
// AppSessionTest.h) with a recording interface installed and file dialogs opening in the
// scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <utility>

#include "app/AppImpl.h"
#include "app/support/AppSessionTest.h"
#include "app/support/RecordingGui.h"

namespace app_testing {

class RecordedShellTest : public AppSessionTest {
 protected:
  explicit RecordedShellTest(const char* scratchName) : AppSessionTest(scratchName) {}

  void SetUp() override {
    AppSessionTest::SetUp();
    if (HasFatalFailure()) return;
    auto recording = std::make_unique<RecordingGui>();
    gui_ = recording.get();
    app_.shell_gui = std::move(recording);
    app_.dialog_folder = folder_;
  }

  const std::filesystem::path folder_ = scratch_.path();
  RecordingGui* gui_ = nullptr;
};

}  // namespace app_testing
