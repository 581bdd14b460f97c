// The open, import and export dialogs: the checks before each opens, its start folder and
// suggested name, the options kept for its result, and what each chosen path starts.
#include <system_error>

#include "app/AppImpl.h"
#include "application/PresentationBuilder.h"
#include "document/ProjectFile.h"
#include "export/GltfExport.h"

namespace {

/// Asks the interface for the dialog; a refused one (another dialog is open) is dropped.
void OpenDialog(ShellGui* shell, FileDialogRequest request) {
  if (shell != nullptr) (void)shell->OpenFileDialog(std::move(request));
}

}  // namespace

// Keeps only the file name of the document's path and swaps its last extension: with ".glb",
// "house.plan.skp" becomes "house.plan.glb". The folder comes from the request's own field.
std::filesystem::path App::Impl::SuggestedExportName(const char* extension) const {
  // The path's own bytes: a name that is not UTF-8 stays as it is.
  std::filesystem::path name = session.DocumentPath().filename();
  // Must come before the extension is set: replace_extension on an empty path would leave a bare
  // ".glb" as the name.
  if (name.empty()) name = "Untitled";
  name.replace_extension(extension);
  return name;
}

// Opens without asking whether the session is editable, unlike import and the exports. The chosen
// path comes back in a later pass through HandleFileDialogResult.
void App::Impl::ShowOpenDialog() {
  FileDialogRequest request;
  request.purpose = FileDialogPurpose::OpenModel;
  request.folder = dialog_folder;
  OpenDialog(shell_gui.get(), std::move(request));
}

void App::Impl::ShowImportDialog() {
  if (!session.Availability().editable) return;
  FileDialogRequest request;
  request.purpose = FileDialogPurpose::Import;
  request.folder = dialog_folder;
  request.title = "Import model";
  request.filter = BuildImportFilter();
  OpenDialog(shell_gui.get(), std::move(request));
}

// Refuses a bad size before the user picks a file. A request's huge count was capped at the
// largest int32 by the dispatcher, so it still fails here instead of turning negative.
void App::Impl::ExportImage(const application::ImageExportOptions& options) {
  if (!session.Availability().editable) return;
  if (!IsValidImageSize(options.width, options.height)) {
    session.ShowMessage("Image sizes must be between 1 and 8192 pixels.");
    return;
  }
  // The dialog's result brings back a purpose and a path, so the options wait here until
  // HandleFileDialogResult takes them or a cancel clears them.
  image_export_options = options;
  FileDialogRequest request;
  request.purpose = FileDialogPurpose::ExportImage;
  request.folder = dialog_folder;
  request.file_name = SuggestedExportName(DefaultImageExtension(options.format));
  OpenDialog(shell_gui.get(), std::move(request));
}

// A running export blocks a second one without a message; the dialog does not open either.
void App::Impl::ExportGif(const application::AnimationExportOptions& options) {
  if (!session.Availability().editable || animation_export) return;
  const application::PresentationState presentation = session.GetPresentationState();
  // The plan serves only as a check here and is dropped; StartAnimation later gets the stored
  // options, not this plan.
  if (auto plan = PlanAnimationExport(options, presentation.sceneNames.size(), presentation.sceneTransition); !plan) {
    session.ShowMessage(plan.error());
    return;
  }
  animation_export_options = options;
  FileDialogRequest request;
  request.purpose = FileDialogPurpose::ExportAnimation;
  request.folder = dialog_folder;
  request.file_name = SuggestedExportName(".gif");
  OpenDialog(shell_gui.get(), std::move(request));
}

void App::Impl::ExportGlb() {
  if (!session.Availability().editable) return;
  FileDialogRequest request;
  request.purpose = FileDialogPurpose::ExportGltf;
  request.folder = dialog_folder;
  request.file_name = SuggestedExportName(".glb");
  OpenDialog(shell_gui.get(), std::move(request));
}

void App::Impl::ShowRunScriptDialog() {
  if (!scripts) return;
  FileDialogRequest request;
  request.purpose = FileDialogPurpose::RunScript;
  request.folder = dialog_folder;
  OpenDialog(shell_gui.get(), std::move(request));
}

// Shared by the import dialog and file drops. The callbacks let ImportFileWith reach the session,
// the interface and the plugins; on false, both callers show a message of their own.
bool App::Impl::ImportFile(const std::filesystem::path& path) {
  ImportServices services;
  services.show_options = [this](const std::filesystem::path& file, const ImportFormat& format) {
    if (shell_gui) shell_gui->ShowImportOptions(file, format);
  };
  // Goes through the session's command path, as requests do, and reduces a failure to its message
  // text.
  services.import = [this](const std::filesystem::path& file,
                           const application::ImportOptions& options) -> std::expected<void, std::string> {
    if (auto done = session.Execute(application::ImportFileAction{file, options}); !done) {
      return std::unexpected(done.error().message);
    }
    return {};
  };
  // Left unset without a coordinator, because the callback dereferences plugins unchecked.
  if (plugins)
    services.open_with_plugin = [this](const std::filesystem::path& file) { return plugins->OpenWithFileFormat(file); };
  services.show_message = [this](std::string text) { session.ShowMessage(std::move(text)); };
  return ImportFileWith(path, services);
}

// Runs once per frame, after the frame's requests. Plugin purposes are split off first, then
// cancelled dialogs, so the last switch can rely on a path being present.
void App::Impl::HandleFileDialogResult() {
  if (!shell_gui) return;
  std::optional<gui::FileDialogResult> result = shell_gui->TakeFileDialogResult();
  if (!result) return;
  const auto purpose = static_cast<std::uint32_t>(result->purpose);
  // Plugin dialogs go to the coordinator, cancelled ones too.
  if (purpose >= 12 && purpose <= 16) {
    if (result->path) dialog_folder = result->path->parent_path();
    // Shifts the purposes 12 to 16 down to 0 to 4, so 14 arrives as 2. An empty path tells the
    // coordinator of a cancel.
    if (plugins) plugins->CompleteInstallDialog(purpose - 12, result->path);
    return;
  }
  if (!result->path) {
    switch (result->purpose) {
      // A cancelled save cancels the quit or replacement that waited for it.
      case FileDialogPurpose::SaveProjectAs:
        AbandonSaveContinuation();
        break;
      case FileDialogPurpose::ExportImage:
        image_export_options.reset();
        break;
      case FileDialogPurpose::ExportAnimation:
        animation_export_options.reset();
        break;
      default:
        break;
    }
    return;
  }
  const std::filesystem::path& path = *result->path;
  switch (result->purpose) {
    case FileDialogPurpose::OpenModel:
      if (auto opened = OpenModel(path); !opened) session.ShowMessage(opened.error().message);
      return;
    case FileDialogPurpose::SaveProjectAs: {
      // From here on the validated path is used, not the one the dialog returned.
      auto project = document::ValidateProjectFilename(path);
      if (!project) {
        session.ShowMessage(project.error());
        AbandonSaveContinuation();
        return;
      }
      std::error_code error;
      // With an error code, exists() does not throw but returns false when it cannot tell, so the
      // error needs its own test below before anything is written.
      if (std::filesystem::exists(*project, error)) {
        // Nothing is written before the "Replace project?" answer.
        pending_overwrite = std::move(*project);
        // The continuation is not abandoned here: a quit or replacement that waits for this save
        // keeps waiting for the overwrite answer.
        return;
      }
      if (error && error != std::errc::no_such_file_or_directory) {
        session.ShowMessage("Could not check the project destination: " + error.message());
        AbandonSaveContinuation();
        return;
      }
      if (!SaveToPath(*project)) AbandonSaveContinuation();
      return;
    }
    case FileDialogPurpose::Import:
      // The folder is remembered even if the import then fails, whereas OpenModel remembers it
      // only after a successful open.
      dialog_folder = path.parent_path();
      if (!ImportFile(path)) {
        session.ShowMessage("Plenora can't import " + application::FileNameText(path) + ".");
      }
      return;
    case FileDialogPurpose::ExportImage: {
      // Taking the options empties the store, so they serve one result only.
      const std::optional<application::ImageExportOptions> options = std::exchange(image_export_options, std::nullopt);
      auto output = ResolveImageOutputPath(path, options ? options->format : ImageFormat::Png);
      if (!output) {
        session.ShowMessage(output.error());
        return;
      }
      dialog_folder = output->path.parent_path();
      CaptureRequest capture;
      capture.path = output->path;
      capture.kind = SnapshotKind::Viewport;
      capture.exit_when_done = false;
      if (options) {
        capture.image = *options;
        // The format settled with the output path wins over the requested one; the other options
        // stay as requested.
        capture.image->format = output->format;
      }
      // This frame's plan is already built, so a later frame serves the capture, after those ahead
      // of it in the queue.
      capture_queue.push_back(std::move(capture));
      return;
    }
    case FileDialogPurpose::ExportAnimation:
      dialog_folder = path.parent_path();
      if (auto options = std::exchange(animation_export_options, std::nullopt)) StartAnimation(*options, path);
      return;
    case FileDialogPurpose::ExportGltf:
      dialog_folder = path.parent_path();
      // Written synchronously; the export reads the model and never changes it.
      if (session.HasDocument()) {
        if (auto exported = gltf::ExportModel(session.GetModel(), path); !exported) session.ShowMessage(exported.error());
      }
      return;
    case FileDialogPurpose::RunScript:
      dialog_folder = path.parent_path();
      // Errors are shown for a script picked here, unlike one queued by QueueScriptFile. There is
      // one slot, so a newer script replaces one still waiting; RunScripts has already run in this
      // frame.
      queued_script = QueuedScript{.script = path, .show_errors = true};
      return;
    default:
      // The panels take their own purposes while they draw; a leftover one is dropped.
      return;
  }
}
