// The ".skm" reader on archives written by Python's zipfile, and its fuzz entry replaying
// every one of them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "skpfile/Skm.h"
#include "support/ScratchFolder.h"

// Declared by hand with C linkage, so the linker matches the name alone: the parameters here must
// be kept equal to those of the definition.
extern "C" int SkmReadFuzzEntry(const std::uint8_t* data, std::size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

// Every case file of the Python writer, by name, written once for the whole suite.
const std::map<std::string, Bytes>& Cases() {
  // Initialised on the first call and kept. A failure inside is charged to whichever test calls
  // first; later tests get the same empty map and the script is not run again.
  static const std::map<std::string, Bytes> cases = [] {
    std::map<std::string, Bytes> read;
    const char* source = std::getenv("PLENORA_SOURCE_DIR");
    // Checked before the command is built, since joining a null pointer to a string is undefined.
    if (source == nullptr) {
      ADD_FAILURE() << "PLENORA_SOURCE_DIR names the source tree";
      return read;
    }
    testing_support::ScratchFolder folder("skm-cases");
    const std::string command = std::string("python3 ") + source +
                                "/tests/skpfile/write_skm_cases.py " + folder.path().string();
    if (std::system(command.c_str()) != 0) {
      ADD_FAILURE() << command;
      return read;
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      std::ifstream in(entry.path(), std::ios::binary);
      // Keyed by file name without extension, so two cases that differ only in extension would
      // overwrite each other. The bytes are copied here, and the tests no longer need the folder.
      read[entry.path().stem().string()] =
          Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return read;
  }();
  return cases;
}

std::expected<materialfile::MaterialFile, std::string> Read(const std::string& name) {
  const auto found = Cases().find(name);
  // A misspelt case becomes an error with its own text, which also fails the message checks in
  // Refusals instead of passing as a refusal.
  if (found == Cases().end()) return std::unexpected("no case " + name);
  return skm::ReadMaterial(found->second);
}

// The value expected for a colour channel that isn't a number.
constexpr float kGrey = 128.0f / 255.0f;

TEST(SkmReader, NamesColoursAndCredit) {
  const auto brick = Read("brick");
  ASSERT_TRUE(brick) << brick.error();
  EXPECT_EQ(brick->name, "Brick");
  // Channels are limited to 0 to 255 before the division: 300 counts as 255 and gives 1, -5 counts
  // as 0.
  EXPECT_FLOAT_EQ(brick->color[0], 1.0f);  // 300
  EXPECT_FLOAT_EQ(brick->color[1], 0.0f);  // -5
  EXPECT_FLOAT_EQ(brick->color[2], kGrey);  // abc
  EXPECT_FLOAT_EQ(brick->color[3], 0.75f);
  EXPECT_FALSE(brick->image);
  EXPECT_EQ(brick->thumbnail.size(), 13u);
  EXPECT_EQ(brick->credit.authors, std::vector<std::string>{"Ada & Co"});

  EXPECT_EQ(Read("bracket")->name, "[");
  const auto titled = Read("titled");
  ASSERT_TRUE(titled) << titled.error();
  EXPECT_EQ(titled->name, "[Stone]");
  EXPECT_FLOAT_EQ(titled->color[3], 1.0f);  // useTrans "true" is not "1"
  EXPECT_TRUE(titled->credit.IsEmpty());

  const auto entities = Read("entities");
  ASSERT_TRUE(entities) << entities.error();
  EXPECT_EQ(entities->name, "&lt;A&#0;&unknown;\xC3\xA9");
}

TEST(SkmReader, TextureImages) {
  EXPECT_FALSE(Read("no_texture")->image);

  const auto byPath = Read("image_path");
  // The error may be read only when there is no value, so the message first tells a failed read
  // from a missing image.
  ASSERT_TRUE(byPath && byPath->image) << (byPath ? "no image" : byPath.error());
  EXPECT_EQ(byPath->image->file, "a.png");
  EXPECT_DOUBLE_EQ(byPath->image->width, 2.54);
  EXPECT_DOUBLE_EQ(byPath->image->height, 1.0);
  EXPECT_FLOAT_EQ(byPath->color[0], 10.0f / 255.0f);  // type 2 keeps its colour

  const auto scanned = Read("extension_scan");
  ASSERT_TRUE(scanned && scanned->image) << (scanned ? "no image" : scanned.error());
  EXPECT_EQ(scanned->image->file, "IMAGE.JPG");
  EXPECT_EQ(scanned->color, (std::array<float, 4>{1, 1, 1, 1}));

  const auto largest = Read("image_32mib");
  ASSERT_TRUE(largest && largest->image) << (largest ? "no image" : largest.error());
  // Exactly 32 * 1024 * 1024 bytes, the largest size accepted; one byte more is refused in the
  // next test.
  EXPECT_EQ(largest->image->bytes.size(), 33554432u);
}

TEST(SkmReader, Refusals) {
  const std::string notMaterial = "This isn't a .skm material: ";
  const std::pair<std::string, std::string> exact[] = {
      {"image_32mib_and_one", "The material's image is larger than 32 MB"},
      {"unquoted_first", notMaterial + "its document.xml has no material"},
      {"no_material", notMaterial + "its document.xml has no material"},
      {"no_document", notMaterial + "it has no document.xml"}};
  for (const auto& [name, message] : exact) {
    const auto read = Read(name);
    ASSERT_FALSE(read) << name;
    EXPECT_EQ(read.error(), message) << name;
  }
  // For these the reason after the common opening is left free, but there must be one.
  for (const std::string name : {"entries_65", "unpacked_128mib_and_one", "not_a_zip"}) {
    const auto read = Read(name);
    ASSERT_FALSE(read) << name;
    EXPECT_TRUE(read.error().starts_with(notMaterial)) << name << ": " << read.error();
    EXPECT_GT(read.error().size(), notMaterial.size()) << name;
  }
}

TEST(SkmXml, Scanner) {
  // Entities are decoded in one pass: "&amp;lt;" gives "&lt;" and is not decoded again. Zero,
  // unknown names, numbers above 0x10FFFF and a lone ampersand stay as written.
  EXPECT_EQ(skm::DecodeEntities("&amp;lt; &#x41;&#65;&#0;&unknown;&#x110000;&"),
            "&lt; AA&#0;&unknown;&#x110000;&");
  EXPECT_EQ(skm::DecodeEntities("&#x1F600;"), "\xF0\x9F\x98\x80");
  // The prefix "a:" is ignored in the search, the first of two equal attributes wins, and "flag",
  // having no value, is dropped.
  const auto element = skm::FindElement("<a:b x = 'one' x=\"two\" flag y=\"&gt;\"/><c>", "b");
  ASSERT_TRUE(element);
  EXPECT_EQ(element->attributes, (std::map<std::string, std::string>{{"x", "one"}, {"y", ">"}}));
  // A self-closed element has empty text; what follows it does not belong to it.
  EXPECT_EQ(skm::ElementText("<t/>text", "t"), "");
  EXPECT_EQ(skm::ElementText("<t>\n a &amp; b \t</t>", "t"), "a & b");
  EXPECT_FALSE(skm::FindElement("<a x=\"1", "a"));
  const std::map<std::string, std::string> numbers{{"a", "1.5"}, {"b", " 2"}, {"c", "inf"}};
  EXPECT_EQ(skm::AttributeDouble(numbers, "a", 0), 1.5);
  // A leading space makes the whole number invalid, so the fallback 7 comes back, as it does for
  // an infinite value and a missing name.
  EXPECT_EQ(skm::AttributeDouble(numbers, "b", 7), 7);
  EXPECT_EQ(skm::AttributeDouble(numbers, "c", 7), 7);
  EXPECT_EQ(skm::AttributeDouble(numbers, "d", 7), 7);
}

TEST(SkmReader, FuzzEntryReplaysEveryCase) {
  // Without this the loop would pass with no cases at all.
  ASSERT_FALSE(Cases().empty());
  for (const auto& [name, bytes] : Cases()) {
    // The refused archives are replayed too, and the entry has to return 0 for them as well.
    EXPECT_EQ(SkmReadFuzzEntry(bytes.data(), bytes.size()), 0) << name;
  }
}

}  // namespace
