// "analytics.txt": reading, the normal form, the opt-out words, and files that cannot be read.
#include "http/UsageSettings.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/ScratchFolder.h"

// Declared by hand for the replay test at the end. The C linkage and parameter types must match
// the definition, or the test does not link.
extern "C" int UsageSettingsFuzzOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;
using telemetry::Milestone;

// A new milestone has to be added here too: the name round trip loops over this set, and settings
// without a milestones line are expected to hold exactly these.
const std::set<Milestone> kAll = {Milestone::Launch, Milestone::Geometry, Milestone::Save,
                                  Milestone::Import, Milestone::Plugin,   Milestone::Mcp};

// The whole text must match, so stray characters around an id fail. The third group has to start
// with 4 (the version) and the fourth with 8, 9, a or b (the variant); upper case hex is refused.
bool IsUuid(const std::string& text) {
  static const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  return std::regex_match(text, uuid);
}

// Binary mode keeps line ends as they are on disk. A file that cannot be opened reads as an empty
// string.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(UsageSettingsTest, NamesOfTheMilestones) {
  EXPECT_EQ(telemetry::MilestoneName(Milestone::Geometry), "geometry");
  EXPECT_EQ(telemetry::EventName(Milestone::Mcp), "app_mcp_attached");
  // A value outside the enumeration gives an empty name.
  EXPECT_EQ(telemetry::EventName(static_cast<Milestone>(6)), "");
  for (const Milestone kind : kAll) {
    EXPECT_EQ(telemetry::ParseMilestone(telemetry::MilestoneName(kind)), kind);
  }
  // Milestone names are case-sensitive, unlike the opt-out words.
  EXPECT_EQ(telemetry::ParseMilestone("Launch"), std::nullopt);
}

TEST(UsageSettingsTest, NewUuidsAreVersionFourAndDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string id = telemetry::NewUuid();
    EXPECT_TRUE(IsUuid(id)) << id;
    seen.insert(id);
  }
  // The set drops duplicates, so 50 entries mean that no two ids were equal.
  EXPECT_EQ(seen.size(), 50u);
}

TEST(UsageSettingsTest, ReadSettings) {
  const std::string id = "0123abcd-0000-4000-8000-00000000beef";
  struct Case {
    std::string name;
    std::string text;
    // True when the id in the text must survive; otherwise a freshly generated UUID is expected in
    // its place.
    bool keepsId;
    bool enabled;
    std::set<Milestone> milestones;
  };
  // A missing milestones line and an empty one differ: with a valid id, the first counts every
  // milestone as already reached, the second none. Text without an id and without that line also
  // starts with none. Unknown names and the trailing comma in "save,bogus,launch," are skipped,
  // leaving launch and save. A refused id does not discard the other lines, and a later valid one
  // still replaces it.
  const Case cases[] = {
      {"empty", "", false, true, {}},
      {"no milestones line", "installation_id=" + id + "\n", true, true, kAll},
      {"milestones", "installation_id=" + id + "\nmilestones=save,bogus,launch,\n", true, true,
       {Milestone::Launch, Milestone::Save}},
      {"empty milestones", "installation_id=" + id + "\nmilestones=\n", true, true, {}},
      {"crlf and unknown keys", "x=y\r\ninstallation_id=" + id + "\r\nusage_statistics=off\r\n" +
                                    "milestones=mcp\r\n",
       true, false, {Milestone::Mcp}},
      {"bad id is ignored", "installation_id=a b\nmilestones=save\n", false, true, {}},
      {"dotted id", "installation_id=a.b\nmilestones=save\n", false, true, {}},
      {"too long id", "installation_id=" + std::string(129, 'a') + "\nmilestones=save\n", false,
       true, {}},
      {"later valid id wins", "installation_id=a.b\ninstallation_id=" + id + "\nmilestones=\n",
       true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const telemetry::Settings settings = telemetry::ReadSettings(c.text);
    if (c.keepsId) {
      EXPECT_EQ(settings.installation_id, id);
    } else {
      EXPECT_TRUE(IsUuid(settings.installation_id)) << settings.installation_id;
    }
    EXPECT_EQ(settings.enabled, c.enabled);
    EXPECT_EQ(settings.milestones, c.milestones);
  }
}

TEST(UsageSettingsTest, OffWordsInAnyCase) {
  for (const char* off : {"off", "OFF", "Off", "0", "false", "FALSE", "no", "No"}) {
    EXPECT_FALSE(telemetry::ReadSettings(std::string("usage_statistics=") + off).enabled) << off;
  }
  // Only an exact opt-out word switches statistics off. The value is not trimmed at the front, so
  // " off" counts as on, and so does an empty value.
  for (const char* on : {"on", "1", "true", "yes", "", "offf", " off"}) {
    EXPECT_TRUE(telemetry::ReadSettings(std::string("usage_statistics=") + on).enabled) << on;
  }
}

TEST(UsageSettingsTest, WriteSettingsIsThreeLinesAndReadsBack) {
  telemetry::Settings settings;
  settings.installation_id = "id-1";
  settings.enabled = false;
  // Filled out of order on purpose: the written line must still read launch, import, mcp, so equal
  // settings always give equal text.
  settings.milestones = {Milestone::Mcp, Milestone::Launch, Milestone::Import};
  EXPECT_EQ(telemetry::WriteSettings(settings),
            "installation_id=id-1\nusage_statistics=off\nmilestones=launch,import,mcp\n");
  EXPECT_EQ(telemetry::ReadSettings(telemetry::WriteSettings(settings)), settings);
  settings.milestones.clear();
  settings.enabled = true;
  EXPECT_EQ(telemetry::WriteSettings(settings),
            "installation_id=id-1\nusage_statistics=on\nmilestones=\n");
}

// Members are initialised in declaration order: folder_ refers into scratch_, and path_ is built
// from folder_, so scratch_ has to stay first.
class UsageSettingsFileTest : public ::testing::Test {
 protected:
  testing_support::ScratchFolder scratch_{"plenora-usage"};
  const fs::path& folder_ = scratch_.path();
  const fs::path path_ = folder_ / "analytics.txt";
};

TEST_F(UsageSettingsFileTest, LoadWritesTheNormalFormOnlyWhenItDiffers) {
  // No file exists yet, so this load makes fresh settings and writes them out.
  const telemetry::Settings fresh = telemetry::LoadSettings(path_);
  EXPECT_EQ(ReadAll(path_), telemetry::WriteSettings(fresh));
  EXPECT_EQ(fresh.milestones, std::set<Milestone>{});

  // "no" is read as off and written as "off".
  std::ofstream(path_) << "installation_id=abc\nusage_statistics=no\nmilestones=save\n";
  // The temporary stream above closes at the end of its statement, so the text is on disk before
  // this load.
  const telemetry::Settings off = telemetry::LoadSettings(path_);
  EXPECT_FALSE(off.enabled);
  EXPECT_EQ(ReadAll(path_), "installation_id=abc\nusage_statistics=off\nmilestones=save\n");

  // The file is now in its normal form; an unchanged write time shows that loading it again does
  // not rewrite it.
  const auto written = fs::last_write_time(path_);
  EXPECT_EQ(telemetry::LoadSettings(path_), off);
  EXPECT_EQ(fs::last_write_time(path_), written);
}

TEST_F(UsageSettingsFileTest, AFileThatCannotBeReadKeepsStatisticsOffAndStays) {
  fs::create_directory(path_);  // exists, but is no file that can be read
  telemetry::Settings settings = telemetry::LoadSettings(path_);
  EXPECT_FALSE(settings.enabled);
  EXPECT_EQ(settings.file, telemetry::SettingsFile::Unreadable);
  // Gives the save something new to write, so an untouched folder proves that Unreadable blocks
  // the save.
  settings.milestones.insert(Milestone::Save);
  telemetry::SaveSettings(path_, settings);
  EXPECT_TRUE(fs::is_directory(path_));
  EXPECT_TRUE(fs::is_empty(path_));
  // Exactly one entry, the directory itself: no temporary file was left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST(UsageSettingsTest, FuzzEntryReplaysDamagedFiles) {
  // The text with an embedded zero byte passes its length of 39, since a plain C string would end
  // after "installation_id=a".
  const std::string cases[] = {
      "",
      "installation_id=\n",
      "installation_id=" + std::string(200, 'x') + "\nmilestones=launch",
      std::string("installation_id=a\0b\nusage_statistics=on", 39),
      "milestones=,,,\n=\n==\ninstallation_id==\n",
      "installation_id=abc\r\r\nmilestones=geometry,geometry\r\n",
      "\xFF\xFE" "installation_id=\xC3\xA9",
  };
  for (const std::string& text : cases) {
    EXPECT_EQ(UsageSettingsFuzzOneInput(reinterpret_cast<const std::uint8_t*>(text.data()),
                                        text.size()),
              0);
  }
}

}  // namespace
