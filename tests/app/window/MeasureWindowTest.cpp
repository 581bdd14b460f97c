// The Measure tool in the real window: T, a click on the origin, a typed offset towards +x
// places a guide point as one step, and an offset typed right after moves it within that step;
// one undo gives back the exact model.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/WindowHarness.h"
#include "cgmath/Point3.h"
#include "model/Camera.h"
#include "model/ModelBuilder.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using P3 = cgmath::Point3<double>;

/// A guide record of the exact dump: its point and direction, the line's last two "(x,y,z)".
struct DumpedGuide {
  P3 point{};
  P3 direction{};
};

// Picks the live guide records out of the dump. A guide line without two opening brackets fails
// the test but does not stop the scan, so later guides are still collected.
std::vector<DumpedGuide> GuidesOf(const std::string& dump) {
  std::vector<DumpedGuide> guides;
  std::istringstream lines(dump);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find(" Guide owner ") == std::string::npos || line.ends_with(": deleted")) continue;
    const std::size_t second = line.rfind('(');
    // Searching backwards skips any brackets earlier in the line: in a line ending "(1,0,0)
    // (0,0,0)", second finds the direction and first the point.
    const std::size_t first = second == std::string::npos ? second : line.rfind('(', second - 1);
    if (first == std::string::npos) {
      ADD_FAILURE() << line;
      continue;
    }
    DumpedGuide guide;
    // sscanf returns how many numbers it converted. Fewer than six fails the test, and the fields
    // not reached keep their zeros.
    const int read = std::sscanf(line.c_str() + first, "(%lf,%lf,%lf) (%lf,%lf,%lf)", &guide.point.x, &guide.point.y,
                                 &guide.point.z, &guide.direction.x, &guide.direction.y, &guide.direction.z);
    EXPECT_EQ(read, 6) << line;
    guides.push_back(guide);
  }
  return guides;
}

class MeasureWindow {
 public:
  explicit MeasureWindow(const char* name)
      : scratch_{name}, channel_(scratch_.path() / "channel"), project_(scratch_.path() / "empty.plen") {
    // The channel folder and the project file have to exist before the harness is constructed with
    // their paths.
    fs::create_directories(channel_);
    // Nothing is added to the builder, so a guide found in a later dump comes from the test's own
    // input.
    model::ModelBuilder builder(model::LengthUnit::Metres, 0, 1, 0, {});
    auto empty = builder.Finish();
    EXPECT_TRUE(empty.has_value());
    app_testing::WriteProjectAt(project_, *empty, model::Camera({2, -12, 14}, {2, 1, 0}, {0, 0, 1}, true, 45.0));
    app_ = std::make_unique<app_testing::WindowHarness>(
        PLENORA_WINDOW_HARNESS, channel_, project_,
        app_testing::WindowHarness::Environment{{"PLENORA_DATA_DIR", (scratch_.path() / "data").string()},
                                                {"PLENORA_RECOVERY_SECONDS", std::nullopt}});
  }

  app_testing::WindowHarness& App() { return *app_; }

  /// The exact dump; later dumps leave out deleted records past the first one's table end.
  std::string Dump(const std::string& name) {
    const fs::path path = scratch_.path() / name;
    // The first answer, say "ok 57", leaves "57" in tableEnd_, and the next request becomes
    // "dumpto 57 <path>". With this shared limit, a dump taken after an undo can equal the one
    // taken before the edit.
    const std::optional<std::string> answer =
        tableEnd_.empty() ? app_->Ask("dump", path.string()) : app_->Ask("dumpto", tableEnd_ + " " + path.string());
    EXPECT_TRUE(answer && answer->starts_with("ok ")) << answer.value_or("no answer");
    if (tableEnd_.empty() && answer) tableEnd_ = answer->substr(3);
    std::string dump = app_testing::ReadFile(path);
    EXPECT_TRUE(dump.ends_with("\nvalid\n")) << name;
    EXPECT_EQ(app_->Ask("check"), "sound") << name;
    return dump;
  }

  // A failed ASSERT leaves only this helper; the calling test carries on.
  void PointAt(const P3& p) {
    const std::optional<std::array<int, 2>> screen = app_->ScreenOf(p.x, p.y, p.z);
    ASSERT_TRUE(screen.has_value());
    ASSERT_TRUE(app_->MoveTo((*screen)[0], (*screen)[1]));
    ASSERT_TRUE(app_->Sync());
  }

  void TypeAndEnter(const std::string& text) {
    // Characters go out as separate key presses, so "50cm" is 5, 0, c, m. The minus sign is sent
    // by its key name.
    for (const char c : text) ASSERT_TRUE(app_->Key(c == '-' ? "minus" : std::string(1, c)));
    ASSERT_TRUE(app_->Key("Return"));
    ASSERT_TRUE(app_->Sync());
  }

  void Quit() {
    EXPECT_EQ(app_->Ask("quit"), "ok");
    EXPECT_EQ(app_->Process().Wait(std::chrono::seconds(30)).code, 0);
  }

 private:
  // Declared first because channel_ and project_ are built from its path; it is also destroyed
  // last, after app_.
  testing_support::ScratchFolder scratch_;
  fs::path channel_;
  fs::path project_;
  std::unique_ptr<app_testing::WindowHarness> app_;
  std::string tableEnd_;
};

void ExpectGuidePointAt(const std::string& dump, const P3& expected) {
  const std::vector<DumpedGuide> guides = GuidesOf(dump);
  // Stops here unless there is exactly one guide, which keeps the indexing below in range.
  ASSERT_EQ(guides.size(), 1u);
  EXPECT_NEAR(guides[0].point.x, expected.x, 1e-9);
  EXPECT_NEAR(guides[0].point.y, expected.y, 1e-9);
  EXPECT_NEAR(guides[0].point.z, expected.z, 1e-9);
  EXPECT_EQ(guides[0].direction.x, 0.0);
  EXPECT_EQ(guides[0].direction.y, 0.0);
  EXPECT_EQ(guides[0].direction.z, 0.0);
}

TEST(MeasureWindowTest, ATypedOffsetPlacesAGuidePointAndTheNextMovesItInTheSameStep) {
  MeasureWindow w("measure-window");
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady());
  // Taken before any edit, since the first dump sets the table end for the later ones.
  const std::string before = w.Dump("before.txt");
  ASSERT_TRUE(app.Key("t"));
  ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("tool"), "9");

  w.PointAt({0, 0, 0});
  ASSERT_TRUE(app.Press(1));
  ASSERT_TRUE(app.Release(1));
  ASSERT_TRUE(app.Sync());
  // The pointer gives only the direction: the guide lands at x = 1 from the typed "1m", not at
  // 0.6.
  w.PointAt({0.6, 0, 0});
  w.TypeAndEnter("1m");
  EXPECT_EQ(app.Ask("steps"), "Add guide");
  ExpectGuidePointAt(w.Dump("placed.txt"), {1, 0, 0});

  // The new offset is again measured from the clicked origin, so x becomes 0.5 rather than 1.5.
  w.TypeAndEnter("50cm");
  EXPECT_EQ(app.Ask("steps"), "Add guide") << "the moved guide stays in its step";
  ExpectGuidePointAt(w.Dump("moved.txt"), {0.5, 0, 0});

  EXPECT_EQ(app.Ask("undo"), "ok");
  // No step is left after a single undo, so the second offset did not add one of its own.
  EXPECT_EQ(app.Ask("steps"), "");
  EXPECT_EQ(w.Dump("undone.txt"), before);
  w.Quit();
}

}  // namespace
