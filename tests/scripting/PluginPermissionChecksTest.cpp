// Permission checks of plugin-only natives, host matching, the set operations grants use and
// the sentences the extension manager shows.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scripting/PluginPermissionChecks.h"
#include "scripting/PluginRecord.h"
#include "scripting/ScriptException.h"

namespace {

using scripting::PluginPermissions;

// This helper and the next two each fill one kind of permission and leave the others at their
// defaults, so that operator| can build any mix from them.
PluginPermissions Dialog() {
  PluginPermissions set;
  set.filesDialog = true;
  return set;
}

PluginPermissions Data() {
  PluginPermissions set;
  set.pluginData = true;
  return set;
}

// The entries keep the order given, which matters because the tests below compare host lists in
// order.
PluginPermissions Hosts(std::vector<std::string> entries) {
  PluginPermissions set;
  set.network = std::move(entries);
  return set;
}

/// Both sets' permissions, the hosts of `b` after those of `a`.
PluginPermissions operator|(PluginPermissions a, const PluginPermissions& b) {
  // The left set is taken by value, so the changes land in a copy and neither operand is altered.
  a.filesDialog = a.filesDialog || b.filesDialog;
  a.pluginData = a.pluginData || b.pluginData;
  // Hosts are appended without dropping duplicates, so a host named on both sides would be listed
  // twice.
  a.network.insert(a.network.end(), b.network.begin(), b.network.end());
  return a;
}

// The whole message for a permission the manifest does not declare. It speaks of "This plugin"
// rather than using the name, so it also fits a context that has no record.
constexpr const char* kUndeclaredDialog =
    "This plugin needs the \"files.dialog\" permission; add it to \"permissions\" in its plugin.json";

/// The message RequirePermission threw, or nothing when it returned.
std::optional<std::string> Refusal(const scripting::PluginNativeContext& context, bool granted,
                                   const std::string& permission) {
  // Another exception type is not caught here and would fail the calling test.
  try {
    scripting::RequirePermission(context, granted, permission);
  } catch (const scripting::ScriptException& error) {
    // A wrong kind is reported without stopping, so the message is still returned and compared.
    EXPECT_EQ(error.kind, 5u) << "a refused permission is a PermissionError";
    return error.message;
  }
  // No value means the call returned, which keeps it apart from a refusal whose message is empty.
  return std::nullopt;
}

// Fills in what the plugin declares, not what it holds: status.permissions is left alone until a
// test sets it or calls ApplyGrants.
scripting::PluginRecord RecordDeclaring(PluginPermissions declared, bool builtIn = false) {
  scripting::PluginRecord record;
  // Grants are looked up by this id, so the maps below must use the same text as their key.
  record.status.manifest.id = "org.example.tidy";
  // Refusals that the user can resolve begin with this name.
  record.status.manifest.name = "Tidy Up";
  record.status.manifest.permissions = std::move(declared);
  record.status.builtIn = builtIn;
  return record;
}

// The granted flag alone decides whether the call throws; the declaration only picks the message.
// A declared permission sends the user to the extension manager, an undeclared one points to
// plugin.json. Declaring one permission does not count for another, and for "network" a single
// declared host is enough.
TEST(PluginPermissionChecksTest, RefusesWithTheMessageForWhoCanMendIt) {
  struct Row {
    const char* what;
    PluginPermissions declared;
    // Handed to RequirePermission as it is, not worked out from the record, which is why the last
    // row can be granted without a declaration.
    bool granted;
    const char* permission;
    std::optional<std::string> message;
  };
  // Begins with a space because it follows the closing quote of the permission: Tidy Up needs the
  // "network" permission, which you can grant and so on.
  const std::string grantable = " permission, which you can grant in Extensions > Manage Extensions";
  const Row rows[] = {
      {"file dialog not declared", {}, false, "files.dialog", kUndeclaredDialog},
      {"data folder declared, not granted", Data(), false, "files.pluginData",
       "Tidy Up needs the \"files.pluginData\"" + grantable},
      {"file dialog declared, not granted", Dialog(), false, "files.dialog",
       "Tidy Up needs the \"files.dialog\"" + grantable},
      {"only the other file permission declared", Dialog(), false, "files.pluginData",
       "This plugin needs the \"files.pluginData\" permission; add it to \"permissions\" in its plugin.json"},
      {"only the data folder declared", Data(), false, "files.dialog", kUndeclaredDialog},
      {"a host declared, not granted", Hosts({"api.example.com"}), false, "network",
       "Tidy Up needs the \"network\"" + grantable},
      {"no host declared", Dialog() | Data(), false, "network",
       "This plugin needs the \"network\" permission; add it to \"permissions\" in its plugin.json"},
      {"granted", Dialog(), true, "files.dialog", std::nullopt},
      {"granted without a declaration", {}, true, "files.pluginData", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Built anew for every row and declared before the context, which keeps a pointer to it.
    scripting::PluginRecord record = RecordDeclaring(row.declared);
    scripting::PluginNativeContext context;
    context.record = &record;
    EXPECT_EQ(Refusal(context, row.granted, row.permission), row.message);
  }
}

// With no record there is no manifest to read, so a refusal uses the undeclared message. A granted
// call still returns, so the missing record is no reason to refuse by itself.
TEST(PluginPermissionChecksTest, AContextWithoutARecordDeclaresNothing) {
  const scripting::PluginNativeContext context;
  EXPECT_EQ(Refusal(context, false, "files.dialog"), kUndeclaredDialog);
  EXPECT_EQ(Refusal(context, true, "files.dialog"), std::nullopt);
}

TEST(PluginPermissionChecksTest, ABuiltInPluginHoldsEverythingItDeclaresWhateverWasGranted) {
  // One exact host and one pattern, so that the checks below go through both ways of matching.
  const PluginPermissions declared = Dialog() | Data() | Hosts({"*.example.com", "b.test"});
  // A stored grant that holds less, even none, does not narrow a built-in plugin's set.
  const std::map<std::string, PluginPermissions> grants[] = {
      {}, {{"org.example.tidy", {}}}, {{"org.example.tidy", Hosts({"b.test"})}}};
  for (const auto& granted : grants) {
    scripting::PluginRecord record = RecordDeclaring(declared, /*builtIn=*/true);
    // Must run before the permissions are read, since it is what fills status.permissions.
    scripting::ApplyGrants(record, granted);
    EXPECT_EQ(record.status.permissions, declared);

    scripting::PluginNativeContext context;
    context.record = &record;
    // Points into the record instead of copying, so the record has to outlive the context.
    context.permissions = &record.status.permissions;
    EXPECT_EQ(Refusal(context, context.permissions->filesDialog, "files.dialog"), std::nullopt);
    EXPECT_EQ(Refusal(context, context.permissions->pluginData, "files.pluginData"), std::nullopt);
    // Admitted through the "*.example.com" entry; the exact host "b.test" is checked next.
    EXPECT_TRUE(scripting::AllowsHost(*context.permissions, "api.example.com"));
    EXPECT_TRUE(scripting::AllowsHost(*context.permissions, "b.test"));
  }
}

// A plugin that is not built in ends up with the overlap of its declaration and the grant stored
// under its own id. With no entry, or one for another id, it holds nothing.
TEST(PluginPermissionChecksTest, AnotherPluginHoldsTheDeclaredPermissionsItsGrantAlsoHolds) {
  struct Row {
    const char* what;
    std::map<std::string, PluginPermissions> granted;
    PluginPermissions expected;
  };
  // The hosts are deliberately out of alphabetical order. A grant of b, z, c yields c, b, which
  // shows that the result follows the declaration and is neither sorted nor in grant order; z.test
  // drops out because it was not declared.
  const PluginPermissions declared = Dialog() | Data() | Hosts({"c.test", "a.test", "b.test"});
  const Row rows[] = {
      {"no entry", {}, {}},
      {"an entry for another plugin", {{"org.example.other", declared}}, {}},
      {"the whole declaration", {{"org.example.tidy", declared}}, declared},
      {"an empty entry", {{"org.example.tidy", {}}}, {}},
      {"part of it, hosts in declared order",
       {{"org.example.tidy", Data() | Hosts({"b.test", "z.test", "c.test"})}},
       Data() | Hosts({"c.test", "b.test"})},
      {"a grant's pattern does not stand for a declared host",
       {{"org.example.tidy", Dialog() | Hosts({"*.test"})}},
       Dialog()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    scripting::PluginRecord record = RecordDeclaring(declared);
    record.status.permissions = declared;  // whatever it held before is replaced
    scripting::ApplyGrants(record, row.granted);
    EXPECT_EQ(record.status.permissions, row.expected);
  }
}

// A pattern needs at least one character before its dot and suffix: "example.com" and
// ".example.com" are both refused by "*.example.com", and "badexample.com" fails for lack of the
// dot. Several labels may stand in for the star, as in "a.b.example.com".
TEST(PluginPermissionChecksTest, AdmitsHostsByEntry) {
  struct Row {
    // One matching entry is enough, wherever it stands in the list. A port is part of the text
    // compared, so an entry with a port refuses the bare host and an entry without one refuses a
    // host with a port.
    std::vector<std::string> entries;
    const char* host;
    bool admitted;
  };
  const Row rows[] = {
      {{"*.example.com"}, "api.example.com", true},
      {{"*.example.com"}, "a.b.example.com", true},
      {{"*.example.com"}, "example.com", false},
      {{"*.example.com"}, ".example.com", false},
      {{"*.example.com"}, "badexample.com", false},
      {{"*.example.com"}, "API.Example.COM", true},
      {{"*.example.com"}, "api.example.com.evil.test", false},
      {{"example.com"}, "example.com", true},
      {{"example.com"}, "EXAMPLE.COM", true},
      {{"example.com"}, "api.example.com", false},
      {{"example.com"}, "example.co", false},
      {{"example.com"}, "example.com:8080", false},
      {{"localhost:8080"}, "localhost:8080", true},
      {{"localhost:8080"}, "localhost", false},
      {{"*.svc.test"}, "api.svc.test:8443", false},
      {{"*.svc.test:8443"}, "api.svc.test:8443", true},
      {{"*.svc.test:8443"}, "api.svc.test", false},
      {{"a.test", "*.b.test", "c.test"}, "x.b.test", true},
      {{"a.test", "*.b.test", "c.test"}, "c.test", true},
      {{"a.test", "*.b.test", "c.test"}, "b.test", false},
      {{}, "example.com", false},
      {{}, "", false},
      // Only ASCII letters are lower-cased: "\xC3\x84" (capital A with diaeresis) stays as it is.
      {{"\xC3\xA4.test"}, "\xC3\x84.test", false},
      {{"\xC3\xA4.test"}, "\xC3\xA4.TEST", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.host);
    EXPECT_EQ(scripting::AllowsHost(Hosts(row.entries), row.host), row.admitted);
  }
}

// Covering asks whether the same entries are held, not whether they would admit the same hosts.
// "*.example.com" admits api.example.com in AllowsHost but does not cover it here, and letter
// case, which AllowsHost ignores for ASCII, counts.
TEST(PluginPermissionChecksTest, CoveringComparesEntriesWithoutMatchingThem) {
  struct Row {
    const char* what;
    PluginPermissions held;
    // Every flag and host in this set must be found in the held one. An empty set is therefore
    // covered by any other, even an empty one.
    PluginPermissions wanted;
    bool covered;
  };
  const Row rows[] = {
      {"a pattern does not cover a host below it", Hosts({"*.example.com"}), Hosts({"api.example.com"}), false},
      {"a pattern covers itself", Hosts({"*.example.com"}), Hosts({"*.example.com"}), true},
      {"nothing wanted, nothing held", {}, {}, true},
      {"nothing wanted", Dialog() | Hosts({"a.test"}), {}, true},
      {"file dialogs missing", Data(), Dialog(), false},
      {"data folder missing", Dialog(), Data(), false},
      {"both file permissions held", Dialog() | Data(), Data(), true},
      {"hosts held in another order", Hosts({"b.test", "a.test"}), Hosts({"a.test", "b.test"}), true},
      {"one host missing", Hosts({"a.test"}), Hosts({"a.test", "b.test"}), false},
      {"hosts do not stand for file permissions", Hosts({"a.test"}), Dialog(), false},
      {"entries compare byte for byte", Hosts({"a.test"}), Hosts({"A.test"}), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The held set goes first; swapping the two would turn "one host missing" into a covered row.
    EXPECT_EQ(scripting::CoversPermissions(row.held, row.wanted), row.covered);
  }
}

// A flag survives when both sets have it, and a host when the same entry is in both. Patterns are
// compared as text, so a granted "*.example.com" does not keep a declared api.example.com.
TEST(PluginPermissionChecksTest, IntersectsKeepingTheDeclaredOrder) {
  struct Row {
    const char* what;
    // This first argument sets the order of the hosts: c, a, b against b, c, d leaves c, b.
    PluginPermissions declared;
    PluginPermissions grant;
    PluginPermissions both;
  };
  const Row rows[] = {
      {"everything in both", Dialog() | Data() | Hosts({"a.test"}), Dialog() | Data() | Hosts({"a.test"}),
       Dialog() | Data() | Hosts({"a.test"})},
      {"granted but not declared", {}, Dialog() | Data() | Hosts({"a.test"}), {}},
      {"declared but not granted", Dialog() | Data() | Hosts({"a.test"}), {}, {}},
      {"each flag on its own", Dialog(), Dialog() | Data(), Dialog()},
      {"hosts in declared order", Hosts({"c.test", "a.test", "b.test"}), Hosts({"b.test", "c.test", "d.test"}),
       Hosts({"c.test", "b.test"})},
      {"a granted pattern is no declared host", Hosts({"api.example.com"}), Hosts({"*.example.com"}), {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(scripting::IntersectPermissions(row.declared, row.grant), row.both);
  }
}

// The file dialog comes first, then the data folder, then one set per host in list order, so two
// flags and two hosts make four sets.
TEST(PluginPermissionChecksTest, SplitsIntoSinglePermissionsInOrder) {
  const std::vector<PluginPermissions> singles =
      scripting::SplitPermissions(Dialog() | Data() | Hosts({"b.test", "*.a.test"}));
  const std::vector<PluginPermissions> expected = {Dialog(), Data(), Hosts({"b.test"}), Hosts({"*.a.test"})};
  EXPECT_EQ(singles, expected);
  // A permission that is absent leaves no empty set behind, and an empty input gives an empty
  // list.
  EXPECT_EQ(scripting::SplitPermissions(Data()), std::vector<PluginPermissions>{Data()});
  EXPECT_TRUE(scripting::SplitPermissions({}).empty());
}

// Each file permission has a sentence of its own, while all hosts share one, joined with commas in
// the order of the set. Two file permissions and three hosts therefore give three sentences.
TEST(PluginPermissionChecksTest, DescribesPermissionsInSentences) {
  constexpr const char* kDialog = "Show file dialogs, and read or write the files you choose";
  constexpr const char* kData = "Keep files in a data folder of its own";
  struct Row {
    const char* what;
    PluginPermissions set;
    std::vector<std::string> sentences;
  };
  const Row rows[] = {
      {"both file permissions, no hosts", Dialog() | Data(), {kDialog, kData}},
      {"the empty set", {}, {}},
      {"the data folder only", Data(), {kData}},
      {"one host", Hosts({"api.example.com"}), {"Connect to api.example.com"}},
      {"everything",
       Dialog() | Data() | Hosts({"b.test", "*.a.test", "localhost:8080"}),
       {kDialog, kData, "Connect to b.test, *.a.test, localhost:8080"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(scripting::DescribePermissions(row.set), row.sentences);
  }
}

// Runs splitting, describing and covering together. A declared host that was not granted still
// gets its row, marked false, so a.test is listed beside the granted "*.b.test".
TEST(PluginPermissionChecksTest, TheExtensionManagerGrantsEachHostOnItsOwn) {
  // One row per single declared permission: its sentence and whether the granted set covers it.
  const PluginPermissions declared = Data() | Hosts({"a.test", "*.b.test"});
  const PluginPermissions granted = Hosts({"*.b.test"});
  std::vector<std::pair<std::string, bool>> rows;
  for (const PluginPermissions& single : scripting::SplitPermissions(declared)) {
    const std::vector<std::string> sentences = scripting::DescribePermissions(single);
    // ASSERT ends the test here, because front() on an empty vector is undefined. One sentence per
    // single set is also what lets every host have its own row.
    ASSERT_EQ(sentences.size(), 1u);
    rows.emplace_back(sentences.front(), scripting::CoversPermissions(granted, single));
  }
  const std::vector<std::pair<std::string, bool>> expected = {
      {"Keep files in a data folder of its own", false}, {"Connect to a.test", false}, {"Connect to *.b.test", true}};
  EXPECT_EQ(rows, expected);
}

}  // namespace
