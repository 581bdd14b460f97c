// The model validator's messages: one sound model, and one planted fault per row with the
// exact error it must produce (code, message, entity ids, context ids).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "model/src/validation/FaceHoleValidation.h"
#include "model/src/validation/ModelValidator.h"
#include "model/support/ValidatorSupport.h"

namespace model::testing {
namespace {

using detail::ContextList;
using P = cgmath::Point3<double>;

// Stands in an error's context list where the owner of a referenced entity is not known. A run
// over the box's context alone meets a root vertex and reports the contexts as {box, kAllOnes};
// once the root is part of the run, the second number is 0.
constexpr std::uint64_t kAllOnes = std::numeric_limits<std::uint64_t>::max();

/// A root context with a holed face, a two-edge curve, annotations, a component instance and
/// a group, all of it sound.
struct Sound {
  // Loop order links these members: `face.loops[0]` and `face.uses[0]` are built from `outer`,
  // `face.loops[1]` and `face.uses[1]` from `hole`, and the use at position k walks the edge at
  // position k. Rows index through this, so `face.uses[1][2]` is the use of the hole's third edge.
  LoopIds outer;
  LoopIds hole;
  FaceIds face;
  LoopIds polyline;  // p0 → p1 → p2, edges e01 and e12 (the closing edge is not used)
  EntityId curve;
  EntityId guide;
  EntityId text;
  EntityId dimension;
  EntityId plane;
  EntityId material;
  EntityId layer;
  DefinitionIds box;
  FaceIds boxFace;
  EntityId instance;
  DefinitionIds groupDefinition;
  EntityId group;
};

// Every row plants its fault into this model, so anything changed here must leave it free of
// errors and keep the properties the rows lean on: context 0 holds the face, curve and
// annotations, and the box definition comes before the group's, which gives the box the lower
// context index.
Sound BuildSound(StateBuilder& b) {
  Sound s;
  s.material = b.Material("red");
  s.layer = b.Layer("walls");
  s.outer = b.Polygon(0, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  // The hole runs clockwise seen from above, against the counterclockwise outer loop. It spans 4
  // to 6 on both axes, so it stays 4 clear of each side of the 10 by 10 square.
  s.hole = b.Polygon(0, {{4, 4, 0}, {4, 6, 0}, {6, 6, 0}, {6, 4, 0}});
  std::vector<std::pair<EntityId, bool>> outerEdges;
  std::vector<std::pair<EntityId, bool>> holeEdges;
  // The flag tells whether a use walks its edge from end to start. False for all four edges
  // follows the order in which the polygon's corners were given, so each edge ends where the next
  // begins.
  for (EntityId e : s.outer.edges) outerEdges.emplace_back(e, false);
  for (EntityId e : s.hole.edges) holeEdges.emplace_back(e, false);
  s.face = b.Face(0, {outerEdges, holeEdges});
  b.Get<detail::FaceData>(s.face.face).SetMaterial(s.material);

  s.polyline.vertices = {b.Vertex(0, {0, 0, 5}), b.Vertex(0, {1, 0, 5}), b.Vertex(0, {2, 1, 5})};
  // The first edge ends at the vertex where the second starts. A curve needs this head-to-tail
  // order, and the row that swaps the two edges breaks it.
  s.polyline.edges = {b.Edge(0, s.polyline.vertices[0], s.polyline.vertices[1]),
                      b.Edge(0, s.polyline.vertices[1], s.polyline.vertices[2])};
  s.curve = b.Curve(0, s.polyline.edges);
  // This edge carries both a material and a layer, and the text below carries the same layer. The
  // row that deletes the layer needs both users, since it shows which of them is named first.
  b.Get<detail::EdgeData>(s.polyline.edges[0]).SetMaterial(s.material);
  b.Get<detail::EdgeData>(s.polyline.edges[0]).SetLayer(s.layer);

  s.guide = b.Guide(0, {1, 2, 3}, {0, 0, 1});
  s.text = b.Annotation(0, EntityKind::Text, SomeText());
  s.dimension = b.Annotation(0, EntityKind::LinearDimension, SomeDimension());
  // The root's one allowed active section plane. With it in place, the row for a second active
  // plane has to add just one more.
  s.plane = b.Annotation(0, EntityKind::SectionPlane, SomeSectionPlane(true));
  b.Get<detail::TextData>(s.text).layer = s.layer;

  s.box = b.Definition("Box");
  s.boxFace = b.PolygonFace(s.box.context, {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}});
  s.instance = b.Container(0, s.box.id);
  b.Get<detail::ContainerData>(s.instance).material = s.material;
  s.groupDefinition = b.Definition("Group#1");
  // This triangle lies at height 1 with its corners at 0 and 1 along x and y. The overlap test
  // later adds faces at the same height in this context, but from x = 20 on, so they do not meet
  // it.
  b.PolygonFace(s.groupDefinition.context, {{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}});
  s.group = b.Container(0, s.groupDefinition.id, true);
  return s;
}

// Builds a diagonal transform whose determinant is x * y * z. Scaled(1, 0, 1) gives 0 and
// Scaled(1e-6, 1e-6, 1e-6) gives 1e-18, both refused as singular, while the mirror Scaled(-1, 1,
// 1) gives -1 and passes. The translation keeps its default.
cgmath::Affine3<double> Scaled(double x, double y, double z) {
  cgmath::Affine3<double> t;
  t.x_axis = {x, 0, 0};
  t.y_axis = {0, y, 0};
  t.z_axis = {0, 0, z};
  return t;
}

ModelError Error(ModelErrorCode code, std::string message, std::vector<EntityId> entities,
                 std::vector<std::uint64_t> contexts) {
  return ModelError(code, std::move(message), std::move(entities), std::move(contexts));
}

// Gives the way most messages name an entity, for example "entity 7". The hole checks write "face
// 7" instead, so rows about holes spell that prefix out, whereas the message about a corner off
// the plane uses this form for both the face and the corner.
std::string L(EntityId id) { return "entity " + std::to_string(id.GetValue()); }

// The baseline for the table of faults: because the model passes before anything is planted, the
// error a row gets must come from its plant.
TEST(ValidatorMessages, SoundModelPassesInEveryMode) {
  StateBuilder b;
  BuildSound(b);
  EXPECT_EQ(detail::ValidateModel(b.State(), detail::HoleCheck::Complete), std::nullopt);
  EXPECT_EQ(detail::ValidateModel(b.State(), detail::HoleCheck::OuterOnly), std::nullopt);
  // The list is out of order and holds context 0 twice. Passing shows that visiting a context
  // again does not make its entities count as belonging to multiple contexts.
  const std::vector<std::uint64_t> all{2, 0, 1, 0};
  EXPECT_EQ(detail::ValidateEntities(b.State(), all, detail::HoleCheck::Complete), std::nullopt);
}

/// Which runs find a planted fault: any run over every context, or only a whole-model run
/// (the model-level lists).
enum class FoundBy { AnyRun, WholeModelRun };

struct Case {
  const char* name;
  /// Plants one fault into the sound model and returns the error it must cause.
  std::function<ModelError(StateBuilder&, Sound&)> plant;
  // Rows that leave this out are also tried through runs over a list of contexts. A fault that
  // sits only in a model-level list must say WholeModelRun, or the test of context runs would
  // expect an error that such a run does not look for.
  FoundBy foundBy = FoundBy::AnyRun;
};

const Case kCases[] = {
    // Pass 1: membership and per-entity geometry.
    {"all-ones id in the vertex list",
     [](StateBuilder& b, Sound&) {
       // The id goes straight into the list, as no entity stands behind it. Its value has all 64
       // bits set, which is the number 18446744073709551615 in the message.
       b.State().contexts[0].vertices.push_back(EntityId::Invalid());
       return Error(ModelErrorCode::kInvalidEntity, "drawing context contains an invalid entity 18446744073709551615",
                    {EntityId::Invalid()}, {0});
     }},
    {"vertex in the edge list",
     [](StateBuilder& b, Sound& s) {
       b.List(0, ContextList::Edges, s.outer.vertices[1]);
       return Error(ModelErrorCode::kInvalidEntity, "drawing context contains an invalid " + L(s.outer.vertices[1]),
                    {s.outer.vertices[1]}, {0});
     }},
    {"deleted id in a list is skipped, a deleted reference is not",
     [](StateBuilder& b, Sound& s) {
       // The deleted vertex p2 stays in the context's vertex list, where it is passed over. The
       // edge from p1 to p2 still refers to it and is the first thing refused; the edge from p0 to
       // p1 does not touch it.
       b.Delete(s.polyline.vertices[2]);
       return Error(ModelErrorCode::kInvalidEntity, L(s.polyline.edges[1]) + " has an invalid reference to " + L(s.polyline.vertices[2]),
                    {s.polyline.edges[1], s.polyline.vertices[2]}, {0});
     }},
    {"vertex listed by two contexts",
     [](StateBuilder& b, Sound& s) {
       // The vertex is already listed by context 0, so the box's context is its second owner. The
       // error gives the earlier owner first. The same id twice within one context is accepted.
       b.List(s.box.context, ContextList::Vertices, s.outer.vertices[0]);
       return Error(ModelErrorCode::kInvalidEntity, L(s.outer.vertices[0]) + " belongs to multiple drawing contexts",
                    {s.outer.vertices[0]}, {0, s.box.context});
     }},
    {"non-finite vertex",
     [](StateBuilder& b, Sound& s) {
       b.Get<detail::VertexData>(s.hole.vertices[2]).position.y = std::nan("");
       return Error(ModelErrorCode::kGeometry, L(s.hole.vertices[2]) + " has a non-finite position", {s.hole.vertices[2]}, {0});
     }},
    {"guide direction too short",
     [](StateBuilder& b, Sound& s) {
       // The squared length is 1e-26. A direction of length 1e-12, squared 1e-24, is accepted, and
       // so is an exact zero, which makes the guide a point; what is refused here is a nonzero
       // direction shorter than that.
       b.Get<detail::GuideData>(s.guide).direction = {1e-13, 0, 0};
       return Error(ModelErrorCode::kGeometry, L(s.guide) + " has non-finite guide geometry", {s.guide}, {0});
     }},
    {"guide point infinite",
     [](StateBuilder& b, Sound& s) {
       b.Get<detail::GuideData>(s.guide).point.z = INFINITY;
       return Error(ModelErrorCode::kGeometry, L(s.guide) + " has non-finite guide geometry", {s.guide}, {0});
     }},
    {"vertex in the annotation list",
     [](StateBuilder& b, Sound& s) {
       b.List(0, ContextList::Annotations, s.outer.vertices[0]);
       return Error(ModelErrorCode::kInvalidEntity, "drawing context contains an invalid annotation", {s.outer.vertices[0]}, {0});
     }},
    {"annotation id beyond the table",
     [](StateBuilder& b, Sound&) {
       // An id past the end of the entity table must be refused before anything is looked up with
       // it. Messages about annotations do not name the id, so it shows up only in the error's
       // entity list.
       b.State().contexts[0].annotations.push_back(EntityId(1'000'000));
       return Error(ModelErrorCode::kInvalidEntity, "drawing context contains an invalid annotation", {EntityId(1'000'000)}, {0});
     }},
    {"empty text",
     [](StateBuilder& b, Sound& s) {
       b.Get<detail::TextData>(s.text).text.clear();
       return Error(ModelErrorCode::kGeometry, L(s.text) + " has invalid annotation geometry", {s.text}, {0});
     }},
    {"dimension of zero length",
     [](StateBuilder& b, Sound& s) {
       b.Get<detail::DimensionData>(s.dimension).end = {1e-10, 0, 0};
       return Error(ModelErrorCode::kGeometry, L(s.dimension) + " has invalid annotation geometry", {s.dimension}, {0});
     }},
    {"section plane with a long normal",
     [](StateBuilder& b, Sound& s) {
       b.Get<detail::SectionPlaneData>(s.plane).plane.normal = {0, 0, 1.000001};
       return Error(ModelErrorCode::kGeometry, L(s.plane) + " has invalid annotation geometry", {s.plane}, {0});
     }},
    {"second active section plane",
     [](StateBuilder& b, Sound&) {
       // The plane from the sound model is already active, so the one added here is the one named.
       // The limit holds per context: an active plane in another context passes.
       const EntityId second = b.Annotation(0, EntityKind::SectionPlane, SomeSectionPlane(true));
       return Error(ModelErrorCode::kGeometry, "drawing context has more than one active section plane", {second}, {0});
     }},
    {"edge in the curve list",
     [](StateBuilder& b, Sound& s) {
       b.List(0, ContextList::Curves, s.outer.edges[0]);
       return Error(ModelErrorCode::kInvalidEntity, "drawing context contains an invalid curve", {s.outer.edges[0]}, {0});
     }},
    // Pass 2: layers.
    {"material where a layer belongs",
     [](StateBuilder& b, Sound& s) {
       // The material exists and is alive, so it is the kind of the referenced entity that fails
       // here and not its presence.
       b.Get<detail::GuideData>(s.guide).layer = s.material;
       return Error(ModelErrorCode::kInvalidEntity, L(s.guide) + " has an invalid reference to " + L(s.material),
                    {s.guide, s.material}, {0});
     }},
    {"deleted layer",
     [](StateBuilder& b, Sound& s) {
       b.Delete(s.layer);
       // The element list comes before the annotations: the edge is named, not the text.
       return Error(ModelErrorCode::kInvalidEntity, L(s.polyline.edges[0]) + " has an invalid reference to " + L(s.layer),
                    {s.polyline.edges[0], s.layer}, {0});
     }},
    // Pass 3: edges, edge uses, loops, faces, curves, containers.
    {"edge into another context",
     [](StateBuilder& b, Sound& s) {
       // Moving the start of this edge also tears the outer loop apart. Edges are checked before
       // loops, so the boundary crossing is reported and not a disconnected loop. The contexts are
       // the edge's first, then the vertex's.
       const EntityId foreign = b.State().contexts[s.box.context].vertices.front();
       b.Get<detail::EdgeData>(s.outer.edges[2]).start = foreign;
       return Error(ModelErrorCode::kInvalidEntity, L(s.outer.edges[2]) + " crosses a drawing-context boundary through " + L(foreign),
                    {s.outer.edges[2], foreign}, {0, s.box.context});
     }},
    {"edge from a vertex to itself",
     [](StateBuilder& b, Sound& s) {
       b.Get<detail::EdgeData>(s.polyline.edges[1]).end = s.polyline.vertices[1];
       return Error(ModelErrorCode::kGeometry, L(s.polyline.edges[1]) + " has identical endpoints",
                    {s.polyline.edges[1], s.polyline.vertices[1]}, {0});
     }},
    {"edge painted with a layer",
     [](StateBuilder& b, Sound& s) {
       b.Get<detail::EdgeData>(s.polyline.edges[0]).SetMaterial(s.layer);
       return Error(ModelErrorCode::kInvalidEntity, L(s.polyline.edges[0]) + " has an invalid reference to " + L(s.layer),
                    {s.polyline.edges[0], s.layer}, {0});
     }},
    {"edge use of a vertex",
     [](StateBuilder& b, Sound& s) {
       const EntityId use = s.face.uses[1][2];
       b.Get<detail::EdgeUseData>(use).edge = s.hole.vertices[0];
       return Error(ModelErrorCode::kInvalidEntity, L(use) + " has an invalid reference to " + L(s.hole.vertices[0]),
                    {use, s.hole.vertices[0]}, {0});
     }},
    {"loop of two uses",
     [](StateBuilder& b, Sound& s) {
       // Two of the square's four sides also fail to close, so this row fixes the order of the
       // tests as well: the number of uses is judged before the loop is walked.
       b.Get<detail::LoopData>(s.face.loops[0]).edge_uses.resize(2);
       return Error(ModelErrorCode::kGeometry, L(s.face.loops[0]) + " has fewer than three edge uses", {s.face.loops[0]}, {0});
     }},
    {"use claimed by another loop",
     [](StateBuilder& b, Sound& s) {
       // The loop still lists the use, but the use now points to the hole's loop. Ownership has to
       // agree in both directions. The message names the use, while the entity list puts the loop
       // that lists it first.
       const EntityId use = s.face.uses[0][1];
       b.Get<detail::EdgeUseData>(use).loop = s.face.loops[1];
       return Error(ModelErrorCode::kGeometry, L(use) + " has inconsistent loop or face ownership", {s.face.loops[0], use}, {0});
     }},
    {"uses out of order",
     [](StateBuilder& b, Sound& s) {
       auto& uses = b.Get<detail::LoopData>(s.face.loops[0]).edge_uses;
       // The sides now run 0, 2, 1, 3. Side 0 ends at corner 1 but side 2 starts at corner 2, so
       // the walk breaks at the second place. `uses` is a reference, so `uses[1]` in the expected
       // error is read after the swap and is the use of side 2.
       std::swap(uses[1], uses[2]);
       return Error(ModelErrorCode::kGeometry, L(s.face.loops[0]) + " is disconnected", {s.face.loops[0], uses[1]}, {0});
     }},
    {"open loop",
     [](StateBuilder& b, Sound& s) {
       // Four corners are made but only three sides are used below. They join one another from
       // corner 0 to corner 3, so the walk itself succeeds and only the return to the start is
       // lacking.
       const LoopIds chain = b.Polygon(s.box.context, {{5, 0, 0}, {6, 0, 0}, {6, 1, 0}, {5, 1, 0}});
       const FaceIds f = b.Face(s.box.context, {{{chain.edges[0], false},
                                                 {chain.edges[1], false},
                                                 {chain.edges[2], false}}});
       return Error(ModelErrorCode::kGeometry, L(f.loops[0]) + " is open", {f.loops[0]}, {s.box.context});
     }},
    {"loop back and forth over two vertices",
     [](StateBuilder& b, Sound& s) {
       // Walking one edge forth, back, forth and back gives four uses that join and end where they
       // began. The tests for number, connection and closure all pass, and only the two distinct
       // vertices give the loop away.
       const EntityId e = s.polyline.edges[0];
       const FaceIds f = b.Face(0, {{{e, false}, {e, true}, {e, false}, {e, true}}});
       return Error(ModelErrorCode::kGeometry, L(f.loops[0]) + " is degenerate", {f.loops[0]}, {0});
     }},
    {"face without loops",
     [](StateBuilder& b, Sound& s) {
       b.Get<detail::FaceData>(s.face.face).loops.clear();
       return Error(ModelErrorCode::kGeometry, L(s.face.face) + " has no outer loop", {s.face.face}, {0});
     }},
    {"face holding another face's loop",
     [](StateBuilder& b, Sound& s) {
       // The added loop is sound and still names its own triangle as parent, so the first face
       // lists a loop that does not point back to it.
       const FaceIds other = b.PolygonFace(0, {{{20, 0, 0}, {21, 0, 0}, {20, 1, 0}}});
       b.Get<detail::FaceData>(s.face.face).loops.push_back(other.loops[0]);
       return Error(ModelErrorCode::kGeometry, L(other.loops[0]) + " has an inconsistent parent face",
                    {s.face.face, other.loops[0]}, {0});
     }},
    {"face painted with a layer",
     [](StateBuilder& b, Sound& s) {
       b.Get<detail::FaceData>(s.face.face).SetMaterial(s.layer);
       return Error(ModelErrorCode::kInvalidEntity, L(s.face.face) + " has an invalid reference to " + L(s.layer),
                    {s.face.face, s.layer}, {0});
     }},
    {"hole moved outside the face",
     [](StateBuilder& b, Sound& s) {
       // The hole moves from 4..6 to 24..26 along x, beyond the outer side at 10. It keeps its
       // shape and its plane, so neither the degeneracy nor the planarity test can answer first.
       for (EntityId v : s.hole.vertices) b.Get<detail::VertexData>(v).position.x += 20;
       return Error(ModelErrorCode::kGeometry, "face " + std::to_string(s.face.face.GetValue()) +
                           " has a hole crossing, coinciding with, or outside its outer boundary",
                    {s.face.face}, {0});
     }},
    {"sliver hole",
     [](StateBuilder& b, Sound& s) {
       const P sliver[] = {{5, 5, 0}, {5.001, 5, 0}, {5.001, 5 + 1e-12, 0}, {5, 5 + 1e-12, 0}};
       for (int i = 0; i < 4; ++i) b.Get<detail::VertexData>(s.hole.vertices[i]).position = sliver[i];
       return Error(ModelErrorCode::kGeometry, "face " + std::to_string(s.face.face.GetValue()) + " has a degenerate hole boundary",
                    {s.face.face}, {0});
     }},
    {"outer loop on one line",
     [](StateBuilder& b, Sound& s) {
       // The corners land at x = 0, 3, 6 and 9 on one line. They remain distinct vertices joined
       // as before, so the edge and loop tests pass, and the fault appears only when the face
       // needs a plane for its holes.
       for (int i = 0; i < 4; ++i) b.Get<detail::VertexData>(s.outer.vertices[i]).position = {3.0 * i, 0, 0};
       return Error(ModelErrorCode::kGeometry, "face " + std::to_string(s.face.face.GetValue()) +
                           " has no usable outer boundary for its holes",
                    {s.face.face}, {0});
     }},
    {"finite hole corner whose projection overflows",
     [](StateBuilder& b, Sound& s) {
       // A tilted outer loop: both in-plane axes mix y and z, so 1.5e308 - (-1.5e308) overflows.
       const P tilted[] = {{2, -1, -1}, {-1, 2, -1}, {-1, -1, 2}, {0.5, -1, 0.5}};
       // All four corners satisfy x + y + z = 0, with the fourth halfway between the third and the
       // first, so the outer loop is a triangle with one side split. The hole corner set below
       // satisfies it too and is finite, so it passes the position test of pass 1.
       for (int i = 0; i < 4; ++i) b.Get<detail::VertexData>(s.outer.vertices[i]).position = tilted[i];
       b.Get<detail::VertexData>(s.hole.vertices[0]).position = {0, 1.5e308, -1.5e308};
       return Error(ModelErrorCode::kGeometry, "face " + std::to_string(s.face.face.GetValue()) + " has a non-finite hole projection",
                    {s.face.face}, {0});
     }},
    // No plane holds the raised hole corner within 1e-9: it lies inside the outer corners, so
    // no tilt brings it nearer than 1.5e-9.
    {"hole corner 3e-9 off the face's plane",
     [](StateBuilder& b, Sound& s) {
       b.Get<detail::VertexData>(s.hole.vertices[2]).position.z = 3e-9;
       return Error(ModelErrorCode::kGeometry, L(s.face.face) + " has " + L(s.hole.vertices[2]) + " farther than 1e-9 from its plane",
                    {s.face.face, s.hole.vertices[2]}, {0});
     }},
    {"curve edge without its curve",
     [](StateBuilder& b, Sound& s) {
       // The curve still lists the edge, but the edge no longer names the curve. Membership is
       // recorded on both sides, and the two have to agree.
       b.Get<detail::EdgeData>(s.polyline.edges[1]).SetCurve(std::nullopt);
       return Error(ModelErrorCode::kGeometry, L(s.polyline.edges[1]) + " has inconsistent curve membership",
                    {s.curve, s.polyline.edges[1]}, {0});
     }},
    {"curve edges out of order",
     [](StateBuilder& b, Sound& s) {
       auto& edges = b.Get<detail::CurveData>(s.curve).edges;
       // The curve now runs p1 to p2 and then p0 to p1. The edges still share p1, but the second
       // does not start where the first ends, so sharing a vertex is not enough. The edge named is
       // the one now in second place.
       std::swap(edges[0], edges[1]);
       return Error(ModelErrorCode::kGeometry, L(s.curve) + " has disconnected edges", {s.curve, s.polyline.edges[0]}, {0});
     }},
    {"instance of a material",
     [](StateBuilder& b, Sound& s) {
       b.Get<detail::ContainerData>(s.instance).definition = s.material;
       return Error(ModelErrorCode::kInvalidEntity, L(s.instance) + " references an invalid component definition",
                    {s.instance, s.material}, {0});
     }},
    {"instance painted with a layer",
     [](StateBuilder& b, Sound& s) {
       b.Get<detail::ContainerData>(s.instance).material = s.layer;
       return Error(ModelErrorCode::kInvalidEntity, L(s.instance) + " references an invalid material", {s.instance, s.layer}, {0});
     }},
    {"group flattened to zero",
     [](StateBuilder& b, Sound& s) {
       // A zero scale along y flattens the group and makes the determinant 0. Transform errors
       // name the container first and then the definition it places.
       b.Get<detail::ContainerData>(s.group).transformation = Scaled(1, 0, 1);
       return Error(ModelErrorCode::kTransform, L(s.group) + " has a non-finite or singular transform",
                    {s.group, s.groupDefinition.id}, {0});
     }},
    {"instance scaled by 1e-6 (determinant 1e-18)",
     [](StateBuilder& b, Sound& s) {
       b.Get<detail::ContainerData>(s.instance).transformation = Scaled(1e-6, 1e-6, 1e-6);
       return Error(ModelErrorCode::kTransform, L(s.instance) + " has a non-finite or singular transform",
                    {s.instance, s.box.id}, {0});
     }},
    {"instance moved to infinity",
     [](StateBuilder& b, Sound& s) {
       b.Get<detail::ContainerData>(s.instance).transformation.translation.x = INFINITY;
       return Error(ModelErrorCode::kTransform, L(s.instance) + " has a non-finite or singular transform",
                    {s.instance, s.box.id}, {0});
     }},
    // Definition cycles.
    {"definition that contains itself",
     [](StateBuilder& b, Sound& s) {
       // The context reported is the box's own, the one entered a second time, and not the root
       // that places the box at the outset.
       b.Container(s.box.context, s.box.id);
       return Error(ModelErrorCode::kDefinitionCycle, "component definition cycle reaches " + L(s.box.id), {s.box.id}, {s.box.context});
     }},
    {"two definitions containing each other",
     [](StateBuilder& b, Sound& s) {
       b.Container(s.box.context, s.groupDefinition.id, true);
       b.Container(s.groupDefinition.context, s.box.id);
       // The search starts at the box's context (the lower index) and re-enters it.
       return Error(ModelErrorCode::kDefinitionCycle, "component definition cycle reaches " + L(s.box.id), {s.box.id}, {s.box.context});
     }},
    {"material in the definition list",
     [](StateBuilder& b, Sound& s) {
       // The definition list belongs to the model, not to a drawing context, so the expected error
       // carries no context.
       b.List(0, ContextList::Definitions, s.material);
       return Error(ModelErrorCode::kInvalidEntity, "model contains an invalid component definition", {s.material}, {});
     },
     FoundBy::WholeModelRun},
    {"definition of the root context",
     [](StateBuilder& b, Sound& s) {
       // Context 0 is the root and may not serve as a definition's contents. The root's instance
       // places the box, so a run over contexts reaches this definition too.
       b.Get<detail::DefinitionData>(s.box.id).context = 0;
       return Error(ModelErrorCode::kInvalidEntity, L(s.box.id) + " has an invalid definition context", {s.box.id}, {0});
     }},
    {"deleted definition still placed",
     [](StateBuilder& b, Sound& s) {
       b.Delete(s.groupDefinition.id);
       return Error(ModelErrorCode::kInvalidEntity, L(s.group) + " references an invalid component definition",
                    {s.group, s.groupDefinition.id}, {0});
     }},
};

TEST(ValidatorMessages, EachPlantedFaultGivesItsError) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each row gets a fresh model, so faults cannot pile up. The plant has to run before
    // validation, since it both damages the model and works out the expected error from that
    // model's ids.
    StateBuilder b;
    Sound s = BuildSound(b);
    const ModelError expected = c.plant(b, s);
    EXPECT_EQ(detail::ValidateModel(b.State(), detail::HoleCheck::Complete), expected);
  }
}

/// A square of side `size` at height `z` from corner (x, y), wound counterclockwise seen from
/// above.
std::vector<P> Square(double x, double y, double size, double z) {
  return {{x, y, z}, {x + size, y, z}, {x + size, y + size, z}, {x, y + size, z}};
}

/// The same square wound the other way, as a hole.
std::vector<P> Hole(double x, double y, double size, double z) {
  return {{x, y, z}, {x, y + size, z}, {x + size, y + size, z}, {x + size, y, z}};
}

TEST(ValidatorMessages, EachFaceIsJudgedOnItsOwnCorners) {
  // Faces of one small context are judged one after another on one thread: a face with
  // fewer loops or corners than the face before it, at another height, is still flat, and a
  // bent face after a holed one names its own corner. The row of the large face gives back
  // room the checks keep between faces.
  std::vector<std::vector<P>> manyHoles{Square(0, 0, 200, 0)};
  // The holes are 1 wide and start at x = 1, 3, 5 and so on up to 139, so neighbours stay 1 apart
  // and all lie inside the square of side 200. With the outer loop this makes 71 loops.
  for (int k = 0; k < 70; ++k) manyHoles.push_back(Hole(2.0 * k + 1, 1, 1, 0));
  struct Case {
    const char* name;
    std::vector<std::vector<std::vector<P>>> faces;  // loops of each face, outer first
    bool bendLast;                                    // lift the last face's third corner 1e-6
  };
  const Case cases[] = {
      {"holed face, then a square higher up", {{Square(0, 0, 10, 0), Hole(4, 4, 2, 0)}, {Square(20, 0, 10, 5)}}, false},
      {"square, then a triangle higher up",
       {{Square(0, 0, 10, 0)}, {{{20, 0, 5}, {30, 0, 5}, {20, 10, 5}}}},
       false},
      {"face of 71 loops, then a square higher up", {manyHoles, {Square(300, 0, 10, 5)}}, false},
      {"holed face, then a bent square", {{Square(0, 0, 10, 0), Hole(4, 4, 2, 0)}, {Square(20, 0, 10, 5)}}, true},
      {"face of 71 loops, then a bent square", {manyHoles, {Square(300, 0, 10, 5)}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StateBuilder b;
    std::vector<FaceIds> faces;
    // The faces go into the root context in the order of the row. They stand apart along x, so no
    // overlap between them can hide the result under test.
    for (const auto& loops : c.faces) faces.push_back(b.PolygonFace(0, loops));
    if (!c.bendLast) {
      EXPECT_EQ(detail::ValidateModel(b.State(), detail::HoleCheck::Complete), std::nullopt);
      continue;
    }
    const FaceIds& last = faces.back();
    // The use leads to its edge and the edge to its start vertex, which for the third use is the
    // loop's third corner. The lift of 1e-6 is a thousand times the 1e-9 allowed from the face's
    // plane.
    const EntityId corner = b.Get<detail::EdgeData>(b.Get<detail::EdgeUseData>(last.uses[0][2]).edge).start;
    b.Get<detail::VertexData>(corner).position.z += 1e-6;
    const std::optional<ModelError> found = detail::ValidateModel(b.State(), detail::HoleCheck::Complete);
    ASSERT_TRUE(found.has_value());
    // The message must begin with the bent face's id. Which of its corners is named is left open;
    // the loop below only requires that the vertex starts one of this face's own edges.
    EXPECT_EQ(found->message.find(L(last.face) + " has "), 0U) << found->message;
    ASSERT_EQ(found->entities.size(), 2U);
    EXPECT_EQ(found->entities[0], last.face);
    // The corner named is one of the bent face's own.
    const detail::LoopData& loop = b.Get<detail::LoopData>(last.loops[0]);
    bool own = false;
    for (EntityId u : loop.edge_uses) {
      const detail::EdgeData& edge = b.Get<detail::EdgeData>(b.Get<detail::EdgeUseData>(u).edge);
      own = own || edge.start == found->entities[1];
    }
    EXPECT_TRUE(own) << found->message;
  }
}

/// Every context of the model, ascending.
std::vector<std::uint64_t> AllContexts(const detail::ModelState& state) {
  std::vector<std::uint64_t> contexts(state.ContextCount());
  for (std::uint64_t c = 0; c < contexts.size(); ++c) contexts[c] = c;
  return contexts;
}

TEST(ValidatorMessages, ContextRunsGiveTheWholeModelError) {
  // The same fault found through a run over every context, with the dense owner table and,
  // once a large context outside the run makes the validated lists small, the hashed one.
  for (const bool hashed : {false, true}) {
    for (const Case& c : kCases) {
      if (c.foundBy == FoundBy::WholeModelRun) continue;
      SCOPED_TRACE(std::string(c.name) + (hashed ? ", hashed owners" : ", dense owners"));
      StateBuilder b;
      Sound s = BuildSound(b);
      const ModelError expected = c.plant(b, s);
      // The list is taken before the padding context exists, so the padding enlarges the model
      // without becoming part of the run.
      const std::vector<std::uint64_t> contexts = AllContexts(b.State());
      if (hashed) {
        const std::uint64_t padding = b.Context();
        const std::uint64_t count = b.State().EntityCount();
        // Adding eight vertices for every entity already there leaves the validated contexts with
        // about a ninth of the model's entities. The new vertices come after the plant, so the ids
        // in the expected error stay as they were.
        for (std::uint64_t i = 0; i < 8 * count; ++i) b.Vertex(padding, {double(i), 0, 0});
      }
      EXPECT_EQ(detail::ValidateEntities(b.State(), contexts, detail::HoleCheck::Complete), expected);
    }
  }
}

TEST(ValidatorMessages, TombstonesAndRepeatsPass) {
  StateBuilder b;
  Sound s = BuildSound(b);
  // A deleted vertex that nothing references, an id listed twice by one context, a guide point
  // (zero direction) and a direction of squared length 1e-24 all pass.
  const EntityId loose = b.Vertex(0, {7, 7, 7});
  b.Delete(loose);
  // Three faults in one edge: it starts at a deleted vertex, ends at the same one, and below takes
  // a material as its layer. Deleting the edge must keep all three from being looked at.
  const EntityId looseEdge = b.Edge(0, loose, loose);
  b.Get<detail::EdgeData>(looseEdge).SetLayer(s.material);
  b.Delete(looseEdge);
  std::vector<EntityId> vertices = b.State().contexts[0].vertices.ToVector();
  vertices.push_back(s.outer.vertices[0]);
  // Sorting puts the repeated id next to its first entry, so the list handed back is still
  // ascending.
  std::sort(vertices.begin(), vertices.end());
  b.State().contexts[0].vertices = std::move(vertices);
  b.Guide(0, {0, 0, 0}, {0, 0, 0});
  b.Guide(0, {0, 0, 0}, {1e-12, 0, 0});
  // A mirrored instance, two vertices at one position and an active plane in another context.
  b.Container(0, s.box.id, false, Scaled(-1, 1, 1));
  // Endpoints count as identical by id, not by position, so an edge between two vertices at the
  // same point is accepted.
  b.Edge(0, b.Vertex(0, {3, 3, 3}), b.Vertex(0, {3, 3, 3}));
  b.Annotation(s.box.context, EntityKind::SectionPlane, SomeSectionPlane(true));
  EXPECT_EQ(detail::ValidateModel(b.State(), detail::HoleCheck::Complete), std::nullopt);
}

TEST(ValidatorMessages, PassOneEverywhereBeforePassTwoAnywhere) {
  StateBuilder b;
  Sound s = BuildSound(b);
  b.Get<detail::GuideData>(s.guide).layer = s.material;  // pass 2, root context
  // Takes the second vertex in the group's context, the last context of the model. If each context
  // went through both passes before the next was begun, the guide's bad layer in the root would be
  // reported instead.
  const EntityId bad = *std::next(b.State().contexts[s.groupDefinition.context].vertices.begin(), 1);
  b.Get<detail::VertexData>(bad).position.x = INFINITY;  // pass 1, last context
  EXPECT_EQ(detail::ValidateModel(b.State(), detail::HoleCheck::Complete),
            Error(ModelErrorCode::kGeometry, L(bad) + " has a non-finite position", {bad}, {s.groupDefinition.context}));
}

/// A square of side 10 at height `z` in `context` and a triangle inside it on its first edge,
/// both wound counterclockwise seen from above: they overlap in one plane beside that edge.
/// The error the validator gives for them.
ModelError PlantOverlap(StateBuilder& b, std::uint64_t context, double z) {
  // The triangle (20, 0), (30, 0), (25, 2) shares the square's first edge and walks it in the same
  // direction, so both faces lie on the same side of it and the whole triangle is covered twice.
  // The error names the square first, then the triangle, then the shared edge.
  const LoopIds square = b.Polygon(context, {{20, 0, z}, {30, 0, z}, {30, 10, z}, {20, 10, z}});
  std::vector<std::pair<EntityId, bool>> squareEdges;
  for (EntityId e : square.edges) squareEdges.emplace_back(e, false);
  const EntityId squareFace = b.Face(context, {squareEdges}).face;
  const EntityId apex = b.Vertex(context, {25, 2, z});
  const EntityId toApex = b.Edge(context, square.vertices[1], apex);
  const EntityId fromApex = b.Edge(context, apex, square.vertices[0]);
  const EntityId triangle = b.Face(context, {{{square.edges[0], false}, {toApex, false}, {fromApex, false}}}).face;
  return Error(ModelErrorCode::kGeometry,
               L(squareFace) + " and " + L(triangle) + " overlap in one plane beside " + L(square.edges[0]),
               {squareFace, triangle, square.edges[0]}, {context});
}

TEST(ValidatorMessages, TheOverlapSearchKeepsItsPlaceInPassThree) {
  // A context's search comes after its face checks and before its curve checks, and after
  // every check of the contexts before it.
  enum class Fault { None, EdgeInRoot, CurveInRoot, EdgeInGroup };
  struct Case {
    const char* name;
    bool overlapInRoot;
    bool overlapInGroup;
    Fault fault;
    // Picks which planted error must win. When it is true the row needs an overlap, and when false
    // a fault other than None.
    bool overlapFirst;
  };
  const Case cases[] = {
      {"overlap in the root alone", true, false, Fault::None, true},
      {"overlap in the group's context alone", false, true, Fault::None, true},
      {"overlap in the root, edge fault in the group's context", true, false, Fault::EdgeInGroup, true},
      {"overlap in the root, curve fault in the root", true, false, Fault::CurveInRoot, true},
      {"edge fault in the root, overlap in the root", true, false, Fault::EdgeInRoot, false},
      {"curve fault in the root, overlap in the group's context", false, true, Fault::CurveInRoot, false},
      {"edge fault in the group's context, overlap there", false, true, Fault::EdgeInGroup, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StateBuilder b;
    Sound s = BuildSound(b);
    std::optional<ModelError> overlap;
    if (c.overlapInRoot) overlap = PlantOverlap(b, 0, 0);
    // A row may ask for an overlap in one of the two contexts only, as this assignment would
    // replace the error kept for the root.
    if (c.overlapInGroup) overlap = PlantOverlap(b, s.groupDefinition.context, 1);
    std::optional<ModelError> fault;
    switch (c.fault) {
      case Fault::None:
        break;
      case Fault::EdgeInRoot:
      case Fault::EdgeInGroup: {
        // Both edge faults share this code and differ only in the context, which places the same
        // fault either in the overlap's own context or in a later one.
        const std::uint64_t context = c.fault == Fault::EdgeInRoot ? 0 : s.groupDefinition.context;
        const EntityId v = b.Vertex(context, {50, 50, 3});
        const EntityId e = b.Edge(context, v, v);
        fault = Error(ModelErrorCode::kGeometry, L(e) + " has identical endpoints", {e, v}, {context});
        break;
      }
      case Fault::CurveInRoot: {
        auto& edges = b.Get<detail::CurveData>(s.curve).edges;
        std::swap(edges[0], edges[1]);
        fault = Error(ModelErrorCode::kGeometry, L(s.curve) + " has disconnected edges", {s.curve, s.polyline.edges[0]},
                      {0});
        break;
      }
    }
    const std::optional<ModelError> expected = c.overlapFirst ? overlap : fault;
    // Stops a row whose flags choose an error that was never planted; an empty expectation would
    // otherwise be compared as if the model should pass.
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(detail::ValidateModel(b.State(), detail::HoleCheck::Complete), expected);
    // Without the planarity tests the search does not run: the other fault, or none.
    EXPECT_EQ(detail::ValidateModelStructure(b.State()), fault);
  }
}

TEST(ValidatorMessages, HoleCheckModeDecidesOverlappingHoles) {
  StateBuilder b;
  Sound s = BuildSound(b);
  // A second hole overlapping the first: only the complete check refuses it.
  const LoopIds second = b.Polygon(0, {{5, 5, 0}, {5, 7, 0}, {7, 7, 0}, {7, 5, 0}});
  // The loop and its uses refer to each other, so the loop is created without uses to obtain its
  // id, and they are filled in once they exist. The uses, the loop and the face must all agree, or
  // an ownership error would come before the hole check.
  const EntityId loop = b.Create(EntityKind::Loop, detail::LoopData{{}, s.face.face});
  std::vector<EntityId> uses;
  for (EntityId e : second.edges) {
    uses.push_back(b.Create(EntityKind::EdgeUse, detail::EdgeUseData{e, loop, s.face.face, false}));
    b.List(0, ContextList::EdgeUses, uses.back());
  }
  b.Get<detail::LoopData>(loop).edge_uses = uses;
  b.List(0, ContextList::Loops, loop);
  b.Get<detail::FaceData>(s.face.face).loops.push_back(loop);

  // The holes span 4 to 6 and 5 to 7, so they overlap in a unit square, yet both lie well inside
  // the outer loop. Testing each hole against the outer loop alone therefore finds nothing.
  EXPECT_EQ(detail::ValidateModel(b.State(), detail::HoleCheck::OuterOnly), std::nullopt);
  EXPECT_EQ(detail::ValidateModel(b.State(), detail::HoleCheck::Complete),
            Error(ModelErrorCode::kGeometry, "face " + std::to_string(s.face.face.GetValue()) + " has overlapping or nested holes",
                  {s.face.face}, {0}));
}

TEST(ValidatorEntities, ContextSetRules) {
  StateBuilder b;
  Sound s = BuildSound(b);
  const std::uint64_t count = b.State().ContextCount();
  EXPECT_EQ(detail::ValidateEntities(b.State(), {}, detail::HoleCheck::Complete), std::nullopt);
  // Context 0 is valid, so the refusal must come from the second entry. It names that context and
  // no entities.
  const std::vector<std::uint64_t> beyond{0, count + 4};
  EXPECT_EQ(detail::ValidateEntities(b.State(), beyond, detail::HoleCheck::Complete),
            Error(ModelErrorCode::kInvalidEntity, "invalid drawing context", {}, {count + 4}));

  // A retired context is refused by name, but a whole-model run walks its lists.
  b.State().contexts[s.box.context].alive = false;
  const std::vector<std::uint64_t> retired{s.box.context};
  EXPECT_EQ(detail::ValidateEntities(b.State(), retired, detail::HoleCheck::Complete),
            Error(ModelErrorCode::kInvalidEntity, "invalid drawing context", {}, {s.box.context}));
  EXPECT_EQ(detail::ValidateModel(b.State(), detail::HoleCheck::Complete), std::nullopt);
  const EntityId boxFace = s.boxFace.face;
  // Passing alone would not show that the retired context was read. Once its face loses its loops,
  // the whole-model run has to report it.
  b.Get<detail::FaceData>(boxFace).loops.clear();
  EXPECT_EQ(detail::ValidateModel(b.State(), detail::HoleCheck::Complete),
            Error(ModelErrorCode::kGeometry, L(boxFace) + " has no outer loop", {boxFace}, {s.box.context}));
}

TEST(ValidatorEntities, OwnerOutsideTheValidatedContexts) {
  // Both owner-table forms: a small context in a large model uses the hashed one.
  StateBuilder b;
  Sound s = BuildSound(b);
  // These vertices swell the root so that the box's context becomes a small share of the model.
  for (int i = 0; i < 2000; ++i) b.Vertex(0, {double(i), 50, 0});
  const EntityId rootVertex = s.outer.vertices[0];
  const EntityId boxEdge = b.State().contexts[s.box.context].edges.front();
  b.Get<detail::EdgeData>(boxEdge).start = rootVertex;
  const std::string message = L(boxEdge) + " crosses a drawing-context boundary through " + L(rootVertex);

  const std::vector<std::uint64_t> alone{s.box.context};
  EXPECT_EQ(detail::ValidateEntities(b.State(), alone, detail::HoleCheck::Complete),
            Error(ModelErrorCode::kInvalidEntity, message, {boxEdge, rootVertex}, {s.box.context, kAllOnes}));
  // The box comes before the root in this list, yet the vertex's owner is known as 0. Owners must
  // therefore be gathered from all the contexts of the run before any edge is tested.
  const std::vector<std::uint64_t> both{s.box.context, 0};
  EXPECT_EQ(detail::ValidateEntities(b.State(), both, detail::HoleCheck::Complete),
            Error(ModelErrorCode::kInvalidEntity, message, {boxEdge, rootVertex}, {s.box.context, 0}));
  EXPECT_EQ(detail::ValidateModel(b.State(), detail::HoleCheck::Complete),
            Error(ModelErrorCode::kInvalidEntity, message, {boxEdge, rootVertex}, {s.box.context, 0}));
}

TEST(ValidatorEntities, BrokenElementListEntryIsReported) {
  StateBuilder b;
  Sound s = BuildSound(b);
  b.List(0, ContextList::Elements, s.outer.vertices[0]);
  EXPECT_EQ(detail::ValidateModel(b.State(), detail::HoleCheck::Complete),
            Error(ModelErrorCode::kInvalidEntity, "drawing context contains an invalid " + L(s.outer.vertices[0]),
                  {s.outer.vertices[0]}, {0}));
  // A second model is needed because the broken entry in the first would be reported again. This
  // one holds an id that lies beyond the entity table, where the first held a live entity of the
  // wrong kind.
  StateBuilder c;
  BuildSound(c);
  c.State().contexts[0].elements.push_back(EntityId(999'999));
  EXPECT_EQ(detail::ValidateModel(c.State(), detail::HoleCheck::Complete),
            Error(ModelErrorCode::kInvalidEntity, "drawing context contains an invalid entity 999999", {EntityId(999'999)}, {0}));
}

}  // namespace
}  // namespace model::testing
