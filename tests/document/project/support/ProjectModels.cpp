// Models for the project file tests, built through the model builder.
#include "document/project/support/ProjectModels.h"

#include <cmath>
#include <numbers>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/ModelBuilder.h"

namespace projecttest {

namespace {

using model::ModelBuilder;
using P = cgmath::Point3<double>;
using V = cgmath::Vector3<double>;

// Turns a refused builder call into an exception, so a test model is never built with a setting
// silently left out.
void Check(std::expected<void, model::ModelError> result) {
  if (!result) throw std::runtime_error(result.error().message);
}

/// A closed polygon of fresh vertices and edges with its loop.
model::Loop AddLoop(ModelBuilder& b, const model::Entities& context, const std::vector<P>& points,
                    std::vector<model::Edge>* edgesOut = nullptr) {
  // Vertices are all made before the edges, because the last edge needs the first vertex again.
  // Nothing is shared with other polygons: two squares that touch still have eight vertices.
  std::vector<model::Vertex> vertices;
  for (const P& p : points) vertices.push_back(b.AddVertex(context, p));
  std::vector<model::EdgeUse> uses;
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    // The remainder closes the ring. Four points give edges 0-1, 1-2, 2-3 and 3-0.
    const model::Edge edge =
        b.AddEdge(context, vertices[i], vertices[(i + 1) % vertices.size()], std::nullopt, {});
    // Appended in step with the points, so entry i of an initially empty list is the edge that
    // leaves point i.
    if (edgesOut != nullptr) edgesOut->push_back(edge);
    // Each edge was made in the direction of the walk, so every use is forward and the loop winds
    // the way the points were given.
    uses.push_back(b.AddEdgeUse(context, edge, model::UseDirection::Forward));
  }
  return b.AddLoop(context, uses);
}

// Corners run counterclockwise seen from above (+z), starting at (x, y). The first edge made from
// them therefore lies along the side with the lowest y.
std::vector<P> Square(double x, double y, double size, double z) {
  return {{x, y, z}, {x + size, y, z}, {x + size, y + size, z}, {x, y + size, z}};
}

/// Edges along a circle about `center` in the xy plane, from angle `start` in `count` steps
/// to `end`; the last edge closes on the first vertex when the arc is a full turn.
std::vector<model::Edge> ArcEdges(ModelBuilder& b, const model::Entities& context, const P& center,
                                  double radius, double start, double end, int count) {
  // A tolerance is used because the angles are floating-point sums. It matters which side a span
  // falls on: a full turn taken as open would get two vertices at the same place and no closed
  // ring.
  const bool closed = std::abs(end - start - 2 * std::numbers::pi) < 1e-12;
  std::vector<model::Vertex> vertices;
  // An open arc needs one vertex more than it has edges: 4 steps over a half turn give 5 vertices,
  // while 8 steps over a full turn give 8.
  const int pointCount = closed ? count : count + 1;
  for (int i = 0; i < pointCount; ++i) {
    // Multiplying before dividing spaces the points evenly without adding up rounding errors. A
    // half turn in 4 steps places them at 0, 45, 90, 135 and 180 degrees.
    const double angle = start + (end - start) * i / count;
    vertices.push_back(b.AddVertex(
        context, {center.x + radius * std::cos(angle), center.y + radius * std::sin(angle), center.z}));
  }
  std::vector<model::Edge> edges;
  for (int i = 0; i < count; ++i) {
    // The remainder takes effect just for a closed ring, where edge 7 of 8 runs from vertex 7 to
    // vertex 0. In an open arc of 4 edges the highest index is 4 of 5 vertices, so nothing wraps.
    edges.push_back(b.AddEdge(context, vertices[i], vertices[(i + 1) % pointCount], std::nullopt,
                              {.soft = true, .smooth = true, .hidden = false}));
  }
  return edges;
}

// Only the x of the eye varies, which is enough to tell the cameras of several scenes apart.
model::Camera CameraAt(double x) {
  return model::Camera({x, -10, 5}, {0, 0, 0}, {0, 0, 1}, true, 35.0);
}

}  // namespace

// Differs from each CameraAt camera in eye, target, the perspective flag and field of view, so it
// cannot be mistaken for a scene's camera.
model::Camera SavedCamera() { return model::Camera({3, -4, 2}, {0.5, 0.5, 0}, {0, 0, 1}, false, 30.0); }

// Built from the bottom up: materials, layers and definitions come before the elements that use
// them, since the builder calls take their handles. The order of calls also gives the elements
// their order, so moving a call can change the positions in a dump.
model::Model RichModel() {
  ModelBuilder b(model::LengthUnit::Millimetres, 3, 2, 0, {});
  Check(b.SetUnitSettings({2, 2, false}));
  Check(b.SetSceneTransition({1, 2.5, 0.0}));
  // Set in reverse key order, so a sorted listing differs from the order of these calls. The
  // second value also holds a character outside ASCII, as UTF-8 bytes.
  Check(b.SetModelPluginData("b.plugin", "second"));
  Check(b.SetModelPluginData("a.plugin", "first \xC3\xA9"));

  // The image holds a zero byte in the middle, so code that treated it as a zero-terminated string
  // would cut it short. Width and height differ, so a swap of the two would show.
  model::ImageTexture texture{{0x89, 'P', 'N', 'G', 0, 1, 2, 3, 4, 5}, 0.75, 1.25};
  const model::Material brick = b.AddMaterial("Brick", {0.8f, 0.3f, 0.2f, 1.0f}, texture);
  const model::Material glass = b.AddMaterial("Glass", {0.1f, 0.2f, 0.9f, 0.5f}, std::nullopt);
  Check(b.SetMaterialPluginData(glass, "shader", "{\"ior\":1.5}"));
  const model::Layer walls = b.AddLayer("Walls", {0.5f, 0.5f, 0.5f, 1.0f}, model::Visibility::Visible);
  const model::Layer notes = b.AddLayer("Notes", {1.0f, 1.0f, 0.0f, 1.0f}, model::Visibility::Hidden);

  // A component with a face, a semicircle arc and an active section plane.
  const model::ComponentDefinition window = b.AddDefinition("Window", {});
  const model::Entities w = window.Entities();
  b.AddFace(w, std::vector{AddLoop(b, w, Square(0, 0, 1, 0))}, glass, model::Visibility::Visible, std::nullopt);
  // Centre, radius and angles here must match those given to AddArcCurve below, as the curve is
  // described separately from the edges that trace it.
  const auto arcEdges = ArcEdges(b, w, {0.5, 2, 0}, 0.5, 0, std::numbers::pi, 4);
  b.AddArcCurve(w, arcEdges, {0.5, 2, 0}, 0.5, {0, 0, 1}, {1, 0, 0}, 0, std::numbers::pi, false);
  const model::SectionPlane windowCut =
      b.AddSectionPlane(w, {{0, 0, 0.5}, {0, 0, 1}}, "Cut A", "A", model::SectionActivity::Active, model::Visibility::Visible);
  Check(b.SetDefinitionPluginData(window, "catalog", "W-100"));
  b.SetFacingCamera(window, true);

  // A group inside a group.
  const model::ComponentDefinition inner = b.AddDefinition("", {});
  b.AddFace(inner.Entities(), std::vector{AddLoop(b, inner.Entities(), Square(0, 0, 2, 1))},
            std::nullopt, model::Visibility::Hidden, std::nullopt);
  const model::ComponentDefinition outer = b.AddDefinition("", {});
  const model::Group innerGroup =
      b.AddGroup(outer.Entities(), "inner", inner,
                 cgmath::Affine3<double>::Translation({0, 0, 3}), brick, model::Visibility::Visible);
  Check(b.SetPluginData(innerGroup, "tag", "nested"));

  const model::Entities root = b.RootContext();
  // Kept so that a single edge of the floor can be tagged below; entry 0 runs from (0,0,0) to
  // (4,0,0).
  std::vector<model::Edge> floorEdges;
  const model::Face floor = b.AddFace(root, std::vector{AddLoop(b, root, Square(0, 0, 4, 0), &floorEdges)},
                                      brick, model::Visibility::Visible,
                                      model::UvTransform{{0.5, 0, 0, 0, 0.5, 0, 1, 2, 1}});
  Check(b.SetPluginData(floor, "area", "16"));
  Check(b.SetPluginData(floorEdges[0], "edge.tag", "front"));
  Check(b.SetLayer(floor, walls));
  const model::Edge painted = b.AddEdge(root, b.AddVertex(root, {0, 0, 5}), b.AddVertex(root, {1, 0, 5}),
                                        glass, {.soft = false, .smooth = true, .hidden = true});
  Check(b.SetLayer(painted, notes));
  // A span of exactly two pi makes ArcEdges close the ring: 8 edges on 8 vertices, with the last
  // flag of AddArcCurve set to true to match.
  const auto circle = ArcEdges(b, root, {10, 10, 0}, 2, 0, 2 * std::numbers::pi, 8);
  b.AddArcCurve(root, circle, {10, 10, 0}, 2, {0, 0, 1}, {1, 0, 0}, 0, 2 * std::numbers::pi, true);
  std::vector<model::Edge> polyline;
  const model::Vertex p0 = b.AddVertex(root, {20, 0, 0});
  // The middle vertex is used by both edges, which joins them into one path. Two vertices at the
  // same point would leave them unconnected.
  const model::Vertex p1 = b.AddVertex(root, {21, 1, 0});
  const model::Vertex p2 = b.AddVertex(root, {22, 0, 0});
  polyline.push_back(b.AddEdge(root, p0, p1, std::nullopt, {}));
  polyline.push_back(b.AddEdge(root, p1, p2, std::nullopt, {}));
  b.AddCurve(root, polyline);

  b.AddGuide(root, {0, 0, 0}, {1, 1, 0}, model::Visibility::Visible);
  const model::Guide point = b.AddGuide(root, {2, 3, 4}, {0, 0, 0}, model::Visibility::Hidden);
  Check(b.SetLayer(point, notes));
  b.AddText(root, "Entrance", {1, 0, 0}, {0.5, -0.5, 1}, std::nullopt, model::Visibility::Visible,
            {"source-serif-4", 18.0, {0.2f, 0.3f, 0.4f, 1.0f}});
  // The counterpart of the text above: it has a screen position and a zero leader, and its font
  // name is empty.
  b.AddText(root, "Title \xE2\x9C\x93", {0, 0, 0}, {0, 0, 0}, cgmath::Point2<double>{0.1, 0.9}, model::Visibility::Visible,
            {"", 24.0, {0.0f, 0.0f, 0.0f, 1.0f}});
  b.AddLinearDimension(root, {0, 0, 0}, {4, 0, 0}, {0, -1, 0}, "", model::Visibility::Visible);
  b.AddLinearDimension(root, {0, 0, 0}, {0, 4, 0}, {-1, 0, 0}, "<> wide", model::Visibility::Hidden);
  // The handle is kept because a scene below lists this plane by id. The next plane is inactive
  // and no scene refers to it.
  const model::SectionPlane rootCut =
      b.AddSectionPlane(root, {{0, 0, 1}, {0, 0, -1}}, "Cut B", "B", model::SectionActivity::Active, model::Visibility::Visible);
  b.AddSectionPlane(root, {{2, 0, 0}, {1, 0, 0}}, "", "", model::SectionActivity::Inactive, model::Visibility::Hidden);

  const model::ComponentInstance first = b.AddComponentInstance(
      root, "left", window, cgmath::Affine3<double>::Translation({1, 2, 3}), std::nullopt, model::Visibility::Visible);
  Check(b.SetPluginData(first, "door", "left"));
  const model::Group group = b.AddGroup(root, "outer", outer,
                                        cgmath::Affine3<double>::Rotation({0, 0, 1}, std::numbers::pi / 2),
                                        std::nullopt, model::Visibility::Hidden);
  Check(b.SetLayer(group, walls));
  // The factors 2, 1 and -1 differ per axis and mirror z, so this transform is neither a rotation
  // nor an even scaling. A form that stored just an angle and one scale would lose it.
  const model::ComponentInstance second = b.AddComponentInstance(
      root, "right", window, cgmath::Affine3<double>::Scaling(2, 1, -1), glass, model::Visibility::Visible);
  Check(b.SetLayer(second, notes));

  // The three scenes cover the states of the layer list: one entry here, no list in the second,
  // and a list that is present but empty in the third.
  model::Scene overview{"Overview", CameraAt(10), std::vector<model::EntityId>{notes.Id()}, std::nullopt};
  model::Scene cut{"Section \xC3\xBC", CameraAt(-10), std::nullopt,
                   model::SceneSections{{rootCut.Id(), windowCut.Id()}, true, false, true}};
  model::Scene plain{"Plain", CameraAt(3), std::vector<model::EntityId>{}, std::nullopt};
  Check(b.SetScenes({overview, cut, plain}));

  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  // The result is a named object, so without std::move the model would be copied out of it instead
  // of moved.
  return std::move(*built);
}

// Each reference has a single target: one material, one layer and one definition, which holds
// nothing but a guide. The scene has neither a layer list nor section settings, so both optional
// parts are absent.
model::Model SmallModel() {
  ModelBuilder b(model::LengthUnit::Metres, 1, 1, 0, {});
  const model::Material red = b.AddMaterial("Red", {1.0f, 0.0f, 0.0f, 1.0f}, std::nullopt);
  const model::Layer layer = b.AddLayer("Layer", {0.0f, 0.5f, 1.0f, 1.0f}, model::Visibility::Visible);
  const model::ComponentDefinition definition = b.AddDefinition("", {});
  b.AddGuide(definition.Entities(), {0, 0, 0}, {0, 0, 1}, model::Visibility::Visible);
  const model::Entities root = b.RootContext();
  const model::Face face = b.AddFace(root, std::vector{AddLoop(b, root, Square(0, 0, 1, 0))}, red,
                                     model::Visibility::Visible, std::nullopt);
  Check(b.SetLayer(face, layer));
  b.AddGroup(root, "g", definition, cgmath::Affine3<double>::Translation({1, 2, 3}), std::nullopt,
             model::Visibility::Visible);
  Check(b.SetScenes({model::Scene{"Front", CameraAt(1), std::nullopt, std::nullopt}}));
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return std::move(*built);
}

// Each box gets its own 8 vertices, 12 edges and 6 single-loop faces, and shares none with its
// neighbours. Ten boxes therefore hold 80 vertices, 120 edges and 60 faces.
model::Model Boxes(std::uint32_t count) {
  ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  const model::Entities root = b.RootContext();
  // Pairs of corner numbers that differ in one bit: the first four edges run along x, the next
  // four along y and the last four along z.
  constexpr int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                 {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  // Corners of each side, counterclockwise seen from outside the cube. Neighbouring entries, the
  // last and first included, must be joined by an edge in kEdges, or the face would come out with
  // fewer than four uses.
  constexpr int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  // Columns of a roughly square layout. Ten boxes give 4 columns, so box 9 stands in column 1 of
  // row 2, at (2, 4, 0). A count of 0 gives 0 columns, but the loop that divides by it then never
  // runs.
  const auto side = static_cast<std::uint32_t>(std::ceil(std::sqrt(double(count))));
  for (std::uint32_t box = 0; box < count; ++box) {
    // A step of 2 leaves a gap of 1 between unit cubes, so they never touch.
    const P origin{2.0 * (box % side), 2.0 * (box / side), 0.0};
    std::vector<model::Vertex> corners;
    for (int i = 0; i < 8; ++i) {
      // The bits of the corner number are its offsets: bit 0 is x, bit 1 is y and bit 2 is z.
      // Corner 5 is at (1, 0, 1).
      corners.push_back(b.AddVertex(root, {origin.x + (i & 1), origin.y + (i >> 1 & 1), origin.z + (i >> 2 & 1)}));
    }
    std::vector<model::Edge> edges;
    for (const auto& e : kEdges) edges.push_back(b.AddEdge(root, corners[e[0]], corners[e[1]], std::nullopt, {}));
    for (const auto& face : kFaces) {
      std::vector<model::EdgeUse> uses;
      for (int k = 0; k < 4; ++k) {
        const int from = face[k];
        const int to = face[(k + 1) % 4];
        // Finds the edge for one side of the face and whether it is walked against its own
        // direction. Side 0-2 is edge 4 forward; side 3-1 is edge 5 reversed. Each pair of corners
        // occurs once in kEdges, so exactly one edge matches.
        for (int e = 0; e < 12; ++e) {
          if (kEdges[e][0] == from && kEdges[e][1] == to) {
            uses.push_back(b.AddEdgeUse(root, edges[e], model::UseDirection::Forward));
          } else if (kEdges[e][0] == to && kEdges[e][1] == from) {
            uses.push_back(b.AddEdgeUse(root, edges[e], model::UseDirection::Reversed));
          }
        }
      }
      const model::Loop loop = b.AddLoop(root, uses);
      b.AddFace(root, std::span<const model::Loop>(&loop, 1), std::nullopt, model::Visibility::Visible, std::nullopt);
    }
  }
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return std::move(*built);
}

// For a side of 3 this gives 16 vertices, 32 edges, 9 loops, 36 uses and 9 faces.
model::ContextReservation FaceGridCounts(std::uint32_t side) {
  const std::uint64_t faces = std::uint64_t{side} * side;
  const std::uint64_t points = std::uint64_t{side + 1} * (side + 1);
  model::ContextReservation counts;
  counts.vertices = points;
  // An upper bound. The grid makes 2 * side * (side + 1) edges, which is 24 for a side of 3
  // against the 32 reserved.
  counts.edges = 2 * points;
  counts.loops = faces;
  counts.edge_uses = 4 * faces;
  counts.faces = faces;
  return counts;
}

model::Model FaceGrid(std::uint32_t side, std::uint32_t marked) {
  const std::uint64_t points = std::uint64_t{side + 1} * (side + 1);
  ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, FaceGridCounts(side));
  const model::Entities root = b.RootContext();
  std::vector<model::Vertex> vertices;
  vertices.reserve(points);
  for (std::uint32_t y = 0; y <= side; ++y) {
    for (std::uint32_t x = 0; x <= side; ++x) vertices.push_back(b.AddVertex(root, {double(x), double(y), 0}));
  }
  // Relies on the vertices being added row by row, with side + 1 in each row. For a side of 3,
  // point (1, 2) is entry 9.
  auto at = [&](std::uint32_t x, std::uint32_t y) { return vertices[y * (side + 1) + x]; };
  std::vector<model::Edge> horizontal;  // from (x, y) to (x + 1, y)
  std::vector<model::Edge> vertical;    // from (x, y) to (x, y + 1)
  std::vector<model::Face> madeFaces;
  // One more row than there are faces, with side edges in each, so the edge at (x, y) is entry y *
  // side + x. The vertical edges below have side + 1 in a row, hence their different index.
  for (std::uint32_t y = 0; y <= side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) horizontal.push_back(b.AddEdge(root, at(x, y), at(x + 1, y), std::nullopt, {}));
  }
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x <= side; ++x) vertical.push_back(b.AddEdge(root, at(x, y), at(x, y + 1), std::nullopt, {}));
  }
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      // Bottom, right, top and left side, counterclockwise. Top and left are reversed because the
      // edges point towards +x and +y, so an inner edge is used once in each direction by its two
      // faces. A braced list is evaluated from left to right, which fixes the order in which the
      // uses are made.
      const model::EdgeUse uses[] = {
          b.AddEdgeUse(root, horizontal[y * side + x], model::UseDirection::Forward),
          b.AddEdgeUse(root, vertical[y * (side + 1) + x + 1], model::UseDirection::Forward),
          b.AddEdgeUse(root, horizontal[(y + 1) * side + x], model::UseDirection::Reversed),
          b.AddEdgeUse(root, vertical[y * (side + 1) + x], model::UseDirection::Reversed)};
      const model::Loop loop = b.AddLoop(root, uses);
      madeFaces.push_back(
          b.AddFace(root, std::span<const model::Loop>(&loop, 1), std::nullopt, model::Visibility::Visible, std::nullopt));
    }
  }
  // With 0 nothing may be marked at all, since the remainders below would divide by zero.
  if (marked > 0) {
    const model::Layer layers[] = {b.AddLayer("odd", {0.5f, 0.25f, 0.125f, 1.0f}, model::Visibility::Visible),
                                   b.AddLayer("even", {0.125f, 0.25f, 0.5f, 1.0f}, model::Visibility::Hidden)};
    // With a step of 5 over 24 edges, layers go to 0, 5, 10, 15, 20 and the last, 23; plugin data
    // goes to 1, 6, 11, 16, 21 and 23. The last element gets both, so the end of the list is
    // always covered.
    const auto mark = [&](const auto& elements) {
      for (std::size_t i = 0; i < elements.size(); ++i) {
        const bool last = i + 1 == elements.size();
        if (i % marked == 0 || last) {
          // The layer alternates from step to step: element 0 takes the first layer, 5 the second
          // and 10 the first again.
          if (!b.SetLayer(elements[i], layers[(i / marked) % 2])) throw std::runtime_error("layer refused");
        }
        if (i % marked == 1 || last) {
          if (!b.SetPluginData(elements[i], "grid", "mark " + std::to_string(i))) {
            throw std::runtime_error("plugin data refused");
          }
        }
      }
    };
    // Joined in the order in which the edges were made, horizontal before vertical, so the index
    // counts through all edges and the last one is a vertical edge.
    std::vector<model::Edge> edges = horizontal;
    edges.insert(edges.end(), vertical.begin(), vertical.end());
    mark(edges);
    mark(madeFaces);
  }
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return std::move(*built);
}

}  // namespace projecttest
