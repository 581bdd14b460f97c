// Parse errors, the file read, progress and log delivery, and transform arithmetic.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "skpfile/ParseOptions.h"
#include "skpfile/Transform.h"
#include "skpfile/src/FileRead.h"

namespace {

using namespace skpfile;

TEST(SkpParseError, ComposesItsContext) {
  struct Case {
    const char* name;
    SkpParseError error;
    const char* text;
  };
  // A part is printed when its value is present, not when it is non-zero or non-empty: offset 0
  // gives "offset=0x0" and an empty tag gives "tag=". The record part needs both index and count,
  // and is left out when either is missing.
  const Case cases[] = {
      {"message only", SkpParseError("boom"), "boom"},
      {"full", SkpParseError("Failed while processing record", ParseStage::tlv_walk, 3, 10, "F601", 1024),
       "Failed while processing record | stage=tlv_walk | record=3/10 | tag=F601 | offset=0x400"},
      {"index without count", SkpParseError("m", std::nullopt, 3), "m"},
      {"count without index", SkpParseError("m", std::nullopt, std::nullopt, 3), "m"},
      {"offset 0", SkpParseError("m", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0), "m | offset=0x0"},
      {"offset 255", SkpParseError("m", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 255),
       "m | offset=0xff"},
      {"empty tag", SkpParseError("m", ParseStage::zip_extract, std::nullopt, std::nullopt, ""),
       "m | stage=zip_extract | tag="},
      {"definition",
       SkpParseError("Recursive component definition", ParseStage::build_scene, std::nullopt, std::nullopt,
                     std::nullopt, std::nullopt, -7),
       "Recursive component definition | stage=build_scene | definitionId=-7"},
      {"stage out of range", SkpParseError("m", static_cast<ParseStage>(9)), "m | stage="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.error.what(), c.text);
  }
  // The cause is the last argument. Comparing two exception_ptr values tests whether they refer to
  // the same exception object, so the copy must share the cause, not clone it.
  const SkpParseError original("m", ParseStage::header, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                               std::nullopt, std::make_exception_ptr(std::runtime_error("inner")));
  const SkpParseError copy = original;  // NOLINT(performance-unnecessary-copy-initialization)
  EXPECT_STREQ(copy.what(), original.what());
  EXPECT_EQ(copy.cause, original.cause);
}

TEST(ReadSkpFile, ChecksAndMessages) {
  // The process id keeps test runs that go on at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("skp_read_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto write = [&](const char* name, std::string_view bytes) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the returned path is read.
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
  };
  // The extension is compared without regard to case, and an empty file is a valid read that gives
  // no bytes.
  EXPECT_EQ(read_skp_file(write("a.SKP", "xyz")), (std::vector<std::uint8_t>{'x', 'y', 'z'}));
  EXPECT_TRUE(read_skp_file(write("empty.skp", "")).empty());
  // filesystem_error derives from std::exception, so its handler must come first. Its text differs
  // between platforms and is cut down to "not found", with "fs:" in front to tell the two kinds of
  // exception apart.
  const auto message = [](const std::filesystem::path& p) -> std::string {
    try {
      (void)read_skp_file(p);
    } catch (const std::filesystem::filesystem_error& e) {
      return std::string("fs:") +
             (std::string(e.what()).find("File not found") != std::string::npos ? "not found" : e.what());
    } catch (const std::exception& e) {
      return e.what();
    }
    return "none";
  };
  // What counts as the extension is the part from the last dot, ".bak" here, so the ".skp" before
  // it does not help.
  EXPECT_EQ(message(write("b.skp.bak", "x")), "Expected a .skp file, got: .bak");
  EXPECT_EQ(message(write("noext", "x")), "Expected a .skp file, got: ");
  EXPECT_EQ(message(dir / "missing.txt"), "fs:not found");  // existence is tested first
  // A folder or a pipe is named for what it is, whatever its name, and a pipe is not waited on.
  for (const char* name : {"folder.skp", "folder.png"}) {
    std::filesystem::create_directory(dir / name);
    EXPECT_EQ(message(dir / name), "'" + (dir / name).string() + "' is a folder");
  }
  // Opening a pipe for reading blocks until someone opens it for writing. The file type must
  // therefore be tested before the open, or this loop would hang.
  for (const char* name : {"pipe.skp", "pipe.png"}) {
    ASSERT_EQ(::mkfifo((dir / name).c_str(), 0600), 0);
    EXPECT_EQ(message(dir / name), "'" + (dir / name).string() + "' is not a regular file");
  }
  std::filesystem::remove_all(dir);
}

TEST(ParseOptions, CallbacksWhenSet) {
  // With no callbacks set, both calls must do nothing, so the helpers have to test a callback
  // before using it.
  ParseOptions none;
  report_progress(none, ParseStage::tlv_walk, 1, 2);
  log(none, LogLevel::info, "nobody hears this");
  int calls = 0;
  ParseOptions options;
  options.progress = [&](ParseProgress p) { calls += static_cast<int>(p.current + p.total); };
  options.log = [&](LogLevel level, std::string_view text) {
    EXPECT_EQ(level, LogLevel::warning);
    EXPECT_EQ(text, "w");
    ++calls;
  };
  report_progress(options, ParseStage::tlv_walk, 1, 2);
  log(options, LogLevel::warning, "w");
  // The progress call adds 1 + 2 = 3 and the log call adds 1.
  EXPECT_EQ(calls, 4);
}

TEST(TransformArithmetic, Rules) {
  // A placement holds nine matrix values, three for the move and a scale at index 12. Normalizing
  // multiplies the first twelve by the scale, the move included, and sets the scale to 1: with
  // scale 2, 12 becomes 24.
  const Placement scaled = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 2};
  EXPECT_EQ(normalize_transform(scaled), (Placement{2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 1}));
  const Placement sixteen = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 7, 7, 7};
  EXPECT_EQ(normalize_transform(sixteen), sixteen);
  // Eleven values are too few for a matrix and a move, so the point comes back unchanged. Likewise
  // an empty placement composes as the identity, and two values give a determinant of 1.
  EXPECT_EQ(transform_point(Placement(11, 1.0), {1, 2, 3}), (Triple{1, 2, 3}));
  EXPECT_EQ(transform_point({1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7}, {1, 2, 3}), (Triple{6, 8, 10}));
  EXPECT_EQ(compose_transforms({}, sixteen), sixteen);
  const Placement mirror = {-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(transform_normal(mirror, {1, 0, 0}), (Triple{-1, 0, 0}));
  EXPECT_EQ(transform_determinant(mirror), -1.0);
  EXPECT_EQ(transform_determinant({1, 2}), 1.0);
  // The child first, then the parent: a move by (1, 0, 0) inside a turn of 90° about z.
  const Placement turn = {0, -1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1};
  const Placement move = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1};
  // The parent is the first argument. The origin moves to (1, 0, 0) and is then turned to (0, 1,
  // 0); the other way round it would end at (1, 0, 0).
  const Placement both = compose_transforms(turn, move);
  EXPECT_EQ(transform_point(both, {0, 0, 0}), (Triple{0, 1, 0}));
  EXPECT_EQ(both.size(), 13u);
  // The child's scale of 2 must be folded into the result, whose own scale is 1, or it would be
  // lost or applied twice.
  EXPECT_EQ(compose_transforms(turn, scaled)[12], 1.0);
}

}  // namespace
