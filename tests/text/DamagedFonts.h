// Damaged copies of Debian's DejaVu Sans and Inter Regular, made by the tests themselves.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FontBuilder.h"

namespace text::testing {

inline const std::filesystem::path kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::filesystem::path kInterRegular = "/usr/share/fonts/opentype/inter/Inter-Regular.otf";

/// The bytes of a font file the tests need; throws, naming the Debian package, when missing.
[[nodiscard]] Bytes RequiredFont(const std::filesystem::path& path);

struct DamagedFont {
  std::string name;
  Bytes bytes;
  bool listed = true;  // whether the face probe still lists the face (the damage lies deeper)
};

/// The damaged files, each from a good file with one fault. `prepare`, when given, runs on
/// each file's good copy (with the file's position in the list) before the fault is made.
[[nodiscard]] std::vector<DamagedFont> MakeDamagedFonts(
    const std::function<void(Bytes&, std::size_t)>& prepare = {});

}  // namespace text::testing
