// Raw geometry of one drawing context as the entity walk files it, and the definition record.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "skpfile/Attributes.h"
#include "skpfile/TlvNode.h"

namespace skpfile {

using Point3 = std::array<double, 3>;
using Matrix9 = std::array<double, 9>;

struct RawEdge {
  std::optional<std::uint64_t> start_vertex;
  std::optional<std::uint64_t> end_vertex;
};

struct RawEdgeUse {
  std::int64_t edge_id = 0;
  std::int64_t direction = 1;  ///< +1 or -1
};

struct RawFace {
  std::vector<std::vector<RawEdgeUse>> loops;  ///< never an empty loop
  Point3 normal{0.0, 0.0, 1.0};
  std::optional<std::uint64_t> front_material;
  std::optional<std::uint64_t> back_material;
  std::optional<Matrix9> front_texture_matrix;
  std::optional<Matrix9> back_texture_matrix;
  bool texture_flag_1 = false;
  bool texture_flag_2 = false;
  bool flag = false;     ///< hidden
  std::string layer_id;  ///< decimal text, empty for none
};

struct RawInstance {
  std::uint64_t offset = 0;  ///< of the instance record in the model data
  std::optional<std::int64_t> id;
  std::string guid;  ///< 32 uppercase hexadecimal digits, or empty
  std::string name;
  std::optional<std::uint64_t> definition_id;
  std::optional<std::uint64_t> material_id;
  std::vector<double> transform;  ///< 13 values or none
  /// The instance record's children; a definition record below it is kept as its header only
  /// (tag, offset, length), since it is a definition of its own.
  std::vector<TlvNode> records;
  std::string layer_id;
  std::map<std::string, std::string> dynamic_attributes;
  AttributeDictionaries attributes;
  bool flag = false;  ///< hidden
};

struct RawConstructionLine {
  Point3 origin{};
  Point3 direction{};
  std::optional<Point3> start;  ///< empty: unbounded at that end
  std::optional<Point3> end;
};

struct SkpSectionPlane {
  std::array<double, 4> plane{0.0, 0.0, 1.0, 0.0};
  std::string name;
  std::string symbol;
  bool hidden = false;
};

struct SkpText {
  std::string text;
  bool hidden = false;
};

struct SkpDimension {
  std::string text;
  bool hidden = false;
  std::optional<Point3> start;
  std::optional<Point3> end;
  double scalar_23506 = 0.0;
  std::optional<Point3> vector_23503;
  std::optional<Point3> vector_23504;
};

/// Maps keyed by entity id (a later record with the same id wins); vectors in file order.
struct GeometryBuilder {
  std::map<std::int64_t, Point3> vertices;
  std::map<std::int64_t, RawEdge> edges;
  std::map<std::int64_t, std::uint32_t> edge_flags;
  std::map<std::int64_t, std::uint64_t> edge_curves;
  std::map<std::int64_t, std::array<double, 14>> arc_curves;
  std::map<std::int64_t, RawFace> faces;
  std::vector<RawInstance> instances;
  std::vector<SkpSectionPlane> section_planes;
  std::vector<SkpText> texts;
  std::vector<SkpDimension> dimensions;
  std::vector<RawConstructionLine> construction_lines;
  std::vector<Point3> construction_points;
};

struct RawDefinition {
  std::string guid;
  std::string name;
  bool faces_camera = false;
  bool flag_5e1b = false;
  bool kind_two = false;
  bool is_group = false;
  GeometryBuilder geometry;
};

}  // namespace skpfile
