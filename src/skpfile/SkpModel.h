// The parsed ".skp" model: everything read from one file, in its own units (inches) and ids.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "skpfile/Attributes.h"
#include "skpfile/Geometry.h"
#include "skpfile/Material.h"
#include "skpfile/RawParsed.h"

namespace skpfile {

struct SkpVertex {
  std::int64_t id = 0;
  Point3 position{};
};

struct SkpEdge {
  std::int64_t id = 0;
  std::int64_t start = 0;  ///< vertex id; 0 when the file stores none
  std::int64_t end = 0;
  bool soft = false;
  bool smooth = false;
  bool hidden = false;
  std::optional<std::int64_t> curve;
};

struct SkpFace {
  std::int64_t id = 0;
  std::vector<std::vector<RawEdgeUse>> loops;
  std::optional<Point3> normal;  ///< always present in a built model
  std::optional<std::int64_t> front_material;
  std::optional<std::int64_t> back_material;
  std::optional<Matrix9> front_mapping;
  std::optional<Matrix9> back_mapping;
  bool texture_flag_1 = false;
  bool texture_flag_2 = false;
  bool hidden = false;
  std::string layer;  ///< layer name; the id text when no layer has that id; empty for none
};

struct SkpInstance {
  std::string name;
  std::optional<std::int64_t> definition;
  std::string guid;
  std::vector<double> transform;
  std::string layer;
  std::map<std::string, std::string> dynamic_attributes;
  AttributeDictionaries attributes;
  std::optional<std::int64_t> material;
  bool hidden = false;
  std::optional<std::int64_t> id;
};

/// One drawing context: a component or group definition, or the root (id 0).
struct SkpDefinition {
  std::int64_t id = 0;
  std::string guid;
  std::string name;
  std::map<std::int64_t, SkpVertex> vertices;
  std::map<std::int64_t, SkpEdge> edges;
  std::map<std::int64_t, SkpFace> faces;
  std::vector<SkpInstance> instances;
  std::vector<SkpSectionPlane> section_planes;
  std::vector<SkpText> texts;
  std::vector<SkpDimension> dimensions;
  std::vector<RawConstructionLine> construction_lines;
  std::vector<Point3> construction_points;
  bool faces_camera = false;
  bool flag_5e1b = false;
  std::map<std::int64_t, std::array<double, 14>> arc_curves;
  bool kind_two = false;
  bool is_group = false;
};

struct SkpLayer {
  std::string name;
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool hidden = false;
  DictionaryTexts attributes;
};

struct SkpPage {
  std::string name;
  std::optional<Point3> eye;
  std::optional<Point3> target;
  std::optional<Point3> up;
  double field_of_view = 35.0;
  bool parallel = false;
  double height = 0.0;
  std::vector<std::string> hidden_layers;  ///< layer names
  bool selected = false;
};

struct SkpMaterial {
  std::string name;
  std::uint8_t red = 200;
  std::uint8_t green = 200;
  std::uint8_t blue = 200;
  std::uint8_t alpha = 255;
  double opacity = 1.0;
  std::optional<std::int64_t> id;  ///< the smallest material id that names this material
  std::optional<RawTexture> texture;
  bool type_is_2 = false;
  std::int32_t colorize_type = 0;
};

/// Nothing in it is validated: ids may dangle; the importer judges them. `root` is not in
/// `definitions`; materials are referred to by position through `material_index`.
struct SkpModel {
  SkpModel();

  [[nodiscard]] const SkpDefinition& root_definition() const { return root; }

  std::string version = "unknown";
  std::optional<std::string> units;
  std::map<std::int64_t, SkpDefinition> definitions;
  std::vector<SkpLayer> layers;
  std::vector<SkpPage> pages;
  std::optional<SkpCamera> camera;
  std::vector<SkpDimension> dimensions;
  std::deque<SkpMaterial> materials;
  std::vector<RawStyle> styles;
  AttributeDictionaries attributes;
  SkpDefinition root;
  std::unordered_map<std::int64_t, std::uint64_t> material_index;
  /// Records of the file that could not be read and were passed over.
  std::uint64_t skipped_records = 0;
  /// Face loops that named no edge and were left out of their faces.
  std::uint64_t empty_loops = 0;
};

}  // namespace skpfile
