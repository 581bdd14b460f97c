// Material and style records of the container's XML entries (filled by their readers).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace skpfile {

struct RawTexture {
  std::string filename;
  double x_scale = 0.0;
  double y_scale = 0.0;
  std::optional<std::vector<std::uint8_t>> image_data;  ///< undecoded image bytes
};

/// Always held by std::shared_ptr; colour components as the file writes them.
struct RawMaterial {
  std::string name = "unknown";
  std::int32_t red = 128;
  std::int32_t green = 128;
  std::int32_t blue = 128;
  std::int32_t alpha = 255;
  double opacity = 1.0;
  bool type_is_2 = false;
  std::int32_t colorize_type = 0;
  std::optional<RawTexture> texture;
};

struct RawStyleItem {
  std::int32_t type = 0;
  std::string value;
};

struct RawScreenImage {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string path;
  std::string file_name;
  std::optional<std::vector<std::uint8_t>> image_data;
};

struct RawStyle {
  std::string name;
  std::string description;
  std::optional<std::array<std::uint8_t, 3>> item_2002_color;
  std::optional<std::array<std::uint8_t, 3>> item_2003_color;
  std::map<std::int32_t, RawStyleItem> items;
  std::vector<RawScreenImage> screen_images;
  std::string folder;
  bool is_current = false;
  bool is_second = false;
  bool is_current_flagged = false;
};

}  // namespace skpfile
