// Project buffers made table by table, for files the writer would never produce: damaged,
// forged or from other writers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "document/ProjectFormat.h"
#include "model/Camera.h"

namespace projecttest {

using Bytes = std::vector<std::uint8_t>;

struct RawEdge {
  std::uint32_t start = 0;
  std::uint32_t end = 1;
  std::int32_t material = -1;
  std::vector<std::pair<std::string, std::string>> pluginData;
};

/// An arc curve record with every arc field written.
struct RawArc {
  std::vector<std::uint32_t> edges;
  document::format::Vec3 center;
  double radius = 1.0;
  document::format::Vec3 normal{0, 0, 1};
  document::format::Vec3 xAxis{1, 0, 0};
  double start = 0.0;
  double end = 1.0;
  bool circle = false;
};

/// One drawing context; containers are component instances with the identity placement.
struct RawContext {
  std::vector<document::format::Vec3> vertices;
  std::vector<RawEdge> edges;
  std::vector<std::vector<std::uint32_t>> curves;
  std::vector<RawArc> arcs;  // after the plain curves
  std::vector<std::vector<document::format::EdgeUse>> loops;
  std::vector<std::vector<std::uint32_t>> faces;
  std::vector<std::uint32_t> containers;  // definition index of each instance
};

struct RawTransition {
  std::uint8_t kind = 0;
  double glide = 1.0;
  double pause = 1.0;
};

struct RawProject {
  std::uint32_t version = 1;
  RawContext root = Triangle();
  std::vector<RawContext> definitions;
  std::vector<std::pair<std::string, model::Camera>> scenes;
  std::optional<RawTransition> transition;

  /// Three vertices, three edges, one loop and one face in the xy plane.
  static RawContext Triangle();
};

/// The size-prefixed buffer with the identifier "PLEN".
[[nodiscard]] Bytes Encode(const RawProject& project);

/// `definitions` offsets to one definition whose context lists `edges` offsets to one edge:
/// a few kilobytes that a verifier without a table limit would walk definitions × edges
/// times.
[[nodiscard]] Bytes SharedTables(std::uint32_t definitions, std::uint32_t edges);

/// A root context of `edges` offsets to one edge (0, 1) with `entries` plugin data entries, and
/// the two vertices: no loops or faces.
[[nodiscard]] Bytes SharedRootTables(std::uint32_t edges, std::uint32_t entries);

/// A sound triangle whose vertex vector has its length word on 4 bytes, as the runtime's
/// verifier asks, but its 8-byte elements off their alignment.
[[nodiscard]] Bytes MisalignedVertices();

/// A chain of `depth` definitions, each placing the next once; the root places the first.
[[nodiscard]] RawProject NestedDefinitions(std::uint32_t depth);

}  // namespace projecttest
