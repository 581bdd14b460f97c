// The window with damaged files in its data folder and with models that are no files: the
// window starts with a damaged preferences or layout file, which is kept aside with one log
// line, and a pipe or a folder given as the model is refused at once, saying what it is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/support/PlenoraProcess.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using app_testing::PlenoraProcess;
using app_testing::ProcessResult;

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class DamagedInputWindowTest : public ::testing::Test {
 protected:
  fs::path Data() const { return scratch_.path() / "data"; }
  fs::path Snapshot() const { return scratch_.path() / "out.png"; }
  /// A viewport snapshot of `model` (none when empty), with Data() as the data folder.
  ProcessResult Run(const std::string& model = {}) {
    std::vector<std::string> arguments{"--app-data", Data().string(), "--snapshot-viewport", Snapshot().string()};
    if (!model.empty()) arguments.push_back(model);
    PlenoraProcess process(PLENORA_EXE, arguments, {{"PLENORA_RECOVERY_SECONDS", std::nullopt}}, scratch_.path());
    return process.Wait(std::chrono::seconds(90));
  }
  void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }

  testing_support::ScratchFolder scratch_{"damaged-input"};
};

TEST_F(DamagedInputWindowTest, DeeplyNestedPreferencesAreKeptAsideAndTheWindowStarts) {
  fs::create_directories(Data());
  // One object whose member holds 100,000 nested arrays: 200 kB of well-formed JSON that no
  // reader takes, as it nests past the limit of every JSON reader.
  const std::string nested = R"({"theme": "light", "x": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
  Write(Data() / "preferences.json", nested);
  const ProcessResult run = Run();
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(fs::exists(Snapshot()));
  EXPECT_FALSE(fs::exists(Data() / "preferences.json"));
  EXPECT_EQ(app_testing::ReadFile(Data() / "preferences.json.damaged"), nested);
  const std::string log = app_testing::ReadFile(Data() / "plenora.log");
  EXPECT_EQ(Count(log, "The preferences file was not one JSON object; its text is kept in"), 1) << log;
  // The next start finds nothing damaged, and the copy aside stays.
  const ProcessResult again = Run();
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(Count(app_testing::ReadFile(Data() / "plenora.log"), "The preferences file was not one JSON object"), 0);
  EXPECT_EQ(app_testing::ReadFile(Data() / "preferences.json.damaged"), nested);
}

TEST_F(DamagedInputWindowTest, ALayoutFileThatIsNoTextFileGivesTheDefaultLayout) {
  fs::create_directories(Data());
  const fs::path layout = Data() / "plenora_gui.ini";
  // A folder is passed over; it stays.
  fs::create_directory(layout);
  ProcessResult run = Run();
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(fs::exists(Snapshot()));
  EXPECT_TRUE(fs::is_directory(layout));
  EXPECT_EQ(Count(app_testing::ReadFile(Data() / "plenora.log"),
                  "Ignoring the window layout file '" + layout.string() + "': it is a folder"),
            1);
  // A file holding a NUL byte, which no layout holds, is kept aside.
  fs::remove(layout);
  fs::remove(Snapshot());
  using namespace std::string_literals;
  const std::string damaged = "[Window][Debug##Default]\nPos=60,60\n\0\x01\xFF"s;
  Write(layout, damaged);
  run = Run();
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(fs::exists(Snapshot()));
  EXPECT_EQ(app_testing::ReadFile(Data() / "plenora_gui.ini.damaged"), damaged);
  EXPECT_EQ(Count(app_testing::ReadFile(Data() / "plenora.log"), "The window layout file was damaged"), 1);
}

TEST_F(DamagedInputWindowTest, AModelThatIsAPipeOrAFolderIsRefusedAtOnce) {
  struct Case {
    const char* name;
    bool pipe;
    std::string message;  ///< after "Could not load the model: "
  };
  const fs::path root = scratch_.path();
  const Case cases[] = {
      {"pipe.skp", true, "'" + (root / "pipe.skp").string() + "' is not a regular file"},
      {"folder.skp", false, "'" + (root / "folder.skp").string() + "' is a folder"},
      {"pipe.png", true, "'" + (root / "pipe.png").string() + "' is not a regular file"},
      {"folder.png", false, "'" + (root / "folder.png").string() + "' is a folder"},
      {"pipe.plen", true, "Could not open project '" + (root / "pipe.plen").string() + "'"},
      {"folder.plen", false, "Could not open project '" + (root / "folder.plen").string() + "'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path model = root / c.name;
    if (c.pipe) {
      ASSERT_EQ(::mkfifo(model.c_str(), 0600), 0);
    } else {
      ASSERT_TRUE(fs::create_directory(model));
    }
    const ProcessResult run = Run(model.string());
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_NE(run.err.find("plenora: Could not load the model: " + c.message + "\n"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(Snapshot()));
  }
}

}  // namespace
