// The plugin catalog in the host: which addresses are read, what a read sends and what its
// answer leaves (entries, host, error), against a recording fetcher and a local server; the
// state file written once per new address; and the standings, through the host's index, as
// the catalog's own lookup gives them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NetworkRun.h"
#include "http/NetworkFetch.h"
#include "http/support/LocalServer.h"
#include "http/support/Wait.h"
#include "scripting/ExtensionsState.h"
#include "scripting/PluginCatalog.h"
#include "scripting/PluginHost.h"
#include "scripting/PluginNetwork.h"
#include "scripting/PluginPackage.h"
#include "scripting/support/PluginHostTesting.h"
#include "scripting/support/ScriptingFixture.h"

namespace {

namespace fs = std::filesystem;
using scripting_testing::RecordingFetcher;

/// A 64-digit digest made of `digit`.
std::string Digest(char digit) { return std::string(64, digit); }

// One plugin entry of a catalog text. The versions are a list and not a map, so a test can name
// the same version twice with different digests, as the "dup" row of the standings test does.
struct Listed {
  std::string id;
  std::string status;
  std::vector<std::pair<std::string, std::string>> versions;  ///< version, digest
};

// Nothing is checked here, so duplicate ids and versions reach the parser as given. `list` starts
// as an explicit array because a default JSON value is null: no plugins then gives {"plugins":[]}
// and not {"plugins":null}.
std::string CatalogText(const std::vector<Listed>& plugins) {
  nlohmann::json list = nlohmann::json::array();
  for (const Listed& plugin : plugins) {
    nlohmann::json versions = nlohmann::json::array();
    // The inner list becomes a JSON object because each of its pairs begins with a string, for
    // example {"version":"1.0","sha256":"aaa..."}.
    for (const auto& [version, digest] : plugin.versions) versions.push_back({{"version", version}, {"sha256", digest}});
    list.push_back({{"id", plugin.id}, {"status", plugin.status}, {"versions", versions}});
  }
  return nlohmann::json{{"plugins", list}}.dump();
}

/// Percent-encodes everything but letters and digits, for a query value.
std::string Encoded(const std::string& text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  // The bytes are read as unsigned: a byte above 0x7F in a signed char would be negative, which
  // std::isalnum does not accept and which would index before the start of kHex.
  for (const unsigned char c : text) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High half first, then low half: '{' is 0x7B, so 7 and 11 give "%7B".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Each test installs a fetcher, sets an address on the host, puts an answer into
// `fetched_.finished` and calls Poll(), which lets the host take it. Setting an address or calling
// FetchCatalog() starts a read but does not apply an answer; that happens in Poll().
class PluginCatalogTest : public scripting_testing::ScriptingTest {
 protected:
  void SetUp() override {
    ScriptingTest::SetUp();
    statePath_ = scratch_ / "extensions.json";
    plugins_ = std::make_unique<scripting::PluginHost>(&runtime_, fs::path{}, statePath_, scratch_);
  }
  // The host owns the fetcher, but the fetcher writes into `fetched_`, so a test can still see the
  // requests and add answers after handing it over.
  void UseRecordingFetcher() { plugins_->SetFetcher(std::make_unique<RecordingFetcher>(fetched_)); }
  // True when the poll changed what the catalog shows, which includes a new error; false when
  // there was nothing to take or the answer belonged to a replaced read.
  bool Poll() { return plugins_->PollRequests(host_, {}); }
  std::optional<std::string> Error() { return plugins_->CatalogError(); }
  // A reference to the host's own list, so its contents change with the next address or answer.
  // Copy it to compare across reads, as FailedReadsKeepTheLastEntries does.
  std::vector<scripting::CatalogEntry>& Entries() {
    return scripting::PluginHostTesting::Impl(*plugins_).catalogEntries;
  }
  // Reads the address back from disk and not from the host, so it shows what was really written.
  // Notices from the reader are dropped.
  std::string SavedCatalog() {
    std::vector<std::string> notices;
    return scripting::ReadExtensionsState(statePath_, notices).catalogUrl;
  }
  /// Polls until the catalog read in flight has been answered (bounded).
  void AwaitAnswer() {
    // Poll() is part of the condition because it is the call that takes finished requests and so
    // clears `catalogRequest`. A wait that runs out is recorded as a failure here, but the ASSERT
    // leaves this helper and not the calling test.
    ASSERT_TRUE(http_testing::WaitUntil([&] {
      Poll();
      return !scripting::PluginHostTesting::Impl(*plugins_).catalogRequest.has_value();
    }));
  }

  fs::path statePath_;
  // Declared before `plugins_` so that it is destroyed after it: the host's fetcher holds a
  // reference to this state.
  RecordingFetcher::State fetched_;
  std::unique_ptr<scripting::PluginHost> plugins_;
};

// Having no address is a normal condition and not a failure: asking for a read starts no request
// and sets no error, and a lookup answers 0, the standing of something not listed.
TEST_F(PluginCatalogTest, WithoutAnAddressNothingIsReadAndNothingIsListed) {
  UseRecordingFetcher();
  plugins_->FetchCatalog();
  EXPECT_TRUE(fetched_.started.empty());
  EXPECT_FALSE(Error());
  EXPECT_FALSE(Poll());
  EXPECT_EQ(plugins_->CatalogStanding("a", "1.0", Digest('a')), 0u);
  EXPECT_EQ(plugins_->CatalogHost(), "");
}

// Which addresses start a read, and the sentence for those that do not.
TEST_F(PluginCatalogTest, AddressesThatAreReadAndTheOnesRefused) {
  UseRecordingFetcher();
  struct Case {
    std::string url;
    std::optional<std::string> error;  ///< none: a read starts
  };
  // Call this just for addresses that CheckFetchUrl refuses, since error() on a result that holds
  // a value is undefined. The check at the end of the test covers one of the three.
  const auto invalid = [](const std::string& url) {
    return "The catalog URL is invalid: " + scripting::CheckFetchUrl(url).error();
  };
  // Plain http passes for localhost and 127.0.0.1. The row with localhost.example.com shows that
  // the whole host name is compared, not its beginning.
  const std::vector<Case> cases = {
      {"http://localhost:8080/catalog.json", std::nullopt},
      {"http://127.0.0.1/c", std::nullopt},
      {"https://catalog.example.com/plugins.json", std::nullopt},
      {"http://catalog.example.com/plugins.json", "The catalog URL must use https"},
      {"http://localhost.example.com/c", "The catalog URL must use https"},
      {"https://user@catalog.example.com/c", invalid("https://user@catalog.example.com/c")},
      {"https://catalog.example.com/a b", invalid("https://catalog.example.com/a b")},
      {"https://catalog.example.com:0/c", invalid("https://catalog.example.com:0/c")},
  };
  for (const Case& test : cases) {
    // The recording keeps the requests of earlier rows, so the count is compared with the one
    // before this row: one more if a read starts, the same if the address is refused.
    const std::size_t before = fetched_.started.size();
    plugins_->SetCatalogUrl(test.url);
    EXPECT_EQ(Error(), test.error) << test.url;
    ASSERT_EQ(fetched_.started.size(), before + (test.error ? 0 : 1)) << test.url;
    if (test.error) continue;
    // Refers into the `started` vector, which may move its elements when another request starts;
    // it is used within this round alone.
    const http::FetchRequest& sent = fetched_.started.back().second;
    EXPECT_EQ(sent.method, "GET");
    // The request carries the address as CheckFetchUrl returns it, which need not be the text that
    // was typed.
    EXPECT_EQ(sent.url, scripting::CheckFetchUrl(test.url)->url);
    EXPECT_TRUE(sent.headers.empty());
    EXPECT_TRUE(sent.body.empty());
    EXPECT_EQ(sent.timeout, std::chrono::milliseconds(30000));
    // 16 MiB, or 16 x 1048576 bytes. ReadsFromALocalServer asks for one byte more to go past it.
    EXPECT_EQ(sent.max_response_bytes, 16777216u);
  }
  // The invalid-address sentences hold the check's own words.
  ASSERT_FALSE(scripting::CheckFetchUrl("https://user@catalog.example.com/c").has_value());
}

// The address itself is fine, so the error comes from the host having no fetcher at all.
TEST_F(PluginCatalogTest, WithoutAFetcherTheCatalogCannotBeRead) {
  plugins_->SetCatalogUrl("https://catalog.example.com/c");
  EXPECT_EQ(Error(), "This build of Plenora can't fetch the plugin catalog");
}

TEST_F(PluginCatalogTest, ANewAddressIsSavedOnceAndEmptiesTheEntriesAtOnce) {
  UseRecordingFetcher();
  const std::string first = "https://one.example.com/c";
  plugins_->SetCatalogUrl(first);
  EXPECT_EQ(SavedCatalog(), first);
  // The last started request is the one in flight, so its id is the one to answer.
  scripting_testing::Finish(fetched_, fetched_.started.back().first, 200,
                            CatalogText({{"a", "reviewed", {{"1.0", Digest('a')}}}}));
  EXPECT_TRUE(Poll());
  EXPECT_EQ(Entries().size(), 1u);
  EXPECT_EQ(plugins_->CatalogHost(), "one.example.com");

  // The same address again reads again without writing the file.
  fs::remove(statePath_);
  plugins_->SetCatalogUrl(first);
  EXPECT_EQ(fetched_.started.size(), 2u);
  EXPECT_FALSE(fs::exists(statePath_));
  // The second read is still unanswered, and the entries of the first stay in place meanwhile,
  // because the address is the same.
  EXPECT_EQ(Entries().size(), 1u);

  // Another address is written and the entries and their host go before its read finishes.
  plugins_->SetCatalogUrl("https://two.example.com:8443/c");
  EXPECT_EQ(SavedCatalog(), "https://two.example.com:8443/c");
  EXPECT_EQ(plugins_->CatalogUrl(), "https://two.example.com:8443/c");
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(plugins_->CatalogHost(), "");
  EXPECT_EQ(plugins_->CatalogStanding("a", "1.0", Digest('a')), 0u);
  // An answer without plugins is still a successful read. The host name is therefore set again,
  // with its port, although there are no entries.
  scripting_testing::Finish(fetched_, fetched_.started.back().first, 200, CatalogText({}));
  EXPECT_TRUE(Poll());
  EXPECT_EQ(plugins_->CatalogHost(), "two.example.com:8443");

  // An empty address empties the entries, with no error and no read.
  plugins_->SetCatalogUrl("");
  // Three reads in all: the first address twice and the second address once.
  EXPECT_EQ(fetched_.started.size(), 3u);
  EXPECT_FALSE(Error());
}

TEST_F(PluginCatalogTest, OnlyTheNewestReadCounts) {
  UseRecordingFetcher();
  plugins_->SetCatalogUrl("https://catalog.example.com/c");
  const std::uint64_t older = fetched_.started.back().first;
  // Starts a second read while the first is unanswered. The old answer is then added to `finished`
  // directly, because Finish() drops answers to cancelled ids and would hide whether the host
  // itself ignores a replaced read.
  plugins_->FetchCatalog();
  const std::uint64_t newer = fetched_.started.back().first;
  ASSERT_NE(older, newer);
  // The older read's answer arrives after all, then the newer one's.
  fetched_.finished.emplace_back(
      older, http::FetchResponse{200, {}, [] {
                                   // Kept in a variable because the two iterators must come from
                                   // the same string; two calls to CatalogText would give
                                   // iterators of different objects.
                                   const std::string text = CatalogText({{"old", "reviewed", {{"1.0", Digest('a')}}}});
                                   return std::vector<std::uint8_t>(text.begin(), text.end());
                                 }()});
  // The stale answer is taken and dropped, so the poll reports no change and the read in flight
  // stays open for its own answer.
  EXPECT_FALSE(Poll());
  EXPECT_TRUE(Entries().empty());
  scripting_testing::Finish(fetched_, newer, 200, CatalogText({{"new", "community", {{"2.0", Digest('b')}}}}));
  EXPECT_TRUE(Poll());
  ASSERT_EQ(Entries().size(), 1u);
  EXPECT_EQ(Entries()[0].id, "new");
}

// What a failed read says, the entries of the last read that parsed kept through it.
TEST_F(PluginCatalogTest, FailedReadsKeepTheLastEntries) {
  UseRecordingFetcher();
  plugins_->SetCatalogUrl("https://catalog.example.com/c");
  scripting_testing::Finish(fetched_, fetched_.started.back().first, 200,
                            CatalogText({{"a", "reviewed", {{"1.0", Digest('a')}}}}));
  ASSERT_TRUE(Poll());
  // A copy, since Entries() refers to the list that the reads below could replace.
  const std::vector<scripting::CatalogEntry> kept = Entries();
  ASSERT_EQ(kept.size(), 1u);

  struct Case {
    const char* name;
    http::FetchResult result;
    std::string error;
  };
  const auto response = [](std::int32_t status, const std::string& body) -> http::FetchResult {
    return http::FetchResponse{status, {}, {body.begin(), body.end()}};
  };
  // A status other than 200 is reported by its number before the body matters: 204 is a success
  // code and "{}" is valid JSON, yet both rows give the status sentence. "[1]" arrives with 200
  // and fails in the parser, whose own words end the message.
  const std::vector<Case> cases = {
      {"transport", std::unexpected("the request timed out"),
       "Could not fetch the plugin catalog: the request timed out"},
      {"204", response(204, ""), "Could not fetch the plugin catalog: the server answered 204"},
      {"500", response(500, "{}"), "Could not fetch the plugin catalog: the server answered 500"},
      {"not a catalog", response(200, "[1]"),
       "The plugin catalog is invalid: " + scripting::ParseCatalog("[1]").error()},
  };
  for (const Case& test : cases) {
    plugins_->FetchCatalog();
    // Added directly because Finish() can make just responses, while the transport row needs a
    // result that holds an error.
    fetched_.finished.emplace_back(fetched_.started.back().first, test.result);
    EXPECT_TRUE(Poll()) << test.name;
    EXPECT_EQ(Error(), test.error) << test.name;
    EXPECT_EQ(Entries(), kept) << test.name;
    // Lookups go on answering from the kept entries: "a" 1.0 with its listed digest is still 1,
    // reviewed.
    EXPECT_EQ(plugins_->CatalogStanding("a", "1.0", Digest('a')), 1u) << test.name;
  }
}

// Against a local server over plain http, allowed for the loopback host names only.
TEST_F(PluginCatalogTest, ReadsFromALocalServer) {
  const http_testing::LocalServer& server = http_testing::SharedServer();
  plugins_->SetFetcher(http::MakeWorkerFetcher());
  const std::string catalog = CatalogText({{"a", "reviewed", {{"1.0", Digest('a')}, {"1.1", Digest('b')}}}});
  // The catalog travels in the query and comes back as the body, so its quotes, braces and colons
  // have to be encoded.
  const std::string address = server.Url("/respond?status=200&body=" + Encoded(catalog));
  const std::string port = address.substr(0, address.find("/respond")).substr(address.rfind(':') + 1);

  plugins_->SetCatalogUrl("http://localhost:" + port + "/respond?status=200&body=" + Encoded(catalog));
  AwaitAnswer();
  EXPECT_FALSE(Error());
  // One plugin with two versions gives two entries: there is an entry per version, not per plugin.
  EXPECT_EQ(Entries().size(), 2u);
  EXPECT_EQ(plugins_->CatalogHost(), "localhost:" + port);

  // The entries go as soon as the address changes. This read is then replaced by the next one
  // before anything polls for it, so AwaitAnswer() waits for the answer to `address`.
  plugins_->SetCatalogUrl(server.Url("/status/404"));
  EXPECT_TRUE(Entries().empty());
  plugins_->SetCatalogUrl(address);
  AwaitAnswer();
  EXPECT_EQ(Entries().size(), 2u);
  EXPECT_EQ(plugins_->CatalogHost(), "127.0.0.1:" + port);

  // Changing the address empties the entries; the failures that follow keep them empty.
  plugins_->SetCatalogUrl(server.Url("/status/404"));
  AwaitAnswer();
  EXPECT_EQ(Error(), "Could not fetch the plugin catalog: the server answered 404");

  plugins_->SetCatalogUrl(address);
  AwaitAnswer();
  plugins_->FetchCatalog();
  AwaitAnswer();
  EXPECT_EQ(Entries().size(), 2u);
  EXPECT_FALSE(Error());

  // One byte more than the 16777216 a read accepts. The failure must be a fetch error and not the
  // sentence about a status, and as this address has had no successful read, the host stays empty.
  plugins_->SetCatalogUrl(server.Url("/bytes/16777217"));
  AwaitAnswer();
  ASSERT_TRUE(Error());
  EXPECT_TRUE(Error()->starts_with("Could not fetch the plugin catalog: ")) << *Error();
  EXPECT_NE(*Error(), "Could not fetch the plugin catalog: the server answered 200");
  EXPECT_EQ(plugins_->CatalogHost(), "");
}

// The host's standings, through its index, against the catalog's own lookup.
TEST_F(PluginCatalogTest, StandingsAreTheCatalogsVerdicts) {
  UseRecordingFetcher();
  plugins_->SetCatalogUrl("https://catalog.example.com/c");
  // The rows cover one listing, a second row for the same id, the same version with two digests,
  // and "a" with "bc", whose joined text equals that of "ab" with "c".
  const std::vector<Listed> listed = {
      {"rev", "reviewed", {{"1.0", Digest('1')}}},
      {"com", "community", {{"1.0", Digest('2')}}},
      {"oth", "reviewed", {{"1.0", Digest('3')}}},
      {"old", "reviewed", {{"0.9", Digest('5')}}},
      {"dup", "community", {{"1.0", Digest('6')}}},
      {"dup", "reviewed", {{"1.0", Digest('6')}, {"1.0", Digest('7')}}},
      {"pair", "community", {{"1.2", Digest('8')}}},
      {"pair", "reviewed", {{"1.2", Digest('9')}}},
      {"a", "reviewed", {{"bc", Digest('a')}}},
  };
  scripting_testing::Finish(fetched_, fetched_.started.back().first, 200, CatalogText(listed));
  ASSERT_TRUE(Poll());

  struct Case {
    const char* id;
    const char* version;
    char digit;
    std::uint32_t standing;
  };
  // 0 means the id and version are not listed, 1 reviewed, 2 community, 3 listed but with other
  // digests. "old" 1.0 is 0 although its digest is listed, because that is for 0.9. "dup" with '6'
  // is in a community and a reviewed row and gives 2. "pair" 1.2 with '9' matches its reviewed row
  // and gives 1. "ab" with "c" must not find "a" with "bc", and ids are case-sensitive.
  const std::vector<Case> cases = {
      {"rev", "1.0", '1', 1},  {"com", "1.0", '2', 2},  {"oth", "1.0", '4', 3}, {"old", "1.0", '5', 0},
      {"dup", "1.0", '6', 2},  {"dup", "1.0", '7', 1},  {"pair", "1.2", '9', 1}, {"pair", "1.3", '9', 0},
      {"pair", "1.2", '0', 3}, {"ab", "c", 'a', 0},     {"a", "bc", 'a', 1},     {"REV", "1.0", '1', 0},
  };
  for (const Case& test : cases) {
    const std::uint32_t standing = plugins_->CatalogStanding(test.id, test.version, Digest(test.digit));
    EXPECT_EQ(standing, test.standing) << test.id << " " << test.version;
    // The same question put to the catalog's plain lookup over the same entries: an index that
    // drifts from it fails here even if the table above were changed along with it.
    EXPECT_EQ(standing, static_cast<std::uint32_t>(scripting::FindCatalogVerdict(Entries(), test.id, test.version,
                                                                                 Digest(test.digit))))
        << test.id << " " << test.version;
  }
}

// Statuses carry the standing of the files each plugin was started from, read from its folder:
// an installed folder edited by hand stands as its edited files do, whatever its record says;
// a hand-placed folder stands as its files do; a built-in plugin has no standing.
TEST_F(PluginCatalogTest, StatusesCarryTheStandingsOfTheFilesRead) {
  UseRecordingFetcher();
  const auto manifest = [](const std::string& id) {
    return R"({"id":")" + id + R"(","name":")" + id + R"(","version":"1.0","apiVersion":1})";
  };
  /// The folder `id` with its manifest and an entry module of its own.
  const auto place = [&](const std::string& id) {
    Write(id + "/plugin.json", manifest(id));
    return Write(id + "/index.js", "export function activate() {} // " + id + "\n").parent_path();
  };
  // read.error() is evaluated only when the check fails, so a successful read never touches it. A
  // failed read gives an empty digest.
  const auto digestOf = [](const fs::path& folder) {
    const auto read = scripting::ReadPluginFolder(folder);
    EXPECT_TRUE(read.has_value()) << read.error();
    return read ? scripting::HashPluginFiles(*read) : std::string();
  };
  std::vector<scripting::PluginFolder> folders;
  std::map<std::string, std::string> digests;
  for (const std::string id : {"rev", "com", "oth", "old", "dup", "edited"}) {
    const fs::path folder = place(id);
    digests[id] = digestOf(folder);
    // Written after the digest was taken. "rev" still gets standing 1 below, so this record is not
    // part of the digest of the files.
    Write(id + "/.plenora-install", digests[id]);
    // Without a file map the plugin is read from its folder; "core" below brings its files in
    // memory and has no folder on disk.
    folders.push_back({folder, manifest(id), std::nullopt});
  }
  // Edited after it was installed: its record and the catalog still name the old digest.
  Write("edited/index.js", "export function activate() { globalThis.edited = true; }\n");
  const std::string editedDigest = digestOf(scratch_ / "edited");
  ASSERT_NE(editedDigest, digests["edited"]);
  const fs::path hand = place("hand");
  digests["hand"] = digestOf(hand);
  folders.push_back({hand, manifest("hand"), std::nullopt});
  folders.push_back({scratch_ / "core", manifest("core"),
                     std::map<std::string, std::string>{{"index.js", "export function activate() {}\n"}}});
  // Loaded before there is any catalog, so the standings below cannot have been fixed at load
  // time.
  plugins_->Load(host_, folders, {});

  plugins_->SetCatalogUrl("https://catalog.example.com/c");
  scripting_testing::Finish(fetched_, fetched_.started.back().first, 200,
                            CatalogText({{"rev", "reviewed", {{"1.0", digests["rev"]}}},
                                         {"com", "community", {{"1.0", digests["com"]}}},
                                         {"oth", "reviewed", {{"1.0", Digest('3')}}},
                                         {"old", "reviewed", {{"0.9", digests["old"]}}},
                                         {"dup", "community", {{"1.0", digests["dup"]}}},
                                         {"dup", "reviewed", {{"1.0", digests["dup"]}}},
                                         {"edited", "reviewed", {{"1.0", digests["edited"]}}},
                                         {"hand", "community", {{"1.0", digests["hand"]}}},
                                         {"core", "reviewed", {{"1.0", Digest('c')}}}}));
  ASSERT_TRUE(Poll());
  const std::vector<scripting::PluginStatus> statuses = plugins_->Statuses();
  std::vector<std::uint32_t> standings;
  for (const scripting::PluginStatus& status : statuses) standings.push_back(status.catalogStanding);
  // In the order of `folders`: rev, com, oth, old, dup, edited, hand, core. "edited" gets 3
  // because the catalog lists its digest from before the edit, and "core" gets 0 although the
  // catalog names its id and version.
  EXPECT_EQ(standings, (std::vector<std::uint32_t>{1, 2, 3, 0, 2, 3, 2, 0}));
  ASSERT_EQ(statuses.size(), 8u);
  EXPECT_EQ(statuses[5].filesDigest, editedDigest);
  EXPECT_EQ(statuses[5].error, "Its files changed since it was installed; install it again");
  EXPECT_FALSE(statuses[6].packageInstalled);
  EXPECT_EQ(statuses[7].filesDigest, "");
  // The host's own records keep 0.
  for (const auto& record : scripting::PluginHostTesting::Impl(*plugins_).plugins) {
    EXPECT_EQ(record->status.catalogStanding, 0u);
  }
}

TEST_F(PluginCatalogTest, PinnedDigestsAreTheInstalledVersions) {
  // Set directly in the host's map, from id to version to digest, so no package has to be
  // installed. An unknown id and an unknown version both give no digest.
  scripting::PluginHostTesting::Impl(*plugins_).pins["a"]["1.0"] = Digest('a');
  EXPECT_EQ(plugins_->PinnedDigest("a", "1.0"), Digest('a'));
  EXPECT_EQ(plugins_->PinnedDigest("a", "1.1"), std::nullopt);
  EXPECT_EQ(plugins_->PinnedDigest("b", "1.0"), std::nullopt);
}

}  // namespace
