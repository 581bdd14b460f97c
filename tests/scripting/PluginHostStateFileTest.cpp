// The plugin host and "extensions.json": what construction reads from it, what each saved choice
// writes back, and a host without a state file.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "scripting/ExtensionsState.h"
#include "support/PluginHostTesting.h"

namespace scripting_testing {
namespace {

namespace fs = std::filesystem;

class PluginHostStateFileTest : public PluginHostTest {
 protected:
  fs::path StatePath() { return scratch_.path() / "extensions.json"; }

  /// A host on `statePath` whose plugins answer natives through doubles of their own.
  std::unique_ptr<scripting::PluginHost> MakeHost(const fs::path& statePath) {
    auto host = std::make_unique<scripting::PluginHost>(&runtime_, fs::path(), statePath, fs::path());
    // Every run gets a double of its own; map nodes keep their addresses.
    scripting::PluginHostTesting::Impl(*host).nativeIndex = [this](std::uint64_t) -> const void* {
      return &hostDoubles_[hostDoubles_.size()];
    };
    return host;
  }
  std::map<std::uint64_t, PluginDouble> hostDoubles_;

  /// A state file turning "off" off, granting "asks" its data folder, with every other member set.
  scripting::ExtensionsState Written() {
    scripting::ExtensionsState state;
    state.disabled = {"off", "gone"};
    state.granted["asks"] = scripting::PluginPermissions{false, true, {}};
    state.openPanels = {"asks/panel"};
    state.reloadOnChange = true;
    state.pins["asks"]["1.0"] = std::string(64, 'a');
    // A folder no test loads: an entry for a loaded folder would have its files verified.
    state.installed["elsewhere"] = std::string(64, 'b');
    state.catalogUrl = "https://catalog.example/plugins.json";
    EXPECT_TRUE(scripting::WriteExtensionsState(StatePath(), state));
    return state;
  }

  scripting::ExtensionsState Read() {
    std::vector<std::string> notices;
    scripting::ExtensionsState state = scripting::ReadExtensionsState(StatePath(), notices);
    EXPECT_TRUE(notices.empty());
    return state;
  }

  /// Two plugins: "asks" declares the data folder, "off" declares nothing.
  std::vector<scripting::PluginFolder> Folders() {
    return {Folder("asks", Manifest("asks", R"(,"permissions":{"files.pluginData":true})"),
                   {{"index.js", Activating("c")}}),
            Folder("off", Manifest("off"), {{"index.js", Activating("c")}})};
  }
};

TEST_F(PluginHostStateFileTest, ConstructionReadsTheChoicesAndLoadFollowsThem) {
  const scripting::ExtensionsState written = Written();
  auto hostOwned = MakeHost(StatePath());
  scripting::PluginHost& host = *hostOwned;
  scripting::PluginHost::Impl& impl = scripting::PluginHostTesting::Impl(host);
  EXPECT_EQ(impl.disabled, written.disabled);
  EXPECT_EQ(impl.granted, written.granted);
  EXPECT_EQ(impl.openPanels, written.openPanels);
  EXPECT_TRUE(impl.reloadOnChange);
  EXPECT_EQ(impl.pins, written.pins);
  EXPECT_EQ(impl.installed, written.installed);
  EXPECT_EQ(impl.catalogUrl, written.catalogUrl);
  EXPECT_TRUE(impl.notices.empty());

  host.Load(taskHost_, Folders(), {});
  ASSERT_EQ(impl.plugins.size(), 2u);
  EXPECT_TRUE(impl.plugins[0]->status.enabled);
  EXPECT_TRUE(impl.plugins[0]->instance.engine);
  EXPECT_EQ(impl.plugins[0]->status.permissions, (scripting::PluginPermissions{false, true, {}}));
  EXPECT_FALSE(impl.plugins[1]->status.enabled);
  EXPECT_FALSE(impl.plugins[1]->instance.engine);
}

TEST_F(PluginHostStateFileTest, EachSavedChoiceWritesTheWholeState) {
  scripting::ExtensionsState expected = Written();
  auto hostOwned = MakeHost(StatePath());
  scripting::PluginHost& host = *hostOwned;
  host.Load(taskHost_, Folders(), {});

  ASSERT_TRUE(host.SetEnabled(taskHost_, "off", true, {}));
  expected.disabled.erase("off");
  EXPECT_EQ(Read(), expected);

  ASSERT_TRUE(host.SetEnabled(taskHost_, "asks", false, {}));
  expected.disabled.insert("asks");
  EXPECT_EQ(Read(), expected);

  ASSERT_TRUE(host.SetPermissionsGranted(taskHost_, "asks", false, {}));
  expected.granted.clear();
  EXPECT_EQ(Read(), expected);

  // A later host starts from what the earlier one saved.
  auto again = MakeHost(StatePath());
  EXPECT_EQ(scripting::PluginHostTesting::Impl(*again).disabled, expected.disabled);
  EXPECT_TRUE(scripting::PluginHostTesting::Impl(*again).granted.empty());
}

TEST_F(PluginHostStateFileTest, AFailedSaveIsTheChangesSentence) {
  // A folder in the state file's place cannot be replaced by a file.
  fs::create_directories(StatePath() / "inside");
  auto hostOwned = MakeHost(StatePath());
  scripting::PluginHost& host = *hostOwned;
  host.Load(taskHost_, Folders(), {});
  const auto changed = host.SetEnabled(taskHost_, "off", false, {});
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().kind, 4u);
  EXPECT_TRUE(changed.error().message.starts_with(
      "The change to Plugin off applies now, but couldn't be saved, so it won't last after a restart: "))
      << changed.error().message;
  EXPECT_FALSE(host.SaveState());
  // The change itself holds.
  EXPECT_TRUE(scripting::PluginHostTesting::Impl(host).disabled.contains("off"));
}

TEST_F(PluginHostStateFileTest, ADamagedFileIsANoticeAndNothingIsKept) {
  Write(StatePath(), "{\"disabled\": [\"off\"");
  auto hostOwned = MakeHost(StatePath());
  scripting::PluginHost& host = *hostOwned;
  scripting::PluginHost::Impl& impl = scripting::PluginHostTesting::Impl(host);
  EXPECT_EQ(impl.notices.size(), 1u);
  EXPECT_TRUE(impl.disabled.empty());
  host.Load(taskHost_, Folders(), {});
  EXPECT_TRUE(impl.plugins[1]->status.enabled);
  EXPECT_TRUE(impl.plugins[1]->instance.engine);
}

TEST_F(PluginHostStateFileTest, WithoutAStatePathNothingIsWritten) {
  auto hostOwned = MakeHost({});
  scripting::PluginHost& host = *hostOwned;
  host.Load(taskHost_, Folders(), {});
  EXPECT_TRUE(host.SetEnabled(taskHost_, "off", false, {}));
  EXPECT_TRUE(host.SetPermissionsGranted(taskHost_, "asks", true, {}));
  EXPECT_TRUE(host.SaveState());
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(scratch_.path())) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"asks", "off"}));
}

}  // namespace
}  // namespace scripting_testing
