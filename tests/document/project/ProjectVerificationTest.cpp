// The buffer's structural verification in ranges: it judges every buffer as the generated
// verifier's one walk does (with the alignment pass), counts the same tables against the
// limit, and a damaged root table or root context is refused with the structure sentence.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "document/ProjectReader.h"
#include "document/ProjectWriter.h"
#include "document/project/support/FieldLayout.h"
#include "document/project/support/ProjectModels.h"
#include "document/project/support/RawProject.h"
#include "document/src/project/ProjectVerification.h"

namespace {

namespace format = document::format;
using projecttest::Bytes;

Bytes Written(const model::Model& model) {
  auto bytes = document::WriteProject(model, projecttest::SavedCamera());
  EXPECT_TRUE(bytes) << bytes.error();
  return bytes ? std::move(*bytes) : Bytes();
}

std::uint32_t Limit(const Bytes& bytes) { return document::MaxVerifiedTables(bytes.size()); }

void Put32(Bytes& bytes, std::size_t at, std::uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

/// Both walks' answers on `bytes`, which must agree.
void ExpectSameJudgement(const Bytes& bytes, const std::string& what) {
  const bool serial = format::VerifyProjectBufferSerially(bytes, Limit(bytes));
  EXPECT_EQ(format::VerifyProjectBufferInRanges(bytes, Limit(bytes)), serial)
      << what << " (one walk: " << serial << ")";
}

/// Every byte of `bytes` from `first` on, changed to each of a few values.
void ExpectSameJudgementOfEachByte(const Bytes& bytes, std::size_t first, std::size_t count) {
  Bytes damaged = bytes;
  for (std::size_t at = first; at < first + count && at < bytes.size(); ++at) {
    for (const std::uint8_t value : {std::uint8_t(bytes[at] ^ 0xFF), std::uint8_t(bytes[at] + 1)}) {
      damaged[at] = value;
      ExpectSameJudgement(damaged, "byte " + std::to_string(at) + " = " + std::to_string(value));
    }
    damaged[at] = bytes[at];
  }
}

/// The fields of `table` in the schema text: its lines that name a type.
int SchemaFields(const std::string& schema, const std::string& table) {
  const std::size_t start = schema.find("table " + table + " {");
  EXPECT_NE(start, std::string::npos) << table;
  if (start == std::string::npos) return -1;
  std::istringstream body(schema.substr(start, schema.find('}', start) - start));
  int fields = 0;
  for (std::string line; std::getline(body, line);) fields += line.find(':') != std::string::npos ? 1 : 0;
  return fields;
}

TEST(ProjectVerification, TheWalkChecksEveryFieldOfTheRootTableAndTheRootContext) {
  std::ifstream file(PLENORA_PROJECT_SCHEMA);
  ASSERT_TRUE(file) << PLENORA_PROJECT_SCHEMA;
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(SchemaFields(text.str(), "Project"), format::kRootFieldsWalked);
  EXPECT_EQ(SchemaFields(text.str(), "DrawingContext"), format::kContextFieldsWalked);
}

TEST(ProjectVerification, EachDamagedByteOfARichFileIsJudgedAsByTheOneWalk) {
  // Every table, vector, string and struct kind the file carries, each byte damaged alone.
  const Bytes bytes = Written(projecttest::RichModel());
  ASSERT_TRUE(format::VerifyProjectBufferInRanges(bytes, Limit(bytes)));
  ExpectSameJudgementOfEachByte(bytes, 0, bytes.size());
}

TEST(ProjectVerification, DamageInLongListsIsJudgedAsByTheOneWalk) {
  // Lists long enough to be split into ranges: records at the lists' ends and middles, and
  // their places in the lists, damaged one byte at a time.
  const Bytes bytes = Written(projecttest::FaceGrid(160, 7));
  ASSERT_TRUE(format::VerifyProjectBufferInRanges(bytes, Limit(bytes)));
  const format::DrawingContext& root = *format::GetSizePrefixedProject(bytes.data())->root_context();
  const auto damageAround = [&](const auto& list) {
    ASSERT_GT(list.size(), 2u);
    for (const flatbuffers::uoffset_t k : {0u, list.size() / 2, list.size() - 1}) {
      // The record's offset in the list, then the record's own first bytes.
      const std::size_t slot = projecttest::TablePosition(bytes, list.data()) + 4 * std::size_t{k};
      ExpectSameJudgementOfEachByte(bytes, slot, 4);
      ExpectSameJudgementOfEachByte(bytes, projecttest::TablePosition(bytes, list.Get(k)), 8);
    }
  };
  damageAround(*root.edges());
  damageAround(*root.loops());
  damageAround(*root.faces());
}

/// The least table limit with which the one walk passes `bytes`.
std::uint32_t TablesWalked(const Bytes& bytes) {
  std::uint32_t low = 0;
  std::uint32_t high = Limit(bytes);
  EXPECT_TRUE(format::VerifyProjectBufferSerially(bytes, high));
  while (low < high) {
    const std::uint32_t middle = low + (high - low) / 2;
    if (format::VerifyProjectBufferSerially(bytes, middle)) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return high;
}

TEST(ProjectVerification, TheRangesCountTheTablesTheOneWalkCounts) {
  const std::pair<const char*, Bytes> kFiles[] = {
      {"rich", Written(projecttest::RichModel())},
      {"long lists with plugin data", Written(projecttest::FaceGrid(160, 7))},
      {"root edges sharing one table", projecttest::SharedRootTables(100'000, 3)},
  };
  for (const auto& [name, bytes] : kFiles) {
    SCOPED_TRACE(name);
    const std::uint32_t walked = TablesWalked(bytes);
    EXPECT_TRUE(format::VerifyProjectBufferInRanges(bytes, walked));
    EXPECT_FALSE(format::VerifyProjectBufferInRanges(bytes, walked - 1));
  }
}

TEST(ProjectVerification, TablesOfAllRangesTogetherStayWithinTheLimit) {
  // Each range alone walks far fewer tables than the limit; all of them together walk more.
  // 2 + 100,000 × 10 tables against a limit of 1,000,000, and 2 + 100,000 × 9.
  const Bytes over = projecttest::SharedRootTables(100'000, 9);
  const Bytes under = projecttest::SharedRootTables(100'000, 8);
  ASSERT_EQ(Limit(over), 1'000'000u);
  for (const auto& [bytes, passes] : {std::pair{&over, false}, std::pair{&under, true}}) {
    EXPECT_EQ(format::VerifyProjectBufferSerially(*bytes, Limit(*bytes)), passes);
    EXPECT_EQ(format::VerifyProjectBufferInRanges(*bytes, Limit(*bytes)), passes);
  }
}

struct RootDamage {
  const char* name;
  std::function<void(Bytes&)> damage;
};

std::size_t Position(const Bytes& bytes, const void* at) { return projecttest::TablePosition(bytes, at); }
const format::Project& Root(const Bytes& bytes) { return *format::GetSizePrefixedProject(bytes.data()); }

/// Where the root table's field of `slot` holds its offset.
std::size_t RootField(const Bytes& bytes, int slot) {
  const std::uint16_t field = projecttest::FieldOffset(bytes, &Root(bytes), slot);
  EXPECT_NE(field, 0);
  return Position(bytes, &Root(bytes)) + field;
}

/// Where the root context's field of `slot` holds its offset.
std::size_t ContextField(const Bytes& bytes, int slot) {
  const format::DrawingContext* context = Root(bytes).root_context();
  const std::uint16_t field = projecttest::FieldOffset(bytes, context, slot);
  EXPECT_NE(field, 0);
  return Position(bytes, context) + field;
}

/// Clears the vtable entry of `slot` of `table`: the field reads as absent.
void DropField(Bytes& bytes, const void* table, int slot) {
  const std::size_t entry = projecttest::VtablePosition(bytes, table) + 4 + 2 * static_cast<std::size_t>(slot);
  bytes[entry] = 0;
  bytes[entry + 1] = 0;
}

const RootDamage kRootDamage[] = {
    {"root table's vtable past the end", [](Bytes& b) { Put32(b, Position(b, &Root(b)), 0x80000000u); }},
    {"materials absent", [](Bytes& b) { DropField(b, &Root(b), 4); }},
    {"root context absent", [](Bytes& b) { DropField(b, &Root(b), 6); }},
    {"root context past the end", [](Bytes& b) { Put32(b, RootField(b, 6), static_cast<std::uint32_t>(b.size())); }},
    {"layers' length past the end",
     [](Bytes& b) { Put32(b, Position(b, Root(b).layers()), static_cast<std::uint32_t>(b.size())); }},
    {"scene transition past the end", [](Bytes& b) { Put32(b, RootField(b, 11), 0x7FFFFFF0u); }},
    {"root context's vtable past the end",
     [](Bytes& b) { Put32(b, Position(b, Root(b).root_context()), 0x80000000u); }},
    {"root context's edges absent", [](Bytes& b) { DropField(b, Root(b).root_context(), 1); }},
    {"root context's faces past the end",
     [](Bytes& b) { Put32(b, ContextField(b, 4), static_cast<std::uint32_t>(b.size())); }},
    {"root context's loops' length past the end",
     [](Bytes& b) { Put32(b, Position(b, Root(b).root_context()->loops()), 0x40000000u); }},
    {"root context's last edge past the end",
     [](Bytes& b) {
       const auto* edges = Root(b).root_context()->edges();
       Put32(b, Position(b, edges->data()) + 4 * (edges->size() - 1), 0x7FFFFFF0u);
     }},
};

TEST(ProjectVerification, DamagedRootFieldsAreRefusedWithTheStructureSentence) {
  const Bytes sound = Written(projecttest::RichModel());
  ASSERT_TRUE(document::ReadProject(sound));
  for (const RootDamage& c : kRootDamage) {
    SCOPED_TRACE(c.name);
    Bytes bytes = sound;
    c.damage(bytes);
    EXPECT_FALSE(format::VerifyProjectBufferSerially(bytes, Limit(bytes)));
    const auto read = document::ReadProject(bytes);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "Invalid PLEN project structure or identifier");
  }
}

}  // namespace
