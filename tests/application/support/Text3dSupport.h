// Shared pieces of the 3D text tests: the installed DejaVu Sans, a document model with
// definitions, pasting a snapshot, and measures of the built faces.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "application/Text3d.h"
#include "model/Entities.h"
#include "model/EntitySnapshot.h"
#include "model/Model.h"
#include "text/FontCatalog.h"

namespace application::testing {

using Point = cgmath::Point3<double>;
using Transform = cgmath::Affine3<double>;

/// The catalog id of Debian's DejaVu Sans (DejaVuSans.ttf, fonts-dejavu-core); empty when the
/// scan does not find it.
inline std::optional<std::string> DejaVuSansId() {
  for (const text::FontEntry& entry : text::ScanFontDirectories()) {
    if (entry.path.filename() == "DejaVuSans.ttf") return entry.id;
  }
  return std::nullopt;
}

/// The glyph areas fontTools' area pen gives for `characters` of the font file at `height`
/// (scaled by height over the hhea ascender-to-descender span), in order; empty when Debian's
/// python3-fonttools cannot run.
inline std::vector<double> ReferenceGlyphAreas(const std::string& fontFile, const std::string& characters, double height) {
  const std::string script =
      "import sys\n"
      "from fontTools.ttLib import TTFont\n"
      "from fontTools.pens.areaPen import AreaPen\n"
      "font = TTFont(sys.argv[1])\n"
      "glyphs = font.getGlyphSet()\n"
      "cmap = font.getBestCmap()\n"
      "scale = float(sys.argv[3]) / (font['hhea'].ascent - font['hhea'].descent)\n"
      "for ch in sys.argv[2]:\n"
      "    pen = AreaPen(glyphs)\n"
      "    glyphs[cmap[ord(ch)]].draw(pen)\n"
      "    print(repr(abs(pen.value) * scale * scale))\n";
  const std::string command = "/usr/bin/python3 -c \"$PLENORA_AREA_SCRIPT\" '" + fontFile + "' '" + characters +
                              "' " + std::to_string(height) + " 2>/dev/null";
  // The script travels in the environment, so the shell needs no quoting of it.
  setenv("PLENORA_AREA_SCRIPT", script.c_str(), 1);
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  if (pclose(pipe) != 0) return {};
  std::vector<double> areas;
  std::istringstream lines(output);
  for (double area = 0; lines >> area;) areas.push_back(area);
  return areas;
}

/// The file of DejaVuSansId's face; empty when the scan does not find it.
inline std::string DejaVuSansFile() {
  for (const text::FontEntry& entry : text::ScanFontDirectories()) {
    if (entry.path.filename() == "DejaVuSans.ttf") return entry.path.string();
  }
  return {};
}

inline Text3dOptions Options(std::string wording, double height, double depth, bool upright, std::string font) {
  return Text3dOptions{std::move(wording), height, depth, upright, std::move(font)};
}

/// Pastes the snapshot into the root of `document` in one committed operation; the pasted
/// elements, selected ones first.
inline std::vector<model::DrawingElement> PasteIntoRoot(model::Model& document, const model::EntitySnapshot& snapshot,
                                                        const Transform& placement = Transform::Identity()) {
  auto operation = document.BeginOperation("Paste");
  EXPECT_TRUE(operation.has_value());
  if (!operation) return {};
  auto pasted = document.RootContext().PasteEntities(*operation, snapshot, placement);
  EXPECT_TRUE(pasted.has_value()) << pasted.error().message;
  EXPECT_TRUE(operation->Commit().has_value());
  return pasted ? *pasted : std::vector<model::DrawingElement>{};
}

/// The faces of `context` whose every vertex lies in the plane `coordinate` = `value`.
inline std::vector<model::Face> FacesInPlane(const model::Entities& context, int coordinate, double value) {
  std::vector<model::Face> faces;
  for (const model::Face& face : context.Faces()) {
    bool inPlane = true;
    for (const model::Loop& loop : face.Loops()) {
      for (const model::EdgeUse& use : loop.EdgeUses()) inPlane = inPlane && use.Start().Position()[coordinate] == value;
    }
    if (inPlane) faces.push_back(face);
  }
  return faces;
}

}  // namespace application::testing
