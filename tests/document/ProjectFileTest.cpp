// Project files on disk: names, whole-file reads with their refusals, and saves that replace
// the target in one step, also when the saving process is killed at any moment, and saves
// of a model that check its bytes while writing them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "document/ExternalTool.h"
#include "document/ProjectFile.h"
#include "document/ProjectWriter.h"
#include "document/project/support/ProjectModels.h"
#include "model/ModelBuilder.h"
#include "model/src/state/EntityRecord.h"
#include "model/src/state/ModelState.h"
#include "support/ChildProcess.h"

namespace {

using testing_support::NamesIn;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;
using Bytes = std::vector<std::uint8_t>;

Bytes ProjectBytes(const model::Model& model) {
  auto bytes = document::WriteProject(model, std::nullopt);
  if (!bytes) throw std::runtime_error(bytes.error());
  return std::move(*bytes);
}

/// `target` followed by ".tmp-", digits, "-" and digits.
bool IsTemporaryName(const std::string& name, const std::string& target) {
  const std::string prefix = target + ".tmp-";
  if (!name.starts_with(prefix)) return false;
  const std::string rest = name.substr(prefix.size());
  const std::size_t dash = rest.find('-');
  auto digits = [](std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
  };
  return dash != std::string::npos && digits(std::string_view(rest).substr(0, dash)) &&
         digits(std::string_view(rest).substr(dash + 1));
}

TEST(ProjectFileNameTest, ValidatesAndCompletesNames) {
  struct Case {
    const char* path;
    const char* accepted;  // nullptr: refused with `message`
    const char* message;
  };
  const char* kRequired = "A project filename is required";
  const char* kExtension = "Project output must use the .plen extension";
  const Case kCases[] = {
      {"house", "house.plen", nullptr},
      {"dir/house.plen", "dir/house.plen", nullptr},
      {"HOUSE.PLEN", "HOUSE.PLEN", nullptr},
      {"a.PlEn", "a.PlEn", nullptr},
      {".plen", ".plen.plen", nullptr},  // a leading dot starts no extension
      {"my.house.plen", "my.house.plen", nullptr},
      {"house.skp", nullptr, kExtension},
      {"house.plen.bak", nullptr, kExtension},
      {"house.", nullptr, kExtension},
      {"dir/", nullptr, kRequired},
      {"", nullptr, kRequired},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    const auto result = document::ValidateProjectFilename(c.path);
    if (c.accepted != nullptr) {
      ASSERT_TRUE(result.has_value()) << result.error();
      EXPECT_EQ(*result, c.accepted);
      EXPECT_TRUE(document::IsProjectPath(*result));
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), c.message);
    }
  }
  EXPECT_FALSE(document::IsProjectPath("house"));
  EXPECT_FALSE(document::IsProjectPath("house.plen/"));
}

TEST(ProjectFileReadTest, ReadsWhatWasWritten) {
  const TempDir dir;
  const auto path = dir.Path() / "small.plen";
  const Bytes bytes = ProjectBytes(projecttest::SmallModel());
  ASSERT_TRUE(document::WriteProjectFile(path, bytes).has_value());
  EXPECT_EQ(ReadBytes(path), bytes);
  const auto read = document::ReadProjectFile(path);
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(ProjectBytes(read->model), bytes);
}

TEST(ProjectFileReadTest, RefusesWhatIsNoRegularFileWithoutBlocking) {
  const TempDir dir;
  const auto fifo = dir.Path() / "pipe.plen";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // no writer: a blocking open would hang here
  std::filesystem::create_directory(dir.Path() / "folder.plen");
  const std::filesystem::path kPaths[] = {dir.Path() / "missing.plen", dir.Path() / "folder.plen", fifo, "/dev/null",
                                          "/dev/zero"};
  for (const auto& path : kPaths) {
    SCOPED_TRACE(path);
    const auto read = document::ReadProjectFile(path);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), "Could not open project '" + path.string() + "'");
  }
}

TEST(ProjectFileReadTest, AnEmptyFileReachesTheReader) {
  const TempDir dir;
  const auto path = dir.Path() / "empty.plen";
  WriteBytes(path, {});
  const auto read = document::ReadProjectFile(path);
  ASSERT_FALSE(read.has_value());
  const auto direct = document::ReadProject({});
  ASSERT_FALSE(direct.has_value());
  EXPECT_EQ(read.error(), direct.error());
}

TEST(ProjectFileReadTest, RefusesFilesOfTheSizeLimitWithoutReadingThem) {
  const TempDir dir;
  const auto path = dir.Path() / "huge.plen";
  WriteBytes(path, {});
  std::filesystem::resize_file(path, 0x7FFFFFFF);  // sparse: no disk space, no memory
  const auto read = document::ReadProjectFile(path);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(), "Project exceeds the supported file size");
}

TEST(ProjectFileWriteTest, CreatesAndReplacesWithoutLeavingTemporaries) {
  const TempDir dir;
  const Bytes small = ProjectBytes(projecttest::SmallModel());
  const Bytes grid = ProjectBytes(projecttest::FaceGrid(3));
  ASSERT_TRUE(document::WriteProjectFile(dir.Path() / "house", grid).has_value());
  EXPECT_EQ(ReadBytes(dir.Path() / "house.plen"), grid) << "the extension is appended";
  ASSERT_TRUE(document::WriteProjectFile(dir.Path() / "house.plen", small).has_value());
  EXPECT_EQ(ReadBytes(dir.Path() / "house.plen"), small);
  EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"house.plen"});

  const auto refused = document::WriteProjectFile(dir.Path() / "house.txt", small);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Project output must use the .plen extension");
}

TEST(ProjectFileWriteTest, FailuresKeepTheOldFileAndLeaveNoTemporary) {
  const TempDir dir;
  const Bytes small = ProjectBytes(projecttest::SmallModel());
  const Bytes grid = ProjectBytes(projecttest::FaceGrid(20));

  const auto nowhere = document::WriteProjectFile(dir.Path() / "no-folder" / "a.plen", small);
  ASSERT_FALSE(nowhere.has_value());
  EXPECT_EQ(nowhere.error(), "Could not create a temporary file beside the project");

  // A folder in the target's place: the move fails.
  std::filesystem::create_directories(dir.Path() / "folder.plen" / "inside");
  const auto blocked = document::WriteProjectFile(dir.Path() / "folder.plen", small);
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error(), "Could not write or replace project; the existing file was preserved");
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "folder.plen" / "inside"));

  // A write that the file size limit cuts short: the old file stays whole.
  const auto target = dir.Path() / "old.plen";
  ASSERT_TRUE(document::WriteProjectFile(target, small).has_value());
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = grid.size() / 2;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  const auto cut = document::WriteProjectFile(target, grid);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previousHandler);
  ASSERT_FALSE(cut.has_value());
  EXPECT_EQ(cut.error(), "Could not write or replace project; the existing file was preserved");
  EXPECT_EQ(ReadBytes(target), small);

  EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"folder.plen", "old.plen"}));
}

TEST(ProjectFileWriteTest, ConcurrentSavesOfOneTargetNeverShareATemporary) {
  const TempDir dir;
  const auto target = dir.Path() / "shared.plen";
  const Bytes versions[] = {ProjectBytes(projecttest::SmallModel()), ProjectBytes(projecttest::FaceGrid(30))};
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  for (int i = 0; i < 6; ++i) {
    writers.emplace_back([&, i] {
      for (int round = 0; round < 8; ++round) {
        if (!document::WriteProjectFile(target, versions[i % 2])) ++failures;
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(failures.load(), 0);
  const Bytes saved = ReadBytes(target);
  EXPECT_TRUE(saved == versions[0] || saved == versions[1]);
  EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"shared.plen"});
}

/// A model whose one material colour the writer's checks refuse: neither the builder nor an
/// edit lets such a colour in, so the record is changed in place.
model::Model ModelWithABadColour() {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, {});
  const model::EntityId id = builder.AddMaterial("m", {1.0f, 0.0f, 0.0f, 1.0f}, std::nullopt).Id();
  auto built = builder.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  built->State()->RecordAt(id).As<model::detail::MaterialData>().color.r = 2.0f;
  return std::move(*built);
}

/// Runs `action` with the process's file size limit at `bytes` (SIGXFSZ ignored meanwhile).
template <typename Action>
auto WithFileSizeLimit(std::uint64_t bytes, Action action) {
  rlimit saved{};
  if (::getrlimit(RLIMIT_FSIZE, &saved) != 0) throw std::runtime_error("getrlimit");
  const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = bytes;
  if (::setrlimit(RLIMIT_FSIZE, &limited) != 0) throw std::runtime_error("setrlimit");
  auto result = action();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previousHandler);
  return result;
}

TEST(ProjectFileSaveTest, WritesTheBytesOfTheWriterAndReplacesTheTarget) {
  const model::Camera camera({0, -5, 1}, {0, 0, 0}, {0, 0, 1}, true, 45);
  struct Case {
    const char* name;
    model::Model model;
    std::optional<model::Camera> camera;
  };
  Case cases[] = {
      {"small", projecttest::SmallModel(), std::nullopt},
      {"grid with a camera", projecttest::FaceGrid(40), camera},
      // 67,600 faces, 68,121 vertices and 135,720 edges, every 500th edge and face on a layer
      // and with plugin data: the vertex positions are read beside the other records, and the
      // buffer, in pages, is given back while the file is flushed.
      {"large marked grid", projecttest::FaceGrid(260, 500), std::nullopt},
      {"rich", projecttest::RichModel(), camera},
      {"empty", model::Model::CreateEmpty(), std::nullopt},
  };
  const TempDir dir;
  const auto target = dir.Path() / "house.plen";
  WriteBytes(target, {'o', 'l', 'd'});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto expected = document::WriteProject(c.model, c.camera);
    ASSERT_TRUE(expected.has_value()) << expected.error();
    const auto saved = document::SaveProjectFile(dir.Path() / "house", c.model, c.camera);
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(ReadBytes(target), *expected);
    EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"house.plen"});
  }
}

TEST(ProjectFileSaveTest, RefusalsKeepTheOldFileAndLeaveNoTemporary) {
  const Bytes old = ProjectBytes(projecttest::SmallModel());
  const model::Model grid = projecttest::FaceGrid(60);
  const model::Model badColour = ModelWithABadColour();
  const std::uint64_t gridBytes = ProjectBytes(grid).size();
  // Large enough that the file is flushed while it is written, in several batches.
  const model::Model largeGrid = projecttest::FaceGrid(400);
  ASSERT_GT(ProjectBytes(largeGrid).size(), std::uint64_t{18} << 20);
  const char* kNoTemporary = "Could not create a temporary file beside the project";
  const char* kPreserved = "Could not write or replace project; the existing file was preserved";
  const char* kBadColour = "Project contains invalid material color";
  struct Case {
    const char* name;
    const char* target;  // inside the folder; "old.plen" holds `old`
    const model::Model* model;
    std::optional<model::Camera> camera;
    std::uint64_t fileSizeLimit;  // 0: none
    const char* message;
  };
  const Case kCases[] = {
      {"another extension", "old.txt", &grid, std::nullopt, 0, "Project output must use the .plen extension"},
      {"a camera the writer refuses", "old.plen", &grid, model::Camera({1, 1, 1}, {1, 1, 1}, {0, 0, 1}, true, 45), 0,
       "Cannot save an invalid camera"},
      {"bytes the checks refuse", "old.plen", &badColour, std::nullopt, 0, kBadColour},
      {"no folder", "missing/a.plen", &grid, std::nullopt, 0, kNoTemporary},
      {"the checks speak before the folder", "missing/a.plen", &badColour, std::nullopt, 0, kBadColour},
      {"a folder in the target's place", "folder.plen", &grid, std::nullopt, 0, kPreserved},
      {"a write cut short", "old.plen", &grid, std::nullopt, gridBytes / 2, kPreserved},
      {"a large write cut short after its first batches", "old.plen", &largeGrid, std::nullopt,
       std::uint64_t{13} << 20, kPreserved},
      {"the checks speak before a cut write", "old.plen", &badColour, std::nullopt, 1, kBadColour},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    WriteBytes(dir.Path() / "old.plen", old);
    std::filesystem::create_directories(dir.Path() / "folder.plen" / "inside");
    auto save = [&] { return document::SaveProjectFile(dir.Path() / c.target, *c.model, c.camera); };
    const auto saved = c.fileSizeLimit == 0 ? save() : WithFileSizeLimit(c.fileSizeLimit, save);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), c.message);
    EXPECT_EQ(ReadBytes(dir.Path() / "old.plen"), old);
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "folder.plen" / "inside"));
    EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"folder.plen", "old.plen"}));
  }
}

TEST(ProjectFileWriteTest, AKilledSaveLeavesOneCompleteVersion) {
  const TempDir dir;
  // Two versions of about 5 MB each, of different sizes.
  const Bytes versions[] = {ProjectBytes(projecttest::FaceGrid(230)), ProjectBytes(projecttest::FaceGrid(240))};
  ASSERT_GT(versions[0].size(), 5'000'000u);
  const auto versionA = dir.Path() / "a.bin";
  const auto versionB = dir.Path() / "b.bin";
  WriteBytes(versionA, versions[0]);
  WriteBytes(versionB, versions[1]);

  // 200 kills in five lanes at once, each lane a child saving over a target of its own. A
  // save takes about 0.1 s here (most of it the flush to the disk), so the kills land
  // anywhere in the first save or two: while writing, flushing or moving.
  constexpr int kLanes = 5;
  constexpr int kRoundsPerLane = 40;
  struct Lane {
    std::filesystem::path target;
    int seen[2] = {0, 0};
    // Rounds whose kill left a temporary beside the target.
    int killedWithATemporary = 0;
    std::vector<std::string> faults;
  };
  std::vector<Lane> lanes(kLanes);
  std::vector<std::thread> threads;
  for (int l = 0; l < kLanes; ++l) {
    lanes[l].target = dir.Path() / ("lane" + std::to_string(l)) / "model.plen";
    WriteBytes(lanes[l].target, versions[0]);
    threads.emplace_back([&, l] {
      Lane& lane = lanes[l];
      std::mt19937 random(20261227 + l);
      std::uniform_int_distribution<int> delayMicroseconds(0, 120'000);
      for (int round = 0; round < kRoundsPerLane && lane.faults.empty(); ++round) {
        testing_support::ChildProcess child(PLENORA_SAVE_LOOP_CHILD,
                                            {lane.target.string(), versionA.string(), versionB.string()});
        if (child.ReadLine() != "ready") {
          lane.faults.push_back("the child did not start");
          break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        child.Kill(SIGKILL);
        if (!WIFSIGNALED(child.Wait())) lane.faults.push_back("the child stopped by itself");
        const Bytes saved = ReadBytes(lane.target);
        const bool isA = saved == versions[0];
        if (!isA && saved != versions[1]) {
          lane.faults.push_back("round " + std::to_string(round) + ": " + std::to_string(saved.size()) +
                                " bytes of neither version");
        }
        ++lane.seen[isA ? 0 : 1];
        // Each save removes the temporaries of the saves killed before it, so a kill leaves
        // at most one.
        int temporaries = 0;
        for (const std::string& name : NamesIn(lane.target.parent_path())) temporaries += name != "model.plen";
        if (temporaries > 1) {
          lane.faults.push_back("round " + std::to_string(round) + ": " + std::to_string(temporaries) +
                                " files beside the target");
        }
        lane.killedWithATemporary += temporaries;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  int seenB = 0;
  int killedWithATemporary = 0;
  for (const Lane& lane : lanes) {
    SCOPED_TRACE(lane.target);
    EXPECT_EQ(lane.faults, std::vector<std::string>{});
    EXPECT_EQ(lane.seen[0] + lane.seen[1], kRoundsPerLane);
    seenB += lane.seen[1];
    // A kill leaves beside the target only its temporaries, named after it; each save
    // removes those of the saves killed before it, so at most the last kill's is left.
    int left = 0;
    for (const std::string& name : NamesIn(lane.target.parent_path())) {
      if (name != "model.plen") {
        EXPECT_TRUE(IsTemporaryName(name, "model.plen")) << name;
        ++left;
      }
    }
    EXPECT_LE(left, 1);
    killedWithATemporary += lane.killedWithATemporary;
    // The next save leaves the target alone in its folder.
    ASSERT_TRUE(document::WriteProjectFile(lane.target, versions[1]).has_value());
    EXPECT_EQ(NamesIn(lane.target.parent_path()), std::vector<std::string>{"model.plen"});
    EXPECT_EQ(ReadBytes(lane.target), versions[1]);
  }
  EXPECT_GT(seenB, 0) << "no save was ever completed before its kill";
  EXPECT_GT(killedWithATemporary, 0) << "no kill landed while a temporary file was there";
  const auto read = document::ReadProjectFile(lanes[0].target);
  ASSERT_TRUE(read.has_value()) << read.error();
}

// What a killed save left is removed by the next save or open of that project; a temporary
// that a live save holds, other projects' temporaries and other names stay.
TEST(ProjectFileWriteTest, TheNextSaveOrOpenRemovesStaleTemporaries) {
  const Bytes small = ProjectBytes(projecttest::SmallModel());
  enum class Through { Write, Save, Read };
  for (const Through through : {Through::Write, Through::Save, Through::Read}) {
    SCOPED_TRACE(static_cast<int>(through));
    const TempDir dir;
    const auto target = dir.Path() / "house.plen";
    WriteBytes(target, small);
    const std::vector<std::string> kept = {"house.plen.tmp-",    "house.plen.tmp-1",   "house.plen.tmp-1-x",
                                           "house.plen.tmp-a-1", "other.plen.tmp-1-2", "house.plen.tmp-9-9.bak"};
    for (const std::string& name : kept) WriteBytes(dir.Path() / name, {'x'});
    WriteBytes(dir.Path() / "house.plen.tmp-12-3", {'s', 't', 'a', 'l', 'e'});
    WriteBytes(dir.Path() / "house.plen.tmp-4294967295-0", {});
    // A live save's temporary: locked through its own descriptor.
    const auto live = dir.Path() / "house.plen.tmp-7-7";
    WriteBytes(live, {'l'});
    const int liveFd = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(liveFd, 0);
    ASSERT_EQ(::flock(liveFd, LOCK_EX | LOCK_NB), 0);
    // A link or a folder of the pattern is never followed nor removed.
    std::filesystem::create_symlink(dir.Path() / "other.plen.tmp-1-2", dir.Path() / "house.plen.tmp-5-5");
    std::filesystem::create_directory(dir.Path() / "house.plen.tmp-6-6");
    switch (through) {
      case Through::Write:
        ASSERT_TRUE(document::WriteProjectFile(target, small).has_value());
        break;
      case Through::Save:
        ASSERT_TRUE(document::SaveProjectFile(target, projecttest::SmallModel(), std::nullopt).has_value());
        break;
      case Through::Read:
        ASSERT_TRUE(document::ReadProjectFile(target).has_value());
        break;
    }
    ::close(liveFd);
    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), {"house.plen", "house.plen.tmp-5-5", "house.plen.tmp-6-6", "house.plen.tmp-7-7"});
    std::ranges::sort(expected);
    EXPECT_EQ(NamesIn(dir.Path()), expected);
  }
}

/// Runs `save` in a child process that has a small file system of its own (`bytes` large)
/// mounted at `folder`, holding `old` as "old.plen"; with `readOnly` the file system is
/// then made read-only. The refusal `save` gave ("saved" when none) and the names in the
/// folder after it, or none when this system lets no test mount a file system.
struct MountedSave {
  std::string refusal;
  std::vector<std::string> names;
  bool oldKept = false;
};
std::optional<MountedSave> SaveInOwnMount(const std::filesystem::path& folder, std::uint64_t bytes, bool readOnly,
                                          const Bytes& old,
                                          const std::function<std::expected<void, std::string>()>& save) {
  int channel[2];
  if (::pipe(channel) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    std::string report = "\x01";
    const std::string size = "size=" + std::to_string(bytes);
    if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        ::mount("plenora-test", folder.c_str(), "tmpfs", 0, size.c_str()) == 0) {
      WriteBytes(folder / "old.plen", old);
      if (!readOnly || ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0) {
        const auto saved = save();
        report = saved ? "saved" : saved.error();
        report += '\n';
        report += ReadBytes(folder / "old.plen") == old ? "kept" : "changed";
        for (const std::string& name : NamesIn(folder)) report += "\n" + name;
      }
    }
    const bool sent = ::write(channel[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(channel[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) report.append(buffer, got);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (report.empty() || report[0] == '\x01') return std::nullopt;
  MountedSave result;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at <= report.size();) {
    const std::size_t end = std::min(report.find('\n', at), report.size());
    lines.push_back(report.substr(at, end - at));
    at = end + 1;
  }
  result.refusal = lines[0];
  result.oldKept = lines.size() > 1 && lines[1] == "kept";
  result.names.assign(lines.begin() + std::min<std::size_t>(2, lines.size()), lines.end());
  return result;
}

// A full disk and a read-only folder are named in the refusal; the old file stays whole and
// no temporary is left.
TEST(ProjectFileSaveTest, RefusalsNameAFullDiskAndAReadOnlyFolder) {
  const Bytes old = ProjectBytes(projecttest::SmallModel());
  const model::Model grid = projecttest::FaceGrid(60);
  constexpr std::uint64_t kFileSystemBytes = 64 * 1024;
  ASSERT_GT(ProjectBytes(grid).size(), 2 * kFileSystemBytes);
  struct Case {
    const char* name;
    bool readOnly;
    bool staged;  ///< through SaveProjectFile, else WriteProjectFile
    const char* refusal;
  };
  const Case cases[] = {
      {"full, saved", false, true,
       "Could not write or replace project (the disk is full); the existing file was preserved"},
      {"full, written", false, false,
       "Could not write or replace project (the disk is full); the existing file was preserved"},
      {"read-only, saved", true, true,
       "Could not write or replace project (the folder is read-only); the existing file was preserved"},
      {"read-only, written", true, false,
       "Could not write or replace project (the folder is read-only); the existing file was preserved"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const auto folder = dir.Path() / "mounted";
    std::filesystem::create_directory(folder);
    const Bytes gridBytes = ProjectBytes(grid);
    const auto target = folder / "old.plen";
    const auto result =
        SaveInOwnMount(folder, kFileSystemBytes, c.readOnly, old, [&]() -> std::expected<void, std::string> {
          if (c.staged) return document::SaveProjectFile(target, grid, std::nullopt);
          return document::WriteProjectFile(target, gridBytes);
        });
    if (!result) GTEST_SKIP() << "this system lets no test mount a file system";
    EXPECT_EQ(result->refusal, c.refusal);
    EXPECT_TRUE(result->oldKept);
    EXPECT_EQ(result->names, std::vector<std::string>{"old.plen"});
  }
}

}  // namespace
