// Face loops read straight from the records: the corners read into one array match the
// corners read loop by loop, under the repeated-vertex rule and when the array is reused.
#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "model/src/state/FaceLoops.h"
#include "model/support/ValidatorSupport.h"

namespace model::testing {
namespace {

using P = cgmath::Point3<double>;

std::vector<std::vector<P>> LoopsOf(const detail::FlatLoopPoints& flat) {
  std::vector<std::vector<P>> loops;
  for (std::size_t k = 0; k < flat.LoopCount(); ++k) loops.emplace_back(flat.Loop(k).begin(), flat.Loop(k).end());
  return loops;
}

struct Faces {
  StateBuilder b;
  EntityId withHoles;
  EntityId repeats;
  EntityId triangle;
};

// Three faces: an outer square with a triangle hole and a reversed pentagon hole; a face whose
// loops have a use from a vertex to itself and a closing repeat of the first vertex (each
// start stands once); and a lone triangle.
void MakeFaces(Faces& f) {
  StateBuilder& b = f.b;
  const std::uint64_t c = b.Context();
  const LoopIds outer = b.Polygon(c, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  const LoopIds triangle = b.Polygon(c, {{1, 1, 0}, {2, 1, 0}, {1, 2, 0}});
  const LoopIds pentagon = b.Polygon(c, {{5, 5, 0}, {7, 5, 0}, {8, 6, 0}, {7, 7, 0}, {5, 7, 0}});
  std::vector<std::pair<EntityId, bool>> reversed;
  for (auto e = pentagon.edges.rbegin(); e != pentagon.edges.rend(); ++e) reversed.emplace_back(*e, true);
  const auto forward = [](const LoopIds& loop) {
    std::vector<std::pair<EntityId, bool>> uses;
    for (const EntityId e : loop.edges) uses.emplace_back(e, false);
    return uses;
  };
  f.withHoles = b.Face(c, {forward(outer), forward(triangle), reversed}).face;

  const EntityId a = b.Vertex(c, {20, 0, 0});
  const EntityId v = b.Vertex(c, {21, 0, 0});
  const EntityId w = b.Vertex(c, {21, 1, 0});
  const EntityId ab = b.Edge(c, a, v);
  const EntityId bb = b.Edge(c, v, v);
  const EntityId bc = b.Edge(c, v, w);
  const EntityId ca = b.Edge(c, w, a);
  const EntityId aa = b.Edge(c, a, a);
  f.repeats = b.Face(c, {{{ab, false}, {bb, false}, {bc, false}, {ca, false}},
                         {{ab, false}, {bc, false}, {ca, false}, {aa, false}}})
                  .face;
  f.triangle = b.PolygonFace(c, {{{30, 0, 0}, {31, 0, 0}, {30, 1, 0}}}).face;
}

TEST(FaceLoopRecords, OneArrayMatchesLoopByLoop) {
  Faces f;
  MakeFaces(f);
  const detail::ModelState& state = f.b.State();
  // One array reused from face to face, the largest first, as the validator keeps it.
  detail::FlatLoopPoints flat;
  for (const EntityId face : {f.withHoles, f.repeats, f.triangle, f.withHoles}) {
    SCOPED_TRACE(face.GetValue());
    std::vector<std::vector<P>> perLoop;
    detail::FaceLoopPositions(state, face, perLoop);
    detail::FaceLoopPositions(state, face, flat);
    EXPECT_EQ(flat.starts.size(), perLoop.size() + 1);
    EXPECT_EQ(LoopsOf(flat), perLoop);
    const cgmath::Affine3<double> shift = cgmath::Affine3<double>::Translation({0.5, -2.0, 3.0});
    EXPECT_EQ(LoopsOf(detail::FaceLoopPointsFlat(state, face, shift)), detail::FaceLoopPoints(state, face, shift));
  }
  // The rule leaves three starts in each loop of the face with repeats.
  detail::FaceLoopPositions(state, f.repeats, flat);
  EXPECT_EQ(flat.starts, (std::vector<std::size_t>{0, 3, 6}));
  // The reversed hole starts each use at its edge's end: the pentagon read backwards.
  detail::FaceLoopPositions(state, f.withHoles, flat);
  EXPECT_EQ(LoopsOf(flat)[2], (std::vector<P>{{5, 5, 0}, {5, 7, 0}, {7, 7, 0}, {8, 6, 0}, {7, 5, 0}}));
}

}  // namespace
}  // namespace model::testing
