// The folder and HTTP sources: ids, outcomes and messages, file kinds and size limits.
#include "gui/MaterialLibrarySource.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "gui/library/LibraryServer.h"
#include "gui/library/LibrarySupport.h"
#include "http/NetworkFetch.h"
#include "http/support/Wait.h"

namespace gui {
namespace {

using library_testing::Bytes;
using library_testing::ScratchFolder;
using library_testing::WriteFile;

/// The results of `source` once `count` have arrived (bounded wait).
std::vector<LibraryFetchResult> Collect(MaterialLibrarySource& source, std::size_t count) {
  // Gathers over all polls, because a result that TakeResults has handed over isn't offered again.
  std::vector<LibraryFetchResult> results;
  http_testing::WaitUntil([&] {
    for (LibraryFetchResult& r : source.TakeResults()) results.push_back(std::move(r));
    return results.size() >= count;
  });
  // When the wait runs out this returns what has arrived so far, so callers check the size before
  // they look at single results.
  return results;
}

TEST(MaterialLibrarySourceTest, FolderSource) {
  const ScratchFolder folder;
  WriteFile(folder.Path() / "index.json", library_testing::ToBytes("{}"));
  WriteFile(folder.Path() / "empty", {});
  // The limit is inclusive: this file must be delivered whole, and one byte more in "big" must
  // fail.
  WriteFile(folder.Path() / "exact", Bytes(kMaxLibraryFileBytes, 1));
  WriteFile(folder.Path() / "big", Bytes(kMaxLibraryFileBytes + 1, 1));
  std::filesystem::create_directories(folder.Path() / "oak");
  ASSERT_EQ(::mkfifo((folder.Path() / "oak" / "thumbnail.jpg").c_str(), 0600), 0);

  const std::unique_ptr<MaterialLibrarySource> source = MakeFolderLibrarySource(folder.Path());
  // Ids count up from 1 in the order of the calls, and requests that fail use one up too. The
  // check of `i + 1` below depends on that.
  EXPECT_EQ(source->Fetch("index.json"), 1u);
  EXPECT_EQ(source->Fetch("oak/material.plmat"), 2u);
  EXPECT_EQ(source->Fetch("empty"), 3u);
  EXPECT_EQ(source->Fetch("exact"), 4u);
  EXPECT_EQ(source->Fetch("big"), 5u);
  EXPECT_EQ(source->Fetch("oak"), 6u);
  // A pipe is refused without being opened for a blocking read: the call returns at once.
  EXPECT_TRUE(http_testing::ReturnsWithin([&] { EXPECT_EQ(source->Fetch("oak/thumbnail.jpg"), 7u); }));
  // Taken once without waiting: the folder source has its outcomes ready by the time Fetch
  // returns.
  const std::vector<LibraryFetchResult> results = source->TakeResults();
  ASSERT_EQ(results.size(), 7u);
  for (std::size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i].id, i + 1);
  EXPECT_EQ(results[0].outcome, library_testing::ToBytes("{}"));
  EXPECT_EQ(results[1].outcome, std::unexpected(std::string("The library has no oak/material.plmat")));
  // An empty file is a success with no bytes. Whether the content is usable is left to the caller.
  EXPECT_EQ(results[2].outcome, Bytes{});
  ASSERT_TRUE(results[3].outcome.has_value());
  EXPECT_EQ(results[3].outcome->size(), kMaxLibraryFileBytes);
  EXPECT_EQ(results[4].outcome, std::unexpected(std::string("The library's big is larger than 33 MB")));
  // A folder, like the pipe below, gets the same message as a file that doesn't exist.
  EXPECT_EQ(results[5].outcome, std::unexpected(std::string("The library has no oak")));
  EXPECT_EQ(results[6].outcome, std::unexpected(std::string("The library has no oak/thumbnail.jpg")));
  EXPECT_TRUE(source->TakeResults().empty());
}

TEST(MaterialLibrarySourceTest, HttpSource) {
  const ScratchFolder folder;
  library_testing::LibraryServer server(folder.Path());
  WriteFile(server.Folder() / "index.json", library_testing::ToBytes("[1]"));
  WriteFile(server.Folder() / "big", Bytes(kMaxLibraryFileBytes + 1, 2));
  const std::unique_ptr<MaterialLibrarySource> source = MakeHttpLibrarySource(http::MakeWorkerFetcher(), server.Url("//"));
  const std::uint64_t index = source->Fetch("index.json");
  const std::uint64_t missing = source->Fetch("oak/material.plmat");
  // 204 is a success in HTTP but carries no content, so the source has to report it as a failure
  // and not as an empty file.
  const std::uint64_t noContent = source->Fetch("status/204/index.json");
  const std::uint64_t big = source->Fetch("big");
  std::vector<LibraryFetchResult> results = Collect(*source, 4);
  ASSERT_EQ(results.size(), 4u);
  // Keyed by id because the four requests may finish in a different order from the one they were
  // made in.
  std::map<std::uint64_t, std::expected<Bytes, std::string>> byId;
  for (LibraryFetchResult& r : results) byId.emplace(r.id, std::move(r.outcome));
  EXPECT_EQ(byId.at(index), library_testing::ToBytes("[1]"));
  EXPECT_EQ(byId.at(missing), std::unexpected(std::string("The library answered with status 404")));
  EXPECT_EQ(byId.at(noContent), std::unexpected(std::string("The library answered with status 204")));
  // Too large a body is the fetcher's own failure, never cut bytes.
  http::FetchRequest direct;
  // The same address and limit, given straight to the fetcher, supply the expected message, so its
  // wording isn't repeated in this test.
  direct.url = server.Url("/big");
  direct.max_response_bytes = kMaxLibraryFileBytes;
  const http::FetchResult expected = http::FetchFromNetwork(direct, std::atomic<bool>{false});
  ASSERT_FALSE(expected.has_value());
  EXPECT_EQ(byId.at(big), std::unexpected(expected.error()));
  // The base address lost its two slashes: one "/" before each path.
  const std::vector<std::string> seen = server.Requests();
  // The exact path must be in the log as well: with an empty log, the count of zero below would
  // pass without proving anything.
  EXPECT_NE(std::find(seen.begin(), seen.end(), "/index.json"), seen.end());
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const std::string& p) { return p.starts_with("//"); }), 0);
}

}  // namespace
}  // namespace gui
