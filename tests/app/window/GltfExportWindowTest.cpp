// File > Export glTF in the real window: the opened project is written where the file
// browser is told, and the file passes our checker and the glTF validator.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/support/BoxProject.h"
#include "app/support/WindowActions.h"
#include "app/support/WindowHarness.h"
#include "document/ExternalTool.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunCommand;
using testing_support::ShellQuote;

// Drives the export through the menu and the file browser, then judges the result from outside the
// application: three child processes read the written file, and their exit codes or output decide
// the test.
TEST(GltfExportWindow, TheMenuCommandWritesTheOpenProject) {
  const testing_support::ScratchFolder scratch("gltf-export-window");
  const fs::path box = scratch.path() / "box.plen";
  app_testing::WriteProjectAt(box, app_testing::BoxModel({0, 0, 0}, {1, 2, 3}, {0.2f, 0.4f, 0.8f, 1}),
                              model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 45.0));
  const fs::path channel = scratch.path() / "channel";
  fs::create_directories(channel);
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, channel, box, app_testing::ScratchEnvironment(scratch.path()));
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  ASSERT_TRUE(app_testing::ClickMenuPath(app, {"File", "Export glTF..."}));
  ASSERT_TRUE(app.WaitForItem("Cancel"));
  const fs::path target = scratch.path() / "out.glb";
  app_testing::EnterName(app, target.string());
  ASSERT_TRUE(app.WaitForItemGone("Cancel"));
  // Cancel disappearing shows only that the browser closed, so the window is synchronised three
  // more times before its message is read.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(app.Sync());
  // An unanswered Ask fails here too, since an empty optional does not equal an empty string.
  EXPECT_EQ(app.Ask("message"), "") << "a written export shows no message";
  EXPECT_EQ(app.Ask("quit"), "ok");

  // Stops here when no file was written, so that the commands below do not run on a missing path.
  ASSERT_TRUE(fs::exists(target));
  const std::string source = PLENORA_SOURCE_DIR;
  const auto checked = RunCommand("/usr/bin/python3 " + ShellQuote(source + "/tests/export/gltf_check.py") + " " +
                                  ShellQuote(target.string()));
  EXPECT_EQ(checked.exitCode, 0) << checked.output;
  // The script takes the validator's module folder first and the exported file second.
  const auto validated = RunCommand(
      "node " + ShellQuote(source + "/tests/export/gltf_validate.js") + " " +
      ShellQuote(source + "/third_party/npm/gltf-validator/node_modules/gltf-validator") + " " + ShellQuote(target.string()));
  EXPECT_EQ(validated.exitCode, 0) << validated.output;
  // Six faces of one material: one mesh of one primitive, 24 corners.
  const auto counted = RunCommand(
      "/usr/bin/python3 -c " +
      ShellQuote("import json,struct,sys; d=open(sys.argv[1],'rb').read(); n=struct.unpack_from('<I',d,12)[0]; "
                 "j=json.loads(d[20:20+n]); p=j['meshes'][0]['primitives']; "
                 "print(len(j['meshes']), len(p), j['accessors'][p[0]['attributes']['POSITION']]['count'])") +
      " " + ShellQuote(target.string()));
  // The inline script reads the JSON chunk's length at byte 12 of the GLB and its text from byte
  // 20. The count is 6 faces × 4 corners = 24: corners merged by position would give 8, and two
  // separate triangles per face 36. The newline comes from print.
  EXPECT_EQ(counted.output, "1 1 24\n");
}

}  // namespace
