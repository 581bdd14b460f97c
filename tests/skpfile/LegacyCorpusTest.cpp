// The legacy reader over a corpus of whole files and their damaged forms (every prefix, and
// every byte set to 00 or FF): each group's dumps of the read models and refusals must hash
// to the digest recorded from the reader before its failures became values. Set
// PLENORA_PRINT_LEGACY_DIGESTS=1 to print the table for a deliberate change of the output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "skpfile/Parse.h"
#include "support/LegacyScenario.h"
#include "support/ModelDump.h"

namespace {

using namespace skptest;

// 64-bit FNV-1a, chained over the dumps of one group.
struct Digest {
  std::uint64_t value = 14695981039346656037ull;
  void Add(const std::string& text) {
    for (const char c : text) {
      value ^= static_cast<unsigned char>(c);
      value *= 1099511628211ull;
    }
    value ^= 0xFF;  // a separator, so that "ab","c" and "a","bc" differ
    value *= 1099511628211ull;
  }
};

std::string CauseText(const std::exception_ptr& cause) {
  if (!cause) return "no cause";
  try {
    std::rethrow_exception(cause);
  } catch (const std::out_of_range& e) {
    return std::string("range: ") + e.what();
  } catch (const std::exception& e) {
    return std::string("format: ") + e.what();
  } catch (...) {
    return "not a std::exception";
  }
}

// The model's dump, or the refusal's text, stage and cause.
std::string Outcome(const Bytes& file, std::uint64_t& parsed) {
  const auto model = skpfile::parse(file);
  if (model) {
    ++parsed;
    return DumpModel(*model);
  }
  const skpfile::SkpParseError& e = model.error();
  return fmt::format("refused {} stage={} cause={}", e.what(), e.stage ? static_cast<int>(*e.stage) : -1,
                     CauseText(e.cause));
}

struct Group {
  std::string name;
  std::vector<Bytes> files;
};

std::vector<Group> Corpus() {
  std::vector<Group> groups;
  Group whole{"whole files", {}};
  for (int major = 3; major <= 20; ++major) {
    for (const int materials : {0, 1, 2}) whole.files.push_back(LegacyScenarioFile(major, materials));
    whole.files.push_back(LegacyScenarioFile(major, 2, nullptr, 3));
    whole.files.push_back(LegacyScenarioFile(major, 2, nullptr, 0, 0));
    whole.files.push_back(LegacyScenarioFile(major, 2, nullptr, 0, 20000));
    whole.files.push_back(LegacyScenarioFile(major, 1, nullptr, 0, std::nullopt, {false, true}));
  }
  groups.push_back(std::move(whole));
  for (const int major : {3, 5, 12, 17, 20}) {
    const Bytes base = LegacyScenarioFile(major);
    Group prefixes{"prefixes of version " + std::to_string(major), {}};
    for (std::size_t n = 0; n < base.size(); ++n) prefixes.files.emplace_back(base.begin(), base.begin() + n);
    groups.push_back(std::move(prefixes));
    for (const std::uint8_t value : {0x00, 0xFF}) {
      Group changed{fmt::format("bytes set to {:02X} in version {}", value, major), {}};
      for (std::size_t at = 0; at < base.size(); ++at) {
        if (base[at] == value) continue;
        Bytes file = base;
        file[at] = value;
        changed.files.push_back(std::move(file));
      }
      groups.push_back(std::move(changed));
    }
  }
  return groups;
}

struct Recorded {
  const char* group;
  std::uint64_t files;
  std::uint64_t parsed;
  std::uint64_t digest;
};

// Recorded from the reader before its failures became values.
constexpr Recorded kRecorded[] = {
#include "LegacyCorpusDigests.inc"
};

TEST(LegacyCorpus, ReadModelsAndRefusalsAreUnchanged) {
  const bool print = std::getenv("PLENORA_PRINT_LEGACY_DIGESTS") != nullptr;
  const std::vector<Group> groups = Corpus();
  // PLENORA_LEGACY_CORPUS_OUT names a file for every outcome, to compare two readers by diff.
  const char* out_path = std::getenv("PLENORA_LEGACY_CORPUS_OUT");
  std::FILE* out = out_path != nullptr ? std::fopen(out_path, "w") : nullptr;
  ASSERT_TRUE(print || groups.size() == std::size(kRecorded));
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const Group& group = groups[i];
    Digest digest;
    std::uint64_t parsed = 0;
    for (const Bytes& file : group.files) {
      const std::string outcome = Outcome(file, parsed);
      digest.Add(outcome);
      if (out != nullptr) std::fprintf(out, "%s\n%s\n", group.name.c_str(), outcome.c_str());
    }
    if (print) {
      std::printf("    {\"%s\", %zu, %llu, 0x%016llxull},\n", group.name.c_str(), group.files.size(),
                  static_cast<unsigned long long>(parsed), static_cast<unsigned long long>(digest.value));
      continue;
    }
    const Recorded& recorded = kRecorded[i];
    EXPECT_EQ(group.name, recorded.group);
    EXPECT_EQ(group.files.size(), recorded.files) << group.name;
    EXPECT_EQ(parsed, recorded.parsed) << group.name;
    EXPECT_EQ(digest.value, recorded.digest) << group.name;
  }
  if (out != nullptr) std::fclose(out);
}

}  // namespace
