// Screenshot answers written to files: where they go, what is reported, and what a failure
// leaves behind.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "mcp/Runtime.h"
#include "support/Lines.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Binary mode and stream buffer iterators keep every byte, whitespace included. A file that can't
// be opened reads as empty, so a comparison with nonempty bytes fails rather than throws.
std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opening for output empties an existing file first. The stream closes on return, so the bytes are
// in the file before the test goes on.
void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

/// Names in `folder`, to tell that no temporary was left.
std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory iteration has no specified order, so the names are sorted to make them comparable
  // with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

class ScreenshotFile : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folders. Ids
    // are reused, so whatever an earlier run left under the same name is removed first.
    root_ = fs::temp_directory_path() / ("plenora-shot-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "work");
    // The working directory belongs to the whole process, so it is saved here and put back in
    // TearDown for the tests that follow.
    previous_ = fs::current_path();
    fs::current_path(root_ / "work");
    // Not a real PNG: the bytes must arrive unchanged whatever they are, CR LF included.
    png_ = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 1, 2, 3};
  }
  void TearDown() override {
    // Leaving the folder comes first, so that the process is not left with a deleted working
    // directory.
    fs::current_path(previous_);
    fs::remove_all(root_);
  }

  /// Calls screenshot with `path` (a JSON string's body) and answers it with png_.
  json Shot(const std::string& jsonPath) {
    // Each shot gets a new runtime, so id 1 can be used again. The sent lines are shared by all
    // shots of a test, which is why the answer is read from the back.
    mcp::Runtime runtime(lines_.Writer(), mcp::Mode::Agent);
    // The path goes in unescaped, so a caller can pass JSON escapes through to the parser.
    runtime.OnInput(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"screenshot","arguments":{"path":")" +
                    jsonPath + "\"}}}\n");
    // This activates the request; only then does the runtime ask for a capture.
    runtime.InjectPendingInput(640, 480);
    EXPECT_TRUE(runtime.WantsCapture());
    runtime.CompleteScreenshot(png_, {});
    EXPECT_EQ(runtime.ActiveRequest(), nullptr);
    return json::parse(lines_.sent.back())["result"];
  }
  static std::string Text(const json& result) { return result["content"][0]["text"]; }

  fs::path root_;
  fs::path previous_;
  std::vector<std::uint8_t> png_;
  mcp_test::Lines lines_;
};

TEST_F(ScreenshotFile, WritesTheImageAndReportsTheNormalAbsolutePath) {
  struct Case {
    std::string path;
    fs::path written;
  };
  // Relative paths start at the working directory, root_/work, so `../x/b.png` lands in root_/x.
  // Missing folders such as shots and x are created. In the absolute path `./c/..` cancels out,
  // leaving work/d.png, though no folder c was made.
  const Case cases[] = {
      {"shots/a.png", root_ / "work/shots/a.png"},
      {"../x/b.png", root_ / "x/b.png"},
      {(root_ / "work/./c/../d.png").string(), root_ / "work/d.png"},
      {"caf\u00e9.png", root_ / "work/caf\u00e9.png"},
  };
  for (const Case& c : cases) {
    const json result = Shot(c.path);
    EXPECT_FALSE(result.contains("isError")) << c.path;
    EXPECT_EQ(result["content"][0]["type"], "image") << c.path;
    EXPECT_EQ(result["structuredContent"]["savedPath"], c.written.string()) << c.path;
    EXPECT_EQ(ReadBytes(c.written), png_) << c.path;
  }
}

TEST_F(ScreenshotFile, ReplacesAnExistingFileWhole) {
  // The old file has 5000 bytes and the new image 12, so writing over it in place without cutting
  // it would leave 4988 old bytes behind.
  WriteBytes(root_ / "work/old.png", std::vector<std::uint8_t>(5000, 7));
  EXPECT_FALSE(Shot("old.png").contains("isError"));
  EXPECT_EQ(ReadBytes(root_ / "work/old.png"), png_) << "nothing of the longer old file is left";
  EXPECT_EQ(Listing(root_ / "work"), std::vector<std::string>{"old.png"});
}

TEST_F(ScreenshotFile, FailuresAnswerWithTheirTextAndSendNoImage) {
  fs::create_directories(root_ / "work/folder");
  WriteBytes(root_ / "work/file", {1});
  struct Case {
    std::string path;
    std::string text;
  };
  // The first path is an existing directory, which a file can't replace. The second treats a
  // regular file as a folder. In the third, the doubled backslash makes C++ pass the escape on,
  // and the JSON parser turns it into the NUL.
  const Case cases[] = {
      {"folder", "Could not write the screenshot file"},
      {"file/below.png", "Could not create the screenshot folder: Not a directory"},
      // JSON carries a NUL that the system's calls would take as the path's end.
      {"a.png\\u0000.txt", "Could not resolve the screenshot path: Invalid argument"},
  };
  for (const Case& c : cases) {
    const json result = Shot(c.path);
    EXPECT_EQ(result["isError"], true) << c.path;
    EXPECT_EQ(Text(result), c.text) << c.path;
    EXPECT_FALSE(result.contains("structuredContent")) << c.path;
  }
  EXPECT_EQ(Listing(root_ / "work"), (std::vector<std::string>{"file", "folder"})) << "nothing written, nothing left";
  EXPECT_TRUE(fs::is_empty(root_ / "work/folder"));
  EXPECT_EQ(ReadBytes(root_ / "work/file"), std::vector<std::uint8_t>{1});
}

TEST_F(ScreenshotFile, AFailedWriteLeavesTheOldFileWhole) {
  const std::vector<std::uint8_t> old(6, 9);
  WriteBytes(root_ / "work/kept.png", old);
  // The file size limit makes the write itself fail, whoever runs the test.
  png_.assign(64 * 1024, 0x55);
  // The current limit is kept so it can be put back, since it applies to the whole process.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write returns an error instead, which is the failure wanted here.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // 4096 bytes is well below the 65536 of the image. Only the soft limit is lowered, because
  // raising a lowered hard limit again takes privileges.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const json result = Shot("kept.png");
  // Limit and handler are restored before the checks, so later writes, including those of the test
  // framework, run under normal conditions.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(result["isError"], true);
  EXPECT_EQ(Text(result), "Could not write the screenshot file");
  EXPECT_EQ(ReadBytes(root_ / "work/kept.png"), old);
  EXPECT_EQ(Listing(root_ / "work"), std::vector<std::string>{"kept.png"}) << "no temporary is left";
}

TEST_F(ScreenshotFile, WithoutAPathOrForAnInputCaptureNothingIsWritten) {
  mcp::Runtime runtime(lines_.Writer(), mcp::Mode::Agent);
  runtime.OnInput(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"screenshot"}})"
                  "\n"
                  R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"mouse_move","arguments":{"x":1,"y":1,"capture":true}}})"
                  "\n");
  for (int id = 1; id <= 2; ++id) {
    // A call may need several frames before it wants its capture, so up to three are run. The
    // frame that wants it is not counted here, because the capture is answered within it.
    for (int frame = 0; frame < 3 && !runtime.WantsCapture(); ++frame) {
      runtime.InjectPendingInput(640, 480);
      if (!runtime.WantsCapture()) runtime.CountFrame();
    }
    ASSERT_TRUE(runtime.WantsCapture()) << id;
    // The same completion call serves both requests. With no path argument the image is only sent,
    // and savedPath is left out.
    runtime.CompleteScreenshot(png_, {});
    const json result = json::parse(lines_.sent.back());
    EXPECT_EQ(result["id"], id);
    EXPECT_EQ(result["result"]["content"][0]["type"], "image");
    EXPECT_FALSE(result["result"]["structuredContent"].contains("savedPath"));
  }
  EXPECT_TRUE(fs::is_empty(root_ / "work"));
}

}  // namespace
