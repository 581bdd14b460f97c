// The raw parse record: every record of one ".skp" file, sorted but not yet resolved.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "skpfile/Attributes.h"
#include "skpfile/Dimension.h"
#include "skpfile/Geometry.h"
#include "skpfile/Material.h"
#include "skpfile/Pages.h"

namespace skpfile {

/// The model's stored view (inches).
struct SkpCamera {
  std::array<double, 3> eye{};
  std::array<double, 3> target{};
  std::array<double, 3> up{};
  double field_of_view = 0.0;
  bool parallel = false;
  double height = 0.0;
};

struct RawParsed {
  RawParsed();

  std::string version = "unknown";
  std::optional<std::string> units;
  std::map<std::string, std::array<std::uint8_t, 3>> layer_colors;
  std::vector<std::string> layer_order;
  std::map<std::string, bool> layer_hidden;
  std::map<std::string, std::map<std::string, std::map<std::string, std::string>>> layer_attributes;
  std::map<std::int64_t, std::string> layer_names;
  std::vector<RawPage> pages;
  std::optional<SkpCamera> camera;
  std::vector<RawDimension> dimensions;
  std::map<std::int64_t, std::string> material_names;
  std::map<std::string, std::shared_ptr<RawMaterial>> materials;
  std::map<std::string, std::shared_ptr<RawMaterial>> materials_by_folder;
  std::vector<RawStyle> styles;
  std::map<std::int64_t, RawDefinition> definitions;
  RawDefinition root;
  AttributeDictionaries attributes;
  /// Record lists of the model data that ended in a record that could not be read.
  std::uint64_t skipped_records = 0;
  /// Face loops of a legacy file left out for naming no edge.
  std::uint64_t empty_loops = 0;
};

}  // namespace skpfile
