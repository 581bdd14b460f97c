// Damaged copies of a sound file, made from a fixed seed: truncated at 100 places (as cut, and
// with the size prefix made to match), and one byte replaced at 100 places. What the reader
// says of each is compared with the answers recorded in data/damage_answers.txt, so a change
// to the reader keeps every refusal as it was. PLENORA_UPDATE_GOLDEN=1 records them anew.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "document/ProjectReader.h"
#include "document/ProjectWriter.h"
#include "document/project/support/ProjectDump.h"
#include "document/project/support/ProjectModels.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

/// FNV-1a, for a short stable summary of a model dump.
std::uint64_t Digest(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string Answer(const Bytes& bytes) {
  const auto read = document::ReadProject(bytes);
  if (!read) return "refused: " + read.error();
  std::ostringstream out;
  out << "opened " << std::hex << Digest(projecttest::CanonicalDump(read->model));
  for (const std::string& notice : read->notices) out << "; " << notice;
  return out.str();
}

/// One line per damaged copy: how it was made, then what the reader said.
std::vector<std::string> Answers() {
  const auto sound = document::WriteProject(projecttest::RichModel(), projecttest::SavedCamera());
  if (!sound) throw std::runtime_error(sound.error());
  std::mt19937_64 random(20261228);  // raw draws only: the same sequence on every library
  std::vector<std::string> lines;
  for (int i = 0; i < 100; ++i) {
    const std::size_t size = random() % sound->size();
    Bytes cut(sound->begin(), sound->begin() + static_cast<std::ptrdiff_t>(size));
    lines.push_back("cut " + std::to_string(size) + ": " + Answer(cut));
    if (size >= 4) {
      const auto prefix = static_cast<std::uint32_t>(size - 4);
      std::memcpy(cut.data(), &prefix, sizeof prefix);
      lines.push_back("cut with prefix " + std::to_string(size) + ": " + Answer(cut));
    }
  }
  for (int i = 0; i < 100; ++i) {
    const std::size_t at = random() % sound->size();
    const auto value = static_cast<std::uint8_t>(random() % 256);
    Bytes changed = *sound;
    changed[at] = value;
    lines.push_back("byte " + std::to_string(at) + " = " + std::to_string(value) + ": " + Answer(changed));
  }
  return lines;
}

TEST(ProjectDamageRecord, AnswersStayAsRecorded) {
  const std::vector<std::string> answers = Answers();
  const char* source = std::getenv("PLENORA_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::filesystem::path recorded =
      std::filesystem::path(source) / "tests/document/project/data/damage_answers.txt";
  if (std::getenv("PLENORA_UPDATE_GOLDEN") != nullptr) {
    std::ofstream out(recorded);
    for (const std::string& line : answers) out << line << '\n';
  }
  std::ifstream in(recorded);
  ASSERT_TRUE(in) << recorded;
  std::vector<std::string> expected;
  for (std::string line; std::getline(in, line);) expected.push_back(line);
  ASSERT_EQ(answers.size(), expected.size());
  for (std::size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i], expected[i]) << "line " << i + 1;
}

}  // namespace
