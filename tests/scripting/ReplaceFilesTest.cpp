// Whole-file writes that replace their target in one move: the size limit and one byte more,
// targets that must not be replaced, the partial sibling's name and permission bits, JSON
// written through WriteFileReplacing, and damaged files moved aside.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scripting/ReplaceFiles.h"
#include "scripting/ScriptException.h"
#include "support/ScratchFolder.h"
#include "support/WithoutPermissionOverride.h"

namespace {

namespace fs = std::filesystem;
using scripting::ScriptException;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string text(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
  in.seekg(0);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  return text;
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

/// What WriteFileLimited threw; nothing when it returned.
std::optional<ScriptException> WriteLimited(const fs::path& target, std::string_view data, std::string_view label) {
  try {
    scripting::WriteFileLimited(target, data, label);
  } catch (const ScriptException& thrown) {
    return thrown;
  }
  return std::nullopt;
}

/// Whether `name` is "data.bin", a dot, eight lower-case hex digits and ".plenora-partial".
bool IsPartialName(std::string_view name) {
  constexpr std::string_view kStart = "data.bin.";
  constexpr std::string_view kEnd = ".plenora-partial";
  if (name.size() != kStart.size() + 8 + kEnd.size() || !name.starts_with(kStart) || !name.ends_with(kEnd)) {
    return false;
  }
  const std::string_view digits = name.substr(kStart.size(), 8);
  return std::all_of(digits.begin(), digits.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

/// Sets the umask for one scope.
class Umask {
 public:
  explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
  ~Umask() { ::umask(saved_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t saved_;
};

// Exactly the limit is written; one byte more is refused before any file is made.
TEST(WriteFileLimited, WritesExactlyTheLimitAndRefusesOneByteMore) {
  testing_support::ScratchFolder folder("plenora_replace_files");
  std::string data(scripting::kWholeFileLimit + 1, 'a');
  data[0] = 'F';
  data[scripting::kWholeFileLimit - 1] = 'L';

  const fs::path tooLarge = folder.path() / "too-large.bin";
  const auto refused = WriteLimited(tooLarge, data, "too-large.bin");
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->kind, 1u);
  EXPECT_EQ(refused->message, "too-large.bin would be larger than 268435456 bytes");
  EXPECT_TRUE(Names(folder.path()).empty());

  const fs::path exact = folder.path() / "exact.bin";
  ASSERT_FALSE(WriteLimited(exact, std::string_view(data).substr(0, scripting::kWholeFileLimit), "exact.bin"));
  EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"exact.bin"});
  data.pop_back();
  EXPECT_TRUE(ReadText(exact) == data);
  fs::remove(exact);
}

// Targets that are written, and targets that must stay as they are: each failure is "Could not
// write {label}" and leaves the folder as it was, without a partial file.
TEST(WriteFileLimited, ReplacesRegularFilesAndLeavesEverythingElseAsItWas) {
  enum class Target { Missing, Holding, ReadOnly, Folder, Fifo, MissingFolder, FolderPath, LinkToReadOnly };
  struct Case {
    const char* name;
    Target target;
    std::string data;
    bool written;
  };
  const Case cases[] = {
      {"a new file", Target::Missing, "new bytes", true},
      {"an empty new file", Target::Missing, "", true},
      {"a longer file is cut to the data", Target::Holding, "new", true},
      {"an empty write empties the file", Target::Holding, "", true},
      {"a read-only file", Target::ReadOnly, "new", false},
      {"a folder", Target::Folder, "new", false},
      {"a pipe, which is neither opened nor replaced", Target::Fifo, "new", false},
      {"a missing folder", Target::MissingFolder, "new", false},
      {"a path ending in a separator", Target::FolderPath, "new", false},
      {"a link to a read-only file", Target::LinkToReadOnly, "new", false},
  };
  const std::string oldText = "the old contents, longer than any new";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::ScratchFolder folder("plenora_replace_files");
    fs::path target = folder.path() / "data.bin";
    switch (c.target) {
      case Target::Missing:
        break;
      case Target::Holding:
        WriteText(target, oldText);
        break;
      case Target::ReadOnly:
        WriteText(target, oldText);
        fs::permissions(target, fs::perms(0444));
        break;
      case Target::Folder:
        fs::create_directory(target);
        break;
      case Target::Fifo:
        ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);  // no reader: an open for writing would hang
        break;
      case Target::MissingFolder:
        target = folder.path() / "missing" / "data.bin";
        break;
      case Target::FolderPath:
        fs::create_directory(target);
        target = folder.path() / "data.bin" / "";
        break;
      case Target::LinkToReadOnly:
        WriteText(folder.path() / "real.bin", oldText);
        fs::permissions(folder.path() / "real.bin", fs::perms(0444));
        fs::create_symlink("real.bin", target);
        break;
    }
    const std::vector<std::string> before = Names(folder.path());
    const fs::file_type kindBefore = fs::symlink_status(target).type();

    const auto thrown = WriteLimited(target, c.data, "my data");
    if (c.written) {
      EXPECT_FALSE(thrown.has_value()) << thrown->message;
      EXPECT_EQ(ReadText(target), c.data);
      EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"data.bin"});
      continue;
    }
    ASSERT_TRUE(thrown.has_value());
    EXPECT_EQ(thrown->kind, 4u);
    EXPECT_EQ(thrown->message, "Could not write my data");
    EXPECT_EQ(Names(folder.path()), before);
    EXPECT_EQ(fs::symlink_status(target).type(), kindBefore);
    if (c.target == Target::ReadOnly) {
      EXPECT_EQ(ReadText(target), oldText);
    }
    if (c.target == Target::LinkToReadOnly) {
      EXPECT_EQ(ReadText(folder.path() / "real.bin"), oldText);
    }
  }
}

// A folder that refuses new files refuses the write; the target keeps its bytes. Runs as root
// too, with the permission override dropped.
TEST(WriteFileLimited, AReadOnlyFolderKeepsTheTarget) {
  testing_support::ScratchFolder scratch("plenora_replace_files");
  const fs::path folder = scratch.path() / "data";
  fs::create_directory(folder);
  const fs::path target = folder / "data.bin";
  WriteText(target, "old");
  fs::permissions(folder, fs::perms(0555));
  std::optional<ScriptException> thrown;
  {
    testing_support::WithoutPermissionOverride bound;
    if (!bound.Binds()) GTEST_SKIP() << "permissions do not bind this process";
    thrown = WriteLimited(target, "new", "data.bin");
  }
  fs::permissions(folder, fs::perms(0755));
  ASSERT_TRUE(thrown.has_value());
  EXPECT_EQ(thrown->kind, 4u);
  EXPECT_EQ(thrown->message, "Could not write data.bin");
  EXPECT_EQ(ReadText(target), "old");
  EXPECT_EQ(Names(folder), std::vector<std::string>{"data.bin"});
}

// A move that the system refuses after the partial file was written (over an immutable file,
// which needs root to make) fails the same way and removes the partial file.
TEST(WriteFileLimited, AMoveTheSystemRefusesLeavesNoPartialFile) {
  testing_support::ScratchFolder folder("plenora_replace_files");
  const fs::path target = folder.path() / "data.bin";
  WriteText(target, "old");
  const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int flags = 0;
  bool immutable = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (immutable) {
    flags |= FS_IMMUTABLE_FL;
    immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  if (!immutable) {
    ::close(fd);
    GTEST_SKIP() << "files cannot be made immutable here";
  }
  const auto thrown = WriteLimited(target, "new", "data.bin");
  flags &= ~FS_IMMUTABLE_FL;
  EXPECT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
  ::close(fd);
  ASSERT_TRUE(thrown.has_value());
  EXPECT_EQ(thrown->kind, 4u);
  EXPECT_EQ(thrown->message, "Could not write data.bin");
  EXPECT_EQ(ReadText(target), "old");
  EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"data.bin"});
}

// The replaced file has the old one's permission bits, beyond what the umask would give a new
// file; a new target gets the usual bits of a new file.
TEST(WriteFileLimited, TheNewFileKeepsTheTargetsPermissionBits) {
  struct Case {
    const char* name;
    std::optional<fs::perms> before;  ///< none: no target yet
    fs::perms after;
  };
  const Case cases[] = {
      {"owner only", fs::perms(0600), fs::perms(0600)},
      {"everyone may write", fs::perms(0666), fs::perms(0666)},
      {"group may read", fs::perms(0640), fs::perms(0640)},
      {"a new file", std::nullopt, fs::perms(0644)},
  };
  const Umask mask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::ScratchFolder folder("plenora_replace_files");
    const fs::path target = folder.path() / "data.bin";
    if (c.before) {
      WriteText(target, "old");
      fs::permissions(target, *c.before);
    }
    ASSERT_FALSE(WriteLimited(target, "new", "data.bin"));
    EXPECT_EQ(fs::status(target).permissions(), c.after);
    EXPECT_EQ(ReadText(target), "new");
  }
}

// While a write runs the folder holds one more file, the target's name followed by a dot, eight
// lower-case hex digits and ".plenora-partial", which becomes the target. Watched through the
// folder's change events over 32 writes, which never share a name.
TEST(WriteFileLimited, WritesThroughOneRandomPartialSiblingMovedOverTheTarget) {
  testing_support::ScratchFolder folder("plenora_replace_files");
  const fs::path target = folder.path() / "data.bin";
  WriteText(target, "old");
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, folder.path().c_str(), IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE), 0);
  std::vector<std::string> partials;
  for (int write = 0; write < 32; ++write) {
    SCOPED_TRACE(write);
    ASSERT_FALSE(WriteLimited(target, "contents " + std::to_string(write), "data.bin"));
    std::vector<std::string> events;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(watch, buffer, sizeof buffer);
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        const std::string name = event->len > 0 ? std::string(event->name) : std::string();
        const char* what = (event->mask & IN_CREATE)       ? "create "
                           : (event->mask & IN_MOVED_FROM) ? "from "
                           : (event->mask & IN_MOVED_TO)   ? "to "
                                                           : "delete ";
        events.push_back(what + name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    ASSERT_EQ(events.size(), 3u);
    const std::string partial = events[0].substr(std::string("create ").size());
    EXPECT_TRUE(IsPartialName(partial)) << partial;
    EXPECT_EQ(events[1], "from " + partial);
    EXPECT_EQ(events[2], "to data.bin");
    partials.push_back(partial);
    EXPECT_EQ(ReadText(target), "contents " + std::to_string(write));
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"data.bin"});
  }
  ::close(watch);
  std::sort(partials.begin(), partials.end());
  EXPECT_EQ(std::adjacent_find(partials.begin(), partials.end()), partials.end());
}

// JSON state files: two-space indentation, keys in byte order, UTF-8 as it is, invalid bytes as
// U+FFFD instead of a throw, a line feed at the end; a missing parent folder is made.
TEST(WriteFileReplacing, WritesIndentedSortedUtf8WithALineFeed) {
  testing_support::ScratchFolder folder("plenora_replace_files");
  const fs::path target = folder.path() / "a" / "b" / "state.json";
  nlohmann::json value = nlohmann::json::object();
  value["z\xff"] = "caf\xc3\xa9";
  value["a"] = nlohmann::json::array({1, "\xfe"});
  value["Z"] = nlohmann::json::object();
  ASSERT_TRUE(scripting::WriteFileReplacing(target, value).has_value());
  EXPECT_EQ(
      ReadText(target),
      "{\n  \"Z\": {},\n  \"a\": [\n    1,\n    \"\xef\xbf\xbd\"\n  ],\n  \"z\xef\xbf\xbd\": \"caf\xc3\xa9\"\n}\n");
  EXPECT_EQ(Names(target.parent_path()), std::vector<std::string>{"state.json"});
  EXPECT_TRUE(scripting::WriteFileReplacing(fs::path(), value).has_value());
}

// The move over the target fails when a folder stands in its place: "Could not replace" and the
// path; the temporary is gone and the folder is untouched.
TEST(WriteFileReplacing, AFailedMoveSaysCouldNotReplaceAndLeavesNoTemporary) {
  testing_support::ScratchFolder folder("plenora_replace_files");
  const fs::path target = folder.path() / "state.json";
  fs::create_directories(target / "inside");
  const auto written = scripting::WriteFileReplacing(target, nlohmann::json::object());
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "Could not replace " + target.string());
  EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"state.json"});
  EXPECT_TRUE(fs::is_directory(target / "inside"));
}

// A damaged file goes aside under its own name with ".damaged" added, replacing an older one; a
// move that fails leaves it in place and says why.
TEST(KeepDamagedFile, MovesTheFileAsideOrSaysWhyNot) {
  testing_support::ScratchFolder folder("plenora_replace_files");
  const fs::path path = folder.path() / "state.json";
  const fs::path aside = folder.path() / "state.json.damaged";
  WriteText(aside, "older damage");
  WriteText(path, "new damage");
  EXPECT_EQ(scripting::KeepDamagedFile(path), "It is kept as " + aside.string() + ".");
  EXPECT_EQ(ReadText(aside), "new damage");
  EXPECT_FALSE(fs::exists(path));

  fs::remove(aside);
  fs::create_directories(aside / "inside");
  WriteText(path, "more damage");
  const std::string sentence = scripting::KeepDamagedFile(path);
  EXPECT_TRUE(sentence.starts_with("It couldn't be kept aside, so it will be replaced: ")) << sentence;
  EXPECT_GT(sentence.size(), std::string("It couldn't be kept aside, so it will be replaced: ").size());
  EXPECT_EQ(ReadText(path), "more damage");
}

}  // namespace
