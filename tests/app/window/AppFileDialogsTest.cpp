// The open, import and export dialogs through the shell's requests on a real session drawn in
// a hidden window's context, with a recording interface: what each asks the interface for or
// refuses, and what each result handed back by the interface starts.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/AppImpl.h"
#include "app/support/BoxProject.h"
#include "app/support/RecordedShellTest.h"
#include "app/support/RecordingGui.h"
#include "render/support/GlContext.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace application;  // NOLINT(google-build-using-namespace): the request names

using app_testing::ReadBytes;

/// Records what the plugin coordinator is handed.
struct RecordingPlugins : App::Impl::PluginPump {
  void AnimateCamera() override {}
  void Load() override {}
  void Update() override {}
  void CompleteInstallDialog(std::uint32_t kind, std::optional<fs::path> path) override {
    completed.emplace_back(kind, std::move(path));
  }
  bool OpenWithFileFormat(const fs::path& path) override {
    asked.push_back(path);
    return takes;
  }
  std::vector<std::pair<std::uint32_t, std::optional<fs::path>>> completed;
  std::vector<fs::path> asked;
  bool takes = false;
};

class AppFileDialogsTest : public app_testing::RecordedShellTest {
 protected:
  AppFileDialogsTest() : RecordedShellTest("app-file-dialogs") {}

  /// The interface hands back a finished dialog, and the frame's result step takes it.
  void Finish(gui::FileDialogPurpose purpose, std::optional<fs::path> path) {
    gui_->results.push_back({purpose, std::move(path)});
    app_.HandleFileDialogResult();
    ASSERT_TRUE(gui_->results.empty());
  }
  /// A box open under the name `document` (a restored copy keeps the original's name).
  void OpenAs(const fs::path& document) {
    const fs::path box = folder_ / "box-copy.plen";
    app_testing::WriteProjectAt(box, app_testing::BoxModel({0, 0, 0}, {1, 1, 1}, {1, 1, 1, 1}), std::nullopt);
    ASSERT_TRUE(app_.session.OpenRecovered(box, document).has_value());
    // A restored copy counts as modified: the next one waits for the discard answer.
    if (app_.session.HasPendingReplacement()) ASSERT_TRUE(app_.session.ResolvePendingReplacement(true).has_value());
    FinishLoad();
    ASSERT_EQ(app_.session.DocumentPath(), document);
  }
  static ExportImageAction Image(std::uint32_t width, std::uint32_t height, std::uint32_t format = 0) {
    ExportImageAction action;
    action.width = width;
    action.height = height;
    action.format = format;
    action.jpegQuality = 80;
    return action;
  }
};

TEST_F(AppFileDialogsTest, EachRequestOpensItsDialogInTheLastFolder) {
  Dispatch(RequestOpenAction{});
  Dispatch(RequestImportAction{});
  Dispatch(RequestExportGltfAction{});
  ASSERT_EQ(gui_->opened.size(), 3u);
  FileDialogRequest open;
  open.purpose = FileDialogPurpose::OpenModel;
  open.folder = folder_;
  EXPECT_EQ(gui_->opened[0], open);
  FileDialogRequest import;
  import.purpose = FileDialogPurpose::Import;
  import.folder = folder_;
  import.title = "Import model";
  import.filter = BuildImportFilter();
  EXPECT_EQ(gui_->opened[1], import);
  // Never saved: "Untitled" with the export's extension.
  FileDialogRequest gltf;
  gltf.purpose = FileDialogPurpose::ExportGltf;
  gltf.folder = folder_;
  gltf.file_name = "Untitled.glb";
  EXPECT_EQ(gui_->opened[2], gltf);

  // A refused dialog is dropped without a word.
  gui_->refuse = true;
  const std::uint64_t serial = app_.session.MessageSerial();
  Dispatch(RequestOpenAction{});
  EXPECT_EQ(gui_->asked.size(), 4u);
  EXPECT_EQ(app_.session.MessageSerial(), serial);
}

TEST_F(AppFileDialogsTest, ExportImageChecksTheSizeAndSuggestsTheDocumentsName) {
  for (const auto& [width, height] : {std::pair{0u, 600u}, {8193u, 600u}, {600u, 0u}, {4294967295u, 600u}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    const std::uint64_t serial = app_.session.MessageSerial();
    Dispatch(Image(width, height));
    EXPECT_EQ(app_.session.Message(), "Image sizes must be between 1 and 8192 pixels.");
    EXPECT_GT(app_.session.MessageSerial(), serial);
    EXPECT_TRUE(gui_->asked.empty());
    EXPECT_FALSE(app_.image_export_options.has_value());
  }
  Dispatch(Image(8192, 8192));
  ASSERT_EQ(gui_->opened.size(), 1u);
  EXPECT_EQ(gui_->opened[0].purpose, FileDialogPurpose::ExportImage);
  EXPECT_EQ(gui_->opened[0].file_name, fs::path("Untitled.png"));
  ASSERT_TRUE(app_.image_export_options.has_value());
  EXPECT_EQ(app_.image_export_options->width, 8192);

  struct Case {
    fs::path document;
    std::uint32_t format;
    fs::path suggested;
  };
  const std::string notUtf8 = std::string("caf") + static_cast<char>(0xE9);  // Latin-1 "café"
  const Case kCases[] = {
      {folder_ / "house.skp", 1, "house.jpg"},
      {folder_ / "Ölmühle.skp", 0, "Ölmühle.png"},
      {folder_ / (notUtf8 + ".skp"), 0, notUtf8 + ".png"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.suggested.string());
    OpenAs(c.document);
    gui_->opened.clear();
    Dispatch(Image(640, 480, c.format));
    ASSERT_EQ(gui_->opened.size(), 1u);
    EXPECT_EQ(gui_->opened[0].file_name.native(), c.suggested.native()) << "the name's own bytes";
  }
}

TEST_F(AppFileDialogsTest, ExportAnimationIsCheckedBeforeItsDialog) {
  Dispatch(ExportAnimationAction{2000, 480, 10});
  EXPECT_EQ(app_.session.Message(), "Animation sizes must be between 1 and 1920 pixels, at 5 to 30 frames per second.");
  ASSERT_TRUE(app_.session.Execute(AddSceneAction{}).has_value());
  Dispatch(ExportAnimationAction{640, 480, 10});
  EXPECT_EQ(app_.session.Message(), "Add at least two scenes to export an animation.");
  EXPECT_TRUE(gui_->asked.empty());

  ASSERT_TRUE(app_.session.Execute(AddSceneAction{}).has_value());
  Dispatch(ExportAnimationAction{640, 480, 10});
  ASSERT_EQ(gui_->opened.size(), 1u);
  EXPECT_EQ(gui_->opened[0].purpose, FileDialogPurpose::ExportAnimation);
  EXPECT_EQ(gui_->opened[0].file_name, fs::path("Untitled.gif"));
  EXPECT_EQ(app_.animation_export_options, (AnimationExportOptions{640, 480, 10}));

  // While an export runs the request does nothing at all.
  app_.animation_export = AnimationExport{};
  const std::uint64_t serial = app_.session.MessageSerial();
  Dispatch(ExportAnimationAction{0, 0, 0});
  EXPECT_EQ(gui_->asked.size(), 1u);
  EXPECT_EQ(app_.session.MessageSerial(), serial);
}

TEST_F(AppFileDialogsTest, RequestsThatCannotBeServedNowDoNothing) {
  // No script runtime: Run Script opens nothing; with one, the dialog opens.
  Dispatch(RequestRunScriptAction{});
  EXPECT_TRUE(gui_->asked.empty());
  app_.StartScripting();
  ASSERT_NE(app_.scripts, nullptr);
  Dispatch(RequestRunScriptAction{});
  ASSERT_EQ(gui_->opened.size(), 1u);
  EXPECT_EQ(gui_->opened[0].purpose, FileDialogPurpose::RunScript);
  EXPECT_TRUE(gui_->opened[0].file_name.empty());
  app_.StopScripting();

  // Nothing editable while a model loads: import and the exports are silent.
  const fs::path box = folder_ / "box.plen";
  app_testing::WriteProjectAt(box, app_testing::BoxModel({0, 0, 0}, {1, 1, 1}, {1, 1, 1, 1}), std::nullopt);
  ASSERT_TRUE(app_.OpenModel(box).has_value());
  ASSERT_TRUE(app_.session.IsLoading());
  ASSERT_FALSE(app_.session.Availability().editable);
  const std::uint64_t serial = app_.session.MessageSerial();
  Dispatch(RequestImportAction{});
  Dispatch(RequestExportGltfAction{});
  Dispatch(Image(0, 0));
  Dispatch(ExportAnimationAction{0, 0, 0});
  EXPECT_EQ(gui_->asked.size(), 1u);
  EXPECT_EQ(app_.session.MessageSerial(), serial);
  // Open is always offered.
  Dispatch(RequestOpenAction{});
  EXPECT_EQ(gui_->asked.size(), 2u);
  FinishLoad();
}

TEST_F(AppFileDialogsTest, ACancelledDialogDropsWhatWaitedForIt) {
  // Save As answering the unsaved-changes prompt for an open: cancelling it drops the open.
  DrawLine(5);
  const fs::path box = folder_ / "box.plen";
  app_testing::WriteProjectAt(box, app_testing::BoxModel({0, 0, 0}, {1, 1, 1}, {1, 1, 1, 1}), std::nullopt);
  ASSERT_TRUE(app_.OpenModel(box).has_value());
  ASSERT_TRUE(app_.session.HasPendingReplacement());
  Dispatch(ResolveDiscardAction{0});
  ASSERT_EQ(gui_->opened.size(), 1u);
  Finish(FileDialogPurpose::SaveProjectAs, std::nullopt);
  EXPECT_FALSE(app_.session.HasPendingReplacement());
  EXPECT_FALSE(app_.continue_after_save);
  EXPECT_TRUE(app_.session.IsModified());
  EXPECT_TRUE(app_.session.DocumentPath().empty());

  // The exports' options go with their dialogs.
  Dispatch(Image(64, 64));
  ASSERT_TRUE(app_.image_export_options.has_value());
  Finish(FileDialogPurpose::ExportImage, std::nullopt);
  EXPECT_FALSE(app_.image_export_options.has_value());
  EXPECT_TRUE(app_.capture_queue.empty());
  app_.animation_export_options = AnimationExportOptions{64, 64, 10};
  Finish(FileDialogPurpose::ExportAnimation, std::nullopt);
  EXPECT_FALSE(app_.animation_export_options.has_value());
}

TEST_F(AppFileDialogsTest, SaveAsOntoAnExistingFileWaitsForTheReplaceAnswer) {
  DrawLine(5);
  const fs::path target = folder_ / "old.plen";
  app_testing::WriteProjectAt(target, app_testing::BoxModel({0, 0, 0}, {1, 1, 1}, {1, 1, 1, 1}), std::nullopt);
  const std::vector<std::uint8_t> before = ReadBytes(target);
  // "old" gets its extension before the check.
  Finish(FileDialogPurpose::SaveProjectAs, folder_ / "old");
  ASSERT_EQ(app_.pending_overwrite, target);
  EXPECT_EQ(ReadBytes(target), before) << "nothing is written before the answer";
  PresentationState presentation;
  app_.PresentSaveQuestions(presentation);
  EXPECT_EQ(presentation.replaceProjectName, "old.plen");
  Dispatch(ConfirmOverwriteAction{true});
  EXPECT_NE(ReadBytes(target), before);
  EXPECT_EQ(app_.session.DocumentPath(), target);
  EXPECT_FALSE(app_.session.IsModified());

  // A new name saves at once; a refused name says why.
  DrawLine(5);
  Finish(FileDialogPurpose::SaveProjectAs, folder_ / "new.plen");
  EXPECT_TRUE(fs::exists(folder_ / "new.plen"));
  EXPECT_FALSE(app_.pending_overwrite.has_value());
  Finish(FileDialogPurpose::SaveProjectAs, folder_ / "picture.png");
  EXPECT_EQ(app_.session.Message(), "Project output must use the .plen extension");
  EXPECT_FALSE(fs::exists(folder_ / "picture.png"));
}

TEST_F(AppFileDialogsTest, ChosenPathsAreCarriedOutByPurpose) {
  const fs::path elsewhere = folder_ / "elsewhere";
  // Export image: the options' format names the extension of a bare name.
  Dispatch(Image(320, 200, 1));
  Finish(FileDialogPurpose::ExportImage, elsewhere / "shot");
  ASSERT_EQ(app_.capture_queue.size(), 1u);
  const CaptureRequest& capture = app_.capture_queue.front();
  EXPECT_EQ(capture.path, elsewhere / "shot.jpg");
  EXPECT_EQ(capture.kind, SnapshotKind::Viewport);
  EXPECT_FALSE(capture.exit_when_done);
  ASSERT_TRUE(capture.image.has_value());
  EXPECT_EQ(capture.image->format, ImageFormat::Jpeg);
  EXPECT_EQ(capture.image->width, 320);
  EXPECT_EQ(capture.image->quality, 80);
  EXPECT_EQ(app_.dialog_folder, elsewhere);
  EXPECT_FALSE(app_.image_export_options.has_value());
  // A chosen extension wins; another one is refused and nothing is queued.
  Dispatch(Image(320, 200, 1));
  Finish(FileDialogPurpose::ExportImage, folder_ / "shot.png");
  EXPECT_EQ(app_.capture_queue.back().image->format, ImageFormat::Png);
  Finish(FileDialogPurpose::ExportImage, folder_ / "shot.gif");
  EXPECT_EQ(app_.session.Message(), "Image output must use the .png, .jpg or .jpeg extension.");
  EXPECT_EQ(app_.capture_queue.size(), 2u);

  // Import: a file nothing imports is named.
  Finish(FileDialogPurpose::Import, folder_ / "in" / "x.xyz");
  EXPECT_EQ(app_.session.Message(), "Plenora can't import x.xyz.");
  EXPECT_EQ(app_.dialog_folder, folder_ / "in");

  // Run script: queued with its errors shown, replacing an earlier one.
  app_.QueueScriptFile(folder_ / "old.js");
  Finish(FileDialogPurpose::RunScript, folder_ / "scripts" / "tool.js");
  ASSERT_TRUE(app_.queued_script.has_value());
  EXPECT_EQ(app_.queued_script->script, folder_ / "scripts" / "tool.js");
  EXPECT_TRUE(app_.queued_script->show_errors);

  // The panels' purposes are taken and nothing else happens.
  const std::uint64_t serial = app_.session.MessageSerial();
  const fs::path folderBefore = app_.dialog_folder;
  Finish(FileDialogPurpose::ExportMaterial, folder_ / "m" / "paint.skm");
  Finish(FileDialogPurpose::OpenScript, folder_ / "m" / "a.js");
  EXPECT_EQ(app_.session.MessageSerial(), serial);
  EXPECT_EQ(app_.dialog_folder, folderBefore);

  // Open: the model loads and its folder becomes the dialogs' start.
  const fs::path box = folder_ / "models" / "box.plen";
  fs::create_directories(box.parent_path());
  app_testing::WriteProjectAt(box, app_testing::BoxModel({0, 0, 0}, {1, 1, 1}, {1, 1, 1, 1}), std::nullopt);
  Finish(FileDialogPurpose::OpenModel, box);
  FinishLoad();
  EXPECT_EQ(app_.session.DocumentPath(), box);
  EXPECT_EQ(app_.dialog_folder, box.parent_path());
}

TEST_F(AppFileDialogsTest, ExportGltfWritesTheOpenModelOrShowsWhyNot) {
  // The new document is empty: the export says so and writes nothing.
  const fs::path out = folder_ / "out";
  fs::create_directories(out);
  Finish(FileDialogPurpose::ExportGltf, out / "empty.glb");
  EXPECT_EQ(app_.session.Message(), "The model has no visible faces to export.");
  EXPECT_FALSE(fs::exists(out / "empty.glb"));
  EXPECT_EQ(app_.dialog_folder, out);

  OpenAs(folder_ / "box.plen");
  const std::uint64_t serial = app_.session.MessageSerial();
  Finish(FileDialogPurpose::ExportGltf, out / "box.glb");
  EXPECT_EQ(app_.session.MessageSerial(), serial) << "a written export shows nothing";
  const std::vector<std::uint8_t> glb = ReadBytes(out / "box.glb");
  ASSERT_GE(glb.size(), 12u);
  EXPECT_EQ(std::string(glb.begin(), glb.begin() + 4), "glTF");
  Finish(FileDialogPurpose::ExportGltf, out / "box.gltf");
  const std::vector<std::uint8_t> json = ReadBytes(out / "box.gltf");
  EXPECT_EQ(std::string(json.begin(), json.begin() + std::min<std::size_t>(json.size(), 14)), R"({"accessors":[)");

  // A folder that is not there: the message names the file alone.
  Finish(FileDialogPurpose::ExportGltf, folder_ / "missing" / "box.glb");
  EXPECT_EQ(app_.session.Message(), "Could not write box.glb.");
}

TEST_F(AppFileDialogsTest, PluginDialogsReachTheCoordinatorCancelledOrNot) {
  // Without a coordinator only the folder is kept.
  Finish(FileDialogPurpose::PluginOpen, folder_ / "a" / "in.dat");
  EXPECT_EQ(app_.dialog_folder, folder_ / "a");

  auto plugins = std::make_unique<RecordingPlugins>();
  RecordingPlugins* recording = plugins.get();
  app_.plugins = std::move(plugins);
  Finish(FileDialogPurpose::PluginExport, folder_ / "b" / "out.dat");
  Finish(FileDialogPurpose::InstallPlugin, std::nullopt);
  ASSERT_EQ(recording->completed.size(), 2u);
  EXPECT_EQ(recording->completed[0], (std::pair<std::uint32_t, std::optional<fs::path>>{3, folder_ / "b" / "out.dat"}));
  EXPECT_EQ(recording->completed[1], (std::pair<std::uint32_t, std::optional<fs::path>>{4, std::nullopt}));
  EXPECT_EQ(app_.dialog_folder, folder_ / "b");

  // A file no format of ours lists goes to the plugins' importers.
  recording->takes = true;
  const std::uint64_t serial = app_.session.MessageSerial();
  Finish(FileDialogPurpose::Import, folder_ / "data.xyz");
  EXPECT_EQ(recording->asked, std::vector<fs::path>{folder_ / "data.xyz"});
  EXPECT_EQ(app_.session.MessageSerial(), serial);
}

}  // namespace
