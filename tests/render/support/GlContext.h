// A hidden window's OpenGL 4.1 core context with the GPU layer set up on it, for tests that
// render offscreen and read the pixels back.
#pragma once

#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <array>
#include <cstdint>
#include <vector>

#include "render/SnapshotTarget.h"
#include "render/gpu/Gpu.h"

namespace render::testing {

// One hidden window for the whole test program: closing the last X connection makes the X
// server reset, and a window opened during the reset fails. It is closed after every test.
class GlWindow : public ::testing::Environment {
 public:
  static GLFWwindow* Get() {
    static GlWindow* environment = [] {
      auto* made = new GlWindow;
      ::testing::AddGlobalTestEnvironment(made);  // gtest owns and tears it down
      return made;
    }();
    if (environment->window_ == nullptr) environment->Open();
    return environment->window_;
  }
  void TearDown() override {
    if (window_) glfwDestroyWindow(window_);
    window_ = nullptr;
    glfwTerminate();
  }

 private:
  void Open() {
    glfwSetErrorCallback([](int code, const char* text) { ADD_FAILURE() << "GLFW error " << code << ": " << text; });
    if (glfwInit() != GLFW_TRUE) return;
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    window_ = glfwCreateWindow(64, 64, "render test", nullptr, nullptr);
    if (window_) glfwMakeContextCurrent(window_);
  }

  GLFWwindow* window_ = nullptr;
};

class GlContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(GlWindow::Get(), nullptr) << "no OpenGL 4.1 core context";
    auto setup = gpu::Setup({.colorFormat = gpu::PixelFormat::Rgba8, .depthFormat = gpu::PixelFormat::DepthStencil,
                             .sampleCount = 4});
    ASSERT_TRUE(setup.has_value()) << setup.error();
  }
  void TearDown() override { gpu::Shutdown(); }
};

/// A square single-sampled snapshot target to draw into and read back.
class OffscreenTest : public GlContextTest {
 public:
  static constexpr int kSize = 64;

 protected:
  void SetUp() override {
    GlContextTest::SetUp();
    ASSERT_TRUE(CreateSnapshotTarget(target_, kSize, kSize, 1).has_value());
  }
  void TearDown() override {
    target_.Release();
    GlContextTest::TearDown();
  }
  /// The pixels after `draw` ran inside a snapshot pass (cleared to transparent black).
  template <typename Draw>
  std::vector<std::uint8_t> Render(Draw&& draw) {
    BeginSnapshotPass(target_);
    draw();
    gpu::EndPass();
    auto pixels = ReadSnapshotPixels(target_);
    EXPECT_TRUE(pixels.has_value());
    return pixels.value_or(std::vector<std::uint8_t>{});
  }

  SnapshotTarget target_;
};

/// The RGBA bytes of pixel (x, y) of top-first rows `width` pixels wide.
inline std::array<int, 4> PixelAt(const std::vector<std::uint8_t>& pixels, int width, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
  return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

}  // namespace render::testing
