// The material file record: one material with its colour, image texture, thumbnail,
// classification and credit, as material files carry it between installations.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace materialfile {

struct MaterialImage {
  std::string file;                 ///< the image's entry name in the archive
  std::vector<std::uint8_t> bytes;  ///< encoded image, never decoded here
  double width = 1.0;               ///< metres covered by one repeat
  double height = 1.0;
};

/// UTF-8 texts; an empty value means the item is not given.
struct Credit {
  std::string source;
  std::string url;
  std::vector<std::string> authors;
  std::string license;
  std::string license_url;

  [[nodiscard]] bool IsEmpty() const {
    return source.empty() && url.empty() && license.empty() && license_url.empty() &&
           authors.empty();
  }
};

struct MaterialFile {
  std::string id;
  std::string name;
  std::string category;
  std::vector<std::string> tags;
  std::array<float, 4> color{1.0f, 1.0f, 1.0f, 1.0f};  ///< red, green, blue, alpha in 0..1
  std::optional<MaterialImage> image;
  std::vector<std::uint8_t> thumbnail;
  Credit credit;
};

}  // namespace materialfile
