// The catalog and package fuzz entries replayed over damaged inputs: sound documents and
// archives, every cut of them and single flipped bytes. An entry aborts on a broken invariant.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scripting/PluginCatalog.h"
#include "scripting/packages/PackageFiles.h"

extern "C" int PluginCatalogFuzzOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int PluginPackageFuzzOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Every prefix, and each byte in turn xor-ed with a few masks.
std::vector<Bytes> Damaged(const Bytes& sound) {
  std::vector<Bytes> out;
  for (std::size_t cut = 0; cut <= sound.size(); cut += std::max<std::size_t>(1, sound.size() / 200)) {
    out.emplace_back(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(cut));
  }
  for (std::size_t at = 0; at < sound.size(); at += std::max<std::size_t>(1, sound.size() / 300)) {
    for (const std::uint8_t mask : {0x01, 0x20, 0x80, 0xFF}) {
      Bytes flipped = sound;
      flipped[at] ^= mask;
      out.push_back(std::move(flipped));
    }
  }
  return out;
}

TEST(PackageFuzzReplayTest, CatalogEntryOverDamagedCatalogs) {
  const std::string digest(64, 'C');
  const std::vector<std::string> sound = {
      R"({"plugins": [{"id": "t", "status": "reviewed", "versions": [{"version": "1", "sha256": ")" + digest +
          R"("}, {"version": "1", "sha256": ")" + std::string(64, '0') + R"(", "status": "community"}]}]})",
      R"({"plugins": [{"id": "a", "status": "community", "versions": []}, {"id": "b", "status": "reviewed",
          "versions": [{"version": "", "sha256": ")" +
          std::string(64, 'f') + R"("}]}]})",
      "[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]",
      R"({"plugins": )" + std::string(100000, '[') + std::string(100000, ']') + "}",
  };
  int parsed = 0;
  for (const std::string& text : sound) {
    const Bytes bytes = ToBytes(text);
    for (const Bytes& input : Damaged(bytes)) PluginCatalogFuzzOneInput(input.data(), input.size());
    PluginCatalogFuzzOneInput(bytes.data(), bytes.size());
    parsed += scripting::ParseCatalog(text).has_value() ? 1 : 0;
  }
  EXPECT_EQ(parsed, 2);  // the sound catalogs among the seeds do read
}

TEST(PackageFuzzReplayTest, PackageEntryOverDamagedArchives) {
  const std::vector<std::vector<scripting::PackageFile>> packages = {
      {{"plugin.json", packagetest::Manifest()}, {"main.js", "export {};\n"}},
      {{"top/plugin.json", packagetest::Manifest("lib/main.js")}, {"top/lib/main.js", ""}, {"top/.git/x", "x"}},
      {{"plugin.json", packagetest::Manifest()}, {"main.js", ""}, {"Main.js", ""}},
      {{"plugin.json", packagetest::Manifest()}, {"main.js", ""}, {"Lib/a", ""}, {"lib", ""}},
  };
  int loaded = 0;
  for (const auto& files : packages) {
    const Bytes archive = packagetest::Zip(files);
    for (const Bytes& input : Damaged(archive)) PluginPackageFuzzOneInput(input.data(), input.size());
    PluginPackageFuzzOneInput(archive.data(), archive.size());
    loaded += scripting::LoadZipPackage(archive).has_value() ? 1 : 0;
  }
  EXPECT_EQ(loaded, 2);  // the two sound packages among the seeds do load
}

}  // namespace
