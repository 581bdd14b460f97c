// The host installing packages: the folder each gets, what is recorded and saved before the
// files are written, the replaced plugin's stop and restart, every failure's sentence with the
// state it leaves, and hostile packages that change nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "scripting/ExtensionsState.h"
#include "scripting/PluginDiscovery.h"
#include "scripting/PluginInstall.h"
#include "scripting/PluginPackage.h"
#include "scripting/packages/PackageFiles.h"
#include "support/PluginHostTesting.h"

namespace scripting_testing {
namespace {

namespace fs = std::filesystem;
using Outcome = std::expected<void, scripting::ScriptError>;

class PluginInstallHostTest : public PluginHostTest {
 protected:
  PluginInstallHostTest() { Impl().statePath = StatePath(); }

  fs::path StatePath() const { return scratch_.path() / "extensions.json"; }
  fs::path Plugins() const { return scratch_.path() / "plugins"; }

  /// A checked package of `id` at `version` whose activation registers `command` and whose
  /// deactivation shows "bye"; `permissions` is the manifest's permissions member, if any.
  static scripting::PluginPackage Package(const std::string& id, const std::string& version, const std::string& command,
                                          const std::string& permissions = "", const std::string& activateBody = "") {
    const std::string manifest = R"({"id":")" + id + R"(","name":"Plugin )" + id + R"(","version":")" + version +
                                 R"(","apiVersion":1)" + permissions + "}";
    std::vector<scripting::PackageFile> files = {
        {"plugin.json", manifest},
        {"index.js", Activating(command, activateBody) +
                         "export function deactivate() { globalThis.pluginContext.showMessage('bye'); }\n"}};
    auto package = scripting::CheckPackageFiles(std::move(files));
    EXPECT_TRUE(package) << (package ? "" : package.error());
    return package ? std::move(*package) : scripting::PluginPackage{};
  }
  Outcome Install(const scripting::PluginPackage& package) { return host_.Install(taskHost_, package, Plugins(), {}); }
  static std::string MessageOf(const Outcome& outcome) {
    if (outcome) return "";
    return std::to_string(outcome.error().kind) + ": " + FirstLine(outcome.error().message);
  }
  std::size_t Byes(std::uint64_t index) {
    const std::vector<std::string> calls = doubles_[index].CallsTo("showMessage");
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), "showMessage(\"bye\")"));
  }
  /// The four recorded members, as the state file holds them.
  scripting::ExtensionsState Recorded() {
    return FourOf(
        scripting::ExtensionsState{Impl().disabled, Impl().granted, {}, false, Impl().pins, Impl().installed, {}});
  }
  scripting::ExtensionsState Saved() {
    std::vector<std::string> notices;
    return FourOf(scripting::ReadExtensionsState(StatePath(), notices));
  }
  static scripting::ExtensionsState FourOf(scripting::ExtensionsState state) {
    state.openPanels.clear();
    state.reloadOnChange = false;
    state.catalogUrl.clear();
    return state;
  }
  /// Every entry under `folder` with a file's bytes (a folder as "/").
  static std::map<std::string, std::string> Tree(const fs::path& folder) {
    std::map<std::string, std::string> tree;
    std::error_code error;
    for (fs::recursive_directory_iterator walk(folder, error), end; !error && walk != end; walk.increment(error)) {
      const std::string name = walk->path().lexically_relative(folder).generic_string();
      if (walk->is_directory()) {
        tree[name] = "/";
      } else {
        std::ifstream in(walk->path(), std::ios::binary);
        tree[name] = std::string(std::istreambuf_iterator<char>(in), {});
      }
    }
    return tree;
  }
};

TEST_F(PluginInstallHostTest, ABuiltInIdIsRefusedAndNothingIsTouched) {
  const Files files = {{"plugin.json", Manifest("core")}, {"index.js", Activating("c")}};
  Load({{"plenora-plugins/core", Manifest("core"), files}});
  ASSERT_TRUE(Runs(0));
  const Outcome outcome = Install(Package("core", "2.0", "c"));
  EXPECT_EQ(MessageOf(outcome), "4: Plugin core is built into Plenora and can't be replaced");
  EXPECT_FALSE(fs::exists(StatePath()));
  EXPECT_FALSE(fs::exists(Plugins()));
  EXPECT_TRUE(Runs(0));
  EXPECT_EQ(Record(0).status.generation, 1u);
  EXPECT_EQ(Byes(0), 0u);
}

// A new plugin gets the first folder name that is free; each is recorded under its own name.
TEST_F(PluginInstallHostTest, ANewPluginTakesTheFirstFreeFolderName) {
  fs::create_directories(Plugins() / "my-plugin");
  for (const std::string name : {"my-plugin-2", "my-plugin-3"}) {
    SCOPED_TRACE(name);
    Impl().plugins.clear();
    const scripting::PluginPackage package = Package("my-plugin", "1.0", "hello");
    ASSERT_EQ(MessageOf(Install(package)), "");
    ASSERT_EQ(Impl().plugins.size(), 1u);
    EXPECT_EQ(Record(0).status.folder, Plugins() / name);
    EXPECT_TRUE(Runs(0));
    EXPECT_EQ(CommandIds(0), std::vector<std::string>{"hello"});
    EXPECT_TRUE(Record(0).status.packageInstalled);
    EXPECT_EQ(Record(0).status.filesDigest, package.digest);
    EXPECT_EQ(Impl().installed.at(name), package.digest);
    EXPECT_EQ(Saved(), Recorded());
  }
  EXPECT_EQ(Tree(Plugins() / "my-plugin"), (std::map<std::string, std::string>{}));
}

// Reinstalling a running plugin writes over its own folder after its deactivation; both
// versions stay pinned, and 1.0 again with other contents replaces the digest of 1.0.
TEST_F(PluginInstallHostTest, ReinstallingReplacesTheRunningPluginInItsFolder) {
  const scripting::PluginPackage first = Package("p", "1.0", "one");
  ASSERT_EQ(MessageOf(Install(first)), "");
  const fs::path folder = Record(0).status.folder;
  EXPECT_EQ(Record(0).status.generation, 1u);

  const scripting::PluginPackage second = Package("p", "1.1", "two");
  ASSERT_EQ(MessageOf(Install(second)), "");
  EXPECT_EQ(Impl().plugins.size(), 1u);
  EXPECT_EQ(Byes(0), 1u);
  EXPECT_EQ(Record(0).status.generation, 2u);
  EXPECT_EQ(Record(0).status.folder, folder);
  EXPECT_EQ(CommandIds(0), std::vector<std::string>{"two"});
  EXPECT_EQ(Impl().pins.at("p"), (std::map<std::string, std::string>{{"1.0", first.digest}, {"1.1", second.digest}}));

  const scripting::PluginPackage again = Package("p", "1.0", "three");
  ASSERT_NE(again.digest, first.digest);
  ASSERT_EQ(MessageOf(Install(again)), "");
  EXPECT_EQ(Byes(0), 2u);
  EXPECT_EQ(Record(0).status.generation, 3u);
  EXPECT_EQ(CommandIds(0), std::vector<std::string>{"three"});
  EXPECT_EQ(Impl().pins.at("p"), (std::map<std::string, std::string>{{"1.0", again.digest}, {"1.1", second.digest}}));
  EXPECT_EQ(Impl().installed, (std::map<std::string, std::string>{{"p", again.digest}}));
  EXPECT_EQ(Saved(), Recorded());
}

// Declared permissions are granted by installing; a package declaring none keeps the grant.
TEST_F(PluginInstallHostTest, DeclaredPermissionsAreGrantedAndNoneKeepTheGrant) {
  ASSERT_EQ(MessageOf(Install(Package("net", "1.0", "c", R"(,"permissions":{"network":["example.com"]})"))), "");
  const scripting::PluginPermissions declared{false, false, {"example.com"}};
  EXPECT_EQ(Impl().granted.at("net"), declared);
  EXPECT_EQ(Record(0).status.permissions, declared);

  ASSERT_EQ(MessageOf(Install(Package("net", "1.1", "c"))), "");
  EXPECT_EQ(Impl().granted.at("net"), declared);
  EXPECT_EQ(Saved(), Recorded());
}

TEST_F(PluginInstallHostTest, InstallingTurnsAPluginOn) {
  ASSERT_EQ(MessageOf(Install(Package("off", "1.0", "c"))), "");
  ASSERT_TRUE(host_.SetEnabled(taskHost_, "off", false, {}));
  EXPECT_FALSE(Runs(0));
  ASSERT_EQ(MessageOf(Install(Package("off", "1.1", "c"))), "");
  EXPECT_TRUE(Record(0).status.enabled);
  EXPECT_TRUE(Runs(0));
  EXPECT_FALSE(Impl().disabled.contains("off"));
  EXPECT_FALSE(Saved().disabled.contains("off"));
}

// A state file that can't be written: the install fails before any file is touched, the
// recorded state is as before and the old plugin runs again.
TEST_F(PluginInstallHostTest, AnUnsavableStateLeavesTheFolderAndRestartsTheOldPlugin) {
  ASSERT_EQ(MessageOf(Install(Package("p", "1.0", "one"))), "");
  const scripting::ExtensionsState before = Recorded();
  const std::map<std::string, std::string> tree = Tree(Plugins());
  // A file where the state file's folder should be (tests run as root: no read-only folder).
  Write(scratch_.path() / "blocked", "");
  Impl().statePath = scratch_.path() / "blocked" / "extensions.json";

  const Outcome outcome = Install(Package("p", "1.1", "two", R"(,"permissions":{"files.dialog":true})"));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, 4u);
  EXPECT_TRUE(outcome.error().message.starts_with("Could not install Plugin p: its record couldn't be saved: "))
      << outcome.error().message;
  EXPECT_GT(outcome.error().message.size(),
            std::string("Could not install Plugin p: its record couldn't be saved: ").size());
  EXPECT_EQ(Recorded(), before);
  EXPECT_EQ(Tree(Plugins()), tree);
  EXPECT_EQ(Byes(0), 1u);
  EXPECT_TRUE(Runs(0));
  EXPECT_EQ(Record(0).status.generation, 2u);
  EXPECT_EQ(CommandIds(0), std::vector<std::string>{"one"});
  EXPECT_FALSE(Record(0).status.error);
}

// A data folder that can't be written (no write permission; root writes anyway, so the test
// above stands in for it there): the state can't be saved, so the install fails with the
// save's error before any file is written; the data folder holds what it held and the old
// plugin runs again.
TEST_F(PluginInstallHostTest, AReadOnlyDataFolderLeavesItUntouchedAndRestartsTheOldPlugin) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  ASSERT_EQ(MessageOf(Install(Package("p", "1.0", "one"))), "");
  const scripting::ExtensionsState before = Recorded();
  const std::map<std::string, std::string> tree = Tree(scratch_.path());
  const fs::path data = scratch_.path();
  fs::permissions(data, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  struct Writable {
    fs::path folder;
    ~Writable() { fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add); }
  } writable{data};

  const Outcome outcome = Install(Package("p", "1.1", "two", R"(,"permissions":{"files.dialog":true})"));
  EXPECT_EQ(MessageOf(outcome), "4: Could not install Plugin p: its record couldn't be saved: Could not write " +
                                    (StatePath().string() + ".tmp"));
  EXPECT_EQ(Recorded(), before);
  EXPECT_EQ(Saved(), before);
  EXPECT_EQ(Tree(data), tree);
  EXPECT_EQ(Byes(0), 1u);
  EXPECT_TRUE(Runs(0));
  EXPECT_EQ(Record(0).status.generation, 2u);
  EXPECT_EQ(CommandIds(0), std::vector<std::string>{"one"});
  EXPECT_FALSE(Record(0).status.error);
}

// Hostile packages, as the install confirmation hands them on: written by Python's zipfile,
// each is refused by the package reader, so nothing reaches Install; paths that leave the
// folder in a package made without the reader are refused by Install before any file is
// written. The tree of the data folder (the state file, the plugins folder and the archives)
// is the same before and after, the recorded state too, and nothing appears beside it.
TEST_F(PluginInstallHostTest, HostilePackagesAreRefusedAndNothingOutsideIsTouched) {
  ASSERT_EQ(MessageOf(Install(Package("p", "1.0", "one"))), "");
  const fs::path zips = scratch_.path() / "zips";
  fs::create_directories(zips);
  packagetest::RunPython(scratch_.path() / "zips", R"(import os, sys, zipfile
out = sys.argv[1]
manifest = '{"id": "h", "name": "Hostile", "version": "1.0", "apiVersion": 1}'

def archive(name, extra, plugin_json=manifest, compression=zipfile.ZIP_STORED):
    with zipfile.ZipFile(os.path.join(out, name), "w", compression) as z:
        z.writestr("plugin.json", plugin_json)
        z.writestr("index.js", "export function activate() {}\n")
        extra(z)

archive("dotdot.zip", lambda z: z.writestr(zipfile.ZipInfo("../x.js"), "x"))
archive("absolute.zip", lambda z: z.writestr(zipfile.ZipInfo("/abs.js"), "x"))
archive("drive.zip", lambda z: z.writestr(zipfile.ZipInfo("C:\\x.js"), "x"))

def link(z):
    info = zipfile.ZipInfo("lib.js")
    info.create_system = 3
    info.external_attr = 0o120777 << 16
    z.writestr(info, "../../x.js")
archive("link.zip", link)

def many(z):
    for i in range(4095):
        z.writestr("d%d/f%d.js" % (i % 50, i), "")
archive("too-many.zip", many)

def large(z):
    with z.open("zeros.bin", "w") as f:
        for _ in range(257):
            f.write(bytes(1 << 20))
archive("large.zip", large, compression=zipfile.ZIP_DEFLATED)
archive("array.zip", lambda z: None, plugin_json="[1]")
)",
                         {zips.string()});
  ASSERT_TRUE(fs::exists(StatePath()));
  const std::map<std::string, std::string> tree = Tree(scratch_.path());
  const scripting::ExtensionsState recorded = Recorded();
  const std::string beside = (scratch_.path().parent_path() / "x.js").string();
  const bool besideBefore = fs::exists(beside);

  struct Case {
    const char* archive;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"dotdot.zip", "The archive's path '../x.js' leaves its folder"},
      {"absolute.zip", "The archive's path '/abs.js' leaves its folder"},
      {"drive.zip", "The archive's path 'C:\\x.js' leaves its folder"},
      {"link.zip", "The archive's 'lib.js' is a symbolic link, which isn't supported"},
      {"too-many.zip", "The archive holds more than 4096 files"},
      {"large.zip", "The archive unpacks to more than 256 MB"},
      {"array.zip", "plugin.json is invalid: plugin.json is not a JSON object"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.archive);
    const std::expected<scripting::PluginPackage, std::string> package =
        scripting::LoadPluginPackage(zips / row.archive);
    ASSERT_FALSE(package.has_value());
    EXPECT_EQ(package.error(), row.message);
  }

  const scripting::PluginPackage good = Package("h", "1.0", "c");
  for (const std::string path : {"../x.js", "/abs.js", "lib/../../x.js", "lib//x.js"}) {
    SCOPED_TRACE(path);
    scripting::PluginPackage hostile = good;
    hostile.files.push_back({path, "x"});
    hostile.digest = scripting::HashPluginFiles(hostile.files);
    EXPECT_EQ(MessageOf(Install(hostile)),
              "4: Could not install Plugin h: Could not write " + (Plugins() / "h").string() + "/" + path);
    EXPECT_EQ(Impl().plugins.size(), 1u);
    EXPECT_EQ(Recorded(), recorded);
  }
  EXPECT_EQ(Tree(scratch_.path()), tree);
  EXPECT_EQ(Saved(), recorded);
  EXPECT_EQ(fs::exists(beside), besideBefore);
  EXPECT_FALSE(fs::exists("/abs.js"));
  EXPECT_TRUE(Runs(0));
  EXPECT_EQ(Record(0).status.generation, 1u);
}

// Files that can't be written: the recorded state is put back and saved again.
TEST_F(PluginInstallHostTest, UnwritableFilesPutTheRecordBack) {
  ASSERT_EQ(MessageOf(Install(Package("p", "1.0", "one"))), "");
  const scripting::ExtensionsState before = Recorded();
  // The plugin's folder cannot be replaced while its parent is not a folder.
  const fs::path folder = Record(0).status.folder;
  const Outcome outcome = [&] {
    Impl().plugins.clear();
    Write(scratch_.path() / "file", "");
    return host_.Install(taskHost_, Package("q", "1.0", "two"), scratch_.path() / "file", {});
  }();
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(outcome.error().message.starts_with("Could not install Plugin q: Could not ")) << outcome.error().message;
  EXPECT_EQ(Recorded(), before);
  EXPECT_EQ(Saved(), before);
  EXPECT_TRUE(Impl().plugins.empty());
  EXPECT_TRUE(fs::exists(folder / ".plenora-install"));
}

// An entry module that throws: the files stay installed and recorded; the status shows why.
TEST_F(PluginInstallHostTest, AThrowingEntryKeepsTheFilesAndShowsTheError) {
  const scripting::PluginPackage package = Package("bad", "1.0", "c", "", "  throw new Error('boom');");
  const Outcome outcome = Install(package);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(MessageOf(outcome), "4: Error: boom");
  ASSERT_EQ(Impl().plugins.size(), 1u);
  EXPECT_FALSE(Runs(0));
  ASSERT_TRUE(Record(0).status.error);
  EXPECT_EQ(*Record(0).status.error, outcome.error().message);
  EXPECT_EQ(Impl().installed.at("bad"), package.digest);
  EXPECT_EQ(Saved(), Recorded());
  EXPECT_EQ(scripting::ReadFileText(Plugins() / "bad" / ".plenora-install", 1024), package.digest);
  EXPECT_TRUE(fs::exists(Plugins() / "bad" / "index.js"));
}

// The process is killed after the state file records the new package and before its files are
// written (the child waits on the install lock that this process holds). At the next start,
// after recovery, the old files differ from the record and are refused; installing again runs.
TEST_F(PluginInstallHostTest, AKillBetweenTheRecordAndTheFilesNeverRunsTheOldFiles) {
  ASSERT_EQ(MessageOf(Install(Package("p", "1.0", "one"))), "");
  const std::map<std::string, std::string> oldTree = Tree(Plugins() / "p");
  const scripting::PluginPackage next = Package("p", "1.1", "two");
  {
    std::optional<platform::FileLock> lock = scripting::LockInstalls(Plugins());
    ASSERT_TRUE(lock);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      static_cast<void>(Install(next));
      ::_exit(3);  // the lock was not waited for
    }
    // Until the child has saved the record; it then waits on the lock until it is killed.
    bool recorded = false;
    int status = 0;
    while (!recorded) {
      ASSERT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the child ended before it was killed";
      const auto installed = Saved().installed;
      recorded = installed.contains("p") && installed.at("p") == next.digest;
      if (!recorded) ::usleep(1000);
    }
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
  }
  EXPECT_EQ(Tree(Plugins() / "p"), oldTree);

  // The next start: recovery, then discovery and the load of what is found.
  static_cast<void>(scripting::RecoverInstallJournals(Plugins()));
  scripting::PluginHost restarted(&runtime_, {}, StatePath(), {});
  std::map<std::uint64_t, PluginDouble> restartedDoubles;
  scripting::PluginHostTesting::Impl(restarted).nativeIndex = [&](std::uint64_t index) -> const void* {
    return &restartedDoubles[index];
  };
  restarted.Load(taskHost_, scripting::DiscoverPluginFolders(Plugins()), {});
  std::vector<scripting::PluginStatus> statuses = restarted.Statuses();
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0].error, "Its files changed since it was installed; install it again");
  EXPECT_TRUE(statuses[0].packageInstalled);
  EXPECT_TRUE(statuses[0].commands.empty());
  EXPECT_TRUE(restartedDoubles.empty());

  ASSERT_TRUE(restarted.Install(taskHost_, next, Plugins(), {}));
  EXPECT_FALSE(restarted.Statuses()[0].error);
  ASSERT_EQ(restartedDoubles.size(), 1u);
  EXPECT_EQ(restartedDoubles.begin()->second.commands, std::vector<std::string>{"two"});
}

}  // namespace
}  // namespace scripting_testing
