// Hostile whole files: each row fails or finishes as stated within bounded memory, and every
// row is replayed through the whole-file fuzz entry point.
#include <gtest/gtest.h>

#include "skpfile/Parse.h"
#include "support/AllocationProbe.h"
#include "support/ContainerWriter.h"
#include "support/HostileModelData.h"

// Declared by hand with C linkage, so the linker does not compare parameter lists. Keep this line
// the same as the definition, or a mismatch will link and misbehave at run time.
extern "C" int SkpParseFuzzEntry(const std::uint8_t* data, std::size_t size);

namespace {

using namespace skptest;
using testing_support::AllocationProbe;

// The error field has three states: null demands success, a non-empty text demands a refusal that
// starts with it, and an empty text accepts either outcome, leaving the memory limit as the check.
struct HostileFile {
  std::string name;
  Bytes file;
  const char* error;  // the start of the refusal, or null when the file parses
};

std::vector<HostileFile> MakeHostileFiles() {
  std::vector<HostileFile> rows;
  const Bytes scenario = SkpFile(ScenarioEntries());
  {
    // Four mebibytes of zeros deflate to a few kilobytes while the entry claims 4294967295 bytes.
    // The expected text stops at "bytes from" because the packed size that follows depends on the
    // compressor.
    RawEntry bomb = Deflated("model.dat", Bytes(4 << 20, 0));
    bomb.unpackedSize = 0xFFFFFFFF;
    rows.push_back({"model.dat declaring 4 GB from a few kilobytes", SkpFile({bomb}),
                    "ZIP entry 'model.dat' declares an implausible compression ratio (4294967295 "
                    "bytes from "});
  }
  {
    // A packed size of 0 would make a plain ratio divide by zero. The model.dat beside it is
    // sound, so the refusal has to come from the material entry.
    RawEntry bomb = Stored("materials/A/material.xml", XmlBytes("<material/>"));
    bomb.unpackedSize = 1 << 30;
    bomb.packedSize = 0;
    rows.push_back({"material with nothing compressed",
                    SkpFile({bomb, Stored("model.dat", ScenarioModelData())}),
                    "ZIP entry 'materials/A/material.xml' declares an implausible compression "
                    "ratio (1073741824 bytes from 0 bytes compressed)"});
  }
  rows.push_back({"model data nested 100000 levels",
                  SkpFile({Deflated("model.dat", NestedRecords(100'000))}),
                  "records nest deeper than 256 levels | stage=tlv_walk"});
  {
    // Each repeat opens two elements and closes none, which gives 400,000 open elements in about
    // 4.4 MB of text. The import has to finish with a model, not with an error.
    std::string style = "<style name='s'>";
    for (int i = 0; i < 200'000; ++i) style += "<item id='1'><variant>";
    rows.push_back({"200000 unclosed items",
                    SkpFile({Stored("styles/S/style.xml", XmlBytes(style)),
                             Stored("model.dat", ScenarioModelData())}),
                    nullptr});
  }
  {
    // One folder of many materials without texture names: each looks for the folder's first
    // image among all entries.
    std::vector<RawEntry> entries;
    for (int i = 0; i < 4000; ++i) {
      entries.push_back(Stored("materials/F/m" + std::to_string(i) + "/material.xml",
                               XmlBytes("<material name='m" + std::to_string(i) + "'><texture>")));
    }
    // These files sit in the same folder but are not images, so the search finds no early match:
    // 4000 materials against 8001 entries is about 32 million name checks.
    for (int i = 0; i < 4000; ++i) {
      entries.push_back(Stored("materials/F/m" + std::to_string(i) + ".xml", {1}));
    }
    entries.push_back(Stored("model.dat", ScenarioModelData()));
    rows.push_back({"4000 textured materials in one folder", SkpFile(entries), nullptr});
  }
  {
    RawEntry secret = Stored("model.dat", ScenarioModelData());
    // Bit 0 of the ZIP flags marks an encrypted entry. Such an entry counts as absent, hence the
    // "not found" message.
    secret.flags = 1;
    rows.push_back({"encrypted model.dat", SkpFile({secret}),
                    "model.dat not found in ZIP container | stage=zip_extract"});
  }
  // A ZIP archive keeps its directory at the end, so the first half has entries but no directory.
  rows.push_back({"half a file", Bytes(scenario.begin(), scenario.begin() + scenario.size() / 2),
                  "Invalid ZIP container | stage=zip_extract"});
  rows.push_back({"noise behind the header", Cat({SkpHeader("{22.0.1}"), ziptest::Noise(5000, 3)}),
                  "No ZIP container found | stage=zip_extract"});
  {
    Bytes flipped = scenario;
    // The first 60 bytes stay as written, then one byte in 97 is changed.
    for (std::size_t i = 60; i < flipped.size(); i += 97) flipped[i] ^= 0x5A;
    rows.push_back({"bytes flipped throughout", flipped, ""});
  }
  return rows;
}

TEST(HostileFile, FailOrFinishAsStated) {
  for (const HostileFile& row : MakeHostileFiles()) {
    SCOPED_TRACE(row.name);
    AllocationProbe probe;
    const auto model = skpfile::parse(row.file);
    if (row.error == nullptr) {
      EXPECT_TRUE(model) << model.error().what();
    } else if (*row.error != '\0') {
      ASSERT_FALSE(model);
      EXPECT_TRUE(std::string_view(model.error().what()).starts_with(row.error))
          << model.error().what();
    }
    // The limit follows the bytes given, not the sizes declared: a 5000-byte file may peak just
    // below 320,000 + 1,048,576 bytes. Reserving the 4 GB a header claims would fail here.
    EXPECT_LT(probe.PeakInUse(), 64 * row.file.size() + (1 << 20));
  }
}

TEST(HostileFile, ReplayedThroughTheFuzzEntry) {
  for (const HostileFile& row : MakeHostileFiles()) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(SkpParseFuzzEntry(row.file.data(), row.file.size()), 0);
  }
  const Bytes scenario = SkpFile(ScenarioEntries());
  EXPECT_EQ(SkpParseFuzzEntry(scenario.data(), scenario.size()), 0);
}

}  // namespace
