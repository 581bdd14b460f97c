// Push/pull of one face through Face::Extrude, planning and publication: the table of pushes
// and pulls with their volumes, stale and foreign plans, the preview, and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include "model/src/pushpull/FaceExtrusionPlan.h"
#include "model/src/pushpull/FaceExtrusionPublish.h"
#include "model/src/state/FaceCache.h"
#include "model/support/EditSupport.h"
#include "model/support/PushPullSupport.h"

namespace model::edit_testing {
namespace {

using topology_testing::AddBoxFaces;
using topology_testing::AddPartitionedBox;
using topology_testing::AddSquare;
using topology_testing::BoxBottom;
using topology_testing::BoxFaces;
using topology_testing::P;
using PointPredicate = std::function<bool(const Point&)>;

const Transform kIdentity = Transform::Identity();

std::vector<std::vector<Point>> LoopsOf(const ModelState& state, EntityId face) {
  return detail::FaceLoopPoints(state, face, kIdentity);
}

// The live faces of context 0 whose every point satisfies `holds`.
std::vector<EntityId> FacesWhere(const ModelState& state, const PointPredicate& holds) {
  std::vector<EntityId> faces;
  for (EntityId face : topology_testing::LiveIds(state, detail::ContextList::Faces)) {
    bool all = true;
    for (const auto& loop : LoopsOf(state, face)) {
      for (const Point& p : loop) all = all && holds(p);
    }
    if (all) faces.push_back(face);
  }
  return faces;
}

Vector UnitNormal(const ModelState& state, EntityId face) {
  return *cgmath::Normalized(topology_testing::FaceNewell(state, face));
}

// The volume a set of faces closes when each of their edges is used exactly twice among them
// and the faces can be turned to agree; none otherwise. Unsigned: faces are turned as needed,
// so an inner wall serves both cells beside it.
std::optional<double> CellVolume(const ModelState& state, const std::vector<EntityId>& faces) {
  std::map<EntityId, std::vector<std::pair<EntityId, bool>>> uses;  // edge → (face, reversed)
  for (EntityId face : faces) {
    for (EntityId loop : state.RecordAt(face).As<detail::FaceData>().loops) {
      for (EntityId use : state.RecordAt(loop).As<detail::LoopData>().edge_uses) {
        const auto& data = state.RecordAt(use).As<detail::EdgeUseData>();
        uses[data.edge].emplace_back(face, data.reversed);
      }
    }
  }
  for (const auto& [edge, list] : uses) {
    if (list.size() != 2) return std::nullopt;
  }
  std::map<EntityId, bool> flipped{{faces.front(), false}};
  std::vector<EntityId> stack{faces.front()};
  while (!stack.empty()) {
    const EntityId face = stack.back();
    stack.pop_back();
    for (const auto& [edge, list] : uses) {
      for (int k = 0; k < 2; ++k) {
        if (list[k].first != face) continue;
        const auto& [other, otherReversed] = list[1 - k];
        const bool want = flipped[face] ^ (list[k].second == otherReversed);
        const auto [it, inserted] = flipped.emplace(other, want);
        if (inserted) stack.push_back(other);
        if (it->second != want) return std::nullopt;
      }
    }
  }
  if (flipped.size() != faces.size()) return std::nullopt;
  double volume = 0.0;
  for (EntityId face : faces) volume += (flipped[face] ? -1.0 : 1.0) * SignedVolume(state, {face});
  return std::abs(volume);
}

void ExpectCell(const ModelState& state, const PointPredicate& holds, double volume) {
  const std::optional<double> cell = CellVolume(state, FacesWhere(state, holds));
  ASSERT_TRUE(cell.has_value()) << "the cell is not closed";
  EXPECT_NEAR(*cell, volume, 1e-9);
}

// Volumes of every closed shell of context 0, ascending; each must keep opposite uses.
std::vector<double> ShellVolumes(const ModelState& state) {
  std::vector<double> volumes;
  for (const Shell& shell : ClosedShells(state)) {
    EXPECT_TRUE(shell.opposite);
    volumes.push_back(SignedVolume(state, shell.faces));
  }
  std::sort(volumes.begin(), volumes.end());
  return volumes;
}

// A unit-deep prism whose right side leans out: 1 wide at z = 0, 1.5 wide at z = 1.
EntityId AddOverhangingPrism(TopologyModel& m) {
  m.Face({{P(0, 0, 0), P(0, 1, 0), P(1, 1, 0), P(1, 0, 0)}});
  const EntityId top = m.Face({{P(0, 0, 1), P(1.5, 0, 1), P(1.5, 1, 1), P(0, 1, 1)}});
  m.Face({{P(0, 0, 0), P(1, 0, 0), P(1.5, 0, 1), P(0, 0, 1)}});
  m.Face({{P(0, 1, 0), P(0, 1, 1), P(1.5, 1, 1), P(1, 1, 0)}});
  m.Face({{P(0, 0, 0), P(0, 0, 1), P(0, 1, 1), P(0, 1, 0)}});
  m.Face({{P(1, 0, 0), P(1, 1, 0), P(1.5, 1, 1), P(1.5, 0, 1)}});
  return top;
}

// An L-shaped solid, unit deep: the lower top [0, 1] at z = 1 steps up by a riser at x = 1
// to the upper top [1, 2] at z = 2.
EntityId AddStep(TopologyModel& m) {
  m.Face({{P(0, 0, 0), P(0, 1, 0), P(2, 1, 0), P(2, 0, 0)}});
  const EntityId lower = m.Face({{P(0, 0, 1), P(1, 0, 1), P(1, 1, 1), P(0, 1, 1)}});
  m.Face({{P(1, 0, 1), P(1, 0, 2), P(1, 1, 2), P(1, 1, 1)}});
  m.Face({{P(1, 0, 2), P(2, 0, 2), P(2, 1, 2), P(1, 1, 2)}});
  m.Face({{P(2, 0, 0), P(2, 1, 0), P(2, 1, 2), P(2, 0, 2)}});
  m.Face({{P(0, 0, 0), P(0, 0, 1), P(0, 1, 1), P(0, 1, 0)}});
  m.Face({{P(0, 0, 0), P(2, 0, 0), P(2, 0, 2), P(1, 0, 2), P(1, 0, 1), P(0, 0, 1)}});
  m.Face({{P(0, 1, 0), P(0, 1, 1), P(1, 1, 1), P(1, 1, 2), P(2, 1, 2), P(2, 1, 0)}});
  return lower;
}

struct Row {
  const char* name;
  std::function<EntityId(TopologyModel&)> build;  // inside Setup; returns the face to move
  double distance;
  const char* refusal;          // null: published
  std::vector<double> volumes;  // of every closed shell, ascending
  std::function<void(const ModelState&, const ExtrusionResult&)> check;
};

const auto kLoneRectangle = [](TopologyModel& m) { return AddSquare(m, 0, 0, 1, 2, 0); };
const auto kBoxTop = [](TopologyModel& m) { return AddBoxFaces(m, P(0, 0, 0), P(1, 1, 1)).top; };
const auto kBoxUnderBox = [](TopologyModel& m) {
  const EntityId top = AddBoxFaces(m, P(0, 0, 0), P(1, 1, 1)).top;
  AddBoxFaces(m, P(-1, -1, 1.5), P(2, 2, 2.5));
  return top;
};

const auto kBoxUnderSmallFace = [](TopologyModel& m) {
  const EntityId top = AddBoxFaces(m, P(0, 0, 0), P(1, 1, 1)).top;
  AddSquare(m, 0.25, 0.25, 0.75, 0.75, 1.5);
  return top;
};

void ExpectCapAt(const ModelState& state, const ExtrusionResult& result, double z, const Vector& normal) {
  ASSERT_TRUE(result.face.has_value());
  EXPECT_FALSE(result.capMerged);
  for (const auto& loop : LoopsOf(state, result.face->Id())) {
    for (const Point& p : loop) EXPECT_NEAR(p.z, z, 1e-12);
  }
  EXPECT_NEAR(cgmath::Dot(UnitNormal(state, result.face->Id()), normal), 1.0, 1e-12);
}

// The one face left in the plane z = `z`, and the way it faces.
void ExpectBaseFacing(const ModelState& state, double z, const Vector& normal) {
  const std::vector<EntityId> base = FacesWhere(state, [&](const Point& p) { return std::abs(p.z - z) < 1e-12; });
  ASSERT_EQ(base.size(), 1u);
  EXPECT_NEAR(cgmath::Dot(UnitNormal(state, base.front()), normal), 1.0, 1e-12);
}

const Row kRows[] = {
    {"lone 1x2 rectangle by +1", kLoneRectangle, 1.0, nullptr, {2.0},
     [](const ModelState& s, const ExtrusionResult& r) {
       ExpectCapAt(s, r, 1.0, {0, 0, 1});
       ExpectBaseFacing(s, 0.0, {0, 0, -1});
     }},
    {"lone 1x2 rectangle by -1", kLoneRectangle, -1.0, nullptr, {2.0},
     [](const ModelState& s, const ExtrusionResult& r) {
       ExpectCapAt(s, r, -1.0, {0, 0, -1});
       ExpectBaseFacing(s, 0.0, {0, 0, 1});
     }},
    {"box top by +0.5", kBoxTop, 0.5, nullptr, {1.5},
     [](const ModelState& s, const ExtrusionResult& r) {
       ExpectCapAt(s, r, 1.5, {0, 0, 1});
       topology_testing::ExpectAreas(s, {1, 1, 1.5, 1.5, 1.5, 1.5});
     }},
    {"box top by -0.5", kBoxTop, -0.5, nullptr, {0.5},
     [](const ModelState& s, const ExtrusionResult& r) {
       ExpectCapAt(s, r, 0.5, {0, 0, 1});
       topology_testing::ExpectAreas(s, {1, 1, 0.5, 0.5, 0.5, 0.5});
     }},
    {"box top by -0.9999995 snaps onto the bottom", kBoxTop, -0.9999995, nullptr, {},
     [](const ModelState& s, const ExtrusionResult& r) {
       EXPECT_FALSE(r.face.has_value());
       EXPECT_TRUE(r.capMerged);
       EXPECT_TRUE(topology_testing::LiveIds(s, detail::ContextList::Faces).empty()) << "the box is used up";
       EXPECT_TRUE(topology_testing::LiveIds(s, detail::ContextList::Edges).empty());
     }},
    {"box top by -1.5", kBoxTop, -1.5, "extrusion distance exceeds the opposite face", {}, nullptr},
    {"face with a square hole by +1",
     [](TopologyModel& m) {
       return m.Face({{P(0, 0), P(3, 0), P(3, 3), P(0, 3)}, {P(1, 1), P(1, 2), P(2, 2), P(2, 1)}});
     },
     1.0, nullptr, {8.0},
     [](const ModelState& s, const ExtrusionResult& r) {
       ExpectCapAt(s, r, 1.0, {0, 0, 1});
       const auto inHole = [](const Point& p) { return p.x >= 1 && p.x <= 2 && p.y >= 1 && p.y <= 2; };
       EXPECT_EQ(FacesWhere(s, inHole).size(), 4u) << "walls inside the hole";
     }},
    {"box top by 0.5 under a larger box 0.5 above", kBoxUnderBox, 0.5, nullptr, {1.0 + 0.5 + 9.0},
     [](const ModelState& s, const ExtrusionResult& r) {
       EXPECT_FALSE(r.face.has_value());
       EXPECT_TRUE(r.capMerged);
       const std::vector<EntityId> ring =
           FacesWhere(s, [](const Point& p) { return std::abs(p.z - 1.5) < 1e-12; });
       ASSERT_EQ(ring.size(), 1u);
       EXPECT_EQ(LoopsOf(s, ring.front()).size(), 2u);
       EXPECT_NEAR(topology_testing::FaceArea(s, ring.front()), 8.0, 1e-12);
     }},
    {"box top by 0.6 under a larger box 0.5 above", kBoxUnderBox, 0.6,
     "extrusion distance exceeds the opposite face", {}, nullptr},
    {"half of a partitioned box by -0.5", [](TopologyModel& m) { return AddPartitionedBox(m, BoxBottom::Closed).f1; }, -0.5,
     nullptr, {},
     [](const ModelState& s, const ExtrusionResult& r) {
       ExpectCapAt(s, r, 0.5, {0, 0, 1});
       const std::vector<EntityId> strips = FacesWhere(s, [](const Point& p) { return p.x == 1.0; });
       ASSERT_EQ(strips.size(), 2u) << "the wall is split into strips";
       for (EntityId strip : strips) EXPECT_NEAR(topology_testing::FaceArea(s, strip), 0.5, 1e-12);
       ExpectCell(s, [](const Point& p) { return p.x <= 1.0 && p.z <= 0.5; }, 0.5);
       ExpectCell(s, [](const Point& p) { return p.x >= 1.0; }, 1.0);
     }},
    {"flap on a box edge by +0.3",
     [](TopologyModel& m) {
       AddBoxFaces(m, P(0, 0, 0), P(1, 1, 1));
       return AddSquare(m, 1, 0, 2, 1, 1);
     },
     0.3, nullptr, {},
     [](const ModelState& s, const ExtrusionResult& r) {
       ExpectCapAt(s, r, 1.3, {0, 0, 1});
       const auto inBox = [](const Point& p) { return p.x <= 1.0 && p.z <= 1.0; };
       EXPECT_EQ(FacesWhere(s, inBox).size(), 6u);
       ExpectCell(s, inBox, 1.0);
       ExpectCell(s, [](const Point& p) { return p.x >= 1.0 && p.z >= 1.0; }, 0.3);
     }},
    {"overhanging prism top by -0.5", AddOverhangingPrism, -0.5, nullptr, {(1.0 + 1.25) / 2.0 * 0.5},
     [](const ModelState& s, const ExtrusionResult& r) {
       ExpectCapAt(s, r, 0.5, {0, 0, 1});
       EXPECT_NEAR(topology_testing::FaceArea(s, r.face->Id()), 1.25, 1e-12);
     }},
    {"box top past a smaller face 0.5 above", kBoxUnderSmallFace, 1.0, "extrusion encounters a partially overlapping opposite face", {}, nullptr},
    {"box top onto a smaller face 0.5 above", kBoxUnderSmallFace, 0.5, "extrusion encounters a partially overlapping opposite face", {}, nullptr},
    {"lower top of a step pulled flush with the upper top", AddStep, 1.0, nullptr, {4.0},
     [](const ModelState& s, const ExtrusionResult& r) {
       ASSERT_TRUE(r.face.has_value());
       EXPECT_NEAR(topology_testing::FaceArea(s, r.face->Id()), 2.0, 1e-12) << "the cap took in the upper top";
       topology_testing::ExpectAreas(s, {2, 2, 2, 2, 4, 4});
     }},
    {"free fin across a box top's path",
     [](TopologyModel& m) {
       const EntityId top = AddBoxFaces(m, P(0, 0, 0), P(1, 1, 1)).top;
       m.Face({{P(0.5, -0.5, 1.3), P(0.5, 1.5, 1.3), P(0.5, 1.5, 1.7), P(0.5, -0.5, 1.7)}});
       return top;
     },
     1.0, "extrusion encounters a nonparallel obstruction", {}, nullptr},
    {"free fin across a lone face's path",
     [](TopologyModel& m) {
       const EntityId face = AddSquare(m, 0, 0, 1, 1, 0);
       m.Face({{P(0.5, -0.5, 0.3), P(0.5, 1.5, 0.3), P(0.5, 1.5, 0.7), P(0.5, -0.5, 0.7)}});
       return face;
     },
     1.0, nullptr, {1.0},
     [](const ModelState& s, const ExtrusionResult& r) { ExpectCapAt(s, r, 1.0, {0, 0, 1}); }},
    {"lone face through a frame whose hole winds with its outer loop",
     [](TopologyModel& m) {
       const EntityId face = AddSquare(m, 0, 0, 1, 1, 0);
       m.Face({{P(0.5, -1, 0.2), P(0.5, 2, 0.2), P(0.5, 2, 0.8), P(0.5, -1, 0.8)},
               {P(0.5, 0.2, 0.4), P(0.5, 0.8, 0.4), P(0.5, 0.8, 0.6), P(0.5, 0.2, 0.6)}});
       return face;
     },
     1.0, nullptr, {1.0}, nullptr},
};

TEST(FaceExtrusion, PushesAndPulls) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    TopologyModel m;
    EntityId face;
    m.Setup([&] { face = row.build(m); });
    const auto result = Step(m, [&](ModelOperation& op) {
      return Face(m.GetModel().State(), face).Extrude(op, row.distance, kIdentity);
    });
    if (row.refusal != nullptr) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().message, row.refusal);
      EXPECT_EQ(result.error().code, ModelErrorCode::kGeometry);
      continue;
    }
    ASSERT_TRUE(result.has_value()) << result.error().message;
    const std::vector<double> volumes = ShellVolumes(m.State());
    ASSERT_EQ(volumes.size(), row.volumes.size());
    for (std::size_t i = 0; i < volumes.size(); ++i) EXPECT_NEAR(volumes[i], row.volumes[i], 1e-9);
    if (row.check) row.check(m.State(), *result);
  }
}

using Plan = std::shared_ptr<const detail::ExtrudePlanData>;

Plan PlanOf(TopologyModel& m, EntityId face, double distance, const Transform& toWorld = kIdentity) {
  auto plan = PrepareAndPlanExtrusion(Face(m.GetModel().State(), face), distance, toWorld);
  EXPECT_TRUE(plan.has_value()) << plan.error().message;
  return plan ? *plan : nullptr;
}

// A vertex written into context 0 by a writer that commits (or rolls back when `commit` is
// false) inside `op`.
void WriteVertex(TopologyModel& m, bool commit) {
  detail::MutationWriter writer(m.State());
  writer.AddToContext(0, writer.CreateEntity(EntityKind::Vertex, detail::VertexData{P(7, 7, 7)}));
  if (commit) writer.Commit();
}

TEST(FaceExtrusion, OutdatedPlansAreRefused) {
  struct Case {
    const char* name;
    // Runs after planning; may use `op`, the operation the plan is then published in.
    std::function<void(TopologyModel&, ModelOperation& op, const Plan&, EntityId face)> change;
  };
  const Case cases[] = {
      {"a commit", [](TopologyModel& m, ModelOperation& op, const Plan&, EntityId) {
         op.Abort();
         m.Setup([&] { AddSquare(m, 5, 5, 6, 6, 0); });
         op = std::move(*m.GetModel().BeginOperation("publish"));
       }},
      {"an undo", [](TopologyModel& m, ModelOperation& op, const Plan&, EntityId) {
         op.Abort();
         EXPECT_TRUE(m.GetModel().Undo().has_value());
         op = std::move(*m.GetModel().BeginOperation("publish"));
       }},
      {"an edit in the context", [](TopologyModel& m, ModelOperation&, const Plan&, EntityId) { WriteVertex(m, true); }},
      {"a rolled-back writer", [](TopologyModel& m, ModelOperation&, const Plan&, EntityId) { WriteVertex(m, false); }},
      {"a first publication", [](TopologyModel& m, ModelOperation& op, const Plan& plan, EntityId face) {
         EXPECT_TRUE(PublishExtrusion(Face(m.GetModel().State(), face), op, plan).has_value());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    BoxFaces box;
    m.Setup([&] { box = AddBoxFaces(m, P(0, 0, 0), P(1, 1, 1)); });
    m.Setup([&] { AddSquare(m, 3, 3, 4, 4, 0); });
    const Plan plan = PlanOf(m, box.top, 0.5);
    auto op = m.GetModel().BeginOperation("publish");
    ASSERT_TRUE(op.has_value());
    c.change(m, *op, plan, box.top);
    const std::string before = ExactDump(m.State());
    const auto published = PublishExtrusion(Face(m.GetModel().State(), box.top), *op, plan);
    ASSERT_FALSE(published.has_value());
    EXPECT_EQ(published.error().code, ModelErrorCode::kInvalidOperation);
    EXPECT_EQ(published.error().message, "extrusion plan is expired, foreign or stale");
    EXPECT_EQ(ExactDump(m.State()), before);
  }
}

TEST(FaceExtrusion, ForeignPlansAndOperations) {
  TopologyModel m, other;
  BoxFaces box;
  m.Setup([&] { box = AddBoxFaces(m, P(0, 0, 0), P(1, 1, 1)); });
  other.Setup([&] { AddSquare(other, 0, 0, 1, 1, 0); });
  const Face top(m.GetModel().State(), box.top);
  const Plan plan = PlanOf(m, box.top, 0.5);
  const std::string before = ExactDump(m.State());
  {
    auto op = m.GetModel().BeginOperation("foreign");
    const auto expectStale = [&](const std::expected<ExtrusionResult, ModelError>& r) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().message, "extrusion plan is expired, foreign or stale");
    };
    expectStale(PublishExtrusion(top, *op, nullptr));
    expectStale(PublishExtrusion(Face(m.GetModel().State(), box.bottom), *op, plan));
    op->Abort();
  }
  const auto expectInactive = [&](const std::expected<ExtrusionResult, ModelError>& r) {
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, ModelErrorCode::kInvalidOperation);
    EXPECT_EQ(r.error().message, "extrusion requires the active operation for this model");
  };
  {
    auto foreign = other.GetModel().BeginOperation("other model");
    expectInactive(PublishExtrusion(top, *foreign, plan));
    expectInactive(top.Extrude(*foreign, 0.5, kIdentity));
  }
  {
    auto done = m.GetModel().BeginOperation("committed");
    ASSERT_TRUE(done->Commit().has_value());
    expectInactive(PublishExtrusion(top, *done, plan));
  }
  EXPECT_EQ(ExactDump(m.State()), before);

  // Planning checks its preparation the same way.
  auto preparation = PrepareExtrusion(top, kIdentity);
  ASSERT_TRUE(preparation.has_value());
  const auto expectStalePreparation = [](const auto& planned) {
    ASSERT_FALSE(planned.has_value());
    EXPECT_EQ(planned.error().code, ModelErrorCode::kInvalidOperation);
    EXPECT_EQ(planned.error().message, "extrusion preparation is expired, foreign or stale");
  };
  expectStalePreparation(PlanExtrusion(Face(m.GetModel().State(), box.bottom), *preparation, 0.5));
  expectStalePreparation(PlanExtrusion(top, nullptr, 0.5));
  const auto again = PlanExtrusion(top, *preparation, -0.5);
  ASSERT_TRUE(again.has_value()) << "a preparation plans any number of distances";
  m.Setup([&] { AddSquare(m, 5, 5, 6, 6, 0); });
  expectStalePreparation(PlanExtrusion(top, *preparation, 0.5));
}

TEST(FaceExtrusion, RefusedDistancesWriteNothing) {
  TopologyModel m;
  EntityId face;
  m.Setup([&] { face = AddSquare(m, 0, 0, 1, 1, 0); });
  for (const double distance : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    const auto result = Step(m, [&](ModelOperation& op) {
      return Face(m.GetModel().State(), face).Extrude(op, distance, kIdentity);
    });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, ModelErrorCode::kGeometry);
    EXPECT_EQ(result.error().message, "extrusion distance must be finite");
  }
  const std::uint64_t undoCount = m.GetModel().GetUndoCount();
  const auto zero = Step(m, [&](ModelOperation& op) {
    return Face(m.GetModel().State(), face).Extrude(op, 5e-10, kIdentity);
  });
  ASSERT_TRUE(zero.has_value());
  ASSERT_TRUE(zero->face.has_value());
  EXPECT_EQ(zero->face->Id(), face) << "a distance within the tolerance of zero changes nothing";
  EXPECT_FALSE(zero->capMerged);
  EXPECT_EQ(m.GetModel().GetUndoCount(), undoCount);
}

// Loops equal up to where each starts, point by point within 1e-9.
bool SameLoops(const detail::PolygonSet& a, const std::vector<std::vector<Point>>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t l = 0; l < a.size(); ++l) {
    const std::size_t n = a[l].size();
    if (b[l].size() != n) return false;
    bool found = false;
    for (std::size_t shift = 0; shift < n && !found; ++shift) {
      found = true;
      for (std::size_t i = 0; i < n && found; ++i) found = detail::SamePoint(a[l][i], b[l][(i + shift) % n]);
    }
    if (!found) return false;
  }
  return true;
}

TEST(FaceExtrusion, PreviewShowsThePublishedFacesInWorldCoordinates) {
  TopologyModel m;
  BoxFaces box;
  m.Setup([&] { box = AddBoxFaces(m, P(0, 0, 0), P(1, 1, 1)); });
  Transform toWorld = Transform::Rotation({0, 0, 1}, 0.5);
  toWorld.translation = {1, 2, 3};
  const Plan plan = PlanOf(m, box.top, 0.5, toWorld);
  ASSERT_TRUE(plan);
  const std::vector<EntityId> before = topology_testing::LiveIds(m.State(), detail::ContextList::Faces);
  const auto result = Step(m, [&](ModelOperation& op) {
    return PublishExtrusion(Face(m.GetModel().State(), box.top), op, plan);
  });
  ASSERT_TRUE(result.has_value()) << result.error().message;
  std::vector<EntityId> created;
  for (EntityId f : topology_testing::LiveIds(m.State(), detail::ContextList::Faces)) {
    if (!std::binary_search(before.begin(), before.end(), f)) created.push_back(f);
  }
  const std::vector<detail::PolygonSet>& preview = plan->plan.previewPolygons;
  ASSERT_EQ(preview.size(), created.size());
  ASSERT_EQ(created.size(), 5u) << "the cap and four taller sides";
  for (const detail::PolygonSet& polygon : preview) {
    const bool published = std::any_of(created.begin(), created.end(), [&](EntityId f) {
      return SameLoops(polygon, detail::FaceLoopPoints(m.State(), f, toWorld));
    });
    EXPECT_TRUE(published);
  }
  EXPECT_NEAR(Face(m.GetModel().State(), result->face->Id()).Area(kIdentity), 1.0, 1e-12);
}

TEST(FaceExtrusion, TexturesStayOnTheCapAndTheBase) {
  TopologyModel m;
  topology_testing::FaceStyle style;
  style.texture = UvTransform{{2.0, 0.5, 0.0, -0.5, 3.0, 0.0, 0.25, 0.5, 1.0}};
  EntityId face;
  m.Setup([&] { face = m.Face({{P(0, 0), P(1, 0), P(1, 2), P(0, 2)}}, style); });
  const Face original(m.GetModel().State(), face);
  const std::vector<Point> corners = LoopsOf(m.State(), face).front();
  std::vector<cgmath::Point2<double>> before;
  for (const Point& p : corners) before.push_back(original.TextureCoordinates(p));
  const auto result = Step(m, [&](ModelOperation& op) { return original.Extrude(op, 1.0, kIdentity); });
  ASSERT_TRUE(result.has_value() && result->face.has_value());
  const std::vector<EntityId> base = FacesWhere(m.State(), [](const Point& p) { return p.z == 0.0; });
  ASSERT_EQ(base.size(), 1u);
  const Face reversedBase(m.GetModel().State(), base.front());
  for (std::size_t k = 0; k < corners.size(); ++k) {
    const cgmath::Point2<double> onCap = result->face->TextureCoordinates(corners[k] + Vector{0, 0, 1});
    const cgmath::Point2<double> onBase = reversedBase.TextureCoordinates(corners[k]);
    EXPECT_NEAR(onCap.x, before[k].x, 1e-9);
    EXPECT_NEAR(onCap.y, before[k].y, 1e-9);
    EXPECT_NEAR(onBase.x, before[k].x, 1e-9) << "the reversed base keeps the image in place";
    EXPECT_NEAR(onBase.y, before[k].y, 1e-9);
  }
  EXPECT_FALSE(m.FaceRecord(FacesWhere(m.State(), [](const Point& p) { return p.x == 0.0; }).front())
                   .TexturePlacement().has_value())
      << "walls carry no placement";
}

TEST(FaceExtrusion, AnInconsistentFaceCacheIsAnError) {
  TopologyModel m;
  BoxFaces box;
  m.Setup([&] { box = AddBoxFaces(m, P(0, 0, 0), P(1, 1, 1)); });
  const Face top(m.GetModel().State(), box.top);
  auto prepared = PrepareExtrusion(top, kIdentity);
  ASSERT_TRUE(prepared.has_value());
  // Without the preparation's memo, planning reads the side faces from the face cache, which
  // stays current for the context's generation and so keeps the lost entry lost.
  auto copy = std::make_shared<detail::ExtrudePreparationData>(**prepared);
  copy->analysis.worldPolygons.clear();
  ASSERT_TRUE(detail::GetFaceCache(m.State(), 0).loops.Erase(box.front));
  const auto planned = PlanExtrusion(top, copy, 0.5);
  ASSERT_FALSE(planned.has_value());
  EXPECT_EQ(planned.error().code, ModelErrorCode::kGeometry);
  EXPECT_EQ(planned.error().message, "extrusion planning met an inconsistent model");
}

}  // namespace
}  // namespace model::edit_testing
