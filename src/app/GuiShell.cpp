#include "app/GuiShell.h"

#include "gui/Gui.h"

namespace {

class GuiShell final : public ShellGui {
 public:
  explicit GuiShell(gui::Gui& gui) : gui_(&gui) {}

  // No file browser yet: the caller treats the refusal as a cancelled dialog.
  bool OpenFileDialog(FileDialogRequest /*request*/) override { return false; }
  void SetTheme(std::uint8_t mode, bool systemLight) override { gui_->SetTheme(mode, systemLight); }
  bool HasModal() const override { return gui_->HasModal(); }

 private:
  gui::Gui* gui_;
};

}  // namespace

std::unique_ptr<ShellGui> MakeGuiShell(gui::Gui& gui) { return std::make_unique<GuiShell>(gui); }
