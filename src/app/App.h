// The application object: the one App that the window's four callbacks drive, and the
// window description that starts it.
#pragma once

#include <memory>

#include "app/AppOptions.h"
#include "platform/Window.h"

namespace application {
class DocumentSession;
}

class App {
 public:
  struct Impl;

  /// Builds the application's state from the options; nothing is shown yet.
  explicit App(AppOptions options);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  /// The start-up sequence, in the window's init callback.
  void Initialize(platform::Window& window);
  /// 1 when start-up or a command-line run failed, else 0; read after the window closed.
  [[nodiscard]] int ExitCode() const;

  /// The open document's session, for harnesses that drive the application.
  [[nodiscard]] application::DocumentSession& Session();
  [[nodiscard]] Impl& GetImpl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

/// Builds the one App from `options` (replacing an App made before) and returns the window
/// that runs it: 960 × 640, 4 samples, titled "Plenora", presenting without waiting for the
/// vertical sync while an agent drives the program.
[[nodiscard]] platform::WindowDesc MakeAppDesc(AppOptions options);
/// The App that MakeAppDesc made; null before.
[[nodiscard]] App* TheApp();
/// Destroys the App (after the window has closed).
void DestroyApp();

/// The window's callbacks, each forwarding to the App.
void OnWindowInit(platform::Window& window);
void OnWindowFrame(platform::Window& window);
void OnWindowCleanup(platform::Window& window);
void OnWindowEvent(platform::Window& window, const platform::WindowEvent& event);

/// The sentence shown when no window can be opened: names the snapshot command under
/// scripts/with-display.
[[nodiscard]] const char* NoDisplaySentence();
