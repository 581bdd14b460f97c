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

/// Faces over shared vertices: each face a list of indexes into `points`, edges shared
/// between faces that run along the same pair.
void AddSharedFaces(ModelBuilder& builder, const std::vector<P>& points,
                    const std::vector<std::vector<int>>& faces) {
  const Entities root = builder.RootContext();
  std::vector<Vertex> vertices;
  for (const P& p : points) vertices.push_back(builder.AddVertex(root, p));
  std::map<std::pair<int, int>, Edge> edges;
  for (const auto& face : faces) {
    std::vector<EdgeUse> uses;
    for (std::size_t i = 0; i < face.size(); ++i) {
      const int a = face[i];
      const int b = face[(i + 1) % face.size()];
      const auto key = a < b ? std::pair{a, b} : std::pair{b, a};
      auto found = edges.find(key);
      if (found == edges.end()) {
        found = edges.emplace(key, builder.AddEdge(root, vertices[key.first], vertices[key.second],
                                                   std::nullopt, EdgeFlags{}))
                    .first;
      }
      uses.push_back(builder.AddEdgeUse(root, found->second, ReversedIf(a != key.first)));
    }
    const Loop loop = builder.AddLoop(root, uses);
    builder.AddFace(root, std::span(&loop, 1), std::nullopt, Visibility::Visible, std::nullopt);
  }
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
    EXPECT_EQ(*mended, c.mended);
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

}  // namespace
}  // namespace model::testing
