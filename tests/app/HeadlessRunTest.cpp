// "--background --run-script": the windowless run's exit code, standard error and output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kBoxScript = R"js(const e = plenora.activeModel.entities;
const faces = plenora.activeModel.operation('Box', () => [
  e.addFace([[0, 0, 0], [0, 2, 0], [1, 2, 0], [1, 0, 0]]),
  e.addFace([[0, 0, 3], [1, 0, 3], [1, 2, 3], [0, 2, 3]]),
  e.addFace([[0, 0, 0], [1, 0, 0], [1, 0, 3], [0, 0, 3]]),
  e.addFace([[0, 2, 0], [0, 2, 3], [1, 2, 3], [1, 2, 0]]),
  e.addFace([[0, 0, 0], [0, 0, 3], [0, 2, 3], [0, 2, 0]]),
  e.addFace([[1, 0, 0], [1, 2, 0], [1, 2, 3], [1, 0, 3]]),
]);
console.log(JSON.stringify(faces.map((f) => ({ id: f.entityId, area: f.area }))));
)js";

class HeadlessRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "plenora-headless-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(scratch_ / "locked.js", fs::perms::owner_all, ignored);
    fs::remove_all(scratch_, ignored);
  }
  fs::path Write(const std::string& name, const std::string& text) {
    std::ofstream(scratch_ / name, std::ios::binary) << text;
    return scratch_ / name;
  }
  app_testing::ProcessResult Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--background"});
    return app_testing::RunPlenora(arguments, {{"DISPLAY", std::nullopt}}, scratch_);
  }
  static int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }
  fs::path scratch_;
};

TEST_F(HeadlessRunTest, ABoxScriptPrintsItsFacesAsJson) {
  const fs::path script = Write("box.js", kBoxScript);
  const auto run = Run({"--run-script", script.string()});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.err.find("Script '" + script.string() + "':"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("[background]"), std::string::npos) << run.err;
  // The JSON line, checked by Python's own parser.
  std::string json;
  for (std::size_t start = 0; start < run.err.size();) {
    const std::size_t end = run.err.find('\n', start);
    const std::string line = run.err.substr(start, end - start);
    if (line.starts_with("[{")) json = line;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  ASSERT_FALSE(json.empty()) << run.err;
  Write("faces.json", json);
  Write("check.py",
        "import json, sys\n"
        "faces = json.load(open(sys.argv[1]))\n"
        "assert len(faces) == 6, faces\n"
        "assert len({f['id'] for f in faces}) == 6, faces\n"
        "assert sorted(round(f['area'], 9) for f in faces) == [2, 2, 3, 3, 6, 6], faces\n");
  const std::string command = "python3 " + (scratch_ / "check.py").string() + " " + (scratch_ / "faces.json").string();
  EXPECT_EQ(std::system(command.c_str()), 0) << json;
}

TEST_F(HeadlessRunTest, AProjectIsReadAndLeftUnchanged) {
  const fs::path project = scratch_ / "box.plen";
  app_testing::WriteProjectAt(project, app_testing::BoxModel({0, 0, 0}, {1, 2, 3}, {1, 0, 0, 1}), std::nullopt);
  const std::string before = app_testing::ReadFile(project);
  const fs::path script =
      Write("count.js", "console.log('faces', plenora.activeModel.entities.ofType('Face').length);\n");
  const auto run = Run({"--run-script", script.string(), project.string()});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.err.find("faces 6\n"), std::string::npos) << run.err;
  EXPECT_EQ(app_testing::ReadFile(project), before);
}

TEST_F(HeadlessRunTest, EveryFailureEndsInOneMessageAndCodeOne) {
  struct Row {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> parts;  ///< each must be on standard error
    /// How often the first part appears: a script's failure is the run's logged text and
    /// the error line; a failure before the run only the error line.
    int times = 2;
  };
  const fs::path typeError = Write("box.js", "\n\n\n\n\n\nnull.x;\n");
  const fs::path typeScript = Write("x.ts", "const a: number = 1;\n");
  const fs::path importsMissing = Write("imports.js", "import './nowhere.js';\n");
  const fs::path loop = Write("loop.js", "for (;;) {}\n");
  const fs::path loopingText = Write("text.js", "throw { toString() { for (;;) {} } };\n");
  const fs::path memory = Write("memory.js", "new ArrayBuffer(1.5 * 2 ** 30);\n");
  const fs::path fine = Write("fine.js", "console.log('ran');\n");
  const std::string stopped = "Script stopped: it ran longer than its 1.5 s time limit";
  std::vector<Row> rows = {
      {"a TypeError at line 7", {"--run-script", typeError.string()}, {typeError.string() + ":7"}},
      {"a TypeScript file",
       {"--run-script", typeScript.string()},
       {"Plenora runs JavaScript: compile 'x.ts' with tsc against plenora.d.ts and run the emitted .js file"}},
      {"a module that cannot be read",
       {"--run-script", importsMissing.string()},
       {"Could not read module '" + (scratch_ / "nowhere.js").string() + "'"}},
      {"an endless loop", {"--run-script", loop.string(), "--script-timeout", "1.5"}, {stopped}},
      {"a looping toString", {"--run-script", loopingText.string(), "--script-timeout", "1.5"}, {stopped}},
      {"too much memory",
       {"--run-script", memory.string()},
       {"out of memory", "Scripts may use up to 1024 MiB of JavaScript memory"}},
      {"a missing model",
       {"--run-script", fine.string(), (scratch_ / "missing.plen").string()},
       {"Could not open project '" + (scratch_ / "missing.plen").string() + "'"},
       1},
  };
  if (geteuid() != 0) {
    const fs::path locked = Write("locked.js", "console.log('x');\n");
    fs::permissions(locked, fs::perms::none);
    rows.push_back({"a script that cannot be read",
                    {"--run-script", locked.string()},
                    {"Could not read script '" + locked.string() + "'"}});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto run = Run(row.arguments);
    EXPECT_EQ(run.code, 1) << run.err;
    for (const std::string& part : row.parts) EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
    EXPECT_EQ(Count(run.err, row.parts.front()), row.times) << run.err;
    EXPECT_NE(run.err.find("[error]"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("ran\n"), std::string::npos) << run.err;  // the script did not run
  }
}

TEST_F(HeadlessRunTest, ATypeScriptSampleCompiledAgainstTheDeclarationsRuns) {
  const char* source = std::getenv("PLENORA_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const fs::path declarations = fs::path(source) / "types" / "plenora.d.ts";
  Write("sample.ts",
        "const e: plenora.Entities = plenora.activeModel.entities;\n"
        "const face: plenora.Face = plenora.activeModel.operation('Square', () =>\n"
        "  e.addFace([[0, 0, 0], [plenora.mm(2000), 0, 0], [2, 1, 0], [0, 1, 0]]));\n"
        "const edges: plenora.Edge[] = plenora.activeModel.operation('Line', () =>\n"
        "  e.addEdges([[0, 0, 1], [1, 0, 1]]));\n"
        "const kinds: plenora.EntityType[] = e.toArray().map((x) => x.type);\n"
        "console.log(face.type, face.area, edges.length, kinds.length, import.meta.main,\n"
        "  btoa('a'), new Uint8Array([1]).toBase64());\n");
  const std::string compile = "tsc --strict --target es2022 --module es2022 --outDir " + (scratch_ / "out").string() +
                              " " + declarations.string() + " " + (scratch_ / "sample.ts").string() + " > " +
                              (scratch_ / "tsc.txt").string();
  ASSERT_EQ(std::system(compile.c_str()), 0) << app_testing::ReadFile(scratch_ / "tsc.txt");
  const auto run = Run({"--run-script", (scratch_ / "out" / "sample.js").string()});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.err.find("\nFace 2 1 6 true YQ== AQ==\n"), std::string::npos) << run.err;
}

}  // namespace
