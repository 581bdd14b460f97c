// Our side of the mesh import read-back in bench/peers: imports one file with the format's
// default options, as File > Import... does, and prints one JSON line with the world bounds
// of what it holds (Z up, metres) and its face count.
//
//   peers_import <file>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "application/MeshImport.h"
#include "import/MeshFormats.h"
#include "import/MeshImport.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: peers_import <file>\n", stderr);
    return 2;
  }
  const std::filesystem::path path = argv[1];
  const mesh::MeshFormat* format = mesh::IsMeshFormat(path);
  if (format == nullptr) {
    std::fprintf(stderr, "peers_import: %s is not a mesh format\n", argv[1]);
    return 1;
  }
  auto imported = mesh::ImportMeshFile(path, application::DefaultImportOptions(format->extension), "");
  if (!imported) {
    std::fprintf(stderr, "peers_import: %s\n", imported.error().message.c_str());
    return 1;
  }
  const std::optional<cgmath::BBox3<double>> box = imported->model.RootContext().Bounds();
  if (!box) {
    std::fputs("peers_import: nothing with bounds\n", stderr);
    return 1;
  }
  std::size_t faces = 0;
  for (const model::ComponentDefinition& definition : imported->model.Definitions()) {
    faces += definition.Entities().Faces().size();
  }
  faces += imported->model.RootContext().Faces().size();
  const nlohmann::json out = {{"min", {box->min.x, box->min.y, box->min.z}},
                              {"max", {box->max.x, box->max.y, box->max.z}},
                              {"faces", faces},
                              {"format", format->label}};
  std::printf("%s\n", out.dump().c_str());
  return 0;
}
