// The mesh file formats that import reads, and the recognition of a file as one of them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace mesh {

struct MeshFormat {
  std::string_view extension;  ///< canonical, lower case, without the dot
  std::string_view label;      ///< the format's name for users
  std::span<const std::string_view> extensions;  ///< every lower-case extension of the row
  bool asksUnits = false;   ///< the file has no length unit: the options' unit applies
  bool asksUpAxis = false;  ///< the file does not fix its up axis: the options' axes apply
};

/// stl, obj, ply, 3ds, gltf (also glb), fbx and dae, in that order; constant data.
[[nodiscard]] std::span<const MeshFormat> MeshImportFormats();

/// The row whose extensions hold the path's extension in any ASCII case, or null.
[[nodiscard]] const MeshFormat* IsMeshFormat(const std::filesystem::path& path);

/// Metres per file unit for an import unit index: mm, cm, m, inch, foot; 1.0 from 5 on.
[[nodiscard]] double ImportUnitMetres(std::uint32_t unit);

}  // namespace mesh
