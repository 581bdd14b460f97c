// The window, OpenGL 4.1 core and GUI stack renders on this machine (a real or virtual display).
#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <array>

namespace {

// Entry points past OpenGL 1.1 come from the driver at run time.
template <typename F>
F Load(const char* name) {
  // The cast is unchecked, so F must match the real signature of the named function. GLFW needs a
  // current context for this lookup, which is why the calls come after glfwMakeContextCurrent.
  return reinterpret_cast<F>(glfwGetProcAddress(name));
}

TEST(GuiStack, ImGuiRendersWindowIntoOffscreenFramebuffer) {
  // Set before glfwInit, which GLFW allows, so that a failure of the initialisation itself is
  // reported with its text.
  glfwSetErrorCallback([](int code, const char* text) { ADD_FAILURE() << "GLFW error " << code << ": " << text; });
  ASSERT_EQ(glfwInit(), GLFW_TRUE);
  // Hints affect only windows created later, and glfwInit resets them, so they belong between the
  // two calls. The window stays hidden: it is there to supply the context.
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  GLFWwindow* window = glfwCreateWindow(256, 256, "gui stack", nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  glfwMakeContextCurrent(window);

  auto genFramebuffers = Load<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers");
  auto bindFramebuffer = Load<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
  auto framebufferTexture = Load<PFNGLFRAMEBUFFERTEXTURE2DPROC>("glFramebufferTexture2D");
  auto checkFramebuffer = Load<PFNGLCHECKFRAMEBUFFERSTATUSPROC>("glCheckFramebufferStatus");
  auto deleteFramebuffers = Load<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers");
  ASSERT_TRUE(genFramebuffers && bindFramebuffer && framebufferTexture && checkFramebuffer);

  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  // Major and minor are folded into one number, so 4.1 gives 41 and 4.6 gives 46.
  EXPECT_GE(major * 10 + minor, 41);

  const int size = 128;
  GLuint texture = 0, framebuffer = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // The null pointer allocates the 128 by 128 storage without filling it. The clear in each frame
  // gives it its first defined contents.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  genFramebuffers(1, &framebuffer);
  bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  framebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  ASSERT_EQ(checkFramebuffer(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  // Without a file name ImGui neither loads nor saves window settings, so earlier runs cannot move
  // the window and no file is left behind.
  ImGui::GetIO().IniFilename = nullptr;
  // With false the backend installs no input callbacks on the window.
  ASSERT_TRUE(ImGui_ImplGlfw_InitForOpenGL(window, false));
  ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 410"));
  // Opaque blue on a red clear colour lets one pixel tell window from background: blue reads as
  // red 0 and blue 255. The style belongs to the ImGui context, so this follows CreateContext.
  ImGui::GetStyle().Colors[ImGuiCol_WindowBg] = ImVec4(0.0f, 0.0f, 1.0f, 1.0f);

  std::array<unsigned char, 4> pixel{};
  for (int frame = 0; frame < 2; ++frame) {  // the first frame builds the font atlas
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    // The GLFW backend has just set the display size from the 256 by 256 window. It is replaced by
    // the texture's size before ImGui::NewFrame uses it, or the layout would not match the
    // viewport.
    ImGui::GetIO().DisplaySize = ImVec2(size, size);
    ImGui::GetIO().DisplayFramebufferScale = ImVec2(1, 1);
    ImGui::NewFrame();
    // Position and size apply to the next Begin. The window covers 16 to 112 on both axes.
    ImGui::SetNextWindowPos(ImVec2(16, 16));
    ImGui::SetNextWindowSize(ImVec2(96, 96));
    ImGui::Begin("Probe", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoDecoration);
    ImGui::End();
    ImGui::Render();
    // The draw data goes to whichever framebuffer is bound, so the offscreen one is bound before
    // the clear and the draw.
    bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, size, size);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glFinish();
  }
  bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  // The centre, (64, 64), lies inside the window. OpenGL counts rows from the bottom and ImGui
  // from the top, but 16 to 112 is symmetric in 128, so the flip changes nothing.
  glReadPixels(size / 2, size / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
  EXPECT_EQ(pixel[0], 0);
  EXPECT_EQ(pixel[2], 255) << "window background not drawn";
  std::array<unsigned char, 4> corner{};
  // (2, 2) is outside the window's 16 pixel margin, so it shows that the blue did not simply fill
  // the whole target.
  glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner.data());
  EXPECT_EQ(corner[0], 255) << "outside the window the clear colour stays";

  // The backends shut down before the ImGui context they are attached to, and the OpenGL objects
  // are deleted while their context is still current. The window and GLFW go last.
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  deleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
  glfwDestroyWindow(window);
  glfwTerminate();
}

TEST(GuiStack, EglRendersWithoutWindowSystem) {
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  ASSERT_NE(getPlatformDisplay, nullptr);
  // Mesa's surfaceless platform gives a display with no connection to X11 or Wayland.
  EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  ASSERT_NE(display, EGL_NO_DISPLAY);
  EGLint major = 0, minor = 0;
  ASSERT_EQ(eglInitialize(display, &major, &minor), EGL_TRUE) << "EGL error 0x" << std::hex << eglGetError();
  EXPECT_GE(major * 10 + minor, 14);
  // EGL creates contexts for the currently bound API, which is OpenGL ES by default, so desktop
  // OpenGL has to be chosen before eglCreateContext.
  ASSERT_EQ(eglBindAPI(EGL_OPENGL_API), EGL_TRUE);
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 1,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  // No config is needed because the context never draws to an EGL surface. It is made current
  // below with no surface for drawing or reading.
  EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  ASSERT_NE(context, EGL_NO_CONTEXT) << "EGL error 0x" << std::hex << eglGetError();
  ASSERT_EQ(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context), EGL_TRUE);
  GLint version_major = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &version_major);
  EXPECT_GE(version_major, 4);
  // The context is released first, since EGL puts off destroying one that is still current.
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(display, context);
  eglTerminate(display);
}

}  // namespace
