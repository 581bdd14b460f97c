// Shared by the package tests: plugin folders and zips written for one test, Python as the
// independent reference for digests and the writer of hostile archives.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "document/ExternalTool.h"
#include "document/Zip.h"
#include "scripting/PluginPackage.h"

namespace packagetest {

namespace fs = std::filesystem;

/// The message of a refusal; "(accepted)" when there was none.
template <typename T>
std::string Refusal(const std::expected<T, std::string>& result) {
  return result ? std::string("(accepted)") : result.error();
}

/// A manifest that CheckCompatibility accepts, naming `entry`.
inline std::string Manifest(std::string_view entry = "main.js") {
  return std::string(R"({"id": "tool", "name": "Tool", "version": "1.0", "apiVersion": 1, "entry": ")") +
         std::string(entry) + "\"}";
}

inline void WriteText(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  ASSERT_TRUE(out.good()) << path;
}

/// Every file under `folder`, relative, links and all: what a load must leave unchanged.
inline std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.push_back(entry.path().lexically_relative(folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

/// A stored zip of `files` in the order given, written by the zip writer.
inline std::vector<std::uint8_t> Zip(const std::vector<scripting::PackageFile>& files) {
  std::vector<zip::ZipEntry> entries;
  for (const auto& file : files) {
    entries.push_back({file.path, std::vector<std::uint8_t>(file.contents.begin(), file.contents.end())});
  }
  auto archive = zip::WriteArchive(entries);
  EXPECT_TRUE(archive.has_value()) << archive.error();
  return archive.value_or(std::vector<std::uint8_t>());
}

/// Runs a Python program with arguments; its standard output, or a failed test.
inline std::string RunPython(const fs::path& scratch, std::string_view program,
                             const std::vector<std::string>& arguments) {
  const fs::path script = scratch / "program.py";
  WriteText(script, program);
  std::string command = "python3 " + testing_support::ShellQuote(script.string());
  for (const std::string& argument : arguments) command += " " + testing_support::ShellQuote(argument);
  const auto result = testing_support::RunCommand(command);
  EXPECT_EQ(result.exitCode, 0) << "python3 is needed (apt-get install python3): " << result.output;
  return result.output;
}

/// Python's hashlib over the files listed in `listing` (one "hex-path hex-contents" a line),
/// in that order: path, 0x00, the 8-byte little-endian length, the contents.
inline constexpr std::string_view kDigestProgram = R"(import sys, hashlib, struct
h = hashlib.sha256()
for line in open(sys.argv[1]).read().split("\n"):
    if not line:
        continue
    path, contents = (bytes.fromhex(part) for part in (line.split(" ") + [""])[:2])
    h.update(path + b"\0" + struct.pack("<Q", len(contents)) + contents)
print(h.hexdigest(), end="")
)";

inline std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    hex.push_back(kDigits[static_cast<unsigned char>(c) >> 4]);
    hex.push_back(kDigits[static_cast<unsigned char>(c) & 15]);
  }
  return hex;
}

/// Python's digest of `files` in the order given.
inline std::string PythonDigest(const fs::path& scratch, const std::vector<scripting::PackageFile>& files) {
  std::string listing;
  for (const auto& file : files) listing += Hex(file.path) + " " + Hex(file.contents) + "\n";
  const fs::path list = scratch / "files.txt";
  WriteText(list, listing);
  return RunPython(scratch, kDigestProgram, {list.string()});
}

}  // namespace packagetest
