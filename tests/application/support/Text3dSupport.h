// Shared pieces of the 3D text tests: the installed DejaVu Sans, a document model with
// definitions, pasting a snapshot, and measures of the built faces.
#pragma once

#include <gtest/gtest.h>

#include <optional>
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
