// The GIF writer's files as decoders of their own read them: PIL, gif2rgb and giftext.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "document/ExternalTool.h"
#include "mcp/GifAnimation.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

Bytes RandomFrame(int width, int height, std::uint32_t seed) {
  std::mt19937 random(seed);
  Bytes pixels(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    const std::uint32_t v = random();
    pixels[i] = static_cast<std::uint8_t>(v);
    pixels[i + 1] = static_cast<std::uint8_t>(v >> 8);
    pixels[i + 2] = static_cast<std::uint8_t>(v >> 16);
    pixels[i + 3] = 255;
  }
  return pixels;
}

/// Smooth shading with a few hundred bins, as a rendered view has.
Bytes ShadedFrame(int width, int height) {
  Bytes pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      pixels.insert(pixels.end(), {static_cast<std::uint8_t>(x * 255 / width), static_cast<std::uint8_t>(y * 255 / height),
                                   static_cast<std::uint8_t>((x + y) % 7 * 30), 255});
    }
  }
  return pixels;
}

std::string RunPeers(const fs::path& folder, const nlohmann::json& animations) {
  const fs::path manifest = folder / "manifest.json";
  std::ofstream(manifest) << nlohmann::json{{"animations", animations}}.dump();
  const char* source = std::getenv("PLENORA_SOURCE_DIR");
  const fs::path script = fs::path(source != nullptr ? source : ".") / "tests/mcp/gif_peers.py";
  const auto run = testing_support::RunCommand("/usr/bin/python3 " + testing_support::ShellQuote(script.string()) + " " +
                                               testing_support::ShellQuote(manifest.string()));
  EXPECT_EQ(run.exitCode, 0) << run.output;
  return run.output;
}

TEST(GifPeers, RandomFramesDecodeToTheirMedianCutColours) {
  testing_support::ScratchFolder folder("gif-peers");
  constexpr int kWidth = 800;
  constexpr int kHeight = 600;
  // Random colours fill most of the 32768 bins and make enough codes to restart the table many
  // times; the repeated frame merges with the one before it.
  const std::vector<Bytes> frames = {RandomFrame(kWidth, kHeight, 1), RandomFrame(kWidth, kHeight, 2),
                                     RandomFrame(kWidth, kHeight, 2), ShadedFrame(kWidth, kHeight)};
  const std::vector<std::int32_t> delays = {3, 4, 3, 25};
  const std::vector<int> written = {30, 70, 250};  // milliseconds, as PIL reports them

  nlohmann::json animation{{"width", kWidth}, {"height", kHeight}, {"cut", true}, {"giftext", true}};
  nlohmann::json gif2rgb = nlohmann::json::array();
  nlohmann::json frameList = nlohmann::json::array();
  GifAnimation gif({kWidth, kHeight});
  int shown = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    ASSERT_TRUE(gif.AddFrame(frames[i], delays[i]));
    if (i > 0 && frames[i] == frames[i - 1]) continue;
    const fs::path raw = folder.path() / ("frame-" + std::to_string(shown) + ".rgba");
    WriteFile(raw, frames[i]);
    frameList.push_back({{"raw", raw.string()}, {"duration", written[static_cast<std::size_t>(shown)]}});
    // gif2rgb shows the last frame of a file: one file for each frame count.
    GifAnimation prefix({kWidth, kHeight});
    for (std::size_t j = 0; j <= i; ++j) ASSERT_TRUE(prefix.AddFrame(frames[j], delays[j]));
    auto prefixBytes = prefix.Finish();
    ASSERT_TRUE(prefixBytes);
    const fs::path prefixPath = folder.path() / ("upto-" + std::to_string(shown) + ".gif");
    WriteFile(prefixPath, *prefixBytes);
    gif2rgb.push_back(nlohmann::json::array({prefixPath.string(), shown}));
    ++shown;
  }
  auto bytes = gif.Finish();
  ASSERT_TRUE(bytes);
  const fs::path path = folder.path() / "random.gif";
  WriteFile(path, *bytes);
  animation["gif"] = path.string();
  animation["frames"] = frameList;
  animation["gif2rgb"] = gif2rgb;
  EXPECT_EQ(RunPeers(folder.path(), nlohmann::json::array({animation})), "ok\n");
}

/// Where an LZW coder of the frame's indices leaves its next free code: codes 258 on, one a
/// string, the table restarted once it is full.
std::uint32_t NextFreeCode(const std::vector<std::uint8_t>& indices) {
  std::unordered_map<std::uint32_t, std::uint32_t> table;
  std::uint32_t next = 258;
  std::uint32_t prefix = indices[0];
  for (std::size_t i = 1; i < indices.size(); ++i) {
    const std::uint32_t key = prefix << 8 | indices[i];
    if (const auto found = table.find(key); found != table.end()) {
      prefix = found->second;
      continue;
    }
    if (next >= 4095) {
      table.clear();
      next = 258;
    } else {
      table.emplace(key, next++);
    }
    prefix = indices[i];
  }
  return next;
}

TEST(GifPeers, FramesEndingAsTheCodeWidthGrowsDecodeExactly) {
  testing_support::ScratchFolder folder("gif-widths");
  // 200 colours, one to a bin, so each decodes to itself; a random line of them makes a new
  // string at almost every pixel. For each width w, the line is cut where its last table code
  // is 2^w − 1: the end code follows a prefix written just as the codes widen.
  std::mt19937 random(7);
  std::vector<std::array<std::uint8_t, 3>> colours;
  for (int i = 0; i < 200; ++i) {
    colours.push_back({static_cast<std::uint8_t>(i % 8 * 32 + 3), static_cast<std::uint8_t>(i / 8 % 5 * 48 + 5),
                       static_cast<std::uint8_t>(i / 40 * 40 + 1)});
  }
  Bytes line;
  for (int i = 0; i < 4000; ++i) {
    const auto& c = colours[random() % colours.size()];
    line.insert(line.end(), {c[0], c[1], c[2], 255});
  }
  nlohmann::json animations = nlohmann::json::array();
  for (const int width : {9, 10, 11}) {
    SCOPED_TRACE(width);
    std::optional<Bytes> frame;
    for (std::size_t pixels = 2; pixels <= line.size() / 4 && !frame; ++pixels) {
      Bytes candidate(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(pixels * 4));
      const gif_detail::FramePalette palette = gif_detail::CutPalette(candidate);
      std::vector<std::uint8_t> indices;
      for (std::size_t i = 0; i < candidate.size(); i += 4) {
        indices.push_back(palette.binToIndex[gif_detail::ColorBin(candidate[i], candidate[i + 1], candidate[i + 2])]);
      }
      if (NextFreeCode(indices) == (1u << width)) frame = std::move(candidate);
    }
    ASSERT_TRUE(frame) << "no cut of the line ends its table at 2^w - 1";
    const int pixels = static_cast<int>(frame->size() / 4);
    GifAnimation gif({pixels, 1});
    ASSERT_TRUE(gif.AddFrame(*frame, 10));
    auto bytes = gif.Finish();
    ASSERT_TRUE(bytes);
    const fs::path path = folder.path() / ("width-" + std::to_string(width) + ".gif");
    const fs::path raw = folder.path() / ("width-" + std::to_string(width) + ".rgba");
    WriteFile(path, *bytes);
    WriteFile(raw, *frame);
    animations.push_back({{"gif", path.string()},
                          {"width", pixels},
                          {"height", 1},
                          {"cut", false},
                          {"frames", nlohmann::json::array({{{"raw", raw.string()}, {"duration", 100}}})},
                          {"gif2rgb", nlohmann::json::array({nlohmann::json::array({path.string(), 0})})}});
  }
  EXPECT_EQ(RunPeers(folder.path(), animations), "ok\n");
}

}  // namespace
