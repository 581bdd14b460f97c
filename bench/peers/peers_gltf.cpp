// Our side of the glTF read-back check in bench/peers: builds a model of nested groups,
// mirrored and skewed instances and textured materials, exports it with gltf::ExportModel,
// and prints one JSON line of what a reader must find: the visible faces' summed world area,
// their world bounds (Z up, metres), the colours of the untextured materials (linear, as the
// file holds them) and the textured materials' image sizes.
//
//   peers_gltf <file.glb | file.gltf>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cgmath/Srgb.h"
#include "export/GltfExport.h"
#include "export/GltfMaterials.h"
#include "model/ModelBuilder.h"
#include "render/ImageCodec.h"

namespace {

using Point = cgmath::Point3<double>;
using Affine = cgmath::Affine3<double>;

// Exits with status 1 and writes only to stderr, so a failed run prints no JSON. Being noreturn,
// it lets callers use a result straight after the check that calls it.
[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "peers_gltf: %s\n", what.c_str());
  std::exit(1);
}

// The order of `points` sets the winding. Edge i runs from point i to the next one, which is why
// every use can be Forward.
void AddPolygon(model::ModelBuilder& b, const model::Entities& context, const std::vector<Point>& points,
                const std::optional<model::Material>& material) {
  std::vector<model::Vertex> vertices;
  for (const Point& p : points) vertices.push_back(b.AddVertex(context, p));
  std::vector<model::EdgeUse> uses;
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    // The modulo closes the loop: with four points the last edge runs from point 3 back to point
    // 0.
    const model::Edge edge = b.AddEdge(context, vertices[i], vertices[(i + 1) % vertices.size()], std::nullopt, {});
    uses.push_back(b.AddEdgeUse(context, edge, model::UseDirection::Forward));
  }
  const model::Loop loop = b.AddLoop(context, uses);
  b.AddFace(context, std::span(&loop, 1), material, model::Visibility::Visible, std::nullopt);
}

std::vector<std::uint8_t> Png(std::uint32_t width, std::uint32_t height) {
  // Widening `width` first makes the byte count a std::size_t product instead of a 32-bit one.
  drawing::ImageBitmap bitmap{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 255)};
  // Only the red byte of each pixel changes, wrapping at 256: pixel 7 gets 259, stored as 3.
  // Green, blue and alpha stay 255.
  for (std::size_t i = 0; i < bitmap.pixels.size(); i += 4) bitmap.pixels[i] = static_cast<std::uint8_t>(i / 4 * 37);
  auto png = drawing::EncodePng(bitmap);
  if (!png) Fail(png.error());
  return *png;
}

model::Model Build() {
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  const model::Material red = b.AddMaterial("Red", {0.8f, 0.1f, 0.1f, 1.0f}, std::nullopt);
  const model::Material green = b.AddMaterial("Green", {0.2f, 0.7f, 0.3f, 1.0f}, std::nullopt);
  // Neither image is square, so a reader that swaps width and height gives a different answer.
  const model::Material brick = b.AddMaterial("Brick", {1, 1, 1, 1}, model::ImageTexture{Png(16, 8), 2, 1});
  const model::Material tile = b.AddMaterial("Tile", {1, 1, 1, 1}, model::ImageTexture{Png(4, 12), 1, 1});
  // A box without its bottom: five faces, three materials, one face left to inherit.
  const model::ComponentDefinition box = b.AddDefinition("Box", {});
  const model::Entities e = box.Entities();
  // Corners run counter-clockwise seen from outside the box, here from above; the four sides below
  // keep to the same rule.
  AddPolygon(b, e, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, brick);
  AddPolygon(b, e, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, std::nullopt);
  AddPolygon(b, e, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}, tile);
  AddPolygon(b, e, {{1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {1, 1, 1}}, green);
  AddPolygon(b, e, {{0, 1, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}}, std::nullopt);
  const model::ComponentDefinition inner = b.AddDefinition("", {});
  b.AddComponentInstance(inner.Entities(), "", box, Affine::Translation({2, 0, 0}), red, model::Visibility::Visible);
  AddPolygon(b, inner.Entities(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, std::nullopt);
  const model::ComponentDefinition outer = b.AddDefinition("", {});
  b.AddGroup(outer.Entities(), "inner", inner, Affine::Rotation({0, 0, 1}, 0.5), std::nullopt, model::Visibility::Visible);
  b.AddGroup(b.RootContext(), "outer", outer, Affine::Translation({0, 5, 1}), std::nullopt, model::Visibility::Visible);
  // The scaling acts before the translation, so the box spans x from -4 to -3 and y from 0 to 2.
  // The negative x factor reverses the winding of its faces.
  b.AddComponentInstance(b.RootContext(), "mirrored", box, Affine::Translation({-3, 0, 0}) * Affine::Scaling(-1, 2, 1),
                         std::nullopt, model::Visibility::Visible);
  // The sheared axes cannot be expressed as a translation, rotation and scale. Corner (1, 1, 1)
  // lands at (7.6, -0.7, 1.5).
  Affine skew = Affine::Translation({6, -2, 0});
  skew.y_axis = {0.6, 1, 0};
  skew.z_axis = {0, 0.3, 1.5};
  b.AddComponentInstance(b.RootContext(), "skewed", box, skew, std::nullopt, model::Visibility::Visible);
  Affine mirroredSkew = skew;
  // Flipping only the x axis turns the determinant from 1.5 to -1.5, so this placement both shears
  // and mirrors.
  mirroredSkew.x_axis = {-1, 0, 0};
  mirroredSkew.translation = {10, 3, 0};
  b.AddComponentInstance(b.RootContext(), "mirrored skewed", box, mirroredSkew, green, model::Visibility::Visible);
  // Wrongly counting this box would show twice: 5 more square metres, and a lowest y of -9 instead
  // of -2.
  b.AddComponentInstance(b.RootContext(), "hidden", box, Affine::Translation({0, -9, 0}), std::nullopt,
                         model::Visibility::Hidden);
  AddPolygon(b, b.RootContext(), {{-1, -1, 0}, {-2, -1, 0}, {-2, -2, 0}, {-1, -2, 0}}, std::nullopt);
  auto built = b.Finish();
  if (!built) Fail(built.error().message);
  return std::move(*built);
}

struct Totals {
  double area = 0;
  cgmath::BBox3<double> bounds;
};

/// The visible faces below `context` placed by `world`, through visible containers only.
void Walk(const model::Entities& context, const Affine& world, Totals& totals) {
  for (const model::Face& face : context.Faces()) {
    if (!face.IsVisible()) continue;
    // The area is taken under the full transform because scaling and shear change each face
    // differently: the mirrored box's top measures 2, its y = 0 side still 1.
    totals.area += face.Area(world);
    for (const model::Loop& loop : face.Loops()) {
      // Points are transformed before they extend the bounds; transforming a local box instead
      // could give loose bounds under rotation or shear.
      for (const model::EdgeUse& use : loop.EdgeUses()) totals.bounds.Extend(world.ApplyPoint(use.Start().Position()));
    }
  }
  for (const model::Group& group : context.Groups()) {
    // The parent's transform goes on the left, so the local one acts first. A hidden container
    // drops its whole subtree, and a shared definition is walked again for each visible placement.
    if (group.IsVisible()) Walk(group.Definition().Entities(), world * group.Transformation(), totals);
  }
  for (const model::ComponentInstance& instance : context.Instances()) {
    if (instance.IsVisible()) Walk(instance.Definition().Entities(), world * instance.Transformation(), totals);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) Fail("usage: peers_gltf <file.glb | file.gltf>");
  const model::Model model = Build();
  if (auto exported = gltf::ExportModel(model, argv[1]); !exported) Fail(exported.error());
  Totals totals;
  Walk(model.RootContext(), Affine::Identity(), totals);
  // Starting from an explicit object makes an empty set print as {} and not null.
  nlohmann::json colours = nlohmann::json::object();
  nlohmann::json images = nlohmann::json::object();
  for (const model::Material& m : model.Materials()) {
    if (const auto texture = m.Texture()) {
      const auto size = drawing::ProbeImageSize(texture->image);
      if (!size) Fail("an image without size");
      images[m.Name()] = {size->width, size->height};
    } else {
      const model::Color c = m.Color();
      // Alpha is not gamma-encoded, so it passes through unchanged, while a red of 0.8 becomes
      // about 0.604.
      colours[m.Name()] = {cgmath::SrgbToLinear(c.r), cgmath::SrgbToLinear(c.g), cgmath::SrgbToLinear(c.b), c.a};
    }
  }
  const nlohmann::json out = {{"area", totals.area},
                              {"min", {totals.bounds.min.x, totals.bounds.min.y, totals.bounds.min.z}},
                              {"max", {totals.bounds.max.x, totals.bounds.max.y, totals.bounds.max.z}},
                              {"colours", colours},
                              {"images", images}};
  std::printf("%s\n", out.dump().c_str());
  return 0;
}
