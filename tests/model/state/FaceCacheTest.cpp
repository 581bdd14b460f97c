// The per-context face cache: lazy rebuilds, stable records, and its box queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <stdexcept>
#include <variant>
#include <vector>

#include "model/Model.h"
#include "model/src/edits/CommitMend.h"
#include "model/src/state/FaceCache.h"
#include "model/src/state/FaceCacheEntries.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/History.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace model::detail {
namespace {

using P3 = cgmath::Point3<double>;
using Box = cgmath::BBox3<double>;

// Writes faces into a model through its own writer inside named operations.
class FaceCacheTest : public testing::Test {
 protected:
  // A new fixture object is constructed for each test, so each starts from its own empty model and
  // no cache or counter carries over.
  FaceCacheTest() : model_(Model::CreateEmpty()) {}

  ModelState& state() { return *model_.State(); }

  // A planar face over the given outline in `context`, committed as one operation.
  EntityId AddFace(std::uint64_t context, const std::vector<P3>& outline) {
    // The writer's edits go in between the operation's begin and its commit, and the inner scope
    // destroys the writer before the operation is committed. Each call is thus one undo step,
    // which the undo tests rely on.
    auto operation = model_.BeginOperation("add face");
    EXPECT_TRUE(operation.has_value());
    EntityId face;
    {
      MutationWriter writer(state());
      face = WriteFace(writer, context, outline);
      writer.Commit();
    }
    EXPECT_TRUE(operation->Commit().has_value());
    return face;
  }

  // The vertices and edges of one loop round `outline`. Reversed, the edges run against the
  // loop and are used reversed, so that each use starts at its edge's end.
  static FaceLoopSpec WriteLoop(MutationWriter& writer, std::uint64_t context, const std::vector<P3>& outline,
                                bool reversed) {
    // The vertices are all created before the first edge, because each edge names the vertex after
    // its own and the last one names the first. For a reversed outline a, b, c, d, edge 0 is
    // stored from b to a. Used backwards it still runs from a to b, so the loop's points come out
    // as a, b, c, d in either case.
    std::vector<EntityId> vertices;
    for (const P3& p : outline) {
      vertices.push_back(writer.CreateEntity(EntityKind::Vertex, VertexData{p}));
      writer.AddToContext(context, vertices.back());
    }
    FaceLoopSpec loop;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      const EntityId from = vertices[i];
      // The remainder closes the loop: with four vertices, edge 3 runs from vertex 3 to vertex (3
      // + 1) % 4 = 0.
      const EntityId to = vertices[(i + 1) % vertices.size()];
      EdgeData edge;
      edge.start = reversed ? to : from;
      edge.end = reversed ? from : to;
      loop.edges.push_back(writer.CreateEntity(EntityKind::Edge, std::move(edge)));
      // One flag is pushed for each edge, so `reversed` and `edges` stay the same length and match
      // by index.
      loop.reversed.push_back(reversed);
      writer.AddToContext(context, loop.edges.back());
    }
    return loop;
  }

  static EntityId WriteFace(MutationWriter& writer, std::uint64_t context, const std::vector<P3>& outline) {
    // The face gets a single loop used forwards, so its cached polygon set is expected to be just
    // `outline`, with the points in the order given.
    return writer.CreateFace(context, {WriteLoop(writer, context, outline, false)}, std::nullopt, false,
                             std::nullopt, nullptr, std::nullopt);
  }

  // An outer loop with a reversed hole.
  static EntityId WriteFaceWithHole(MutationWriter& writer, std::uint64_t context, const std::vector<P3>& outer,
                                    const std::vector<P3>& hole) {
    // The outer loop comes first in the list given to CreateFace. The tests compare against
    // {outer, hole}, so the order matters as well as the content.
    const FaceLoopSpec outerLoop = WriteLoop(writer, context, outer, false);
    const FaceLoopSpec holeLoop = WriteLoop(writer, context, hole, true);
    return writer.CreateFace(context, {outerLoop, holeLoop}, std::nullopt, false, std::nullopt, nullptr,
                             std::nullopt);
  }

  std::uint64_t AddContext() {
    auto operation = model_.BeginOperation("add context");
    // Context 0 is the one the tests use without calling this helper; the id returned here names a
    // further one.
    std::uint64_t context = 0;
    {
      MutationWriter writer(state());
      context = writer.CreateContext();
      writer.Commit();
    }
    EXPECT_TRUE(operation->Commit().has_value());
    return context;
  }

  // (x, y, z) is the corner with the lowest coordinates, and the points run counter-clockwise seen
  // from +z. Square(2, 0, 0, 1) gives (2,0,0), (3,0,0), (3,1,0), (2,1,0), so its box has no
  // thickness in z.
  static std::vector<P3> Square(double x, double y, double z, double size) {
    return {{x, y, z}, {x + size, y, z}, {x + size, y + size, z}, {x, y + size, z}};
  }

  Model model_;
};

// Passed to a query whose box or outline is already given in the context's own frame.
const cgmath::Affine3<double> kIdentity{};

TEST_F(FaceCacheTest, EmptyContextGivesAValidEmptyRecord) {
  FaceCache& cache = GetFaceCache(state(), 0);
  EXPECT_TRUE(cache.valid);
  EXPECT_TRUE(cache.faces.empty());
  EXPECT_TRUE(cache.boxTree.nodes.empty());
  // The box is wide enough to take in any face of these tests, so an empty answer means that the
  // record holds none.
  EXPECT_TRUE(QueryFaces(cache, Box{{-1e9, -1e9, -1e9}, {1e9, 1e9, 1e9}}, kIdentity).empty());
  // An empty outline lets each cached face through, so here too the empty answer comes from the
  // empty record and not from a missed outline.
  EXPECT_TRUE(QueryFacesProjected(cache, {}, *MakePlane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), kIdentity).empty());
}

TEST_F(FaceCacheTest, RebuildsOnlyAfterChangesAndReplays) {
  const EntityId face = AddFace(0, Square(0, 0, 0, 1));
  // Read after the edit and before the first request, so the build made by that request is counted
  // as the first one.
  const std::uint64_t before = state().face_cache_rebuild_count;
  FaceCache& cache = GetFaceCache(state(), 0);
  EXPECT_EQ(cache.faces, std::vector<EntityId>{face});
  EXPECT_EQ(cache.loops.At(face).ToPolygonSet(), (PolygonSet{Square(0, 0, 0, 1)}));
  // A second request with no change in between gives the same record and leaves the count alone,
  // which the next check confirms.
  EXPECT_EQ(&GetFaceCache(state(), 0), &cache);
  EXPECT_EQ(state().face_cache_rebuild_count, before + 1);

  const EntityId second = AddFace(0, Square(2, 0, 0, 1));
  EXPECT_EQ(GetFaceCache(state(), 0).faces, (std::vector<EntityId>{face, second}));
  EXPECT_EQ(state().face_cache_rebuild_count, before + 2);

  // The undo and the redo each cost one rebuild at the next request, bringing the count to before
  // + 3 and before + 4. The last request follows no change and adds nothing.
  ASSERT_TRUE(model_.Undo().has_value());
  EXPECT_EQ(GetFaceCache(state(), 0).faces, std::vector<EntityId>{face});
  ASSERT_TRUE(model_.Redo().has_value());
  EXPECT_EQ(GetFaceCache(state(), 0).faces, (std::vector<EntityId>{face, second}));
  GetFaceCache(state(), 0);
  EXPECT_EQ(state().face_cache_rebuild_count, before + 4);
}

TEST_F(FaceCacheTest, ARebuildFollowsAReplayEvenWhenTheTopologyGenerationMatches) {
  const EntityId face = AddFace(0, Square(0, 0, 0, 1));
  FaceCache& cache = GetFaceCache(state(), 0);
  // The cache has to hold the face before the undo. Otherwise the empty result at the end could
  // come from a first build instead of from noticing the replay.
  ASSERT_EQ(cache.faces, std::vector<EntityId>{face});
  // Pretend the context's generation came back to the cached value after an undo.
  ASSERT_TRUE(model_.Undo().has_value());
  // With the generations forced equal, comparing them would call the cache current. The face still
  // has to disappear, so the replay must be noticed by some other means.
  cache.contextGeneration = state().context_indexes.At(0).generation;
  EXPECT_TRUE(GetFaceCache(state(), 0).faces.empty());
}

TEST_F(FaceCacheTest, VertexMovesRebuild) {
  const EntityId face = AddFace(0, Square(0, 0, 0, 1));
  // This request builds the cache at the old position. Without it the query after the move would
  // be served by a first build and would say nothing about rebuilding.
  ASSERT_EQ(QueryFaces(GetFaceCache(state(), 0), Box{{5, 5, 0}, {6, 6, 0}}, kIdentity).size(), 0U);
  auto operation = model_.BeginOperation("move");
  {
    MutationWriter writer(state());
    for (const EntityId v : state().GetList(0, ContextList::Vertices)) {
      auto& vertex = writer.Modify(v).As<VertexData>();
      // All four corners shift by the same vector, so the unit square stays flat and lands exactly
      // on the box from (5,5,0) to (6,6,0) that missed it before.
      vertex.position += cgmath::Vector3<double>{5, 5, 0};
    }
    writer.Commit();
  }
  ASSERT_TRUE(operation->Commit().has_value());
  EXPECT_EQ(QueryFaces(GetFaceCache(state(), 0), Box{{5, 5, 0}, {6, 6, 0}}, kIdentity),
            std::vector<EntityId>{face});
}

TEST_F(FaceCacheTest, DeletedFacesStillListedAreNotCached) {
  const EntityId kept = AddFace(0, Square(0, 0, 0, 1));
  const EntityId gone = AddFace(0, Square(2, 0, 0, 1));
  auto operation = model_.BeginOperation("flag");
  {
    MutationWriter writer(state());
    writer.Modify(gone).SetDeleted(true);  // flagged while still in the face list
    writer.Commit();
  }
  ASSERT_TRUE(operation->Commit().has_value());
  // Guards the premise: the face is still listed, so its absence from the cache below can only be
  // due to its deleted flag.
  ASSERT_TRUE(state().ListContains(0, ContextList::Faces, gone));
  const FaceCache& cache = GetFaceCache(state(), 0);
  EXPECT_EQ(cache.faces, std::vector<EntityId>{kept});
  // The face list, the loop table and the box query are checked separately, since a flagged face
  // left in just one of them would make them disagree.
  EXPECT_FALSE(cache.loops.Contains(gone));
  EXPECT_EQ(QueryFaces(cache, Box{{-10, -10, -10}, {10, 10, 10}}, kIdentity), std::vector<EntityId>{kept});
}

TEST_F(FaceCacheTest, RecordsStayPutWhenOtherContextsAreRequested) {
  const EntityId face = AddFace(0, Square(0, 0, 0, 1));
  FaceCache& root = GetFaceCache(state(), 0);
  const FaceCache* address = &root;
  std::vector<std::uint64_t> contexts;
  // Forty further records are requested while `root` is held. Storage that moved its records as it
  // grew would change the address compared below.
  for (int i = 0; i < 40; ++i) contexts.push_back(AddContext());
  for (const std::uint64_t c : contexts) {
    // These faces lie at z = 1, so a record mixed up with context 0's would differ in its geometry
    // as well as in its ids.
    const EntityId other = AddFace(c, Square(0, 0, 1, 1));
    EXPECT_EQ(GetFaceCache(state(), c).faces, std::vector<EntityId>{other});
  }
  // The first reference still names context 0's record and reads correctly.
  EXPECT_EQ(&GetFaceCache(state(), 0), address);
  EXPECT_EQ(root.faces, std::vector<EntityId>{face});
  EXPECT_EQ(QueryFaces(root, Box{{0, 0, 0}, {1, 1, 0}}, kIdentity), std::vector<EntityId>{face});
}

TEST_F(FaceCacheTest, QueryPaddingAndInvertedBoxes) {
  const EntityId face = AddFace(0, Square(0, 0, 0, 1));
  const FaceCache& cache = GetFaceCache(state(), 0);
  struct Case {
    const char* name;
    Box box;
    bool hit;
  };
  // The face's box is 0 to 1 in x and y at z = 0. With the 2e-9 widening used in the brute-force
  // test, a gap of 1e-9 is bridged and one of 5e-9 is not. An inverted box has its corners put in
  // order after the padding: x from 2 to -1 becomes -1 + 2e-9 to 2 - 2e-9, which still holds the
  // face, while 2 to 1 becomes 1 + 2e-9 to 2 - 2e-9, which just misses it.
  const Case cases[] = {
      {"touching", {{1, 0, 0}, {2, 1, 0}}, true},
      {"1e-9 away", {{1 + 1e-9, 0, 0}, {2, 1, 0}}, true},
      {"5e-9 away", {{1 + 5e-9, 0, 0}, {2, 1, 0}}, false},
      {"5e-9 above", {{0, 0, 5e-9}, {1, 1, 1}}, false},
      {"inverted around the face", {{2, 2, 1}, {-1, -1, -1}}, true},
      // Inverted, the padding shrinks it: a box touching the face by its corner misses.
      {"inverted touching", {{2, 2, 1}, {1, 1, -1}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QueryFaces(cache, c.box, kIdentity), c.hit ? std::vector<EntityId>{face} : std::vector<EntityId>{});
  }
}

TEST_F(FaceCacheTest, ProjectedQueryFindsTheColumnOverAnOutline) {
  // Seen along z, this face covers -1 to 2 in x and y and so contains the outline, while the next
  // one covers 0.25 to 0.75 and lies inside it. The third starts at x = 2, beyond the outline's
  // edge at 1. Heights 5 and -2 show that distance from the plane does not count.
  const EntityId above = AddFace(0, Square(-1, -1, 5, 3));
  const EntityId below = AddFace(0, Square(0.25, 0.25, -2, 0.5));
  const EntityId beside = AddFace(0, Square(2, 0, 0, 1));
  const FaceCache& cache = GetFaceCache(state(), 0);
  const Plane ground = *MakePlane({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  const std::vector<std::vector<P3>> outline{Square(0, 0, 0, 1)};
  EXPECT_EQ(QueryFacesProjected(cache, outline, ground, kIdentity), (std::vector<EntityId>{above, below}));
  // Everything passes an empty outline.
  EXPECT_EQ(QueryFacesProjected(cache, {}, ground, kIdentity), (std::vector<EntityId>{above, below, beside}));
  // Shifted into a world frame by +10 in x, the outline must move too.
  cgmath::Affine3<double> toWorld;
  // The transform given to a projected query leads from the context to the frame of the outline
  // and plane. A context point at x = 0 is seen at x = 10, where the shifted outline begins.
  toWorld.translation = {10, 0, 0};
  const std::vector<std::vector<P3>> worldOutline{Square(10, 0, 0, 1)};
  EXPECT_EQ(QueryFacesProjected(cache, worldOutline, ground, toWorld), (std::vector<EntityId>{above, below}));
}

TEST_F(FaceCacheTest, QueriesEqualABruteForceScan) {
  // A fixed seed repeats the same engine sequence in each run, so a failing trial can be reached
  // again.
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> position(-20, 20);
  std::uniform_real_distribution<double> size(0.01, 3);
  std::vector<std::pair<EntityId, Box>> faces;
  auto operation = model_.BeginOperation("many faces");
  {
    MutationWriter writer(state());
    for (int i = 0; i < 600; ++i) {
      const double x = position(random), y = position(random), z = position(random), s = size(random);
      // The far side is raised by s, so each face's box has a real extent in all three axes: it
      // runs from (x, y, z) to (x + s, y + s, z + s).
      const std::vector<P3> outline{{x, y, z}, {x + s, y, z}, {x + s, y + s, z + s}, {x, y + s, z + s}};
      const EntityId face = WriteFace(writer, 0, outline);
      Box box;
      for (const P3& p : outline) box.Extend(p);
      faces.emplace_back(face, box);
    }
    writer.Commit();
  }
  ASSERT_TRUE(operation->Commit().has_value());
  const FaceCache& cache = GetFaceCache(state(), 0);
  // A face missing from the cache would otherwise show up as hundreds of confusing query
  // mismatches.
  ASSERT_EQ(cache.faces.size(), faces.size());

  // A rotation about z by 30 degrees and a shift: query boxes are given in that frame.
  const double c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6);
  cgmath::Affine3<double> toContext;
  toContext.x_axis = {c, s, 0};
  // The z axis is left as default construction made it, which keeps the rotation about z.
  toContext.y_axis = {-s, c, 0};
  toContext.translation = {1, -2, 0.5};
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    Box query;
    // Extending by two random points puts the corners in order, so none of these queries is
    // inverted.
    query.Extend(P3{position(random), position(random), position(random)});
    query.Extend(P3{position(random), position(random), position(random)});
    // The padding is added in the query's frame, before the box is mapped, and the scan has to
    // keep that order to agree at the borders. The mapped box is then the upright box round the
    // turned one: a 2 by 2 square turned by 30 degrees becomes about 2.73 wide, since 2 cos 30 + 2
    // sin 30 = 1.73 + 1.
    Box padded{query.min - cgmath::Vector3<double>{2e-9, 2e-9, 2e-9}, query.max + cgmath::Vector3<double>{2e-9, 2e-9, 2e-9}};
    const Box mapped = cgmath::TransformBox(toContext, padded);
    std::vector<EntityId> expected;
    for (const auto& [face, box] : faces) {
      if (box.Overlaps(mapped)) expected.push_back(face);
    }
    // Queries return ids in ascending order, so the scan's result is sorted before the two are
    // compared as vectors.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(QueryFaces(cache, query, toContext), expected);
  }

  // Projected queries on a tilted plane, from the same rotated frame, against a scan of every
  // face's box seen along the plane's normal.
  const Plane tilted = *MakePlane({0, 0, 1}, {1, 0, 0.5}, {0.2, 1, -0.3});
  // The two queries take their transforms in opposite directions: QueryFaces wants the one from
  // the query's frame into the context, QueryFacesProjected the one from the context into the
  // query's frame. Hence the inverse here.
  const cgmath::Affine3<double> fromContext = toContext.Inverse();
  // Gives the upright rectangle round the projected points as {low x, low y, high x, high y}. The
  // lows start at plus infinity and the highs at minus infinity, so the first point sets all four.
  const auto rectOf = [&](const std::vector<P3>& points) {
    double low[2] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    double high[2] = {-low[0], -low[1]};
    for (const P3& p : points) {
      const cgmath::Point2<double> q = tilted.Project(p);
      low[0] = std::min(low[0], q.x), low[1] = std::min(low[1], q.y);
      high[0] = std::max(high[0], q.x), high[1] = std::max(high[1], q.y);
    }
    return std::array<double, 4>{low[0], low[1], high[0], high[1]};
  };
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    const double x = position(random), y = position(random), z = position(random), r = size(random) * 2;
    const std::vector<P3> outline{{x, y, z}, {x + r, y, z}, {x, y + r, z + r}};
    const std::array<double, 4> query = rectOf(outline);
    std::vector<EntityId> expected;
    for (const auto& [face, box] : faces) {
      std::vector<P3> corners;
      // The box's corners are projected, not the face's own points, because the query is expected
      // to judge a face by its box. A box can cover more of the plane than the face inside it.
      for (int corner = 0; corner < 8; ++corner) corners.push_back(fromContext.ApplyPoint(box.Corner(corner)));
      const std::array<double, 4> seen = rectOf(corners);
      // Two intervals meet when each starts no later than the other ends, here with a slack of
      // 2e-9. A face seen from 0 to 1 meets an outline starting at 1 + 1e-9, since 1 + 1e-9 - 2e-9
      // is not above 1.
      if (seen[0] <= query[2] + 2e-9 && query[0] - 2e-9 <= seen[2] && seen[1] <= query[3] + 2e-9 &&
          query[1] - 2e-9 <= seen[3]) {
        expected.push_back(face);
      }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(QueryFacesProjected(cache, {outline}, tilted, fromContext), expected);
  }
}

TEST_F(FaceCacheTest, LoopsOfEveryFaceSurviveDeletionsAndAdditions) {
  // More faces than the rebuild fetches ahead, plain ones and holed ones of varied sizes, so
  // that after deletions each slot is written with a face of another shape.
  std::map<EntityId, PolygonSet> expected;
  // The index fixes a face's place, size and shape, so a later call with a higher `first`
  // continues the row without repeating a place. Face 1 stands at x = 3, z = 1 with size 2 and a
  // hole of size 1; face 2 stands at x = 6, z = 2 with size 3 and a fifth point.
  const auto addFaces = [&](int first, int count) {
    auto operation = model_.BeginOperation("faces");
    {
      MutationWriter writer(state());
      for (int i = first; i < first + count; ++i) {
        const double x = 3.0 * i, size = 1.0 + (i % 5);
        const std::vector<P3> outer = Square(x, 0, i % 3, size);
        if (i % 4 == 1) {
          const std::vector<P3> hole = Square(x + 0.25, 0.25, i % 3, size / 2);
          expected[WriteFaceWithHole(writer, 0, outer, hole)] = {outer, hole};
        } else {
          std::vector<P3> outline = outer;
          // The extra point lies left of the square at half its height, between its last and first
          // corners in the loop, so the outline becomes a pentagon with no crossing edges.
          if (i % 4 == 2) outline.push_back({x - 1, size / 2, double(i % 3)});
          expected[WriteFace(writer, 0, outline)] = {outline};
        }
      }
      writer.Commit();
    }
    ASSERT_TRUE(operation->Commit().has_value());
  };
  // The ASSERT macros return from the function they stand in, so a failure here leaves the lambda
  // and not the test. They also need that function to return void.
  const auto expectCached = [&] {
    const FaceCache& cache = GetFaceCache(state(), 0);
    std::vector<EntityId> faces;
    // The map is walked in ascending id order, which is the order the cache's face list must have
    // too.
    for (const auto& entry : expected) faces.push_back(entry.first);
    ASSERT_EQ(cache.faces, faces);
    // The lookups below cover the expected faces; the size check catches entries left over from
    // deleted ones.
    EXPECT_EQ(cache.loops.Size(), faces.size());
    for (const auto& [face, loops] : expected) {
      ASSERT_TRUE(cache.loops.Contains(face)) << face.GetValue();
      EXPECT_EQ(cache.loops.At(face).ToPolygonSet(), loops) << face.GetValue();
    }
    // Each face's own box, as a query, finds what a scan of the expected boxes finds.
    std::map<EntityId, Box> boxes;
    for (const auto& [face, loops] : expected) {
      for (const auto& loop : loops) {
        for (const P3& p : loop) boxes[face].Extend(p);
      }
    }
    // Faces at the same height stand at least 9 apart in x and are at most 6 wide. Before padding
    // no two boxes overlap, and a face whose box was stored in the wrong slot would not be found
    // by its own query.
    for (const auto& [face, box] : boxes) {
      std::vector<EntityId> scan;
      for (const auto& [other, otherBox] : boxes) {
        if (otherBox.Overlaps(box.Widened(cgmath::kBoxPad))) scan.push_back(other);
      }
      EXPECT_EQ(QueryFaces(cache, box, kIdentity), scan) << face.GetValue();
    }
  };
  addFaces(0, 150);
  expectCached();

  std::vector<EntityId> gone;
  int k = 0;
  for (const auto& entry : expected) {
    // Every third face goes, starting with the first, which makes 50 of the 150. The gaps are
    // spread over the whole table, so most survivors have to change their position.
    if (k++ % 3 == 0) gone.push_back(entry.first);
  }
  auto operation = model_.BeginOperation("delete");
  {
    MutationWriter writer(state());
    writer.DeleteFaces(gone);
    writer.Commit();
  }
  ASSERT_TRUE(operation->Commit().has_value());
  for (const EntityId face : gone) expected.erase(face);
  expectCached();
  const FaceCache& cache = GetFaceCache(state(), 0);
  for (const EntityId face : gone) {
    // A deleted face must be gone for both kinds of access: Contains reports false, while reading
    // it through At ends in std::out_of_range.
    EXPECT_FALSE(cache.loops.Contains(face));
    EXPECT_THROW((void)cache.loops.At(face).ToPolygonSet(), std::out_of_range);
  }

  // Faces 150 to 189 join the 100 that are left, so the table grows again after having shrunk.
  addFaces(150, 40);
  expectCached();
}

// The rebuild reads positions and edge ends from the context's vertex and edge lists where
// it can and from the records where it cannot; the loops must be the records' loops either
// way.
TEST_F(FaceCacheTest, LoopsAreTheRecordsLoopsWhateverTheListsHold) {
  struct Case {
    const char* name;
    // Entities written into another context between the faces, spreading the ids.
    int spacers;
    // Which vertices (by creation order) are listed in context 0 instead of the face's.
    int foreignEvery;
  };
  const Case cases[] = {
      {"dense", 0, 0},
      {"ids spread far beyond the face boundaries", 6000, 0},
      {"some vertices listed in another context", 0, 3},
      {"both", 6000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has a context of its own for its faces. Context 0 gathers the spacers and the
    // foreign vertices of all the cases.
    const std::uint64_t context = AddContext();
    std::map<EntityId, PolygonSet> expected;
    auto operation = model_.BeginOperation("faces");
    {
      MutationWriter writer(state());
      // Counts on through all loops and faces, so the foreign vertices do not fall on the same
      // corners each time. With one in three, the first square has corners 0 and 3 listed
      // elsewhere and the second has its corner 2.
      int vertexCount = 0;
      for (int i = 0; i < 40; ++i) {
        // True for i = 10 and i = 30, so the ids of the context's faces are broken up by two
        // blocks of 6000 vertices that belong elsewhere.
        if (c.spacers > 0 && i % 20 == 10) {
          for (int k = 0; k < c.spacers; ++k) {
            writer.AddToContext(0, writer.CreateEntity(EntityKind::Vertex, VertexData{{-1, -1, -1}}));
          }
        }
        // The holed faces have i % 3 == 1 and therefore size 2, so a hole from 0.25 to 0.75 lies
        // well inside.
        const bool holed = i % 3 == 1;
        const std::vector<P3> outer = Square(2.0 * i, i % 4, 0.5 * i, 1.0 + i % 3);
        const std::vector<P3> hole = Square(2.0 * i + 0.25, i % 4 + 0.25, 0.5 * i, 0.5);
        std::vector<FaceLoopSpec> loops;
        PolygonSet points;
        for (const std::vector<P3>* outline : {&outer, &hole}) {
          if (outline == &hole && !holed) break;
          const bool reversed = outline == &hole;
          FaceLoopSpec loop;
          std::vector<EntityId> vertices;
          for (const P3& p : *outline) {
            vertices.push_back(writer.CreateEntity(EntityKind::Vertex, VertexData{p}));
            const bool foreign = c.foreignEvery > 0 && vertexCount++ % c.foreignEvery == 0;
            // Only the listing differs for a foreign vertex. The edges still refer to it, so its
            // position has to be found although the face's context does not list it.
            writer.AddToContext(foreign ? 0 : context, vertices.back());
          }
          for (std::size_t k = 0; k < vertices.size(); ++k) {
            EdgeData edge;
            // Holes are stored against the direction of the loop, as in WriteLoop: edge k runs
            // from vertex k + 1 to vertex k and is used reversed, which gives the points back in
            // outline order.
            edge.start = vertices[reversed ? (k + 1) % vertices.size() : k];
            edge.end = vertices[reversed ? k : (k + 1) % vertices.size()];
            loop.edges.push_back(writer.CreateEntity(EntityKind::Edge, std::move(edge)));
            loop.reversed.push_back(reversed);
            writer.AddToContext(context, loop.edges.back());
          }
          loops.push_back(loop);
          points.push_back(*outline);
        }
        expected[writer.CreateFace(context, loops, std::nullopt, false, std::nullopt, nullptr, std::nullopt)] =
            points;
      }
      writer.Commit();
    }
    ASSERT_TRUE(operation->Commit().has_value());
    // Twice: the second rebuild writes over the first one's storage.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      // The request first brings the cache up to date. Clearing the flag on the record then forces
      // the next request to rebuild, though nothing in the model has changed.
      GetFaceCache(state(), context).valid = false;
      const FaceCache& cache = GetFaceCache(state(), context);
      ASSERT_EQ(cache.faces.size(), expected.size());
      for (const auto& [face, loops] : expected) {
        ASSERT_TRUE(cache.loops.Contains(face)) << face.GetValue();
        EXPECT_EQ(cache.loops.At(face).ToPolygonSet(), loops) << face.GetValue();
        Box box;
        // The outer loop alone gives the face's box, since a hole lies within it.
        for (const P3& p : loops.front()) box.Extend(p);
        const std::vector<EntityId> found = QueryFaces(cache, box, kIdentity);
        EXPECT_TRUE(std::ranges::find(found, face) != found.end()) << face.GetValue();
      }
    }
  }
}

TEST_F(FaceCacheTest, AnErasedLoopEntryIsMissingWhileTheOthersStay) {
  const EntityId first = AddFace(0, Square(0, 0, 0, 1));
  const EntityId second = AddFace(0, Square(2, 0, 0, 1));
  const EntityId third = AddFace(0, Square(4, 0, 0, 1));
  // The table is taken by plain reference and edited in place. This bypasses the model, so nothing
  // tells the cache that it has changed.
  FaceLoopTable& loops = GetFaceCache(state(), 0).loops;
  EXPECT_TRUE(loops.Erase(second));
  // Erase reports whether there was an entry to remove, so a second call for the same face gives
  // false.
  EXPECT_FALSE(loops.Erase(second));
  EXPECT_FALSE(loops.Find(second).has_value());
  EXPECT_THROW((void)loops.At(second).ToPolygonSet(), std::out_of_range);
  EXPECT_EQ(loops.At(first).ToPolygonSet(), (PolygonSet{Square(0, 0, 0, 1)}));
  EXPECT_EQ(loops.At(third).ToPolygonSet(), (PolygonSet{Square(4, 0, 0, 1)}));
  // The cache stays current, so the entry stays missing until the context changes.
  EXPECT_FALSE(GetFaceCache(state(), 0).loops.Contains(second));
  AddFace(0, Square(6, 0, 0, 1));
  // The new face changes the context, and the next request restores the erased entry from the
  // records, even though face `second` itself was not edited.
  EXPECT_EQ(GetFaceCache(state(), 0).loops.At(second).ToPolygonSet(), (PolygonSet{Square(2, 0, 0, 1)}));
}

// Every entry of the table, read through the view, against the records' own loops: after
// random additions, vertex moves, deletions, undo and redo, and entries erased from the table
// between rebuilds (an erased entry leaves its points behind, which no other view may see).
TEST_F(FaceCacheTest, TheTableHoldsTheRecordsLoopsThroughEditsErasesAndRebuilds) {
  std::mt19937 random(7);
  // Mirrors the entries taken out of the table by hand. It must be cleared whenever the next
  // request will restore them, that is after a change of the context or a forced rebuild.
  std::set<EntityId> erased;
  const auto expectTable = [&](const char* step) {
    SCOPED_TRACE(step);
    const FaceCache& cache = GetFaceCache(state(), 0);
    std::size_t present = 0;
    for (const EntityId face : cache.faces) {
      const std::optional<FaceLoopsView> view = cache.loops.Find(face);
      if (erased.contains(face)) {
        EXPECT_FALSE(view.has_value()) << face.GetValue();
        continue;
      }
      ASSERT_TRUE(view.has_value()) << face.GetValue();
      ++present;
      // The reference is read from the records and not from the cache, so an error in the table
      // cannot hide on both sides of the comparison.
      const PolygonSet records = FaceLoopPoints(state(), face, kIdentity);
      ASSERT_EQ(view->size(), records.size()) << face.GetValue();
      for (std::size_t l = 0; l < records.size(); ++l) {
        const std::span<const P3> points = (*view)[l];
        // Points are compared for exact equality, with no tolerance: the table has to hold the
        // records' coordinates unaltered.
        EXPECT_TRUE(std::ranges::equal(points, records[l])) << face.GetValue() << " loop " << l;
      }
      EXPECT_EQ(view->ToPolygonSet(), records) << face.GetValue();
    }
    EXPECT_EQ(cache.loops.Size(), present);
  };
  const auto addFaces = [&](int count) {
    auto operation = model_.BeginOperation("faces");
    {
      MutationWriter writer(state());
      for (int i = 0; i < count; ++i) {
        const double x = 4.0 * static_cast<double>(random() % 1000), size = 1.0 + random() % 3;
        std::vector<P3> outer = Square(x, 0, 0, size);
        // Outlines of four to seven points, some with a hole.
        for (unsigned k = random() % 4; k > 0; --k) outer.push_back({x - 0.1 * k, size - 0.2 * k, 0});
        if (random() % 3 == 0) {
          WriteFaceWithHole(writer, 0, outer, Square(x + 0.2, 0.2, 0, size / 3));
        } else {
          WriteFace(writer, 0, outer);
        }
      }
      writer.Commit();
    }
    ASSERT_TRUE(operation->Commit().has_value());
    erased.clear();
  };
  const auto eraseSome = [&] {
    FaceCache& cache = GetFaceCache(state(), 0);
    for (const EntityId face : cache.faces) {
      if (random() % 4 == 0) {
        // Erase has to succeed, so this helper may run only when no entry is missing. At each call
        // below, `erased` is empty because the entries have been restored since the last erasure.
        ASSERT_TRUE(cache.loops.Erase(face));
        erased.insert(face);
      }
    }
  };

  addFaces(60);
  expectTable("added");
  eraseSome();
  expectTable("entries erased");
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    {
      auto operation = model_.BeginOperation("move");
      // Vertices are moved singly here, unlike the whole square in VertexMovesRebuild, so a face
      // with some corners raised by 0.5 is no longer flat. The call is made inside the operation
      // and before the first edit.
      detail::LeaveFacesAsWritten(state());
      MutationWriter writer(state());
      for (const EntityId v : state().GetList(0, ContextList::Vertices)) {
        if (random() % 5 != 0) continue;
        writer.Modify(v).As<VertexData>().position += cgmath::Vector3<double>{0.01, 0.02, 0.5};
      }
      writer.Commit();
      ASSERT_TRUE(operation->Commit().has_value());
    }
    erased.clear();
    expectTable("moved");
    {
      // The ids are gathered first and deleted together afterwards, so the face list is not
      // changed while it is being walked.
      std::vector<EntityId> gone;
      for (const EntityId face : state().GetList(0, ContextList::Faces)) {
        if (random() % 6 == 0) gone.push_back(face);
      }
      auto operation = model_.BeginOperation("delete");
      MutationWriter writer(state());
      writer.DeleteFaces(gone);
      writer.Commit();
      ASSERT_TRUE(operation->Commit().has_value());
    }
    expectTable("deleted");
    eraseSome();
    expectTable("entries erased");
    addFaces(15);
    expectTable("added");
    // Takes back the 15 faces just added. The table must return to the earlier faces with no entry
    // missing, including those erased by hand before the addition.
    ASSERT_TRUE(model_.Undo().has_value());
    expectTable("undone");
    ASSERT_TRUE(model_.Redo().has_value());
    // The request inside eraseSome is the first one after the redo, so it brings the table up to
    // date before any entry is removed.
    eraseSome();
    expectTable("redone, entries erased");
    // Forces a rebuild over a table with missing entries, without any change to the model; all the
    // entries must come back.
    GetFaceCache(state(), 0).valid = false;
    erased.clear();
    expectTable("rebuilt");
  }
}

// After each step of a random series of edits, undos, redos, aborts and edits in another
// context, the cache that followed the changes holds what a cache built whole holds: the
// faces, their loops and the answers to box queries.
TEST_F(FaceCacheTest, AFollowedCacheEqualsAWholeBuildThroughEditsUndosAndRedos) {
  std::mt19937 random(11);
  const std::uint64_t other = AddContext();
  const auto addFaces = [&](std::uint64_t context, int count) {
    auto operation = model_.BeginOperation("faces");
    MutationWriter writer(state());
    for (int i = 0; i < count; ++i) {
      const double x = 3.0 * static_cast<double>(random() % 400), y = static_cast<double>(random() % 7);
      const double size = 1.0 + random() % 2;
      std::vector<P3> outer = Square(x, y, 0, size);
      if (random() % 3 == 0) outer.push_back({x - 0.5, y + size / 2, 0});
      if (random() % 4 == 0) {
        WriteFaceWithHole(writer, context, outer, Square(x + 0.2, y + 0.2, 0, size / 3));
      } else {
        WriteFace(writer, context, outer);
      }
    }
    writer.Commit();
    ASSERT_TRUE(operation->Commit().has_value());
  };
  // Picks about one id in `oneIn`, and falls back on the first id if the draw gives none. A move
  // or a deletion is therefore a real edit as long as the list is not empty.
  const auto someOf = [&](ContextList list, unsigned oneIn) {
    std::vector<EntityId> chosen;
    for (const EntityId id : state().GetList(0, list)) {
      if (random() % oneIn == 0) chosen.push_back(id);
    }
    if (chosen.empty() && !state().GetList(0, list).empty()) chosen.push_back(state().GetList(0, list).front());
    return chosen;
  };
  const auto moveVertices = [&](bool commit) {
    const std::vector<EntityId> moved = someOf(ContextList::Vertices, 25);
    auto operation = model_.BeginOperation("move");
    detail::LeaveFacesAsWritten(state());
    MutationWriter writer(state());
    for (const EntityId v : moved) {
      writer.Modify(v).As<VertexData>().position += cgmath::Vector3<double>{0.3, -0.2, 0.7};
    }
    // The writer commits in either case, so an aborted move has already reached the state before
    // the operation withdraws it. The cache must come out as if it had not happened.
    writer.Commit();
    if (commit) {
      ASSERT_TRUE(operation->Commit().has_value());
    } else {
      operation->Abort();
    }
  };
  const auto deleteFaces = [&] {
    const std::vector<EntityId> gone = someOf(ContextList::Faces, 12);
    auto operation = model_.BeginOperation("delete");
    MutationWriter writer(state());
    writer.DeleteFaces(gone);
    writer.Commit();
    ASSERT_TRUE(operation->Commit().has_value());
  };

  // Brings the followed cache up to date, then sets a cache built whole from the records
  // beside it, and puts the followed one back.
  const auto expectSameAsWholeBuild = [&](int step) {
    SCOPED_TRACE(step);
    // This request has to come first: it lets the kept cache take in the changes of the step
    // before the slot is emptied.
    const FaceCache& followed = GetFaceCache(state(), 0);
    // The copy of the shared pointer keeps the record alive while its slot is empty. Without it
    // `followed` could refer to a destroyed object.
    std::shared_ptr<FaceCache> kept = state().face_caches[0];
    state().face_caches[0] = nullptr;
    const FaceCache& whole = GetFaceCache(state(), 0);
    // Different addresses show that the second request built a new record and that the test does
    // not compare a cache with itself.
    ASSERT_NE(&whole, &followed);
    EXPECT_EQ(followed.faces, whole.faces);
    EXPECT_EQ(followed.loops.Size(), whole.loops.Size());
    for (const EntityId face : whole.faces) {
      ASSERT_TRUE(followed.loops.Contains(face)) << face.GetValue();
      EXPECT_EQ(followed.loops.At(face).ToPolygonSet(), whole.loops.At(face).ToPolygonSet()) << face.GetValue();
    }
    // The ranges reach a little past the faces, which start at x = 0 to 1197 and y = 0 to 6, so
    // that some boxes hit and others miss.
    std::uniform_real_distribution<double> x(-5, 1250), y(-2, 12), z(-1, 3), extent(0, 6);
    const Plane tilted = *MakePlane({0, 0, 1}, {1, 0, 0.5}, {0.2, 1, -0.3});
    for (int trial = 0; trial < 40; ++trial) {
      const P3 corner{x(random), y(random), z(random)};
      const Box box{corner, corner + cgmath::Vector3<double>{extent(random), extent(random), extent(random)}};
      EXPECT_EQ(QueryFaces(followed, box, kIdentity), QueryFaces(whole, box, kIdentity)) << trial;
      // Three corners of the box make a triangle that is not parallel to any axis plane in
      // general, so its projection differs from the box's own.
      const PolygonSet outline{{box.min, {box.max.x, box.min.y, box.min.z}, box.max}};
      EXPECT_EQ(QueryFacesProjected(followed, outline, tilted, kIdentity),
                QueryFacesProjected(whole, outline, tilted, kIdentity))
          << trial;
    }
    EXPECT_EQ(QueryFacesProjected(followed, {}, tilted, kIdentity), whole.faces);
    // Putting the old record back lets the next step follow on from it, so small errors in the
    // updates would add up instead of being wiped out. The slot gives up `whole` here, so that
    // reference must not be used afterwards.
    state().face_caches[0] = std::move(kept);
  };

  addFaces(0, 120);
  // This reference stays good through all the steps, because each comparison puts the same record
  // back into the slot.
  const FaceCache& cache = GetFaceCache(state(), 0);
  const std::uint64_t wholeBuilds = cache.wholeBuilds;
  // Steps that can be undone and steps undone that can be redone.
  int done = 0;
  int undone = 0;
  // A new committed edit ends the chance to redo, hence the reset of `undone`.
  const auto did = [&] {
    ++done;
    undone = 0;
  };
  for (int step = 0; step < 80; ++step) {
    switch (random() % 7) {
      case 0: addFaces(0, 1 + static_cast<int>(random() % 4)); did(); break;
      case 1: deleteFaces(); did(); break;
      case 2: moveVertices(true); did(); break;
      // An aborted move changes neither count: it adds no step to undo, and a redo that was
      // possible before it is still expected to work.
      case 3: moveVertices(false); break;
      // The history covers the whole model, so an edit in the other context counts as a step and a
      // later undo may take back that one.
      case 4: addFaces(other, 2); did(); break;
      case 5:
        if (done > 0) {
          ASSERT_TRUE(model_.Undo().has_value());
          --done;
          ++undone;
        }
        break;
      // Covers the remaining draw, 6. With nothing to redo, as with nothing to undo above, the
      // step does nothing and the comparison runs on an unchanged cache.
      default:
        if (undone > 0) {
          ASSERT_TRUE(model_.Redo().has_value());
          ++done;
          --undone;
        }
        break;
    }
    expectSameAsWholeBuild(step);
  }
  // Most steps were followed by updates; edits of the other context alone rebuild whole.
  EXPECT_GT(cache.updates, 30U);
  EXPECT_LT(cache.wholeBuilds - wholeBuilds, cache.updates);
}

// A loop that lists a record of another kind than an edge use, or a face that lists one of
// another kind than a loop, is a broken model: the rebuild raises instead of reading it.
TEST_F(FaceCacheTest, ABoundaryListingAnotherKindRaises) {
  for (const bool inFace : {false, true}) {
    SCOPED_TRACE(inFace ? "face lists a vertex" : "loop lists a vertex");
    const std::uint64_t context = AddContext();
    std::vector<EntityId> faces;
    for (int i = 0; i < 30; ++i) faces.push_back(AddFace(context, Square(2.0 * i, 0, 0, 1)));
    // The cache is built while the faces are still sound, so the broken record later meets a cache
    // that already holds all 30 faces.
    ASSERT_EQ(GetFaceCache(state(), context).faces, faces);
    auto operation = model_.BeginOperation("break");
    {
      MutationWriter writer(state());
      const EntityId broken = faces[20];
      const EntityId loop = state().RecordAt(broken).As<FaceData>().loops.front();
      // A vertex serves as the wrong kind in both cases: it exists and is listed in the context,
      // so only its kind is at odds with its place.
      const EntityId vertex = state().GetList(context, ContextList::Vertices).front();
      if (inFace) {
        writer.Modify(broken).As<FaceData>().loops.front() = vertex;
      } else {
        writer.Modify(loop).As<LoopData>().edge_uses.back() = vertex;
      }
      writer.Commit();
    }
    ASSERT_TRUE(operation->Commit().has_value());
    // The edit and its commit both succeed; the error appears when the cache is requested and
    // reads the record as a kind it does not hold.
    EXPECT_THROW((void)GetFaceCache(state(), context), std::bad_variant_access);
  }
}

// The shared step of the loop table and the face list against a set model of it, with a
// column beside the ids that must follow them entry for entry.
TEST(FaceCacheEntries, AReplacementMatchesTheSetItStandsFor) {
  // All three lists are in ascending order, and each fresh id is also a touched one. A touched id
  // may be missing from `ids`, and if it is not fresh either it has no effect.
  struct Case {
    std::vector<std::uint64_t> ids;
    std::vector<std::uint64_t> touched;
    std::vector<std::uint64_t> fresh;
  };
  const std::vector<Case> cases = {
      {{}, {}, {}},
      {{}, {3, 5}, {3, 5}},
      {{1, 2, 3}, {2}, {}},
      {{1, 2, 3}, {2}, {2}},
      {{1, 2, 3}, {4, 9}, {4, 9}},
      {{4, 8, 12}, {1, 2, 6, 8, 13}, {1, 6, 13}},
      {{4, 8, 12}, {4, 5, 12}, {5}},
      {{2, 4, 6, 8, 10}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {1, 3, 4, 7, 11}},
      {{2, 4, 6, 8, 10}, {2, 4, 6, 8, 10}, {}},
      {{10, 20}, {5, 15, 25}, {5, 15, 25}},
  };
  for (const Case& c : cases) {
    std::vector<EntityId> ids;
    std::vector<std::uint64_t> column;  // each entry's id times ten, plus one once refreshed
    for (const std::uint64_t id : c.ids) {
      ids.emplace_back(id);
      column.push_back(10 * id);
    }
    std::vector<EntityId> touched;
    std::vector<EntityId> fresh;
    for (const std::uint64_t id : c.touched) touched.emplace_back(id);
    for (const std::uint64_t id : c.fresh) fresh.emplace_back(id);

    // The model: take out all touched ids, then put in the fresh ones. For ids {4, 8, 12}, touched
    // {1, 2, 6, 8, 13} and fresh {1, 6, 13}, this gives {1, 4, 6, 12, 13}.
    std::set<std::uint64_t> expected(c.ids.begin(), c.ids.end());
    for (const std::uint64_t id : c.touched) expected.erase(id);
    expected.insert(c.fresh.begin(), c.fresh.end());
    // The touched ids that were in the list beforehand, for which the callback must run. In the
    // example above that is 8 alone.
    std::set<std::uint64_t> expectedHeld;
    for (const std::uint64_t id : c.touched) {
      if (std::ranges::binary_search(c.ids, id)) expectedHeld.insert(id);
    }

    std::set<std::uint64_t> held;
    const SortedReplacement replacement =
        SortedReplacement::Apply(ids, touched, fresh, [&](std::size_t position, std::size_t f) {
          // While Apply calls back, `position` still refers to the old order: both `ids` and the
          // not yet adjusted `column` hold the old entry there.
          held.insert(ids[position].GetValue());
          EXPECT_EQ(column[position], 10 * ids[position].GetValue());
          if (f == SortedReplacement::kNotFresh) {
            EXPECT_FALSE(std::ranges::binary_search(c.fresh, ids[position].GetValue()));
          } else {
            EXPECT_EQ(fresh[f], ids[position]);
            // An entry that stays is refreshed in its old place; Follow has to carry the new value
            // along to its new one.
            column[position] += 1;
          }
        });
    // Brings the column into the new order and asks the function for the entries that had no old
    // place. Its + 1 makes them equal to the entries refreshed in the callback, so one check
    // serves for both.
    replacement.Follow(column, [&](std::size_t f) { return 10 * fresh[f].GetValue() + 1; });

    EXPECT_EQ(held, expectedHeld);
    ASSERT_EQ(ids.size(), expected.size());
    ASSERT_EQ(column.size(), ids.size());
    std::size_t k = 0;
    // The set is walked in ascending order, so comparing entry by entry also shows that `ids` is
    // still sorted.
    for (const std::uint64_t id : expected) {
      EXPECT_EQ(ids[k].GetValue(), id);
      const bool refreshed = std::ranges::binary_search(c.fresh, id);
      // For ids {4, 8, 12}, touched {4, 5, 12} and fresh {5}, the list becomes {5, 8} and the
      // column {51, 80}.
      EXPECT_EQ(column[k], 10 * id + (refreshed ? 1 : 0)) << "entry " << k;
      ++k;
    }
  }
}

TEST(BoxTreeBuild, ShapeAndQueries) {
  BoxTree tree;
  tree.Build({});
  EXPECT_TRUE(tree.nodes.empty());
  EXPECT_TRUE(tree.Overlapping(Box{{0, 0, 0}, {1, 1, 1}}).empty());

  std::vector<Box> boxes;
  for (int i = 0; i < 9; ++i) boxes.push_back(Box{{double(i), 0, 0}, {i + 0.5, 1, 1}});
  tree.Build(boxes);
  // Nine boxes make a root and two leaves, with the first four entries on the left and the other
  // five on the right. The ranges are half open, so the left one ends at 4 where the right one
  // begins.
  ASSERT_EQ(tree.nodes.size(), 3U);
  EXPECT_EQ(tree.nodes[0].left, 1U);
  EXPECT_EQ(tree.nodes[1].begin, 0U);
  EXPECT_EQ(tree.nodes[1].end, 4U);
  EXPECT_EQ(tree.nodes[2].begin, 4U);
  EXPECT_EQ(tree.nodes[2].end, 9U);
  // Contact counts as overlap: box 2 ends at x = 2.5 where the query starts, and box 4 starts at x
  // = 4 where it ends.
  EXPECT_EQ(tree.Overlapping(Box{{2.5, 0, 0}, {4, 0, 0}}), (std::vector<std::uint64_t>{2, 3, 4}));

  // Identical centres still split, every box is found, and a rebuild replaces everything.
  tree.Build(std::vector<Box>(20, Box{{0, 0, 0}, {1, 1, 1}}));
  // Twenty equal centres cannot be told apart by position, so the entries have to be divided by
  // count.
  EXPECT_GT(tree.nodes.size(), 1U);
  EXPECT_EQ(tree.Overlapping(Box{{1, 1, 1}, {2, 2, 2}}).size(), 20U);
  // A default box is empty and overlaps nothing, so the query reports just the second box. Its
  // index is still 1, since the answers are positions in the list given to Build.
  tree.Build({Box{}, Box{{0, 0, 0}, {1, 1, 1}}});
  EXPECT_EQ(tree.nodes.size(), 1U);
  EXPECT_EQ(tree.Overlapping(Box{{0, 0, 0}, {5, 5, 5}}), std::vector<std::uint64_t>{1});
}

}  // namespace
}  // namespace model::detail
