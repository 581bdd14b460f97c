// The builder's mend of faces a rounding bent out of their plane: stray vertices snapped onto
// the plane where no other face minds, faces split where one does, and refusals for faces
// too far out and for faults of structure.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/ModelBuilder.h"
#include "model/src/state/ModelState.h"
#include "model/src/validation/ModelValidator.h"
#include "model/support/BuilderSupport.h"

namespace model::testing {
namespace {

using P = cgmath::Point3<double>;

/// Faces over shared vertices: each face a list of loops (outer first), each loop a list of
/// indexes into `points`; edges shared between loops that run along the same pair.
void AddSharedFaceLoops(ModelBuilder& builder, const std::vector<P>& points,
                        const std::vector<std::vector<std::vector<int>>>& faces) {
  const Entities root = builder.RootContext();
  std::vector<Vertex> vertices;
  for (const P& p : points) vertices.push_back(builder.AddVertex(root, p));
  std::map<std::pair<int, int>, Edge> edges;
  for (const auto& face : faces) {
    std::vector<Loop> loops;
    for (const auto& loop : face) {
      std::vector<EdgeUse> uses;
      for (std::size_t i = 0; i < loop.size(); ++i) {
        const int a = loop[i];
        const int b = loop[(i + 1) % loop.size()];
        const auto key = a < b ? std::pair{a, b} : std::pair{b, a};
        auto found = edges.find(key);
        if (found == edges.end()) {
          found = edges
                      .emplace(key, builder.AddEdge(root, vertices[key.first], vertices[key.second], std::nullopt,
                                                    EdgeFlags{}))
                      .first;
        }
        uses.push_back(builder.AddEdgeUse(root, found->second, ReversedIf(a != key.first)));
      }
      loops.push_back(builder.AddLoop(root, uses));
    }
    builder.AddFace(root, loops, std::nullopt, Visibility::Visible, std::nullopt);
  }
}

/// Faces of one loop each.
void AddSharedFaces(ModelBuilder& builder, const std::vector<P>& points, const std::vector<std::vector<int>>& faces) {
  std::vector<std::vector<std::vector<int>>> loops;
  for (const auto& face : faces) loops.push_back({face});
  AddSharedFaceLoops(builder, points, loops);
}

std::uint64_t LiveFaceCount(const Model& model) {
  std::uint64_t count = 0;
  for (EntityId id : model.State()->contexts[0].faces) count += model.State()->RecordAt(id).IsDeleted() ? 0 : 1;
  return count;
}

struct MendCase {
  std::string name;
  std::vector<P> points;
  std::vector<std::vector<int>> faces;
  std::uint64_t mended;     // faces the mend reports
  std::uint64_t faceCount;  // live faces afterwards
};

TEST(ModelBuilderMend, BentFacesOpenMendedAndValid) {
  // A quad with one corner h out lies within h/4 of its flattest plane: these are refused.
  const std::vector<MendCase> cases = {
      // Snapped onto the plane; no other face there.
      {"lone corner snapped", {{0, 0, 0}, {1, 0, 0}, {1, 1, 6e-9}, {0, 1, 0}}, {{0, 1, 2, 3}}, 1, 1},
      // The stray corner also bounds an upright face, which the snap moves within its plane.
      {"corner shared with an upright face",
       {{0, 0, 0}, {1, 0, 0}, {1, 1, 6e-9}, {0, 1, 0}, {1, 1, 1}, {1, 0, 1}},
       {{0, 1, 2, 3}, {1, 5, 4, 2}},
       1, 2},
      // The stray corner also lies in a steep face that a snap would tilt: the bent face is
      // split instead.
      {"split where a snap would bend a steep neighbour",
       {{0, 0, 0}, {1, 0, 0}, {1, 1, 3e-8}, {0, 1, 0}, {2, 1, 1 + 3e-8}, {2, 0, 1}},
       {{0, 1, 2, 3}, {1, 5, 4, 2}},
       1, 3},
  };
  for (const MendCase& c : cases) {
    SCOPED_TRACE(c.name);
    ModelBuilder builder = MakeBuilder();
    AddSharedFaces(builder, c.points, c.faces);
    const auto refused = builder.Finish();
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().message.find("from its plane"), std::string::npos) << refused.error().message;
    const auto mended = builder.MendFaces();
    ASSERT_TRUE(mended.has_value()) << mended.error().message;
    EXPECT_EQ(mended->out_of_plane, c.mended);
    auto model = builder.Finish();
    ASSERT_TRUE(model.has_value()) << model.error().message;
    EXPECT_EQ(detail::ValidateModel(*model->State(), detail::HoleCheck::Complete), std::nullopt);
    EXPECT_EQ(LiveFaceCount(*model), c.faceCount);
  }
}

TEST(ModelBuilderMend, RefusesFacesTooFarOutAndStructureFaults) {
  {
    SCOPED_TRACE("a corner 1e-6 out");
    ModelBuilder builder = MakeBuilder();
    AddSharedFaces(builder, {{0, 0, 0}, {1, 0, 0}, {1, 1, 1e-6}, {0, 1, 0}}, {{0, 1, 2, 3}});
    const auto mended = builder.MendFaces();
    ASSERT_FALSE(mended.has_value());
    EXPECT_EQ(mended.error().message, "entity 13 lies out of plane and cannot be mended");
    EXPECT_FALSE(builder.Finish().has_value());
  }
  {
    SCOPED_TRACE("a loop of two uses");
    ModelBuilder builder = MakeBuilder();
    const Entities root = builder.RootContext();
    AddSharedFaces(builder, {{0, 0, 0}, {1, 0, 0}, {1, 1, 6e-9}, {0, 1, 0}}, {{0, 1, 2, 3}});
    const Vertex a = builder.AddVertex(root, {5, 0, 0});
    const Vertex b = builder.AddVertex(root, {6, 0, 0});
    const Edge edge = builder.AddEdge(root, a, b, std::nullopt, EdgeFlags{});
    const std::vector<EdgeUse> uses{builder.AddEdgeUse(root, edge, UseDirection::Forward),
                                    builder.AddEdgeUse(root, edge, UseDirection::Reversed)};
    const Loop loop = builder.AddLoop(root, uses);
    builder.AddFace(root, std::span(&loop, 1), std::nullopt, Visibility::Visible, std::nullopt);
    const auto mended = builder.MendFaces();
    ASSERT_FALSE(mended.has_value());
    EXPECT_NE(mended.error().message.find("fewer than three edge uses"), std::string::npos) << mended.error().message;
  }
}

// A 2 by 2 square in z = 0 and faces on its edge from (0, 0) to (2, 0); the square's hole,
// where there is one, runs from (0.5, 0.5) to (1.5, 1.5).
const std::vector<P> kOverlapPoints{
    {0, 0, 0},     {2, 0, 0},     {2, 2, 0},     {0, 2, 0},      // 0-3 the square
    {1, 1, 0},     {1, -1, 0},    {1, 3, 0},     {1, 1, 1},      // 4-7 apexes over its edge
    {1, 1, 1e-6},  {0.5, 0.5, 0}, {1.5, 0.5, 0}, {1.5, 1.5, 0},  // 8 a slight tilt, 9-12 hole
    {0.5, 1.5, 0}, {1, 1.2, 0},   {1, 0.25, 0}};                 // 13 in the hole, 14 under it

TEST(ModelBuilderMend, FacesInOnePlaneOnOneSideOfAnEdgeAreRefused) {
  struct OverlapCase {
    std::string name;
    std::vector<std::vector<std::vector<int>>> faces;
    bool overlaps;
  };
  const std::vector<OverlapCase> cases{
      {"a triangle inside the square", {{{0, 1, 2, 3}}, {{0, 1, 4}}}, true},
      {"the same triangle facing the other way", {{{0, 1, 2, 3}}, {{0, 4, 1}}}, true},
      {"a triangle reaching out of the square", {{{0, 1, 2, 3}}, {{0, 1, 6}}}, true},
      {"a triangle beside the square", {{{0, 1, 2, 3}}, {{1, 0, 5}}}, false},
      {"a triangle folded up", {{{0, 1, 2, 3}}, {{0, 1, 7}}}, false},
      {"a triangle tilted by 1e-6", {{{0, 1, 2, 3}}, {{0, 1, 8}}}, false},
      // The side of a hole's edge that the face lies on depends on how the hole winds.
      {"a triangle in the hole, the hole wound against the outline",
       {{{0, 1, 2, 3}, {9, 12, 11, 10}}, {{9, 10, 13}}},
       false},
      {"a triangle in the hole, the hole wound with the outline",
       {{{0, 1, 2, 3}, {9, 10, 11, 12}}, {{9, 10, 13}}},
       false},
      {"a triangle on the hole's edge over the face", {{{0, 1, 2, 3}, {9, 12, 11, 10}}, {{10, 9, 14}}}, true},
  };
  for (const OverlapCase& c : cases) {
    SCOPED_TRACE(c.name);
    ModelBuilder builder = MakeBuilder();
    AddSharedFaceLoops(builder, kOverlapPoints, c.faces);
    const auto model = builder.Finish();
    if (!c.overlaps) {
      EXPECT_TRUE(model.has_value()) << model.error().message;
      continue;
    }
    ASSERT_FALSE(model.has_value());
    EXPECT_NE(model.error().message.find("overlap in one plane beside"), std::string::npos) << model.error().message;
  }
}

TEST(ModelBuilderMend, AFaceAnotherFaceInItsPlaneCoversIsRemoved) {
  for (const std::vector<int>& triangle : {std::vector<int>{0, 1, 4}, std::vector<int>{0, 4, 1}}) {
    ModelBuilder builder = MakeBuilder();
    AddSharedFaces(builder, kOverlapPoints, {{0, 1, 2, 3}, triangle});
    const auto mended = builder.MendFaces();
    ASSERT_TRUE(mended.has_value()) << mended.error().message;
    EXPECT_EQ(*mended, (FaceMends{.out_of_plane = 0, .covered = 1}));
    auto model = builder.Finish();
    ASSERT_TRUE(model.has_value()) << model.error().message;
    EXPECT_EQ(LiveFaceCount(*model), 1u);
    // The square stays; the triangle's edges stay as lines.
    EXPECT_EQ(detail::ValidateModel(*model->State(), detail::HoleCheck::Complete), std::nullopt);
    std::uint64_t edges = 0;
    for (EntityId id : model->State()->contexts[0].edges) edges += model->State()->RecordAt(id).IsDeleted() ? 0 : 1;
    EXPECT_EQ(edges, 6u);
  }
  // Neither covers the other where the triangle reaches out, nor where the square's hole lies
  // under a triangle.
  for (const auto& faces : {std::vector<std::vector<std::vector<int>>>{{{0, 1, 2, 3}}, {{0, 1, 6}}},
                            std::vector<std::vector<std::vector<int>>>{{{0, 1, 2, 3}, {9, 12, 11, 10}}, {{0, 1, 2}}}}) {
    ModelBuilder builder = MakeBuilder();
    AddSharedFaceLoops(builder, kOverlapPoints, faces);
    const auto mended = builder.MendFaces();
    ASSERT_FALSE(mended.has_value());
    EXPECT_NE(mended.error().message.find("overlap in one plane and cannot be mended"), std::string::npos)
        << mended.error().message;
    EXPECT_FALSE(builder.Finish().has_value());
  }
}

// A 2 by 2 square with faces in and around it: 4-6 a triangle along its edge from (0, 0) to
// (2, 0), 7-10 a larger square around it.
const std::vector<P> kHolePoints{{0, 0, 0},   {2, 0, 0},  {2, 2, 0},   {0, 2, 0},  {0.5, 0, 0}, {1.5, 0, 0},
                                 {1, 1, 0},   {-1, -1, 0}, {3, -1, 0}, {3, 3, 0},  {-1, 3, 0}};

TEST(ModelBuilderMend, HoleFaultsAreMendedAsACommitMendsThem) {
  struct HoleCase {
    std::string name;
    std::vector<std::vector<std::vector<int>>> faces;
    std::vector<std::vector<std::size_t>> loops;  // each face left: the sizes of its loops
  };
  const std::vector<HoleCase> cases{
      // The hole goes back to the square; the face that filled it is deleted.
      {"a filled hole along the outline", {{{0, 1, 2, 3}, {4, 6, 5}}, {{4, 5, 6}}}, {{4}}},
      // The square lies inside its own hole and covers nothing; the face beside stays.
      {"an outline inside its hole", {{{0, 1, 2, 3}, {7, 10, 9, 8}}, {{4, 5, 6}}}, {{3}}},
  };
  for (const HoleCase& c : cases) {
    SCOPED_TRACE(c.name);
    ModelBuilder builder = MakeBuilder();
    AddSharedFaceLoops(builder, kHolePoints, c.faces);
    const auto mended = builder.MendFaces();
    ASSERT_TRUE(mended.has_value()) << mended.error().message;
    EXPECT_EQ(*mended, (FaceMends{.out_of_plane = 0, .covered = 1}));
    auto model = builder.Finish();
    ASSERT_TRUE(model.has_value()) << model.error().message;
    EXPECT_EQ(detail::ValidateModel(*model->State(), detail::HoleCheck::Complete), std::nullopt);
    std::vector<std::vector<std::size_t>> loops;
    for (const Face& face : model->RootContext().Faces()) {
      auto& sizes = loops.emplace_back();
      for (const Loop& loop : face.Loops()) sizes.push_back(loop.EdgeUses().size());
    }
    EXPECT_EQ(loops, c.loops);
  }
  {
    // A hole along the outline that no face fills is left, and the model refused.
    SCOPED_TRACE("an unfilled hole along the outline");
    ModelBuilder builder = MakeBuilder();
    AddSharedFaceLoops(builder, kHolePoints, {{{0, 1, 2, 3}, {4, 6, 5}}});
    const auto mended = builder.MendFaces();
    ASSERT_FALSE(mended.has_value());
    EXPECT_NE(mended.error().message.find("has a hole crossing"), std::string::npos) << mended.error().message;
    EXPECT_FALSE(builder.Finish().has_value());
  }
}

}  // namespace
}  // namespace model::testing
