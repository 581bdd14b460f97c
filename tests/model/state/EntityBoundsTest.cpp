// The per-entity bounds store: which ids take a box, what growing and cutting back keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "model/src/state/EntityBounds.h"

namespace model::detail {
namespace {

using Box = EntityBounds::Box;

// Kinds by id: vertex, curve, edge use, loop, face, group, repeating.
EntityKind KindAt(EntityId id) {
  static constexpr EntityKind kKinds[] = {EntityKind::Vertex, EntityKind::Curve, EntityKind::EdgeUse,
                                          EntityKind::Loop,   EntityKind::Face, EntityKind::Group};
  return kKinds[id.GetValue() % 6];
}

Box BoxAt(double x) { return Box{{x, 0, 0}, {x + 1, 1, 1}}; }

TEST(EntityBounds, OnlyKeepingKindsTakeBoxes) {
  EntityBounds bounds;
  bounds.Resize(12, KindAt);
  ASSERT_EQ(bounds.size(), 12u);
  for (std::uint64_t id = 0; id < 12; ++id) bounds.Set(EntityId(id), BoxAt(double(id)));
  for (std::uint64_t id = 0; id < 12; ++id) {
    const bool keeps = EntityBounds::Keeps(KindAt(EntityId(id)));
    EXPECT_EQ(bounds.Get(EntityId(id)), keeps ? std::optional<Box>(BoxAt(double(id))) : std::nullopt)
        << "entity " << id;
  }
  // Beyond the covered ids nothing is taken or read.
  bounds.Set(EntityId(13), BoxAt(13));
  EXPECT_FALSE(bounds.Get(EntityId(13)));
  EXPECT_FALSE(bounds.Get(EntityId::Invalid()));
  // A cleared entry reads as none; set again it holds the new box exactly.
  bounds.Reset(EntityId(1));
  EXPECT_FALSE(bounds.Get(EntityId(1)));
  EXPECT_EQ(bounds.Find(EntityId(1)), nullptr);
  const Box exact{{0.1, -0.0, 1e-300}, {0.30000000000000004, 0.0, 1e300}};
  bounds.Set(EntityId(1), exact);
  EXPECT_EQ(bounds.Get(EntityId(1)), exact);
}

TEST(EntityBounds, GrowingMovesNoBoxAndCuttingBackDropsTheCutIds) {
  // Past the first chunk of boxes (3000 keeping ids), growing moves none.
  EntityBounds bounds;
  bounds.Resize(6000, KindAt);
  bounds.Set(EntityId(4), BoxAt(4));
  const Box* kept = bounds.Find(EntityId(4));
  ASSERT_NE(kept, nullptr);
  bounds.Resize(600'000, KindAt);
  EXPECT_EQ(bounds.Find(EntityId(4)), kept);
  bounds.Set(EntityId(599'999), BoxAt(9));  // a group
  EXPECT_EQ(bounds.Get(EntityId(599'999)), BoxAt(9));

  bounds.Truncate(7);
  EXPECT_EQ(bounds.size(), 7u);
  EXPECT_EQ(bounds.Get(EntityId(4)), BoxAt(4));
  // Covered again, the cut ids start without boxes.
  bounds.Resize(600'000, KindAt);
  EXPECT_FALSE(bounds.Get(EntityId(599'999)));
  bounds.Resize(0, KindAt);
  EXPECT_TRUE(bounds.empty());
}

TEST(EntityBounds, LateSlotsTakeBoxesAndSurviveACutAmongThem) {
  EntityBounds bounds;
  bounds.Resize(12, KindAt);
  // Id 0 was covered as a vertex; its kind now keeps bounds.
  bounds.Set(EntityId(0), BoxAt(0));
  EXPECT_FALSE(bounds.Get(EntityId(0)));
  const std::vector<EntityId> late{EntityId(0), EntityId(6)};
  bounds.AddSlots(late);
  bounds.AddSlots(late);  // a second time changes nothing
  bounds.Set(EntityId(0), BoxAt(0));
  bounds.Set(EntityId(6), BoxAt(6));
  bounds.Set(EntityId(5), BoxAt(5));
  EXPECT_EQ(bounds.Get(EntityId(0)), BoxAt(0));
  EXPECT_EQ(bounds.Get(EntityId(6)), BoxAt(6));
  // Cutting off ids 6 on keeps the late slot of id 0, given out after theirs.
  bounds.Truncate(6);
  EXPECT_EQ(bounds.Get(EntityId(0)), BoxAt(0));
  EXPECT_EQ(bounds.Get(EntityId(5)), BoxAt(5));
  bounds.Resize(12, KindAt);
  EXPECT_FALSE(bounds.Get(EntityId(6)));
  EXPECT_FALSE(bounds.Get(EntityId(7)));
  bounds.Set(EntityId(7), BoxAt(7));
  EXPECT_EQ(bounds.Get(EntityId(7)), BoxAt(7));
  EXPECT_EQ(bounds.Get(EntityId(0)), BoxAt(0));
}

// Kinds by id: a face every third id, the rest vertices.
EntityKind EveryThirdAFace(EntityId id) { return id.GetValue() % 3 == 0 ? EntityKind::Face : EntityKind::Vertex; }

TEST(EntityBounds, LateSlotsAmongOtherSlotsKeepEveryBox) {
  struct Case {
    const char* name;
    std::vector<EntityId> late;  // ids covered as vertices that take slots later
  };
  const std::vector<Case> cases = {
      {"below every slot of its block", {EntityId(1)}},
      {"between two slots", {EntityId(64 + 4)}},
      {"after the block's last slot, others given out since", {EntityId(62)}},
      {"several in one block, then another block", {EntityId(65), EntityId(2), EntityId(100), EntityId(130)}},
      {"the last covered id", {EntityId(199)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EntityBounds bounds;
    bounds.Resize(200, EveryThirdAFace);
    for (std::uint64_t id = 0; id < 200; ++id) bounds.Set(EntityId(id), BoxAt(double(id)));
    bounds.AddSlots(c.late);
    for (EntityId id : c.late) {
      EXPECT_FALSE(bounds.Get(id)) << id.GetValue();
      bounds.Set(id, BoxAt(double(id.GetValue())));
    }
    for (std::uint64_t id = 0; id < 200; ++id) {
      const bool keeps = id % 3 == 0 || std::ranges::find(c.late, EntityId(id)) != c.late.end();
      EXPECT_EQ(bounds.Get(EntityId(id)), keeps ? std::optional<Box>(BoxAt(double(id))) : std::nullopt)
          << "entity " << id;
    }
    // Cut inside a block and covered again: the ids below keep their boxes, those above start
    // without.
    bounds.Truncate(70);
    bounds.Resize(200, EveryThirdAFace);
    for (std::uint64_t id = 0; id < 200; ++id) {
      const bool late = id < 70 && std::ranges::find(c.late, EntityId(id)) != c.late.end();
      const bool kept = id < 70 && (id % 3 == 0 || late);
      EXPECT_EQ(bounds.Get(EntityId(id)), kept ? std::optional<Box>(BoxAt(double(id))) : std::nullopt)
          << "entity " << id;
    }
  }
}

// Covering a run of one kind at once gives the ids the slots that covering them one by one
// gives: each keeping id a box of its own, whatever block its run starts and ends in and
// whatever the blocks held before.
TEST(EntityBounds, CoveringARunAtOnceGivesTheSlotsOfOneByOne) {
  struct Run {
    std::uint64_t end;
    bool keeps;
  };
  struct Case {
    const char* name;
    std::vector<Run> runs;
  };
  const std::vector<Case> cases = {
      {"inside one block", {{10, true}, {20, false}, {30, true}}},
      {"whole blocks from zero", {{128, true}, {320, false}, {640, true}}},
      {"starting and ending inside blocks", {{5, false}, {300, true}, {301, false}, {1000, true}}},
      {"past the first chunk of boxes", {{3, true}, {9000, true}, {9100, false}, {20000, true}}},
      {"a run after a cut", {{500, true}, {70, true}, {700, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EntityBounds atOnce;
    EntityBounds oneByOne;
    std::vector<bool> keeps;
    for (const Run& run : c.runs) {
      const EntityKind kind = run.keeps ? EntityKind::Face : EntityKind::Loop;
      atOnce.CoverRun(run.end, run.keeps);
      oneByOne.Resize(run.end, [kind](EntityId) { return kind; });
      keeps.resize(run.end, run.keeps);
    }
    ASSERT_EQ(atOnce.size(), oneByOne.size());
    ASSERT_EQ(atOnce.size(), keeps.size());
    for (std::uint64_t id = 0; id < keeps.size(); ++id) {
      atOnce.Set(EntityId(id), BoxAt(double(id)));
      oneByOne.Set(EntityId(id), BoxAt(double(id)));
    }
    std::uint64_t wrong = 0;
    for (std::uint64_t id = 0; id < keeps.size(); ++id) {
      const std::optional<Box> want = keeps[id] ? std::optional<Box>(BoxAt(double(id))) : std::nullopt;
      if (atOnce.Get(EntityId(id)) != want || oneByOne.Get(EntityId(id)) != want) ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
  }
}

}  // namespace
}  // namespace model::detail
