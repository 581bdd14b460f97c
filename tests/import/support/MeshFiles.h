// Mesh files written for the import tests, and reads of what an import built.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "model/Entities.h"
#include "model/Entity.h"

namespace import_testing {

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

/// ASCII STL of an axis-aligned box from `low` to `high`, two outward triangles per side.
std::string StlBox(const cgmath::Point3<double>& low, const cgmath::Point3<double>& high);

/// Binary STL of the triangles, three points each.
std::string BinaryStl(const std::vector<cgmath::Point3<float>>& corners);

/// Every face of a context and of the containers below it, with the transform to the root.
struct PlacedFace {
  model::Face face;
  cgmath::Affine3<double> toRoot;
};
std::vector<PlacedFace> AllFaces(const model::Entities& context,
                                 const cgmath::Affine3<double>& toRoot = cgmath::Affine3<double>::Identity());

/// The world box of every face corner below the context.
cgmath::BBox3<double> WorldBounds(const model::Entities& context);

/// The corner positions of a face's outer loop, in the context's coordinates.
std::vector<cgmath::Point3<double>> OuterCorners(const model::Face& face);

/// The soft edges of the context and of the definitions below it, each definition once per use.
std::size_t SoftEdges(const model::Entities& context);

}  // namespace import_testing
