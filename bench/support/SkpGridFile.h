// A whole ".skp" file around the grid of quads, for the reader's and the import's benchmarks:
// a textured material, a layer colour, deflated model data and the unit entry.
#pragma once

#include <cstdint>
#include <string_view>

#include "skpfile/support/ContainerWriter.h"
#include "SkpGrid.h"

namespace skptest {

/// The smallest square grid of at least `faces` quads, in a file whose unit is `units`.
inline Bytes GridSkpFile(std::uint64_t faces, std::string_view units) {
  std::uint64_t side = 1;
  while (side * side < faces) ++side;
  return SkpFile({
      Deflated("materials/Brick/material.xml",
               XmlBytes("<material name='Brick' colorRed='200'><texture "
                        "textureFilename='b.png' xScale='10' yScale='10'/></material>")),
      Stored("materials/Brick/b.png", ziptest::Noise(4096, 1)),
      Stored("materials/Layer_Walls/material.xml", XmlBytes("<material name='Layer_Walls'/>")),
      Deflated("model.dat", GridModelData(side)),
      Stored("meta/meta.dat", MetaUnits(units)),
  });
}

}  // namespace skptest
