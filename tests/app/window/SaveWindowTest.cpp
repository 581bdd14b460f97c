// Saving in the real window: Ctrl+S writes the edit where the project came from, a save killed
// at any moment leaves the old or the new file whole, Save As onto an existing project asks
// "Replace project?" before anything is written, a copy saved as opens under its own name, and
// File > New asks about unsaved changes.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/ScreenPixels.h"
#include "app/support/WindowActions.h"
#include "app/support/WindowHarness.h"
#include "document/ProjectFile.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using app_testing::PaintTheBox;

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class SaveWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A 1 m red box seen from 10 m along −y: its face fills the window's centre.
    app_testing::WriteProjectAt(Box(), app_testing::BoxModel({-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}, {1, 0, 0, 1}),
                                model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 45.0));
    fs::create_directories(Channel());
  }
  fs::path Box() const { return scratch_.path() / "box.plen"; }
  fs::path Channel() const { return scratch_.path() / "channel"; }
  app_testing::WindowHarness::Environment Environment() const {
    return app_testing::ScratchEnvironment(scratch_.path());
  }
  /// Waits up to 30 s for the document to count as saved.
  static bool WaitSaved(app_testing::WindowHarness& app) {
    for (int i = 0; i < 600; ++i) {
      if (app.Ask("modified") == "0") return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  /// Save As through the file browser: the shortcut, then the path typed over the name.
  static void SaveAs(app_testing::WindowHarness& app, const fs::path& path) {
    ASSERT_TRUE(app.Key("ctrl+shift+s"));
    ASSERT_TRUE(app.WaitForItem("Cancel"));
    // The name field takes the keyboard over the frames after the picker shows.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(app.Sync());
    ASSERT_TRUE(app.Key("ctrl+a"));
    ASSERT_TRUE(app.Type(path.string()));
    ASSERT_TRUE(app.Key("Return"));
    ASSERT_TRUE(app.Sync());
  }
  /// The centre pixel of a viewport snapshot of `project`.
  app_testing::Pixel SnapshotCentre(const fs::path& project, const std::string& name) {
    const fs::path out = scratch_.path() / name;
    const app_testing::ProcessResult run = app_testing::RunPlenora(
        {"--snapshot-viewport", out.string(), project.string()}, Environment(), scratch_.path());
    EXPECT_EQ(run.code, 0) << run.err << run.out;
    const std::vector<app_testing::Pixel> pixels = app_testing::ReadPixels(out, {{480, 320}});
    EXPECT_EQ(pixels.size(), 1u);
    return pixels.empty() ? app_testing::Pixel{-1, -1, -1} : pixels[0];
  }

  testing_support::ScratchFolder scratch_{"save-window"};
};

TEST_F(SaveWindowTest, CtrlSWritesThePaintedBoxThatASnapshotThenShows) {
  const app_testing::Pixel red = SnapshotCentre(Box(), "before.png");
  const std::string before = Bytes(Box());
  {
    app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, Channel(), Box(), Environment());
    ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(Channel() / "stderr.txt");
    PaintTheBox(app);
    ASSERT_TRUE(app.Key("ctrl+s"));
    ASSERT_TRUE(WaitSaved(app)) << "the title loses its mark";
    EXPECT_EQ(app.Ask("quit"), "ok");
    EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0);
  }
  EXPECT_NE(Bytes(Box()), before);
  EXPECT_TRUE(document::ReadProjectFile(Box()).has_value());
  const app_testing::Pixel painted = SnapshotCentre(Box(), "after.png");
  EXPECT_GT(app_testing::Distance(painted, red), 30) << "the face shows its new paint";
}

TEST_F(SaveWindowTest, SaveAsOntoAnExistingProjectAsksBeforeReplacingIt) {
  const fs::path copy = scratch_.path() / "new.plen";
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, Channel(), Box(), Environment());
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(Channel() / "stderr.txt");
  PaintTheBox(app);
  SaveAs(app, copy);
  ASSERT_TRUE(WaitSaved(app));
  const std::string first = Bytes(copy);
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(document::ReadProjectFile(copy).has_value());

  // Onto it again: the question, and Cancel keeps the old bytes. The browser must be gone
  // first: while its name field is active, Ctrl+Z is the field's own undo.
  ASSERT_TRUE(app.WaitForItemGone("Cancel"));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Key("ctrl+z"));
  ASSERT_TRUE(app.Sync());
  ASSERT_EQ(app.Ask("modified"), "1");
  SaveAs(app, copy);
  ASSERT_TRUE(app.WaitForItem("Replace"));
  ASSERT_TRUE(app.ClickItem("Cancel"));
  ASSERT_TRUE(app.WaitForItemGone("Replace"));
  EXPECT_EQ(Bytes(copy), first);
  EXPECT_EQ(app.Ask("modified"), "1");

  // Once more, and Replace writes it.
  SaveAs(app, copy);
  ASSERT_TRUE(app.WaitForItem("Replace"));
  ASSERT_TRUE(app.ClickItem("Replace"));
  ASSERT_TRUE(WaitSaved(app));
  EXPECT_NE(Bytes(copy), first);
  EXPECT_EQ(app.Ask("quit"), "ok");
  EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0);
}

TEST_F(SaveWindowTest, AKilledSaveLeavesTheOldOrTheNewFileWhole) {
  // The red box the view looks at, and behind the camera enough boxes that a save takes a while.
  std::vector<std::array<cgmath::Point3<double>, 2>> boxes{{{{-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}}}};
  for (int i = 0; i < 6000; ++i) {
    const double x = (i % 80) * 0.5;
    const double z = (i / 80) * 0.5;
    boxes.push_back({{{x, -40.0, z}, {x + 0.25, -39.75, z + 0.25}}});
  }
  app_testing::WriteProjectAt(Box(), app_testing::BoxesModel(boxes, {1, 0, 0, 1}),
                              model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 45.0));
  const std::string old = Bytes(Box());

  // One save to its end gives the new file and how long a save takes.
  std::chrono::milliseconds saveTime{0};
  {
    app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, Channel(), Box(), Environment());
    ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(Channel() / "stderr.txt");
    PaintTheBox(app);
    ASSERT_TRUE(app.Key("ctrl+s"));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitSaved(app));
    saveTime = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(app.Ask("quit"), "ok");
    EXPECT_EQ(app.Process().Wait(std::chrono::seconds(60)).code, 0);
  }
  const std::string saved = Bytes(Box());
  ASSERT_NE(saved, old);
  // Both files open; every round below ends with one of them, byte for byte.
  (void)SnapshotCentre(Box(), "new.png");
  WriteBytes(Box(), old);
  (void)SnapshotCentre(Box(), "old.png");

  // Kills anywhere from the key press to a little past the save's usual end.
  std::mt19937 random(20261229);
  std::uniform_int_distribution<long> delay(0, saveTime.count() * 5 / 4 + 1);
  int seen[2] = {0, 0};
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // A killed round leaves its unsaved paint as a recovery copy, which the next start would
    // offer in a dialog over the view; the project file is what this test reads.
    fs::remove_all(scratch_.path() / "data" / "recovery");
    {
      app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, Channel(), Box(), Environment());
      ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(Channel() / "stderr.txt");
      PaintTheBox(app);
      ASSERT_TRUE(app.Key("ctrl+s"));
      std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
      app.Process().Kill(SIGKILL);
    }
    const std::string now = Bytes(Box());
    ASSERT_TRUE(now == old || now == saved) << "a torn file of " << now.size() << " bytes";
    ++seen[now == saved ? 1 : 0];
    WriteBytes(Box(), old);
  }
  std::cout << "old file kept " << seen[0] << " times, new file written " << seen[1] << " times; a save took "
            << saveTime.count() << " ms\n";
}

/// Whether flatc decodes `project` as the project schema into JSON.
bool FlatcDecodes(const fs::path& project, const fs::path& folder) {
  const std::string command = std::string(PLENORA_FLATC) + " --json --size-prefixed --raw-binary -o '" +
                              folder.string() + "' " + PLENORA_PROJECT_SCHEMA + " -- '" + project.string() +
                              "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return false;
  fs::path json = folder / project.filename();
  json.replace_extension(".json");
  return fs::file_size(json) > 0;
}

TEST_F(SaveWindowTest, SaveAsCopyThenOpenShowsTheSameModelUnderTheCopysName) {
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, Channel(), Box(), Environment());
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(Channel() / "stderr.txt");
  // File > Save As... from the menu: the name's base is selected, so "copy" keeps ".plen".
  ASSERT_TRUE(app_testing::ClickMenuPath(app, {"File", "Save As..."}));
  ASSERT_TRUE(app.WaitForItem("Cancel"));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Type("copy"));
  ASSERT_TRUE(app.Key("Return"));
  const fs::path copy = scratch_.path() / "copy.plen";
  ASSERT_TRUE(app.WaitForItemGone("Cancel"));
  for (int i = 0; i < 600 && !fs::exists(copy); ++i) ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(fs::exists(copy));
  EXPECT_TRUE(FlatcDecodes(copy, scratch_.path()));
  EXPECT_EQ(app_testing::WaitForTitle("Plenora - copy.plen", app.Process()), "Plenora - copy.plen");
  const fs::path saved = scratch_.path() / "saved.dump";
  ASSERT_EQ(app.Ask("dump", saved.string()).value_or("").rfind("ok", 0), 0u);

  // File > Open... on it, by a double click in the list: the same model, under its name.
  ASSERT_TRUE(app.Key("ctrl+o"));
  ASSERT_TRUE(app.WaitForItem("Cancel"));
  const std::string entry = "\xEE\x80\x93  copy.plen";
  ASSERT_TRUE(app.WaitForItem(entry));
  ASSERT_TRUE(app.DoubleClickItem(entry));
  ASSERT_TRUE(app.WaitForItemGone("Cancel"));
  ASSERT_TRUE(app.Sync());
  const fs::path opened = scratch_.path() / "opened.dump";
  ASSERT_EQ(app.Ask("dump", opened.string()).value_or("").rfind("ok", 0), 0u);
  EXPECT_EQ(app_testing::ReadFile(opened), app_testing::ReadFile(saved));
  EXPECT_EQ(app_testing::WaitForTitle("Plenora - copy.plen", app.Process()), "Plenora - copy.plen");
  PaintTheBox(app);
  EXPECT_EQ(app_testing::WaitForTitle("Plenora - copy.plen *", app.Process()), "Plenora - copy.plen *");
}

TEST_F(SaveWindowTest, FileNewAsksAboutUnsavedChangesAndEachAnswerDoesWhatItSays) {
  fs::create_directories(scratch_.path() / "home" / "Documents");
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, Channel(), std::nullopt, Environment());
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(Channel() / "stderr.txt");
  const auto fileNew = [&app] {
    ASSERT_TRUE(app_testing::ClickMenuPath(app, {"File", "New"}));
    ASSERT_TRUE(app.WaitForItem("Discard"));
    EXPECT_TRUE(app.WindowRect("Unsaved changes"));
  };
  // Save: the save dialog names the file, which is written, and the new model is empty.
  app_testing::DrawALine(app);
  fileNew();
  ASSERT_TRUE(app.ClickItem("Save"));
  ASSERT_TRUE(app.WaitForItem("Cancel"));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Type("first"));
  ASSERT_TRUE(app.Key("Return"));
  const fs::path first = scratch_.path() / "home" / "Documents" / "first.plen";
  for (int i = 0; i < 600 && app.Ask("edges") != ""; ++i) ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("edges"), "");
  EXPECT_EQ(app.Ask("modified"), "0");
  ASSERT_TRUE(fs::exists(first));
  EXPECT_TRUE(document::ReadProjectFile(first).has_value());

  // Discard: an empty model, nothing written.
  app_testing::DrawALine(app);
  fileNew();
  ASSERT_TRUE(app.ClickItem("Discard"));
  ASSERT_TRUE(app.WaitForItemGone("Discard"));
  for (int i = 0; i < 200 && app.Ask("edges") != ""; ++i) ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("edges"), "");
  EXPECT_EQ(app.Ask("modified"), "0");

  // Cancel: the edited model stays.
  app_testing::DrawALine(app);
  const std::string edges = app.Ask("edges").value_or("");
  ASSERT_NE(edges, "");
  fileNew();
  ASSERT_TRUE(app.ClickLastItem("Cancel"));
  ASSERT_TRUE(app.WaitForItemGone("Discard"));
  ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("edges"), edges);
  EXPECT_EQ(app.Ask("modified"), "1");
  EXPECT_TRUE(app.Process().Running());
}

}  // namespace
