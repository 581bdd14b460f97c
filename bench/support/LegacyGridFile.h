// A legacy ".skp" file of a grid of quads for the legacy reader's benchmark: one material,
// one layer, then the root's edges (with their vertices) and faces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "skpfile/support/LegacyWriter.h"

namespace skptest {

/// The smallest square grid of at least `faces` quads, as a file of the given major version.
inline Bytes LegacyGridFile(std::uint64_t faces, int major) {
  std::uint64_t side = 1;
  while (side * side < faces) ++side;
  LegacyWriter w(major);
  // The magic, some text, then the version text as UTF-16.
  w.Raw(Bytes{0xFF, 0xFE, 0xFF, 0x0E});
  const std::string version = "{" + std::to_string(major) + ".0.1}";
  w.Raw(Bytes{0xFF, 0xFE, 0xFF, static_cast<std::uint8_t>(version.size())});
  for (const char c : version) w.Raw(Bytes{static_cast<std::uint8_t>(c), 0});
  w.SkipSlots(20);
  w.Raw(U32(1));
  const std::uint64_t material = w.Material(u"Brick", {200, 100, 50, 255});
  w.Raw(U32(0));
  if (major >= 17) w.Raw(Bytes{0});
  if (major >= 4) w.Raw(U32(1));
  const std::uint64_t layer = w.Layer(u"Walls", {10, 20, 30});
  w.BackRef(layer);
  w.Raw(U32(0));  // no definitions

  const std::uint64_t n = side + 1;
  std::vector<std::uint64_t> vertices(n * n, 0);
  const auto vertex = [&](std::uint64_t i, std::uint64_t j) {
    return [&w, &vertices, n, i, j] {
      std::uint64_t& slot = vertices[j * n + i];
      if (slot == 0) {
        slot = w.Vertex({static_cast<double>(i), static_cast<double>(j), 0});
      } else {
        w.BackRef(slot);
      }
    };
  };
  // Horizontal edges (i, j)-(i+1, j), then vertical ones (i, j)-(i, j+1).
  std::vector<std::uint64_t> across(side * n), up(n * side);
  const std::size_t count_at = w.bytes().size();
  w.Raw(U32(0));
  for (std::uint64_t j = 0; j < n; ++j) {
    for (std::uint64_t i = 0; i < side; ++i) across[j * side + i] = w.Edge(vertex(i, j), vertex(i + 1, j));
  }
  for (std::uint64_t j = 0; j < side; ++j) {
    for (std::uint64_t i = 0; i < n; ++i) up[j * n + i] = w.Edge(vertex(i, j), vertex(i, j + 1));
  }
  const DrawFlags on_material{.material = static_cast<std::uint16_t>(material)};
  for (std::uint64_t j = 0; j < side; ++j) {
    for (std::uint64_t i = 0; i < side; ++i) {
      w.Begin("CFace");
      w.EntityBase();
      w.Drawbase(on_material);
      w.Raw(Doubles({0, 0, 1, 0}));
      w.Raw(U32(1));
      w.Loop([&](std::uint64_t self) {
        w.EdgeUse([&] { w.BackRef(across[j * side + i]); }, false, self);
        w.EdgeUse([&] { w.BackRef(up[j * n + i + 1]); }, false, self);
        w.EdgeUse([&] { w.BackRef(across[(j + 1) * side + i]); }, true, self);
        w.EdgeUse([&] { w.BackRef(up[j * n + i]); }, true, self);
      });
      w.Raw(U16(0));
    }
  }
  const std::uint64_t entities = across.size() + up.size() + side * side;
  for (int b = 0; b < 4; ++b) w.RawAt(count_at + b, static_cast<std::uint8_t>(entities >> (8 * b)));
  w.Raw(Bytes(16, 0));
  return w.bytes();
}

}  // namespace skptest
