/*
 * Holds the fixed table of mesh formats that can be imported and looks a format up by a path's
 * extension. The formats view the extension arrays above them, and callers get pointers or spans
 * into this static table, which stay valid for the whole run.
 */
#include "import/MeshFormats.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/PathText.h"

namespace mesh {
namespace {

constexpr std::array<std::string_view, 1> kStl{"stl"};
constexpr std::array<std::string_view, 1> kObj{"obj"};
constexpr std::array<std::string_view, 1> kPly{"ply"};
constexpr std::array<std::string_view, 1> k3ds{"3ds"};
constexpr std::array<std::string_view, 2> kGltf{"gltf", "glb"};
constexpr std::array<std::string_view, 1> kFbx{"fbx"};
constexpr std::array<std::string_view, 1> kDae{"dae"};

constexpr std::array<MeshFormat, 7> kFormats{{
    {"stl", "STL", kStl, true, true},
    {"obj", "OBJ", kObj, true, true},
    {"ply", "PLY", kPly, true, true},
    {"3ds", "3DS", k3ds, true, false},
    {"gltf", "glTF", kGltf, false, false},
    {"fbx", "FBX", kFbx, false, false},
    {"dae", "COLLADA", kDae, false, false},
}};

constexpr std::array<double, 5> kUnitMetres{0.001, 0.01, 1.0, 0.0254, 0.3048};

}  // namespace

std::span<const MeshFormat> MeshImportFormats() { return kFormats; }

// Only the last extension counts, and only ASCII letters are lowered: "part.v2.STL" gives "stl". A
// path without an extension gives null.
const MeshFormat* IsMeshFormat(const std::filesystem::path& path) {
  std::string extension = platform::ToUtf8(path.extension());
  if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
  if (extension.empty()) return nullptr;
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const MeshFormat& format : kFormats) {
    if (std::ranges::find(format.extensions, extension) != format.extensions.end()) return &format;
  }
  return nullptr;
}

// The option's unit is the index into the table, so unit 1 gives 0.01; an index past the end
// counts as metres.
double ImportUnitMetres(std::uint32_t unit) { return unit < kUnitMetres.size() ? kUnitMetres[unit] : 1.0; }

}  // namespace mesh
