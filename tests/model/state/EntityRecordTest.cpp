// Entity records with boxed payloads: copies are deep, comparison is by value, a moved-from
// box reads as a default payload, the typed accessors see through the box, and an edit of a
// boxed payload is undone exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "model/src/entities/ContainerEdits.h"
#include "model/src/state/EntityRecord.h"
#include "model/src/state/History.h"
#include "model/support/SelectionModelFixture.h"

namespace model {
namespace {

using detail::ContainerData;
using detail::EntityPayload;
using detail::EntityRecord;
using detail::PayloadAs;
using detail::PayloadIf;
using Affine = cgmath::Affine3<double>;

EntityRecord GroupRecord() {
  ContainerData data;
  data.name = "Table";
  data.definition = EntityId(7);
  data.transformation = Affine::Translation({1, 2, 3});
  data.material = EntityId(4);
  data.plugin_data = {{"maker", "ada"}};
  return EntityRecord{EntityKind::Group, 0, data};
}

TEST(EntityRecord, BoxedPayloadCopiesAreDeepAndCompareByValue) {
  const EntityRecord original = GroupRecord();
  EntityRecord copy = original;
  ASSERT_EQ(copy.payload, original.payload);
  ASSERT_NE(PayloadIf<ContainerData>(&copy.payload), PayloadIf<ContainerData>(&original.payload));

  ContainerData& written = PayloadAs<ContainerData>(copy.payload);
  written.name = "Chair";
  written.transformation = Affine::Scaling(2, 2, 2);
  written.plugin_data["maker"] = "bo";
  const ContainerData& kept = PayloadAs<ContainerData>(original.payload);
  EXPECT_EQ(kept.name, "Table");
  EXPECT_EQ(kept.transformation, Affine::Translation({1, 2, 3}));
  EXPECT_EQ(kept.plugin_data.at("maker"), "ada");
  EXPECT_NE(copy.payload, original.payload);

  // Separately boxed equal values are equal; assigning copies the value, not the box.
  copy = original;
  EXPECT_EQ(copy.payload, original.payload);
  PayloadAs<ContainerData>(copy.payload).hidden = true;
  EXPECT_FALSE(kept.hidden);

  // One field apart is unequal, a NaN makes the payloads unequal as the fields do.
  EntityRecord nan = original;
  PayloadAs<ContainerData>(nan.payload).transformation.translation.x = std::nan("");
  EXPECT_NE(nan.payload, original.payload);
  EXPECT_NE(nan.payload, nan.payload);
}

TEST(EntityRecord, MovedFromBoxReadsAsADefaultPayloadAndTakesWrites) {
  EntityRecord source = GroupRecord();
  const EntityRecord moved = std::move(source);
  EXPECT_EQ(PayloadAs<ContainerData>(moved.payload).name, "Table");
  ASSERT_TRUE(detail::HoldsPayload<ContainerData>(source.payload));  // NOLINT: read after move
  EXPECT_EQ(PayloadAs<ContainerData>(source.payload), ContainerData{});
  PayloadAs<ContainerData>(source.payload).name = "Again";
  EXPECT_EQ(PayloadAs<ContainerData>(source.payload).name, "Again");
  EXPECT_EQ(PayloadAs<ContainerData>(moved.payload).name, "Table");
}

TEST(EntityRecord, AccessorsSeeThroughTheBox) {
  EntityRecord group = GroupRecord();
  EXPECT_EQ(group.payload.index(), detail::PayloadIndexOf(EntityKind::Group));
  EXPECT_TRUE(detail::HoldsPayload<ContainerData>(group.payload));
  EXPECT_FALSE(detail::HoldsPayload<detail::DefinitionData>(group.payload));
  EXPECT_EQ(PayloadIf<detail::EdgeData>(&group.payload), nullptr);
  EXPECT_THROW((void)PayloadAs<detail::TextData>(group.payload), std::bad_variant_access);
  const std::string name = detail::VisitPayload(
      [](const auto& data) -> std::string {
        if constexpr (requires { data.name; }) {
          return data.name;
        } else {
          return "none";
        }
      },
      group.payload);
  EXPECT_EQ(name, "Table");

  // Every kind's payload alternative holds that kind's payload type, boxed or not.
  const EntityPayload text = detail::TextData{.text = "note"};
  EXPECT_EQ(text.index(), detail::PayloadIndexOf(EntityKind::Text));
  const EntityPayload edge = detail::EdgeData{.start = EntityId(1), .end = EntityId(2)};
  EXPECT_EQ(edge.index(), detail::PayloadIndexOf(EntityKind::Edge));
  EXPECT_EQ(PayloadIf<detail::EdgeData>(&edge)->end, EntityId(2));
}

TEST(EntityRecord, FaceTexturePlacementBehavesAsAnOptionalValue) {
  UvTransform placement;
  placement.m[2] = 0.5;
  detail::FaceData face{.loops = {EntityId(3)}, .material = EntityId(1)};
  EXPECT_FALSE(face.texture_placement);
  EXPECT_EQ(face.texture_placement, std::optional<UvTransform>());
  EXPECT_EQ(std::optional<UvTransform>(face.texture_placement), std::nullopt);

  face.texture_placement = placement;
  const detail::FaceData copy = face;
  ASSERT_TRUE(copy.texture_placement.has_value());
  EXPECT_NE(&*copy.texture_placement, &*face.texture_placement);
  EXPECT_EQ(copy, face);
  face.texture_placement->m[2] = 0.25;
  EXPECT_EQ(copy.texture_placement->m[2], 0.5);
  EXPECT_NE(copy, face);
  EXPECT_EQ(copy.texture_placement, std::optional<UvTransform>(placement));
  const std::optional<UvTransform> read = copy.texture_placement;
  EXPECT_EQ(read, placement);

  face.texture_placement = std::optional<UvTransform>();
  EXPECT_FALSE(face.texture_placement.has_value());
  EXPECT_NE(copy, face);
  EXPECT_THROW((void)face.texture_placement.value(), std::bad_optional_access);
  face.texture_placement = copy.texture_placement;
  EXPECT_EQ(copy, face);
  face.texture_placement.reset();
  EXPECT_EQ(face.texture_placement, std::nullopt);

  const EntityRecord record{EntityKind::Face, 0, copy};
  EXPECT_EQ(detail::BoxedPayloadBytes(record.payload), sizeof(UvTransform));
}

// Edge and face plugin data is shared as one pointer: copies name the same map, and the map
// is freed with the last copy, however many threads copy and drop it.
TEST(EntityRecord, SharedPluginDataCopiesShareOneMapFreedWithTheLastCopy) {
  auto map = std::make_shared<const detail::PluginDataMap>(detail::PluginDataMap{{"maker", "ada"}});
  const std::weak_ptr<const detail::PluginDataMap> watch = map;
  {
    detail::EdgeData edge;
    edge.plugin_data = std::move(map);
    detail::FaceData face;
    face.plugin_data = edge.plugin_data;
    EXPECT_TRUE(face.plugin_data == edge.plugin_data);
    EXPECT_EQ(face.plugin_data->at("maker"), "ada");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&edge] {
        for (int i = 0; i < 10'000; ++i) {
          const detail::SharedPluginData copy = edge.plugin_data;
          if (copy->size() != 1) std::abort();
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    edge.plugin_data.reset();
    EXPECT_FALSE(edge.plugin_data);
    EXPECT_TRUE(edge.plugin_data == nullptr);
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_TRUE(watch.expired());
}

TEST(EntityRecord, HistoryEstimateCountsWhatABoxHoldsOnTheHeap) {
  const EntityRecord group = GroupRecord();
  const ContainerData& data = PayloadAs<ContainerData>(group.payload);
  EXPECT_GE(detail::History::EstimateRecordBytes(group), sizeof(ContainerData) + data.name.capacity());
  const EntityRecord vertex{EntityKind::Vertex, 0, detail::VertexData{}};
  EXPECT_EQ(detail::History::EstimateRecordBytes(vertex), 0u);
}

class BoxedPayloadEdits : public ::testing::Test, protected testing::ModelFixture {
 protected:
  void SetUp() override {
    group = NewGroup();
    Finish();
  }
  GroupIds group;
};

TEST_F(BoxedPayloadEdits, UndoOfAContainerEditRestoresItAndRedoRedoesIt) {
  const ContainerData before = PayloadAs<ContainerData>(state().RecordAt(group.group).payload);
  ModelOperation op = Begin("edits");
  ASSERT_TRUE(detail::SetContainerName(state(), group.group, op.Serial(), "Renamed"));
  ASSERT_TRUE(detail::SetContainerTransformation(state(), group.group, op.Serial(), Affine::Rotation({0, 0, 1}, 1.0)));
  ASSERT_TRUE(op.Commit().has_value());
  const ContainerData after = PayloadAs<ContainerData>(state().RecordAt(group.group).payload);
  ASSERT_EQ(after.name, "Renamed");
  ASSERT_NE(after, before);

  ASSERT_TRUE(model.Undo().has_value());
  EXPECT_EQ(PayloadAs<ContainerData>(state().RecordAt(group.group).payload), before);
  ASSERT_TRUE(model.Redo().has_value());
  EXPECT_EQ(PayloadAs<ContainerData>(state().RecordAt(group.group).payload), after);
  ASSERT_TRUE(model.Undo().has_value());
  EXPECT_EQ(PayloadAs<ContainerData>(state().RecordAt(group.group).payload), before);
}

}  // namespace
}  // namespace model
