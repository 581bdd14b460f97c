// Saving the document, and the answers of the "Unsaved changes" and "Replace project?"
// questions: a save the user chose before a quit or a replacement lets that go on only when
// it succeeded, and a failed or cancelled save leaves the open document as it was.
#include "app/AppImpl.h"
#include "application/PresentationBuilder.h"
#include "document/ProjectFile.h"

namespace {

/// The name the "Save project as" dialog proposes: the document's file name as a project.
std::filesystem::path SuggestedProjectName(const std::filesystem::path& documentPath) {
  if (documentPath.empty()) return "Untitled.plen";
  std::filesystem::path name = documentPath.filename();
  name.replace_extension(".plen");
  return name;
}

}  // namespace

void App::Impl::SaveDocument(bool saveAs) {
  // Nothing to save while no document is ready for commands.
  if (!session.Availability().documentReady) {
    AbandonSaveContinuation();
    return;
  }
  const std::filesystem::path path = session.DocumentPath();
  if (!saveAs && document::IsProjectPath(path)) {
    if (!SaveToPath(path)) AbandonSaveContinuation();
    return;
  }
  // Save As, a document never saved, or one opened from another format.
  FileDialogRequest request;
  request.purpose = FileDialogPurpose::SaveProjectAs;
  request.folder = dialog_folder;
  request.file_name = SuggestedProjectName(path);
  // Without an interface the dialog counts as refused.
  if (!shell_gui || !shell_gui->OpenFileDialog(std::move(request))) AbandonSaveContinuation();
}

bool App::Impl::SaveToPath(const std::filesystem::path& path) {
  if (auto saved = session.Save(path); !saved) {
    session.ShowMessage(saved.error().message);
    return false;
  }
  dialog_folder = path.parent_path();
  if (continue_after_save) ContinueAfterSave();
  return true;
}

void App::Impl::ContinueAfterSave() {
  continue_after_save = false;
  if (quit_requested) {
    quit_requested = false;
    // The user chose to leave: no copy of the unsaved work stays behind, and none is written
    // by the rest of this frame.
    if (recovery) {
      recovery->Discard();
      recovery.reset();
    }
    if (window != nullptr) window->Quit();
    return;
  }
  if (auto resolved = session.ResolvePendingReplacement(true); !resolved) {
    session.ShowMessage(resolved.error().message);
  }
}

void App::Impl::AbandonSaveContinuation() {
  // A plain Save or Save As that fails or is cancelled cancels nothing else.
  if (!continue_after_save) return;
  continue_after_save = false;
  quit_requested = false;
  (void)session.ResolvePendingReplacement(false);
}

void App::Impl::AnswerUnsavedChanges(std::uint32_t answer) {
  switch (answer) {
    case 0:  // Save
      continue_after_save = true;
      SaveDocument(false);
      return;
    case 1:  // Discard
      ContinueAfterSave();
      return;
    default:  // cancel
      quit_requested = false;
      continue_after_save = false;
      (void)session.ResolvePendingReplacement(false);
      return;
  }
}

void App::Impl::AnswerReplaceProject(bool replace) {
  if (pending_overwrite) {
    const std::filesystem::path path = std::move(*pending_overwrite);
    pending_overwrite.reset();
    if (replace && SaveToPath(path)) return;
  }
  // Declined, failed, or nothing was waiting.
  AbandonSaveContinuation();
}

void App::Impl::PresentSaveQuestions(application::PresentationState& presentation) const {
  presentation.unsavedChangesPrompt =
      (quit_requested || session.HasPendingReplacement()) && !pending_overwrite && !continue_after_save;
  if (pending_overwrite) presentation.replaceProjectName = application::FileNameText(*pending_overwrite);
}
