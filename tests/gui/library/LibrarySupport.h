// Shared pieces of the library tests: a scratch folder, library files made by our own
// writer, a JPEG from PIL, an index, and a source the test answers by hand.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "document/Sha256.h"
#include "gui/MaterialLibrarySource.h"
#include "materialfile/MaterialFormat.h"

namespace library_testing {

using Bytes = std::vector<std::uint8_t>;

/// A fresh folder below the temporary folder, removed with the object.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "plenora-library-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline Bytes ToBytes(std::string_view text) { return {text.begin(), text.end()}; }

/// A small JPEG as PIL writes it, of one colour given by `shade`.
inline Bytes PilJpeg(int shade) {
  const std::string command = "/usr/bin/python3 -c 'import io,sys\nfrom PIL import Image\nb=io.BytesIO()\n"
                              "Image.new(\"RGB\",(8,8),(" + std::to_string(shade) +
                              ",90,40)).save(b,\"JPEG\")\nsys.stdout.buffer.write(b.getvalue())'";
  Bytes out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.insert(out.end(), buffer, buffer + n);
  EXPECT_EQ(::pclose(pipe), 0) << "PIL could not write a JPEG";
  return out;
}

/// A material file by our writer: a JPEG image when `image` is not empty.
inline Bytes MaterialBytes(const std::string& name, float red, const Bytes& image = {}) {
  materialfile::MaterialFile file;
  file.name = name;
  file.color = {red, 0.5f, 0.25f, 1.0f};
  if (!image.empty()) file.image = materialfile::MaterialImage{"image.jpg", image, 0.5, 0.25};
  auto bytes = materialfile::WriteMaterialFile(file);
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or(Bytes{});
}

struct IndexRecord {
  std::string id;
  std::string name;
  std::string sha256;
};

inline Bytes IndexBytes(const std::vector<IndexRecord>& records) {
  nlohmann::json materials = nlohmann::json::array();
  for (const IndexRecord& r : records) materials.push_back({{"id", r.id}, {"name", r.name}, {"sha256", r.sha256}});
  const std::string text =
      nlohmann::json{{"format", "plenora-material-library"}, {"version", 1}, {"materials", materials}}.dump();
  return ToBytes(text);
}

/// A source whose requests the test answers: every Fetch is recorded; Answer queues the
/// outcome of the oldest unanswered request for a path.
class ScriptedSource final : public gui::MaterialLibrarySource {
 public:
  std::uint64_t Fetch(std::string path) override {
    fetched.push_back(path);
    pending[path].push_back(++lastId_);
    return lastId_;
  }
  std::vector<gui::LibraryFetchResult> TakeResults() override { return std::exchange(ready_, {}); }

  /// False when no request for `path` waits.
  bool Answer(const std::string& path, std::expected<Bytes, std::string> outcome) {
    auto& waiting = pending[path];
    if (waiting.empty()) return false;
    ready_.push_back({waiting.front(), std::move(outcome)});
    waiting.pop_front();
    return true;
  }

  std::vector<std::string> fetched;
  std::map<std::string, std::deque<std::uint64_t>> pending;

 private:
  std::uint64_t lastId_ = 0;
  std::vector<gui::LibraryFetchResult> ready_;
};

}  // namespace library_testing
