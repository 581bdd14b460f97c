// The GUI's window services over the application's window.
#include "gui/Gui.h"

namespace gui {
namespace {

class PlatformWindowHost final : public WindowHost {
 public:
  explicit PlatformWindowHost(platform::Window& window) : window_(&window) {}
  void SetCursor(platform::CursorShape shape) override {
    // A repeated shape is skipped, but not after a custom cursor: Arrow, custom, Arrow must reach
    // the window again although current_ still says Arrow.
    if (shape == current_ && !custom_) return;
    current_ = shape;
    custom_ = false;
    window_->SetCursor(shape);
  }
  std::optional<platform::CustomCursor> CreateCursor(const drawing::ImageBitmap& image, int hotX, int hotY) override {
    // Refused before the window is handed the pixels and their dimensions.
    if (!image.IsWellFormed()) return std::nullopt;
    return window_->CreateCursor(static_cast<int>(image.width), static_cast<int>(image.height), image.pixels, hotX,
                                 hotY);
  }
  void SetCustomCursor(platform::CustomCursor cursor) override {
    // Leaves current_ alone; the flag is what forces the next SetCursor through, whatever its
    // shape.
    custom_ = true;
    window_->SetCustomCursor(cursor);
  }
  void DestroyCursor(platform::CustomCursor cursor) override { window_->DestroyCursor(cursor); }
  std::string ClipboardText() override { return window_->ClipboardText(); }
  void SetClipboardText(const std::string& text) override { window_->SetClipboardText(text); }

 private:
  // Not owned: the window has to outlive this host.
  platform::Window* window_;
  platform::CursorShape current_ = platform::CursorShape::Arrow;
  bool custom_ = true;  // the first call always sets the shape
};

}  // namespace

std::unique_ptr<WindowHost> MakeWindowHost(platform::Window& window) {
  return std::make_unique<PlatformWindowHost>(window);
}

}  // namespace gui
