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

class GlContextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    glfwSetErrorCallback([](int code, const char* text) { ADD_FAILURE() << "GLFW error " << code << ": " << text; });
    ASSERT_EQ(glfwInit(), GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    window_ = glfwCreateWindow(64, 64, "render test", nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    glfwMakeContextCurrent(window_);
  }
  static void TearDownTestSuite() {
    if (window_) glfwDestroyWindow(window_);
    window_ = nullptr;
    glfwTerminate();
  }
  void SetUp() override {
    ASSERT_NE(window_, nullptr);
    auto setup = gpu::Setup({.colorFormat = gpu::PixelFormat::Rgba8, .depthFormat = gpu::PixelFormat::DepthStencil,
                             .sampleCount = 4});
    ASSERT_TRUE(setup.has_value()) << setup.error();
  }
  void TearDown() override { gpu::Shutdown(); }

  static inline GLFWwindow* window_ = nullptr;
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
