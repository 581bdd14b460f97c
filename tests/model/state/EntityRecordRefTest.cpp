// Record handles from the entity table: a write through one handle reaches the slot and every
// other handle of the id, assigning a record to a handle replaces the slot's record instead of
// moving the handle, a copy taken from a handle stays as it was, and the pointer forms stand
// for the same slot or for none.
#include <gtest/gtest.h>

#include <stdexcept>
#include <variant>

#include "model/src/state/EntityRecordRef.h"
#include "model/src/state/ModelState.h"

namespace model {
namespace {

using detail::ConstRecordPtr;
using detail::ConstRecordRef;
using detail::EdgeUseData;
using detail::EmptyPayload;
using detail::EntityRecord;
using detail::EntityTable;
using detail::RecordPtr;
using detail::RecordRef;
using detail::VertexData;

// Vertices at x = 0, 1, 2, then one edge use, then a vertex at x = 4.
EntityTable SmallTable() {
  EntityTable table;
  for (int i = 0; i < 3; ++i) {
    table.Append(EntityRecord{EntityKind::Vertex, 0, VertexData{{double(i), 0, 0}}});
  }
  table.Append(EntityRecord{EntityKind::EdgeUse, 0, EdgeUseData{EntityId(9), EntityId(10), EntityId(11), true}});
  table.Append(EntityRecord{EntityKind::Vertex, 0, VertexData{{4, 0, 0}}});
  return table;
}

TEST(RecordHandle, WritesReachTheSlotAndEveryHandleOfIt) {
  EntityTable table = SmallTable();
  const RecordRef writer = table.At(EntityId(1));
  const ConstRecordRef reader = std::as_const(table).At(EntityId(1));
  const ConstRecordPtr found = std::as_const(table).Find(EntityId(1));

  writer.As<VertexData>().position = {7, 8, 9};
  writer.SetDeleted(true);
  EXPECT_EQ(reader.As<VertexData>().position, (cgmath::Point3<double>{7, 8, 9}));
  EXPECT_TRUE(reader.IsDeleted());
  EXPECT_EQ(found->Deleted(), 1);
  writer.SetDeleted(false);
  EXPECT_FALSE(found->IsDeleted());

  writer.SetKind(EntityKind::Guide);
  writer.SetPayload(EmptyPayload{});
  EXPECT_EQ(reader.Kind(), EntityKind::Guide);
  EXPECT_TRUE(reader.Holds<EmptyPayload>());
  EXPECT_EQ(reader.If<VertexData>(), nullptr);
  EXPECT_THROW((void)reader.As<VertexData>(), std::bad_variant_access);
  // The neighbours keep their records.
  EXPECT_EQ(table.At(EntityId(0)).As<VertexData>().position.x, 0.0);
  EXPECT_EQ(table.At(EntityId(2)).As<VertexData>().position.x, 2.0);
}

TEST(RecordHandle, AssigningARecordReplacesTheSlotsRecord) {
  EntityTable table = SmallTable();
  const RecordRef slot = table.At(EntityId(2));
  slot = EntityRecord{EntityKind::Guide, 1, EmptyPayload{}};
  slot = EntityRecord{EntityKind::Vertex, 1, VertexData{{5, 6, 7}}};
  const ConstRecordRef again = std::as_const(table).At(EntityId(2));
  EXPECT_EQ(again.Kind(), EntityKind::Vertex);
  EXPECT_TRUE(again.IsDeleted());
  EXPECT_EQ(again.As<VertexData>().position, (cgmath::Point3<double>{5, 6, 7}));
  // The handle still stands for id 2, not for the record it was given.
  EXPECT_TRUE(slot.SameRecord(again));
  EXPECT_FALSE(slot.SameRecord(std::as_const(table).At(EntityId(4))));
  EXPECT_FALSE(slot.SameRecord(std::as_const(table).At(EntityId(3))));

  // From another slot's handle: a copy of that record, the handles still apart.
  slot = EntityRecord(table.At(EntityId(0)));
  EXPECT_EQ(again.As<VertexData>().position.x, 0.0);
  EXPECT_FALSE(again.IsDeleted());
  table.At(EntityId(0)).As<VertexData>().position.x = 12;
  EXPECT_EQ(again.As<VertexData>().position.x, 0.0);
}

TEST(RecordHandle, CopiesTakenFromAHandleKeepTheirValues) {
  EntityTable table = SmallTable();
  const EntityRecord saved = table.At(EntityId(3));
  RecordRef use = table.At(EntityId(3));
  use.As<EdgeUseData>().loop = EntityId(20);
  use.SetDeleted(true);
  EXPECT_EQ(saved.As<EdgeUseData>().loop, EntityId(10));
  EXPECT_FALSE(saved.IsDeleted());
  EXPECT_EQ(saved.Kind(), EntityKind::EdgeUse);
  EXPECT_TRUE(saved.As<EdgeUseData>().reversed);

  const EntityRecord taken{use.Kind(), use.Deleted(), use.TakePayload()};
  EXPECT_TRUE(use.Holds<EmptyPayload>());
  EXPECT_EQ(taken.As<EdgeUseData>().loop, EntityId(20));
  EXPECT_TRUE(taken.IsDeleted());
}

TEST(RecordHandle, PointersStandForTheSameSlotOrForNone) {
  EntityTable table = SmallTable();
  const RecordPtr mutableFound = table.Find(EntityId(2));
  const ConstRecordPtr found = std::as_const(table).Find(EntityId(2));
  ASSERT_TRUE(mutableFound);
  ASSERT_TRUE(found);
  EXPECT_EQ(ConstRecordPtr(mutableFound), found);
  EXPECT_EQ(found->Address(), table.At(EntityId(2)).Address());
  EXPECT_NE(found, std::as_const(table).Find(EntityId(1)));
  EXPECT_TRUE((*found).SameRecord(table.At(EntityId(2))));
  EXPECT_EQ(ConstRecordPtr(table.At(EntityId(2))), found);

  const struct {
    const char* what;
    EntityId id;
  } missing[] = {{"invalid", EntityId::Invalid()}, {"at the count", EntityId(5)}, {"past the page", EntityId(5000)}};
  for (const auto& c : missing) {
    EXPECT_EQ(std::as_const(table).Find(c.id), nullptr) << c.what;
    EXPECT_FALSE(table.Find(c.id)) << c.what;
  }

  // A pointer to a record kept outside the table reads it as a table handle does.
  const EntityRecord outside{EntityKind::Vertex, 0, VertexData{{3, 3, 3}}};
  const ConstRecordPtr held = &outside;
  EXPECT_EQ(held->As<VertexData>().position.y, 3.0);
  EXPECT_EQ(held->Address(), &outside);
  ConstRecordPtr none;
  EXPECT_FALSE(none);
  none = held;
  EXPECT_EQ(none, held);
}

}  // namespace
}  // namespace model
