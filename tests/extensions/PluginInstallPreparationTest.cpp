// Install preparation and the install preview: the chosen package read and checked, refused
// with the message line's sentence or kept as the one pending install; the preview's rows
// against the real host's catalog and recorded digests; and the package installed is the
// object the preview described, however the files on disk changed since.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "extensions/PluginInstallPreparation.h"
#include "scripting/PluginPackage.h"
#include "support/HostRig.h"

namespace {

namespace fs = std::filesystem;
using extensions::InstalledPluginFacts;
using extensions_testing::HostRig;
using extensions_testing::WriteFiles;

// `extra` is pasted in just before the closing brace, so it must be empty or begin with a comma.
// Nothing is escaped: a quote or backslash in `id` or `version` would break the JSON.
std::string Manifest(const std::string& id, const std::string& version, const std::string& extra = "") {
  return R"({"id":")" + id + R"(","name":"Name of )" + id + R"(","version":")" + version +
         R"(","author":"Ada","description":"Does things.","apiVersion":1)" + extra + "}";
}

/// A plugin folder under `root` named `folder`.
fs::path PluginFolder(const fs::path& root, const std::string& folder, const std::string& manifest,
                      const std::string& code = "export function activate() {}\n") {
  WriteFiles(root / folder, {{"plugin.json", manifest}, {"index.js", code}});
  return root / folder;
}

/// Every regular file under `folder` with its bytes, by "/"-separated relative path; the
/// installer's own hidden marker left out.
std::map<std::string, std::string> FilesUnder(const fs::path& folder) {
  // A sorted map makes the result independent of the order in which the directory is walked, which
  // the standard leaves open, so two folders can be compared with ==.
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).generic_string();
    if (!entry.is_regular_file() || scripting::IsHiddenPackagePath(name)) continue;
    // Binary mode keeps the bytes as they are; text mode could translate line ends on some
    // platforms and make equal files look different.
    std::ifstream in(entry.path(), std::ios::binary);
    files[name] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// The in-memory counterpart of FilesUnder. Both use relative paths as keys and file contents as
// values, so a package can be compared directly with the folder it was installed to.
std::map<std::string, std::string> FilesOf(const scripting::PluginPackage& package) {
  std::map<std::string, std::string> files;
  for (const scripting::PackageFile& file : package.files) files[file.path] = file.contents;
  return files;
}

TEST(PluginInstallPreparation, TheInstallDialogIsAskedForOnlyWithLoadedPluginsAndAFolder) {
  struct Case {
    const char* name;
    bool loaded;
    fs::path folder;
    bool asked;
  };
  // Both conditions are needed: each of the first two cases lacks one of them, and the callback
  // must not be reached at all.
  const Case cases[] = {{"before plugins are loaded", false, "/data/plugins", false},
                        {"without a data folder", true, {}, false},
                        {"loaded, with a folder", true, "/data/plugins", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<extensions::PluginDialogRequest> asked;
    extensions::RequestInstallDialog(c.loaded, c.folder, [&asked](extensions::PluginDialogRequest request) {
      asked.push_back(std::move(request));
      return false;
    });
    // Has to be an ASSERT, because the lines below index `asked[0]`, which does not exist if no
    // request came.
    ASSERT_EQ(asked.size(), c.asked ? 1u : 0u);
    if (!c.asked) continue;
    EXPECT_EQ(asked[0].kind, extensions::PluginDialogKind::Install);
    EXPECT_EQ(asked[0].title, "Install plugin");
    EXPECT_TRUE(asked[0].filter.empty());
    EXPECT_TRUE(asked[0].path.empty());
  }
}

TEST(PluginInstallPreparation, RefusalsKeepTheEarlierPackageAndALaterOneReplacesIt) {
  testing_support::ScratchFolder scratch("plenora_install_prepare");
  // "tools" is listed twice, first as built in and then as not, so the result shows which entry
  // decides. "mine" is an ordinary installed plugin, and "first" is absent and therefore new.
  const std::vector<InstalledPluginFacts> installed = {{"other", "Other", "1", false},
                                                       {"tools", "Built-in Tools", "2", true},
                                                       {"tools", "Second entry", "3", false},
                                                       {"mine", "Mine", "0.1", false}};
  extensions::PendingInstall pending;
  ASSERT_TRUE(pending.Prepare(PluginFolder(scratch.path(), "first", Manifest("first", "1.0")), installed));
  ASSERT_TRUE(pending.Package());
  EXPECT_EQ(pending.Package()->manifest.id, "first");

  // The loader's own reason follows the prefix.
  const fs::path broken = scratch.path() / "broken";
  WriteFiles(broken, {{"index.js", "export function activate() {}\n"}});
  const auto missing = pending.Prepare(broken, installed);
  ASSERT_FALSE(missing);
  // Loads the same folder directly to learn the loader's reason, so the test checks the prefix and
  // that the reason is passed on, without fixing the loader's wording.
  const auto loaderReason = scripting::LoadPluginPackage(broken);
  ASSERT_FALSE(loaderReason);
  EXPECT_EQ(missing.error(), "Could not install the plugin: " + loaderReason.error());

  // A zip with a name that climbs out of the plugin's folder, written by Python's zipfile.
  const fs::path zip = scratch.path() / "climb.zip";
  // The manifest is put between single quotes in the Python source. That works because the JSON
  // from Manifest contains only double quotes and no line breaks.
  const std::string script = "import zipfile,sys\nwith zipfile.ZipFile(sys.argv[1],'w') as z:\n"
                             " z.writestr('plugin.json','" + Manifest("climb", "1") + "')\n"
                             " z.writestr('index.js','export function activate() {}')\n"
                             " z.writestr('../x.js','1')\n";
  // The stream is a temporary, destroyed at the end of this statement, so the script is flushed
  // and closed before python3 reads it. A named stream would still be open at that point.
  std::ofstream(scratch.path() / "zip.py") << script;
  // Needs python3 on the path and a shell that understands single quotes. The quotes allow spaces
  // in the scratch path, but not a single quote.
  ASSERT_EQ(std::system(("python3 '" + (scratch.path() / "zip.py").string() + "' '" + zip.string() + "'").c_str()), 0);
  const auto climbing = pending.Prepare(zip, installed);
  ASSERT_FALSE(climbing);
  EXPECT_TRUE(climbing.error().starts_with("Could not install the plugin: ")) << climbing.error();
  // The loader's wording is left open here; the check is only that some reason follows the prefix.
  EXPECT_GT(climbing.error().size(), std::string("Could not install the plugin: ").size());

  // The first entry with the id decides, and the message names it, not the package.
  const auto builtIn = pending.Prepare(PluginFolder(scratch.path(), "impostor", Manifest("tools", "9")), installed);
  ASSERT_FALSE(builtIn);
  EXPECT_EQ(builtIn.error(), "Built-in Tools is built into Plenora and can't be replaced.");
  ASSERT_TRUE(pending.Package());
  EXPECT_EQ(pending.Package()->manifest.id, "first");

  // An installed plugin that is not built in may be replaced; the newer package replaces the
  // pending one.
  ASSERT_TRUE(pending.Prepare(PluginFolder(scratch.path(), "mine", Manifest("mine", "0.2")) / "plugin.json", installed));
  EXPECT_EQ(pending.Package()->manifest.id, "mine");
}

TEST(PluginInstallPreparation, AnAnswerAlwaysEndsThePendingInstall) {
  testing_support::ScratchFolder scratch("plenora_install_answer");
  extensions::PendingInstall pending;
  EXPECT_FALSE(pending.Answer(true));  // nothing pending: nothing to install
  ASSERT_TRUE(pending.Prepare(PluginFolder(scratch.path(), "a", Manifest("a", "1")), {}));
  // Declining discards the package, so the later `true` finds nothing. If the package were kept, a
  // late or repeated confirmation would install what the user had turned down.
  EXPECT_FALSE(pending.Answer(false));
  EXPECT_FALSE(pending.Package());
  EXPECT_FALSE(pending.Answer(true));
  ASSERT_TRUE(pending.Prepare(PluginFolder(scratch.path(), "a", Manifest("a", "1")), {}));
  const auto package = pending.Answer(true);
  ASSERT_TRUE(package);
  EXPECT_EQ(package->manifest.id, "a");
  // Accepting hands the package to the caller and empties the slot, so one confirmation can't
  // install twice.
  EXPECT_FALSE(pending.Package());
}

TEST(PluginInstallPreview, DescribesThePackageAndWhatItReplaces) {
  testing_support::ScratchFolder scratch("plenora_install_preview");
  auto package = scripting::LoadPluginPackage(PluginFolder(
      scratch.path(), "net",
      Manifest("net", "2.0", R"(,"permissions":{"files.dialog":true,"network":["a.example.com","*.b.example.org"]})")));
  ASSERT_TRUE(package) << package.error();
  const std::string otherDigest(64, 'f');
  struct Case {
    const char* name;
    std::vector<InstalledPluginFacts> installed;
    std::uint32_t verdict;
    std::optional<std::string> pinned;
    std::optional<std::string> installedVersion;
    bool digestChanged;
    std::uint32_t status;
  };
  // For a repeated id the first entry gives the version, 1.5 and not 1.9. An installed plugin
  // without a version yields an empty string, which differs from no value, meaning not installed.
  // Verdicts 1 to 3 pass through as the status; 4 and the unknown 0xFFFFFFFF become 0.
  // `digestChanged` depends on the pinned digest: it is false when none is recorded or the
  // recorded one equals the package's.
  const Case cases[] = {
      {"new id", {{"other", "Other", "1", false}}, 0, std::nullopt, std::nullopt, false, 0},
      {"installed with a version",
       {{"other", "Other", "1", false}, {"net", "Net", "1.5", false}, {"net", "Net again", "1.9", false}},
       1, std::nullopt, std::string("1.5"), false, 1},
      {"installed without a version", {{"net", "Net", "", false}}, 2, std::nullopt, std::string(), false, 2},
      {"the same files before", {}, 3, package->digest, std::nullopt, false, 3},
      {"other files before", {}, 4, otherDigest, std::nullopt, true, 0},
      {"a verdict past the known ones", {}, 0xFFFFFFFFu, std::nullopt, std::nullopt, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const extensions::PluginInstallPreview preview = extensions::DescribePlugin(*package, c.installed, c.verdict, c.pinned);
    EXPECT_EQ(preview.name, "Name of net");
    EXPECT_EQ(preview.version, "2.0");
    EXPECT_EQ(preview.author, "Ada");
    EXPECT_EQ(preview.description, "Does things.");
    // Each permission becomes one sentence for the user, and the network hosts are joined in the
    // order the manifest lists them, wildcards included.
    EXPECT_EQ(preview.permissionLines,
              (std::vector<std::string>{"Show file dialogs, and read or write the files you choose",
                                        "Connect to a.example.com, *.b.example.org"}));
    EXPECT_EQ(preview.digest, package->digest);
    EXPECT_EQ(preview.installedVersion, c.installedVersion);
    EXPECT_EQ(preview.digestChanged, c.digestChanged);
    EXPECT_EQ(preview.catalogStatus, c.status);
  }
}

TEST(PluginInstallPreview, AsksTheHostsCatalogAboutExactlyTheseFiles) {
  testing_support::ScratchFolder scratch("plenora_install_catalog");
  auto package = scripting::LoadPluginPackage(PluginFolder(scratch.path(), "cat", Manifest("cat", "1.0-Beta")));
  ASSERT_TRUE(package);
  struct Case {
    const char* name;
    nlohmann::json versions;
    std::uint32_t status;
  };
  // In nlohmann's brace syntax a list of string-led pairs becomes an object, and the extra outer
  // braces make an array of one such object. The version is compared exactly, so "1.0-beta" does
  // not list "1.0-Beta" even with the right digest; a listed version with another digest gives 3
  // and not 0.
  const Case cases[] = {
      {"listed with these files", {{{"version", "1.0-Beta"}, {"sha256", package->digest}}}, 1},
      {"listed only with other files", {{{"version", "1.0-Beta"}, {"sha256", std::string(64, '0')}}}, 3},
      {"a version differing in case", {{{"version", "1.0-beta"}, {"sha256", package->digest}}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new host for each case, so that no catalog served earlier can affect the answer.
    HostRig rig;
    const nlohmann::json catalog = {
        {"plugins", {{{"id", "cat"}, {"status", "reviewed"}, {"versions", c.versions}}}}};
    ASSERT_TRUE(rig.ServeCatalog(catalog.dump())) << rig.host.CatalogError().value_or("");
    EXPECT_EQ(extensions::DescribePlugin(*package, {}, rig.host).catalogStatus, c.status);
  }
  // Without a catalog nothing is listed.
  HostRig bare;
  EXPECT_EQ(extensions::DescribePlugin(*package, {}, bare.host).catalogStatus, 0u);
}

TEST(PluginInstallPreview, TheInstalledPackageIsThePreviewedObjectNotTheFilesOnDiskNow) {
  HostRig rig;
  testing_support::ScratchFolder scratch("plenora_install_previewed");
  const fs::path chosen = PluginFolder(scratch.path(), "pkg", Manifest("pkg", "1.0"), "export function activate() {}\n");
  extensions::PendingInstall pending;
  ASSERT_TRUE(pending.Prepare(chosen, {}));
  const extensions::PluginInstallPreview shown = extensions::DescribePlugin(*pending.Package(), {}, rig.host);
  // Copied before Answer hands the package over, because the pending install is empty afterwards
  // and could no longer be compared.
  const std::map<std::string, std::string> previewed = FilesOf(*pending.Package());
  EXPECT_FALSE(shown.digestChanged);

  // The files change on disk while the confirmation is open.
  WriteFiles(chosen, {{"index.js", "export function activate() { throw new Error('swapped'); }\n"},
                      {"extra.js", "export const x = 1;\n"}});
  std::optional<scripting::PluginPackage> package = pending.Answer(true);
  ASSERT_TRUE(package);
  // The digest still equals the one shown, since Answer returns the package read by Prepare and
  // does not load the folder again. A second read would pick up the swapped index.js and extra.js.
  EXPECT_EQ(package->digest, shown.digest);
  ASSERT_TRUE(rig.host.Install(rig.document, *package, rig.PluginsFolder(), {}));
  // Compares whole file sets, so an extra.js that slipped in would fail the test just as changed
  // contents would.
  EXPECT_EQ(FilesUnder(rig.PluginsFolder() / "pkg"), previewed);

  // The same version again, now with the changed files: the preview warns about them.
  const std::vector<InstalledPluginFacts> installed = {{"pkg", "Name of pkg", "1.0", false}};
  extensions::PendingInstall again;
  ASSERT_TRUE(again.Prepare(chosen, installed));
  const extensions::PluginInstallPreview changed = extensions::DescribePlugin(*again.Package(), installed, rig.host);
  // The install above recorded the digest of version 1.0. This package has the same id and version
  // but the swapped files, so its digest no longer matches.
  EXPECT_TRUE(changed.digestChanged);
  EXPECT_EQ(changed.installedVersion, std::optional<std::string>("1.0"));
  // A version never installed before does not warn.
  const fs::path newer = PluginFolder(scratch.path(), "newer", Manifest("pkg", "1.1"));
  ASSERT_TRUE(again.Prepare(newer, installed));
  // The id is the same, but digests are recorded for each version and 1.1 has none yet. Ordinary
  // updates therefore raise no warning, although their files naturally differ.
  EXPECT_FALSE(extensions::DescribePlugin(*again.Package(), {}, rig.host).digestChanged);
}

}  // namespace
