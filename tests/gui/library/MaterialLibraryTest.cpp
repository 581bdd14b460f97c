// The library client over a source the test answers, over a folder and over HTTP: states,
// checks, the cache and its names, offline use and the bound on thumbnail requests.
#include "gui/MaterialLibrary.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "gui/library/LibraryServer.h"
#include "gui/library/LibrarySupport.h"
#include "http/NetworkFetch.h"
#include "http/support/Wait.h"
#include "support/FileSizeLimit.h"

namespace gui {
namespace {

using library_testing::Bytes;
using library_testing::IndexBytes;
using library_testing::MaterialBytes;
using library_testing::ReadFile;
using library_testing::ScratchFolder;
using library_testing::ScriptedSource;
using library_testing::WriteFile;

using Errors = std::vector<std::pair<std::string, std::string>>;

// Drives MaterialLibrary frame by frame: Update asks for the index and takes in what the source
// has ready, while LoadMaterial and RequestThumbnail turn to the cache before they ask the source.
// The fixture puts a ScriptedSource in place of a real one, so a test decides when and how a
// request ends: it calls Answer, then Update, and then looks at the state, entries, errors and
// cache files. The last two tests run the same client over a folder and a local HTTP server,
// calling Update inside bounded waits. Entries are addressed by their position in the current
// index.
class MaterialLibraryTest : public testing::Test {
 protected:
  // Oak carries an image and elm doesn't, so both kinds of material are covered. The hashes come
  // from these same bytes, so answering with `oak` or `elm` passes the library's check and altered
  // bytes fail it.
  void SetUp() override {
    oak = MaterialBytes("Oak", 0.25f, library_testing::PilJpeg(120));
    elm = MaterialBytes("Elm", 0.75f);
    oakSha = util::Sha256Hex(oak);
    elmSha = util::Sha256Hex(elm);
    index = IndexBytes({{"oak", "Oak", oakSha}, {"elm", "Elm", elmSha}});
  }

  /// A library over a scripted source with the cache folder `cache`.
  MaterialLibrary Make(const std::filesystem::path& cache) {
    auto owned = std::make_unique<ScriptedSource>();
    // Taken before the move gives the source to the library. The pointer is good only while that
    // library lives, and another call to Make turns it to the newer library's source.
    source = owned.get();
    return MaterialLibrary(std::move(owned), cache);
  }

  // Must stay above `cache`, whose initialiser calls scratch.Path(): members are initialised in
  // the order they are declared.
  const ScratchFolder scratch;
  // Only a path: the folder isn't created here, so a test can tell from its existence whether the
  // library wrote anything.
  const std::filesystem::path cache = scratch.Path() / "material-library";
  ScriptedSource* source = nullptr;
  Bytes oak, elm, index;
  std::string oakSha, elmSha;
};

TEST_F(MaterialLibraryTest, FirstStartUnreachable) {
  MaterialLibrary library = Make(cache);
  EXPECT_TRUE(source->fetched.empty());  // nothing before the first frame
  library.Update();
  EXPECT_EQ(source->fetched, std::vector<std::string>{"index.json"});
  EXPECT_EQ(library.GetState(), LibraryState::Loading);
  // Answer only queues the outcome. The library learns of it in the next Update, so checks on the
  // state come after that call.
  ASSERT_TRUE(source->Answer("index.json", std::unexpected("could not connect")));
  library.Update();
  // With no cached index to fall back on, a failed request ends in Offline with an empty list.
  EXPECT_EQ(library.GetState(), LibraryState::Offline);
  EXPECT_TRUE(library.GetEntries().empty());
  library.Update();
  EXPECT_EQ(source->fetched.size(), 1u);  // no retry
}

TEST_F(MaterialLibraryTest, ReadyThenCachedThenOffline) {
  {
    MaterialLibrary library = Make(cache);
    library.Update();
    ASSERT_TRUE(source->Answer("index.json", index));
    library.Update();
    EXPECT_EQ(library.GetState(), LibraryState::Ready);
    ASSERT_EQ(library.GetEntries().size(), 2u);
    library.LoadMaterial(0);
    library.LoadMaterial(0);  // one download only
    EXPECT_TRUE(library.IsDownloading(0));
    // The first call returns null and starts the request. Callers ask again in later frames until
    // the picture is there.
    EXPECT_EQ(library.RequestThumbnail(0), nullptr);
    const Bytes thumbnail = library_testing::PilJpeg(30);
    ASSERT_TRUE(source->Answer("oak/material.plmat", oak));
    ASSERT_TRUE(source->Answer("oak/thumbnail.jpg", thumbnail));
    EXPECT_EQ(std::count(source->fetched.begin(), source->fetched.end(), "oak/material.plmat"), 1);
    library.Update();
    EXPECT_FALSE(library.IsDownloading(0));
    ASSERT_NE(library.GetMaterial(0), nullptr);
    EXPECT_EQ(library.GetMaterial(0)->name, "Oak");
    ASSERT_NE(library.RequestThumbnail(0), nullptr);
    EXPECT_EQ(*library.RequestThumbnail(0), thumbnail);
    EXPECT_TRUE(library.TakeErrors().empty());
    // The index is cached byte for byte. Material and thumbnail names contain the material's hash,
    // so a new version of oak can't pick up the files of the old one.
    EXPECT_EQ(ReadFile(cache / "index.json"), index);
    EXPECT_EQ(ReadFile(cache / "oak" / (oakSha + ".plmat")), oak);
    EXPECT_EQ(ReadFile(cache / "oak" / (oakSha + "-thumbnail.jpg")), thumbnail);
  }
  // Next start, the source unreachable: the cached index, material and thumbnail serve.
  MaterialLibrary library = Make(cache);
  library.Update();
  // Ready comes from the cached index alone, before the source has answered.
  EXPECT_EQ(library.GetState(), LibraryState::Ready);
  ASSERT_EQ(library.GetEntries().size(), 2u);
  ASSERT_TRUE(source->Answer("index.json", std::unexpected("could not connect")));
  library.Update();
  EXPECT_EQ(library.GetState(), LibraryState::Offline);
  // Going offline changes the state but must keep the entries that came from the cache.
  EXPECT_EQ(library.GetEntries().size(), 2u);
  library.LoadMaterial(0);
  // Available straight after LoadMaterial, with no Update between them, because the file came from
  // the cache.
  ASSERT_NE(library.GetMaterial(0), nullptr);
  EXPECT_NE(library.RequestThumbnail(0), nullptr);
  library.LoadMaterial(1);
  // This is the second library's own source, so the list shows that oak and its thumbnail caused
  // no request at all. Only elm, which was never cached, did.
  EXPECT_EQ(source->fetched, (std::vector<std::string>{"index.json", "elm/material.plmat"}));
  ASSERT_TRUE(source->Answer("elm/material.plmat", std::unexpected("The library has no elm/material.plmat")));
  library.Update();
  EXPECT_EQ(library.TakeErrors(), (Errors{{"elm", "The library has no elm/material.plmat"}}));
  EXPECT_EQ(library.GetMaterial(1), nullptr);
}

TEST_F(MaterialLibraryTest, ChecksAndTheCache) {
  // A well-formed material under the file name of the right oak: it would decode, so only
  // comparing the hash can show that it is the wrong one.
  WriteFile(cache / "oak" / (oakSha + ".plmat"), MaterialBytes("Altered", 0.25f));
  MaterialLibrary library = Make(cache);
  library.Update();
  ASSERT_TRUE(source->Answer("index.json", index));
  library.Update();
  // The altered cache file fails its hash: downloaded, and the good copy replaces it.
  library.LoadMaterial(0);
  ASSERT_TRUE(source->Answer("oak/material.plmat", oak));
  // One byte changed on the way: refused, nothing cached.
  library.LoadMaterial(1);
  Bytes changed = elm;
  // Flipping a bit changes the byte whatever its value and keeps the length, so a check of the
  // size alone would miss it.
  changed[changed.size() / 2] ^= 1;
  ASSERT_TRUE(source->Answer("elm/material.plmat", changed));
  library.Update();
  EXPECT_EQ(ReadFile(cache / "oak" / (oakSha + ".plmat")), oak);
  EXPECT_EQ(library.GetMaterial(0)->name, "Oak");
  // Only elm is reported. The bad cache file was replaced without an error, since the download
  // made up for it.
  EXPECT_EQ(library.TakeErrors(), (Errors{{"elm", "The downloaded material doesn't match the library"}}));
  // Not even the folder may appear, so the hash has to be checked before anything is created in
  // the cache.
  EXPECT_FALSE(std::filesystem::exists(cache / "elm"));
  EXPECT_EQ(library.GetMaterial(1), nullptr);
  // A later click tries again.
  library.LoadMaterial(1);
  EXPECT_TRUE(library.IsDownloading(1));
  // A failed thumbnail stays null and is not asked again.
  EXPECT_EQ(library.RequestThumbnail(1), nullptr);
  ASSERT_TRUE(source->Answer("elm/thumbnail.jpg", std::unexpected("The library answered with status 404")));
  library.Update();
  EXPECT_EQ(library.RequestThumbnail(1), nullptr);
  EXPECT_EQ(std::count(source->fetched.begin(), source->fetched.end(), "elm/thumbnail.jpg"), 1);
}

TEST_F(MaterialLibraryTest, ADownloadThatDoesNotDecodeLeavesNoCache) {
  // The library lists bytes that are no material: they match their hash but don't decode.
  const Bytes notMaterial = library_testing::PilJpeg(40);
  const std::string notSha = util::Sha256Hex(notMaterial);
  // Replaces the fixture's index. The hash listed for "odd" is the true one for its bytes, so the
  // download passes that check and fails only in the decoder.
  index = IndexBytes({{"oak", "Oak", oakSha}, {"odd", "Odd", notSha}});
  MaterialLibrary library = Make(cache);
  library.Update();
  ASSERT_TRUE(source->Answer("index.json", index));
  library.Update();
  library.LoadMaterial(0);
  library.LoadMaterial(1);
  ASSERT_TRUE(source->Answer("oak/material.plmat", oak));
  ASSERT_TRUE(source->Answer("odd/material.plmat", notMaterial));
  library.Update();
  const Errors errors = library.TakeErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.front().first, "odd");
  // Only the start is compared, as the rest is the decoder's own reason.
  EXPECT_TRUE(errors.front().second.starts_with("This isn't a Plenora material file: ")) << errors.front().second;
  EXPECT_EQ(library.GetMaterial(1), nullptr);
  // A file left here would match its hash at later starts and still be no material.
  EXPECT_FALSE(std::filesystem::exists(cache / "odd" / (notSha + ".plmat")));
  // The good one is whole in memory and in the cache.
  ASSERT_NE(library.GetMaterial(0), nullptr);
  EXPECT_EQ(library.GetMaterial(0)->name, "Oak");
  ASSERT_TRUE(library.GetMaterial(0)->image.has_value());
  // Makes the picture a second time, which relies on PIL writing the same bytes for the same
  // shade.
  EXPECT_EQ(library.GetMaterial(0)->image->bytes, library_testing::PilJpeg(120));
  EXPECT_EQ(ReadFile(cache / "oak" / (oakSha + ".plmat")), oak);
}

TEST_F(MaterialLibraryTest, ACacheWriteThatFailsPartWayLeavesNoFile) {
  {
    MaterialLibrary library = Make(cache);
    library.Update();
    ASSERT_TRUE(source->Answer("index.json", index));
    library.Update();
    EXPECT_EQ(library.RequestThumbnail(0), nullptr);
    library.LoadMaterial(1);
    const Bytes thumbnail = library_testing::PilJpeg(77);
    // The picture has to be larger than the limit set below, or its write would succeed and the
    // test would prove nothing.
    ASSERT_GT(thumbnail.size(), 64u);
    ASSERT_TRUE(source->Answer("oak/thumbnail.jpg", thumbnail));
    ASSERT_TRUE(source->Answer("elm/material.plmat", elm));
    // Files may not grow past 64 bytes: both cache writes fail part-way.
    testing_support::WithFileSizeLimit(64, [&] {
      // Update takes in the answers and writes the cache, so it is the call that must run under
      // the limit.
      library.Update();
      return 0;
    });
    ASSERT_NE(library.RequestThumbnail(0), nullptr);  // kept in memory all the same
    EXPECT_NE(library.GetMaterial(1), nullptr);
    EXPECT_FALSE(std::filesystem::exists(cache / "oak" / (oakSha + "-thumbnail.jpg")));
    EXPECT_FALSE(std::filesystem::exists(cache / "elm" / (elmSha + ".plmat")));
    // The folder itself may stay but has to be empty, which also rules out a partly written file
    // under some other name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cache / "oak"), {}), 0);
  }
  // The next start finds no cut thumbnail to show: it asks the source again.
  MaterialLibrary library = Make(cache);
  library.Update();
  EXPECT_EQ(library.RequestThumbnail(0), nullptr);
  EXPECT_EQ(source->fetched.back(), "oak/thumbnail.jpg");
}

TEST_F(MaterialLibraryTest, ANewVersionDuringADownload) {
  const Bytes oakTwo = MaterialBytes("Oak", 0.5f);
  const std::string oakTwoSha = util::Sha256Hex(oakTwo);
  // With a cached index the library is Ready after its first Update, so downloads can start while
  // the source's own index is still outstanding.
  WriteFile(cache / "index.json", index);
  MaterialLibrary library = Make(cache);
  library.Update();
  ASSERT_EQ(library.GetState(), LibraryState::Ready);
  library.LoadMaterial(0);
  EXPECT_EQ(library.RequestThumbnail(0), nullptr);
  // The source's index names a new version of oak while its old file still downloads.
  ASSERT_TRUE(source->Answer("index.json", IndexBytes({{"oak", "Oak", oakTwoSha}})));
  library.Update();
  // Answers go to the oldest request for a path, here the one made for the old version. The bytes
  // are right for the old hash but not for the one now listed.
  ASSERT_TRUE(source->Answer("oak/material.plmat", oak));
  ASSERT_TRUE(source->Answer("oak/thumbnail.jpg", library_testing::PilJpeg(10)));
  library.Update();
  EXPECT_EQ(library.GetMaterial(0), nullptr);
  // Late bytes of a replaced version are no fault of the download, so they are dropped silently.
  // Neither they nor the old thumbnail may reach the cache.
  EXPECT_TRUE(library.TakeErrors().empty());
  EXPECT_FALSE(std::filesystem::exists(cache / "oak"));
  // The current version was asked for in its place.
  EXPECT_TRUE(library.IsDownloading(0));
  ASSERT_TRUE(source->Answer("oak/material.plmat", oakTwo));
  library.Update();
  ASSERT_NE(library.GetMaterial(0), nullptr);
  // The red value tells the versions apart: 0.5 is oakTwo's, while the old file has 0.25.
  EXPECT_EQ(library.GetMaterial(0)->color[0], 0.5f);
  EXPECT_EQ(ReadFile(cache / "oak" / (oakTwoSha + ".plmat")), oakTwo);
  EXPECT_EQ(library.RequestThumbnail(0), nullptr);  // new cache name, asked again
  // One request belongs to the old hash and one to the new.
  EXPECT_EQ(std::count(source->fetched.begin(), source->fetched.end(), "oak/thumbnail.jpg"), 2);
}

TEST_F(MaterialLibraryTest, NoCacheFolderTouchesNoDisk) {
  const std::filesystem::path before = std::filesystem::current_path();
  MaterialLibrary library = Make({});
  library.Update();
  ASSERT_TRUE(source->Answer("index.json", index));
  library.Update();
  library.LoadMaterial(0);
  ASSERT_TRUE(source->Answer("oak/material.plmat", oak));
  library.Update();
  EXPECT_NE(library.GetMaterial(0), nullptr);
  // Names joined to an empty cache path would be relative and land in the working folder, so that
  // is where to look for stray files.
  EXPECT_FALSE(std::filesystem::exists("index.json"));
  EXPECT_FALSE(std::filesystem::exists("oak"));
  EXPECT_FALSE(std::filesystem::exists(cache));
}

TEST_F(MaterialLibraryTest, AMaterialRequestStartsBeforeTheThumbnailsBeyondFour) {
  std::vector<library_testing::IndexRecord> records;
  // All entries may share one hash because requests go by id and no material is answered in this
  // test.
  for (int i = 0; i < 100; ++i) records.push_back({"m" + std::to_string(i), "M", oakSha});
  MaterialLibrary library = Make(cache);
  library.Update();
  ASSERT_TRUE(source->Answer("index.json", IndexBytes(records)));
  library.Update();
  // Calls beyond the limit also return null, but they send nothing to the source.
  for (std::size_t i = 0; i < 100; ++i) EXPECT_EQ(library.RequestThumbnail(i), nullptr);
  library.LoadMaterial(50);
  // One index request, four thumbnails and the material make 6. The material isn't held back by
  // the thumbnail limit, although all the places are taken.
  ASSERT_EQ(source->fetched.size(), 1u + MaterialLibrary::kMaxThumbnailRequests + 1u);
  EXPECT_EQ(source->fetched.back(), "m50/material.plmat");
  // Finished thumbnails free their places; the waiting entries are asked for in later frames.
  ASSERT_TRUE(source->Answer("m0/thumbnail.jpg", library_testing::PilJpeg(1)));
  ASSERT_TRUE(source->Answer("m1/thumbnail.jpg", std::unexpected("failed")));
  library.Update();
  for (std::size_t i = 0; i < 100; ++i) (void)library.RequestThumbnail(i);
  // m0 has its picture and m1 has failed, so neither asks again. m2 and m3 still hold two of the
  // four places, which leaves two for m4 and m5: 6 + 2 = 8 requests.
  EXPECT_EQ(source->fetched.size(), 1u + MaterialLibrary::kMaxThumbnailRequests + 1u + 2u);
  EXPECT_EQ(source->fetched[source->fetched.size() - 2], "m4/thumbnail.jpg");
  EXPECT_EQ(source->fetched.back(), "m5/thumbnail.jpg");
}

TEST_F(MaterialLibraryTest, AHostileCacheIsRefusedAtOnce) {
  // A valid index except for the nesting inside the credit, so depth is the only reason to refuse
  // it.
  const std::string deep = R"({"format": "plenora-material-library", "version": 1, "materials": [{"id": "oak", "name": "Oak", "sha256": ")" +
                           oakSha + R"(", "credit": {"source": )" + std::string(100000, '[') + std::string(100000, ']') + "}}]}";
  WriteFile(cache / "index.json", library_testing::ToBytes(deep));
  std::filesystem::create_directories(cache / "oak");
  // The pipe has exactly the name under which the library looks for oak's cached thumbnail.
  ASSERT_EQ(::mkfifo((cache / "oak" / (oakSha + "-thumbnail.jpg")).c_str(), 0600), 0);
  MaterialLibrary library = Make(cache);
  library.Update();
  EXPECT_EQ(library.GetState(), LibraryState::Loading);  // the cached index was refused
  ASSERT_TRUE(source->Answer("index.json", library_testing::ToBytes(deep)));
  library.Update();
  // The source's copy is refused in the same way, and as the cache gave no entries either, the
  // library ends up Offline.
  EXPECT_EQ(library.GetState(), LibraryState::Offline);
  MaterialLibrary second = Make(cache);
  // Written after the library was made and still found by it: the cached index is read in the
  // first Update, not in the constructor.
  WriteFile(cache / "index.json", index);
  second.Update();
  ASSERT_EQ(second.GetEntries().size(), 2u);
  // The pipe in place of the cached thumbnail is passed over without a read that waits.
  EXPECT_TRUE(http_testing::ReturnsWithin([&] { EXPECT_EQ(second.RequestThumbnail(0), nullptr); }));
  // `source` now belongs to `second`. Having passed over the pipe, the library asks for the
  // thumbnail as if nothing were cached.
  EXPECT_EQ(source->fetched.back(), "oak/thumbnail.jpg");
}

TEST(MaterialLibraryOverSourcesTest, FolderAndHttp) {
  const ScratchFolder scratch;
  library_testing::LibraryServer server(scratch.Path() / "served");
  const Bytes oak = MaterialBytes("Oak", 0.25f, library_testing::PilJpeg(200));
  const Bytes thumbnail = library_testing::PilJpeg(60);
  const std::string oakSha = util::Sha256Hex(oak);
  // Elm is listed but gets no file in either root, so its download fails before its made-up hash
  // could matter.
  const Bytes index = IndexBytes({{"oak", "Oak", oakSha}, {"elm", "Elm", std::string(64, 'e')}});
  // Both roots get the same files, so the two cases differ only in the source and in its message
  // for a missing file.
  for (const std::filesystem::path& root : {scratch.Path() / "folder", server.Folder()}) {
    WriteFile(root / "index.json", index);
    WriteFile(root / "oak" / "material.plmat", oak);
    WriteFile(root / "oak" / "thumbnail.jpg", thumbnail);
  }
  struct Case {
    const char* name;
    // A factory, because the library takes ownership of its source and the source should be
    // created only when its case runs.
    std::function<std::unique_ptr<MaterialLibrarySource>()> make;
    std::string missing;
  };
  const Case kCases[] = {
      {"folder", [&] { return MakeFolderLibrarySource(scratch.Path() / "folder"); },
       "The library has no elm/material.plmat"},
      {"http", [&] { return MakeHttpLibrarySource(http::MakeWorkerFetcher(), server.Url("/")); },
       "The library answered with status 404"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each source gets its own cache. With a shared one, the second case would find the first
    // one's files and download nothing.
    const std::filesystem::path cache = scratch.Path() / (std::string(c.name) + "-cache");
    MaterialLibrary library(c.make(), cache);
    ASSERT_TRUE(http_testing::WaitUntil([&] {
      library.Update();
      return library.GetState() != LibraryState::Loading;
    }));
    ASSERT_EQ(library.GetState(), LibraryState::Ready);
    library.LoadMaterial(0);
    library.LoadMaterial(1);
    Errors errors;
    ASSERT_TRUE(http_testing::WaitUntil([&] {
      library.Update();
      // Errors are collected over the frames, since elm may fail before oak has arrived.
      for (auto& e : library.TakeErrors()) errors.push_back(std::move(e));
      // The thumbnail is first asked for once the material is there, because && stops at the first
      // false part. Later polls repeat the call until the picture has come.
      return library.GetMaterial(0) != nullptr && library.RequestThumbnail(0) != nullptr && !errors.empty();
    }));
    EXPECT_EQ(errors, (Errors{{"elm", c.missing}}));
    ASSERT_TRUE(library.GetMaterial(0)->image.has_value());
    EXPECT_EQ(*library.RequestThumbnail(0), thumbnail);
    EXPECT_EQ(ReadFile(cache / "oak" / (oakSha + ".plmat")), oak);
    EXPECT_EQ(ReadFile(cache / "oak" / (oakSha + "-thumbnail.jpg")), thumbnail);
    EXPECT_EQ(ReadFile(cache / "index.json"), index);
  }
}

TEST(MaterialLibraryOverSourcesTest, AServerFileChangedByOneByte) {
  const ScratchFolder scratch;
  library_testing::LibraryServer server(scratch.Path() / "served");
  Bytes oak = MaterialBytes("Oak", 0.25f);
  WriteFile(server.Folder() / "index.json", IndexBytes({{"oak", "Oak", util::Sha256Hex(oak)}}));
  // Changed only after the index has taken the hash of the good bytes. The flipped bit leaves the
  // length as it was.
  oak[oak.size() / 3] ^= 0x20;
  WriteFile(server.Folder() / "oak" / "material.plmat", oak);
  const std::filesystem::path cache = scratch.Path() / "cache";
  MaterialLibrary library(MakeHttpLibrarySource(http::MakeWorkerFetcher(), server.Url()), cache);
  ASSERT_TRUE(http_testing::WaitUntil([&] {
    library.Update();
    // Waits for Ready itself: the entry must be listed before LoadMaterial(0) can refer to it.
    return library.GetState() == LibraryState::Ready;
  }));
  library.LoadMaterial(0);
  Errors errors;
  ASSERT_TRUE(http_testing::WaitUntil([&] {
    library.Update();
    // Plain assignment is enough here, as the wait ends with the first batch that isn't empty.
    errors = library.TakeErrors();
    return !errors.empty();
  }));
  EXPECT_EQ(errors, (Errors{{"oak", "The downloaded material doesn't match the library"}}));
  // Over real HTTP, too, a download that fails its hash must leave no trace in the cache.
  EXPECT_FALSE(std::filesystem::exists(cache / "oak"));
}

}  // namespace
}  // namespace gui
