// "extensions.json": the bytes a save writes, member-by-member tolerant reading, damaged files
// moved aside with the notice, files that are left alone, failed saves that keep the old file,
// ids that are not UTF-8, and saves killed at any moment.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "scripting/ExtensionsState.h"
#include "support/ChildProcess.h"
#include "support/ScratchFolder.h"
#include "support/WithoutPermissionOverride.h"

namespace scripting {

// Failures show the members rather than the bytes.
void PrintTo(const ExtensionsState& s, std::ostream* out) {
  *out << "{disabled [";
  for (const std::string& id : s.disabled) *out << " " << id;
  *out << " ], granted {";
  for (const auto& [id, p] : s.granted) {
    *out << " " << id << ": dialog " << p.filesDialog << " data " << p.pluginData << " network [";
    for (const std::string& host : p.network) *out << " " << host;
    *out << " ]";
  }
  *out << " }, openPanels [";
  for (const std::string& panel : s.openPanels) *out << " " << panel;
  *out << " ], reloadOnChange " << s.reloadOnChange << ", pins {";
  for (const auto& [id, versions] : s.pins) {
    *out << " " << id << ": {";
    for (const auto& [version, digest] : versions) *out << " " << version << "=" << digest;
    *out << " }";
  }
  *out << " }, installed {";
  for (const auto& [folder, digest] : s.installed) *out << " " << folder << "=" << digest;
  *out << " }, catalog \"" << s.catalogUrl << "\"}";
}

}  // namespace scripting

namespace {

namespace fs = std::filesystem;
using scripting::ExtensionsState;
using scripting::PluginPermissions;

constexpr const char* kNothingChosen =
    "{\n"
    "  \"catalog\": \"\",\n"
    "  \"disabled\": [],\n"
    "  \"granted\": {},\n"
    "  \"installed\": {},\n"
    "  \"openPanels\": [],\n"
    "  \"pins\": {},\n"
    "  \"reloadOnChange\": false\n"
    "}\n";

constexpr const char* kDamagedNotice =
    "The extensions file was damaged, so plugins start as if newly added, with nothing granted. ";

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

/// A state with every member set, grants of each form among them.
ExtensionsState EveryMember() {
  ExtensionsState state;
  state.disabled = {"b.plugin", "a.plugin"};
  state.granted["files.only"] = PluginPermissions{true, false, {}};
  state.granted["data.only"] = PluginPermissions{false, true, {}};
  state.granted["net"] = PluginPermissions{false, false, {"z.example.com", "*.a.example.com:8080"}};
  state.granted["nothing"] = PluginPermissions{};
  state.openPanels = {"a.plugin/main", "b.plugin/side"};
  state.reloadOnChange = true;
  state.pins["a.plugin"] = {{"1.0", "d1"}, {"0.9", "d0"}};
  state.installed = {{"a.plugin", "d1"}, {"c", "d2"}};
  state.catalogUrl = "https://catalog.example.com/list.json";
  return state;
}

ExtensionsState ReadBack(const fs::path& path, std::vector<std::string>* notices = nullptr) {
  std::vector<std::string> own;
  return scripting::ReadExtensionsState(path, notices != nullptr ? *notices : own);
}

class ExtensionsStateFile : public ::testing::Test {
 protected:
  testing_support::ScratchFolder folder_{"plenora_extensions_state"};
  fs::path path_ = folder_.path() / "extensions.json";
};

// A host on which nothing was chosen writes the sample bytes; one change shows in its member
// alone; every member survives a save and a read.
TEST_F(ExtensionsStateFile, WritesTheSampleBytesAndReadsBackWhatItWrote) {
  ASSERT_TRUE(scripting::WriteExtensionsState(path_, ExtensionsState{}).has_value());
  EXPECT_EQ(ReadText(path_), kNothingChosen);

  ExtensionsState oneChange;
  oneChange.disabled.insert("my.plugin");
  ASSERT_TRUE(scripting::WriteExtensionsState(path_, oneChange).has_value());
  std::string expected = kNothingChosen;
  expected.replace(expected.find("\"disabled\": []"), 14, "\"disabled\": [\n    \"my.plugin\"\n  ]");
  EXPECT_EQ(ReadText(path_), expected);
  EXPECT_EQ(ReadBack(path_), oneChange);

  const ExtensionsState every = EveryMember();
  ASSERT_TRUE(scripting::WriteExtensionsState(path_, every).has_value());
  std::vector<std::string> notices;
  EXPECT_EQ(ReadBack(path_, &notices), every);
  EXPECT_TRUE(notices.empty());
  // Grants hold only what was granted, network hosts in the order kept, an empty grant as {}.
  const std::string text = ReadText(path_);
  EXPECT_NE(text.find("\"data.only\": {\n      \"files.pluginData\": true\n    },"), std::string::npos) << text;
  EXPECT_NE(text.find("\"net\": {\n      \"network\": [\n        \"z.example.com\",\n        "
                      "\"*.a.example.com:8080\"\n      ]\n    },\n    \"nothing\": {}"),
            std::string::npos)
      << text;
  EXPECT_EQ(Names(folder_.path()), std::vector<std::string>{"extensions.json"});
}

// Each member counts on its own: wrong types, wrong elements and refused grants are skipped and
// the rest of the file still counts.
TEST_F(ExtensionsStateFile, ReadsEachMemberOnItsOwn) {
  struct Case {
    const char* name;
    std::string text;
    ExtensionsState expected;
  };
  const auto with = [](auto change) {
    ExtensionsState state;
    change(state);
    return state;
  };
  const std::vector<Case> cases = {
      {"an empty object", "{}", {}},
      {"disabled mixes strings and numbers", R"({"disabled": ["a", 1, "b", null, ["c"]]})",
       with([](ExtensionsState& s) {
         s.disabled = {"a", "b"};
       })},
      {"disabled is not an array", R"({"disabled": "a", "openPanels": ["p/q"]})",
       with([](ExtensionsState& s) { s.openPanels = {"p/q"}; })},
      {"reloadOnChange holds a string", R"({"reloadOnChange": "true", "catalog": "https://c"})",
       with([](ExtensionsState& s) { s.catalogUrl = "https://c"; })},
      {"reloadOnChange holds true", R"({"reloadOnChange": true})",
       with([](ExtensionsState& s) { s.reloadOnChange = true; })},
      {"pins skip a plugin that is no object and a version that is no string",
       R"({"pins": {"a": "d", "b": {"1": "x", "2": 2, "3": "y"}, "c": {}}})", with([](ExtensionsState& s) {
         s.pins = {{"b", {{"1", "x"}, {"3", "y"}}}, {"c", {}}};
       })},
      {"installed skips values that are no string", R"({"installed": {"a": "d1", "b": 1, "c": "d3"}})",
       with([](ExtensionsState& s) {
         s.installed = {{"a", "d1"}, {"c", "d3"}};
       })},
      {"catalog holds a number", R"({"catalog": 3, "installed": "x"})", {}},
      {"a grant with an unknown key or a string flag is dropped whole",
       R"({"granted": {"a": {"files.dialog": true, "camera": true}, "b": {"files.dialog": "yes"},
                        "c": {"files.pluginData": true, "network": ["api.example.com"]}, "d": 1}})",
       with([](ExtensionsState& s) {
         s.granted["c"] = PluginPermissions{false, true, {"api.example.com"}};
       })},
      {"a grant of nothing is an entry that grants nothing", R"({"granted": {"a": {}}})",
       with([](ExtensionsState& s) { s.granted["a"] = PluginPermissions{}; })},
      {"keys it does not know are ignored", R"({"future": [1, 2], "disabled": ["x"]})",
       with([](ExtensionsState& s) { s.disabled = {"x"}; })},
      {"a leading byte order mark", "\xef\xbb\xbf{\"disabled\": [\"x\"]}",
       with([](ExtensionsState& s) { s.disabled = {"x"}; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText(path_, c.text);
    std::vector<std::string> notices;
    EXPECT_EQ(ReadBack(path_, &notices), c.expected);
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(ReadText(path_), c.text);
  }
}

// Text that is not one JSON object is moved aside under ".damaged", replacing an older one, and
// the notice says where it went; every member keeps its default.
TEST_F(ExtensionsStateFile, MovesADamagedFileAsideWithTheNotice) {
  const char* const texts[] = {
      "[\"disabled\"]",                   // valid JSON, not an object
      "\"text\"",                         // likewise
      "{\"disabled\": [\"a\"]} // note",  // a comment
      "{\"disabled\": [\"a\"]} {}",       // trailing text
      "{\"disabled\": [\"a\"]",           // cut short
      "",                                 // empty
      "{\"disabled\": [\"\xff\"]}",       // not UTF-8
  };
  const fs::path aside = folder_.path() / "extensions.json.damaged";
  WriteText(aside, "an older damaged file");
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    WriteText(path_, text);
    std::vector<std::string> notices{"an earlier notice"};
    EXPECT_EQ(ReadBack(path_, &notices), ExtensionsState{});
    EXPECT_EQ(notices, (std::vector<std::string>{"an earlier notice",
                                                 kDamagedNotice + ("It is kept as " + aside.string() + ".")}));
    EXPECT_EQ(ReadText(aside), text);
    EXPECT_FALSE(fs::exists(path_));
  }
  // Nothing is written until the first change; then a whole new file takes the place.
  ExtensionsState changed;
  changed.reloadOnChange = true;
  ASSERT_TRUE(scripting::WriteExtensionsState(path_, changed).has_value());
  EXPECT_EQ(ReadBack(path_), changed);
}

// A damaged file that cannot be moved aside stays, and the notice says it will be replaced.
TEST_F(ExtensionsStateFile, SaysSoWhenADamagedFileCannotBeMovedAside) {
  fs::create_directories(folder_.path() / "extensions.json.damaged" / "inside");
  WriteText(path_, "not json");
  std::vector<std::string> notices;
  EXPECT_EQ(ReadBack(path_, &notices), ExtensionsState{});
  ASSERT_EQ(notices.size(), 1u);
  const std::string start = std::string(kDamagedNotice) + "It couldn't be kept aside, so it will be replaced: ";
  EXPECT_TRUE(notices[0].starts_with(start)) << notices[0];
  EXPECT_GT(notices[0].size(), start.size());
  EXPECT_EQ(ReadText(path_), "not json");
}

// What is not a damaged file of its own gives the defaults silently and is left where it is:
// no path, no file, a folder, a pipe (never waited on), damaged text behind a link.
TEST_F(ExtensionsStateFile, LeavesWhatIsNoDamagedFileOfItsOwnAlone) {
  enum class Kind { NoPath, Missing, Folder, Fifo, LinkToDamaged };
  const Kind kinds[] = {Kind::NoPath, Kind::Missing, Kind::Folder, Kind::Fifo, Kind::LinkToDamaged};
  for (const Kind kind : kinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    testing_support::ScratchFolder folder("plenora_extensions_state");
    fs::path path = folder.path() / "extensions.json";
    switch (kind) {
      case Kind::NoPath:
        path.clear();
        break;
      case Kind::Missing:
        break;
      case Kind::Folder:
        fs::create_directory(path);
        break;
      case Kind::Fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);  // no writer: a blocking open would hang
        break;
      case Kind::LinkToDamaged:
        WriteText(folder.path() / "elsewhere.json", "[1]");
        fs::create_symlink("elsewhere.json", path);
        break;
    }
    const std::vector<std::string> before = Names(folder.path());
    std::vector<std::string> notices;
    EXPECT_EQ(ReadBack(path, &notices), ExtensionsState{});
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(Names(folder.path()), before);
  }
}

// Without a data folder nothing is written; a missing parent folder is made; a save into a
// read-only folder fails with the temporary's path and keeps the old file, with no temporary.
TEST_F(ExtensionsStateFile, SavesMakeTheFolderOrKeepTheOldFile) {
  EXPECT_TRUE(scripting::WriteExtensionsState(fs::path(), EveryMember()).has_value());

  const fs::path nested = folder_.path() / "data" / "more" / "extensions.json";
  ASSERT_TRUE(scripting::WriteExtensionsState(nested, EveryMember()).has_value());
  EXPECT_EQ(ReadBack(nested), EveryMember());

  ASSERT_TRUE(scripting::WriteExtensionsState(path_, ExtensionsState{}).has_value());
  fs::permissions(folder_.path(), fs::perms(0555));
  std::expected<void, std::string> saved;
  {
    testing_support::WithoutPermissionOverride bound;
    if (!bound.Binds()) {
      fs::permissions(folder_.path(), fs::perms(0755));
      GTEST_SKIP() << "permissions do not bind this process";
    }
    saved = scripting::WriteExtensionsState(path_, EveryMember());
  }
  fs::permissions(folder_.path(), fs::perms(0755));
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), "Could not write " + path_.string() + ".tmp");
  EXPECT_EQ(ReadText(path_), kNothingChosen);
  EXPECT_EQ(Names(folder_.path()), (std::vector<std::string>{"data", "extensions.json"}));
}

// An id that is not UTF-8 (a folder named with byte 0xFF) never makes a save fail: it is written
// with U+FFFD in its place and read back so.
TEST_F(ExtensionsStateFile, SavesIdsThatAreNotUtf8WithTheReplacementCharacter) {
  ExtensionsState state;
  state.disabled = {"plugin\xff"};
  state.granted["plugin\xff"] = PluginPermissions{true, false, {}};
  state.installed["folder\xfe"] = "digest\xff";
  ASSERT_TRUE(scripting::WriteExtensionsState(path_, state).has_value());
  ExtensionsState expected;
  expected.disabled = {"plugin\xef\xbf\xbd"};
  expected.granted["plugin\xef\xbf\xbd"] = PluginPermissions{true, false, {}};
  expected.installed["folder\xef\xbf\xbd"] = "digest\xef\xbf\xbd";
  std::vector<std::string> notices;
  EXPECT_EQ(ReadBack(path_, &notices), expected);
  EXPECT_TRUE(notices.empty());
}

// A process saving in a loop, killed at a random moment 60 times: the file is always the old
// state or the new one whole, as Python's own JSON reader sees it, and the temporaries of killed
// saves do not pile up: each save removes those of the saves killed before it.
TEST_F(ExtensionsStateFile, ASaveKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
  ExtensionsState oldState = EveryMember();
  oldState.catalogUrl = "old";
  ExtensionsState newState = EveryMember();
  newState.catalogUrl = "new";
  // Large enough that a save spends time writing, not only moving.
  for (int i = 0; i < 20000; ++i) newState.disabled.insert("plugin-" + std::to_string(i));
  ASSERT_TRUE(scripting::WriteExtensionsState(path_, oldState).has_value());
  const std::string oldText = ReadText(path_);
  const fs::path kept = folder_.path() / "kept";
  fs::create_directory(kept);

  std::mt19937 random(111);
  std::uniform_int_distribution<int> delay(0, 30000);
  constexpr int kRounds = 60;
  std::vector<std::string> paths;
  for (int round = 0; round < kRounds; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) static_cast<void>(scripting::WriteExtensionsState(path_, i % 2 == 0 ? newState : oldState));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const fs::path copy = kept / ("round-" + std::to_string(round) + ".json");
    fs::copy_file(path_, copy);
    paths.push_back(copy.string());
    std::size_t temporaries = 0;
    for (const std::string& name : Names(folder_.path())) temporaries += name.starts_with("extensions.json.tmp");
    ASSERT_LE(temporaries, 1u) << "round " << round;
  }
  std::vector<std::string> arguments = {
      "-c",
      "import json, sys\n"
      "for path in sys.argv[1:]:\n"
      "    with open(path, encoding='utf-8') as f:\n"
      "        state = json.load(f)\n"
      "    print(state['catalog'] if isinstance(state, dict) else 'not an object')\n"};
  arguments.insert(arguments.end(), paths.begin(), paths.end());
  testing_support::ChildProcess reader("python3", arguments);
  int seenNew = 0;
  for (int round = 0; round < kRounds; ++round) {
    const std::optional<std::string> catalog = reader.ReadLine();
    ASSERT_TRUE(catalog.has_value()) << "round " << round << " did not parse";
    ASSERT_TRUE(*catalog == "old" || *catalog == "new") << "round " << round << ": " << *catalog;
    seenNew += *catalog == "new";
    const std::string text = ReadText(paths[static_cast<std::size_t>(round)]);
    EXPECT_EQ(text == oldText, *catalog == "old") << "round " << round;
  }
  EXPECT_TRUE(WIFEXITED(reader.Wait()));
  std::printf("kills that left the new state: %d of %d\n", seenNew, kRounds);

  ASSERT_TRUE(scripting::WriteExtensionsState(path_, oldState).has_value());
  EXPECT_EQ(Names(folder_.path()), (std::vector<std::string>{"extensions.json", "kept"}));
}

}  // namespace
