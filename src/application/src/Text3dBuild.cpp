// Building 3D text: font outlines become closed curves filled with faces in a scratch model,
// the faces filling letter holes are erased, the rest extruded by the depth, curved walls
// softened, and the result captured as a snapshot.
#include "application/Text3d.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "application/src/Text3dErrors.h"
#include "application/src/Text3dExtrusion.h"
#include "application/src/session/DialogPreviews.h"
#include "model/ModelBuilder.h"
#include "text/GlyphOutlines.h"

namespace application {
namespace {

using document::DocumentError;
using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;

/// Curves are flattened to this fraction of the text height.
constexpr double kCurveToleranceRatio = 0.0025;
/// Wall faces meeting at less than 0.6 radians: the cosine their normals' dot must exceed.
constexpr double kSoftWallCosine = 0.8253356149096783;
/// A normal within this of perpendicular to the extrusion axis belongs to a wall.
constexpr double kWallTolerance = 1e-9;

/// Where the text's 2D outline points go in the scratch model, and which way it is extruded.
struct TextPlane {
  bool upright = false;

  Point Map(const cgmath::Point2<double>& p) const { return upright ? Point{p.x, 0.0, p.y} : Point{p.x, p.y, 0.0}; }
  Vector Axis() const { return upright ? Vector{0, 1, 0} : Vector{0, 0, 1}; }
};

using ExactPoints = std::set<std::tuple<double, double, double>>;

std::tuple<double, double, double> KeyOf(const Point& p) { return {p.x, p.y, p.z}; }

/// The validation the dialog and the builder share, in the order the user meets it.
std::expected<std::vector<text::GlyphOutline>, DocumentError> TextOutlines(const Text3dOptions& options) {
  if (!std::isfinite(options.height) || !(options.height > 0.0)) {
    return std::unexpected(Text3dError("3D text needs a height greater than zero"));
  }
  if (!std::isfinite(options.depth) || options.depth < 0.0) {
    return std::unexpected(Text3dError("3D text needs a depth of zero or more"));
  }
  auto outlines =
      text::CheckFontForEditing(options.text, options.height, options.height * kCurveToleranceRatio, options.font);
  if (!outlines) return std::unexpected(Text3dError(std::move(outlines.error())));
  if (outlines->empty()) return std::unexpected(Text3dError("3D text needs at least one visible character"));
  return std::move(*outlines);
}

/// One closed loop as a curve that fills the region it closes with a face.
std::expected<void, DocumentError> AddOutlineLoop(model::Entities& root, model::ModelOperation& operation,
                                                  const text::Ring& ring, const TextPlane& plane) {
  std::vector<Point> points;
  points.reserve(ring.size() + 1);
  for (const cgmath::Point2<double>& p : ring) points.push_back(plane.Map(p));
  points.push_back(points.front());
  model::FaceFill fill;
  fill.fill = true;
  auto inserted = root.AddCurve(operation, points, /*detectCircle=*/false, fill);
  if (!inserted) return std::unexpected(Text3dBuildError(inserted.error()));
  return {};
}

/// Faces whose outer loop runs only through hole points: they fill a letter's hole.
std::vector<model::DrawingElement> HoleFaces(const model::Entities& root, const ExactPoints& holePoints) {
  std::vector<model::DrawingElement> holes;
  for (const model::Face& face : root.Faces()) {
    const std::vector<model::Loop> loops = face.Loops();
    if (loops.empty()) continue;
    const std::vector<model::EdgeUse> uses = loops.front().EdgeUses();
    if (uses.empty()) continue;
    const bool inHole = std::ranges::all_of(
        uses, [&](const model::EdgeUse& use) { return holePoints.contains(KeyOf(use.Start().Position())); });
    if (inHole) holes.push_back(face);
  }
  return holes;
}

/// Edges between two wall faces that meet at a gentle angle become soft and smooth.
std::expected<void, DocumentError> SoftenCurvedWalls(const model::Entities& root, model::ModelOperation& operation,
                                                     const TextPlane& plane) {
  const Vector axis = plane.Axis();
  for (const model::Edge& edge : root.Edges()) {
    const std::vector<model::Face> faces = edge.Faces();
    if (faces.size() != 2) continue;
    const std::optional<Vector> a = faces[0].Normal();
    const std::optional<Vector> b = faces[1].Normal();
    if (!a || !b) continue;
    if (std::abs(cgmath::Dot(*a, axis)) > kWallTolerance || std::abs(cgmath::Dot(*b, axis)) > kWallTolerance) continue;
    if (!(cgmath::Dot(*a, *b) > kSoftWallCosine)) continue;
    if (auto soft = edge.SetSoft(operation, true); !soft) return std::unexpected(Text3dBuildError(soft.error()));
    if (auto smooth = edge.SetSmooth(operation, true); !smooth) return std::unexpected(Text3dBuildError(smooth.error()));
  }
  return {};
}

/// "3D Text", or "3D Text (n)" for the smallest n from 2 that no definition is named.
std::string UniqueText3dName(const model::Model& document) {
  std::set<std::string, std::less<>> taken;
  for (const model::ComponentDefinition& definition : document.Definitions()) taken.insert(definition.Name());
  std::string name = "3D Text";
  for (int n = 2; taken.contains(name); ++n) name = fmt::format("3D Text ({})", n);
  return name;
}

/// The elements made into one new component instance carrying the settings.
std::expected<std::vector<model::DrawingElement>, DocumentError> MakeTextComponent(
    model::Entities& root, model::ModelOperation& operation, const std::vector<model::DrawingElement>& elements,
    const Text3dOptions& options, const model::Model& document) {
  auto instance = root.AddComponent(operation, elements, UniqueText3dName(document));
  if (!instance) return std::unexpected(Text3dBuildError(instance.error()));
  auto stored = instance->Definition().SetPluginData(operation, kText3dPluginId, WriteText3dSettings(options));
  if (!stored) return std::unexpected(Text3dBuildError(stored.error()));
  return std::vector<model::DrawingElement>{*instance};
}

/// Steps 5 to 15 inside the scratch model: loops, hole faces, extrusion, walls, component,
/// commit and capture.
std::expected<model::EntitySnapshot, DocumentError> BuildInScratchModel(const std::vector<text::GlyphOutline>& outlines,
                                                                        const Text3dOptions& options,
                                                                        const model::Model& document, Text3dForm form) {
  model::ModelBuilder builder(document.LengthUnit(), 0, 0, 0, model::ContextReservation{});
  auto scratch = builder.Finish();
  if (!scratch) return std::unexpected(Text3dBuildError(scratch.error()));
  model::Entities root = scratch->RootContext();
  auto operation = scratch->BeginOperation("3D Text");
  if (!operation) return std::unexpected(Text3dBuildError(operation.error()));

  const TextPlane plane{options.upright};
  ExactPoints holePoints;
  for (const text::GlyphOutline& outline : outlines) {
    if (auto added = AddOutlineLoop(root, *operation, outline.outer, plane); !added) return std::unexpected(added.error());
    for (const text::Ring& hole : outline.holes) {
      for (const cgmath::Point2<double>& p : hole) holePoints.insert(KeyOf(plane.Map(p)));
      if (auto added = AddOutlineLoop(root, *operation, hole, plane); !added) return std::unexpected(added.error());
    }
  }
  if (const std::vector<model::DrawingElement> holes = HoleFaces(root, holePoints); !holes.empty()) {
    if (auto erased = root.EraseElements(*operation, holes); !erased) return std::unexpected(Text3dBuildError(erased.error()));
  }
  if (auto extruded = ExtrudeTextFaces(root, *operation, options.depth, plane.Axis()); !extruded) {
    return std::unexpected(extruded.error());
  }
  if (auto softened = SoftenCurvedWalls(root, *operation, plane); !softened) return std::unexpected(softened.error());

  std::vector<model::DrawingElement> elements = root.Elements();
  if (form == Text3dForm::Component) {
    auto component = MakeTextComponent(root, *operation, elements, options, document);
    if (!component) return std::unexpected(component.error());
    elements = std::move(*component);
  }
  if (auto committed = operation->Commit(); !committed) return std::unexpected(Text3dBuildError(committed.error()));
  auto snapshot = model::EntitySnapshot::Capture(root, elements);
  if (!snapshot) return std::unexpected(Text3dBuildError(snapshot.error()));
  return std::move(*snapshot);
}

}  // namespace

std::expected<std::vector<cgmath::Point3<double>>, DocumentError> ValidateText3dOptions(const Text3dOptions& options) {
  if (!std::isfinite(options.height) || !(options.height > 0.0) || !std::isfinite(options.depth) ||
      options.depth < 0.0) {
    return std::unexpected(Text3dError("3D text needs a height greater than zero and a depth of zero or more"));
  }
  auto outlines =
      text::CheckFontForEditing(options.text, options.height, options.height * kCurveToleranceRatio, options.font);
  if (!outlines) return std::unexpected(Text3dError(std::move(outlines.error())));
  std::vector<cgmath::Point3<double>> wireframe;
  for (const text::GlyphOutline& outline : *outlines) {
    detail::AddLoopWireframe(wireframe, outline.outer, options.upright, options.depth);
    for (const text::Ring& hole : outline.holes) {
      detail::AddLoopWireframe(wireframe, hole, options.upright, options.depth);
    }
  }
  return wireframe;
}

std::expected<model::EntitySnapshot, DocumentError> PlaceText3d(const Text3dOptions& options,
                                                                const model::Model& document, Text3dForm form) {
  auto outlines = TextOutlines(options);
  if (!outlines) return std::unexpected(std::move(outlines.error()));
  return BuildInScratchModel(*outlines, options, document, form);
}

}  // namespace application
