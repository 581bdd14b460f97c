/*
 * Adapts gui::Gui to the ShellGui interface, so the shell can ask for dialogs, theme and modal
 * state without depending on the GUI class. Calls are forwarded directly, with requests repacked
 * into the GUI's own types; the adapter keeps no state besides the pointer.
 */
#include "app/GuiShell.h"

#include "gui/Gui.h"

namespace {

class GuiShell final : public ShellGui {
 public:
  explicit GuiShell(gui::Gui& gui) : gui_(&gui) {}

  bool OpenFileDialog(FileDialogRequest request) override {
    gui::FileDialogRequest asked;
    asked.purpose = request.purpose;
    asked.folder = std::move(request.folder);
    asked.fileName = std::move(request.file_name);
    asked.title = std::move(request.title);
    asked.filters = std::move(request.filter);
    return gui_->OpenFileDialog(std::move(asked));
  }
  std::optional<gui::FileDialogResult> TakeFileDialogResult() override {
    // Before the interface is initialised there is no result to take, so polling early simply
    // yields nothing.
    if (!gui_->IsInitialized()) return std::nullopt;
    return gui_->TakeShellFileDialogResult();
  }
  void ShowImportOptions(const std::filesystem::path& path, const ImportFormat& format) override {
    gui_->ShowImportOptions(path, gui::ImportPrompt{format.id, format.label, format.asks_units, format.asks_axis,
                                                    format.asks_faces, format.default_options});
  }
  void ShowRecoveryDialog(std::vector<gui::RecoveryListEntry> entries) override {
    gui_->ShowRecoveryDialog(std::move(entries));
  }
  void SetTheme(std::uint8_t mode, bool systemLight) override { gui_->SetTheme(mode, systemLight); }
  bool HasModal() const override { return gui_->HasModal(); }

 private:
  // Not owned; Cleanup destroys this adapter before it shuts the interface down.
  gui::Gui* gui_;
};

}  // namespace

std::unique_ptr<ShellGui> MakeGuiShell(gui::Gui& gui) { return std::make_unique<GuiShell>(gui); }
