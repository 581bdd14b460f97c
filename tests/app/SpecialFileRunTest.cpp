// "--background" runs given a pipe or a folder in place of a model or a script: each is
// refused at once, without being read, with a message that says what it is. A damaged model
// says what could not be read, and a project's open removes what a killed save left.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "skpfile/support/ContainerWriter.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

enum class Kind { Pipe, Folder };

/// A pipe or a folder at `path`.
void Make(const fs::path& path, Kind kind) {
  // An ASSERT in a helper returns from the helper only, so a failure here is reported but the
  // calling test goes on.
  if (kind == Kind::Pipe) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
  } else {
    ASSERT_TRUE(fs::create_directory(path)) << path;
  }
}

// A pipe nobody writes to would block a reader for ever: a run that is not over well within
// the limit is killed and fails.
constexpr std::chrono::seconds kLimit{40};

TEST(SpecialFileRun, ModelsThatAreNoFilesAreRefusedWithWhatTheyAre) {
  struct Case {
    const char* name;
    Kind kind;
    // Empty for the projects, whose expected text is put together differently below.
    std::string message;  ///< after the path's own quotes
  };
  const Case cases[] = {
      {"pipe.skp", Kind::Pipe, "' is not a regular file"},
      {"folder.skp", Kind::Folder, "' is a folder"},
      {"pipe.png", Kind::Pipe, "' is not a regular file"},
      {"folder.png", Kind::Folder, "' is a folder"},
      {"pipe.plen", Kind::Pipe, ""},
      {"folder.plen", Kind::Folder, ""},
  };
  testing_support::ScratchFolder scratch("plenora-special");
  const fs::path script = scratch.path() / "ok.js";
  // The stream is a temporary and closes at the end of the statement, so the script is complete
  // before the process starts.
  std::ofstream(script) << "console.log('ran');\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path model = scratch.path() / c.name;
    Make(model, c.kind);
    app_testing::PlenoraProcess process(PLENORA_EXE, {"--background", "--run-script", script.string(), model.string()},
                                        {{"DISPLAY", std::nullopt}}, scratch.path());
    const app_testing::ProcessResult run = process.Wait(kLimit);
    EXPECT_EQ(run.code, 1) << run.err;
    // For "pipe.skp" this looks for the quoted full path followed by "is not a regular file". For
    // a ".plen" path it is the general message about the project, and the case's own text is not
    // used.
    const std::string expected = fs::path(c.name).extension() == ".plen"
                                     ? "Could not open project '" + model.string() + "'"
                                     : "'" + model.string() + c.message;
    EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
    // The script's console output arrives on the error stream, as the damaged models below show,
    // so the word must be missing there. It is a plain substring search: a folder name or message
    // containing these letters would fail it.
    EXPECT_EQ(run.err.find("ran"), std::string::npos) << "the script ran without its model: " << run.err;
  }
}

TEST(SpecialFileRun, ScriptsThatAreNoFilesAreRefusedBeforeAnyRun) {
  testing_support::ScratchFolder scratch("plenora-special");
  for (const Kind kind : {Kind::Pipe, Kind::Folder}) {
    const fs::path script = scratch.path() / (kind == Kind::Pipe ? "pipe.js" : "folder.js");
    Make(script, kind);
    // The refusal has to come in both modes, also in the one that would open a window, although no
    // display is given to either.
    for (const bool background : {true, false}) {
      SCOPED_TRACE(script.filename().string() + (background ? " without a window" : " with a window"));
      std::vector<std::string> arguments{"--run-script", script.string()};
      // Put in front so that "--run-script" and its path stay next to each other.
      if (background) arguments.insert(arguments.begin(), "--background");
      app_testing::PlenoraProcess process(PLENORA_EXE, arguments, {{"DISPLAY", std::nullopt}}, scratch.path());
      const app_testing::ProcessResult run = process.Wait(kLimit);
      EXPECT_NE(run.code, 0) << run.err;
      const std::string what = kind == Kind::Pipe ? "' is not a regular file" : "' is a folder";
      // The message starts with the option's name, which tells a refused script from a refused
      // model.
      EXPECT_NE(run.err.find("--run-script: '" + script.string() + what), std::string::npos) << run.err;
    }
  }
}

TEST(DamagedModelRun, ADamagedSkpOpensWithANoticeOfWhatWasSkipped) {
  testing_support::ScratchFolder scratch("plenora-special");
  const fs::path script = scratch.path() / "ok.js";
  std::ofstream(script) << "console.log('ran');\n";
  // One intact set of model data is the base of both cases: the first keeps only its first 7
  // bytes, the second keeps all of it and adds a header with no content behind it.
  const skptest::Bytes whole = skptest::ScenarioModelData();
  const struct {
    const char* name;
    skptest::Bytes modelData;
  } cases[] = {
      {"cut.skp", skptest::Bytes(whole.begin(), whole.begin() + 7)},
      {"overrun.skp", skptest::Cat({whole, skptest::Header("F601", 0x7fffffff)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path model = scratch.path() / c.name;
    // The damage is confined to the model data; the entries and the container around it are built
    // by the same helpers for both cases.
    const skptest::Bytes file = skptest::SkpFile(skptest::ScenarioEntriesWith(c.modelData));
    // Binary mode and an explicit size, because the data may contain zero bytes and line breaks
    // that have to reach the file unchanged.
    std::ofstream(model, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    app_testing::PlenoraProcess process(PLENORA_EXE, {"--background", "--run-script", script.string(), model.string()},
                                        {{"DISPLAY", std::nullopt}}, scratch.path());
    const app_testing::ProcessResult run = process.Wait(kLimit);
    // A damaged model is not a failed run: the exit code stays 0, the notice counts one skipped
    // record in both cases, and the script still runs.
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("Part of the file could not be read; 1 record was skipped."), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("ran"), std::string::npos) << run.err;
  }
}

TEST(StaleTemporaryRun, OpeningAProjectRemovesWhatAKilledSaveLeft) {
  testing_support::ScratchFolder scratch("plenora-special");
  const fs::path script = scratch.path() / "ok.js";
  std::ofstream(script) << "console.log('ran');\n";
  const fs::path project = scratch.path() / "box.plen";
  // The project itself is whole, so the run can succeed and the only thing left to clean up is the
  // temporary file beside it.
  app_testing::WriteProjectAt(project, app_testing::BoxModel({0, 0, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f, 1.0f}),
                              std::nullopt);
  // What a save killed before its move leaves: a part of the project under a temporary name.
  const fs::path stale = scratch.path() / "box.plen.tmp-3141592653-0";
  std::ofstream(stale, std::ios::binary) << "PLEN half a project";
  // Has the same form but another project's name in front, so it must outlive the run: opening
  // "box.plen" may remove only what belongs to "box.plen".
  const fs::path other = scratch.path() / "other.plen.tmp-1-1";
  std::ofstream(other, std::ios::binary) << "not ours";
  app_testing::PlenoraProcess process(PLENORA_EXE, {"--background", "--run-script", script.string(), project.string()},
                                      {{"DISPLAY", std::nullopt}}, scratch.path());
  const app_testing::ProcessResult run = process.Wait(kLimit);
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(other));
  // The project's own name is the beginning of the leftover's, so this makes sure that the removal
  // did not take the project with it.
  EXPECT_TRUE(fs::exists(project));
}

}  // namespace
