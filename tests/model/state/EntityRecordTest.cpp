// Entity records with boxed payloads: copies are deep, comparison is by value, a moved-from
// box reads as a default payload, the typed accessors see through the box, and an edit of a
// boxed payload is undone exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "model/Entities.h"
#include "model/Entity.h"
#include "model/src/entities/ContainerEdits.h"
#include "model/src/state/EntityRecordRef.h"
#include "model/src/state/History.h"
#include "model/support/SelectionModelFixture.h"

namespace model {
namespace {

using detail::ConstRecordPtr;
using detail::ConstRecordRef;
using detail::ContainerData;
using detail::EntityPayload;
using detail::EntityRecord;
using detail::PayloadAs;
using detail::PayloadIf;
using detail::RecordPtr;
using detail::RecordRef;
using Affine = cgmath::Affine3<double>;

// Sets fields that ContainerData{} leaves at their defaults, so that a payload lost in a copy or
// move shows up as a difference. hidden stays at its default of false, which a later check relies
// on.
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
  ASSERT_EQ(copy.Payload(), original.Payload());
  // The payloads are equal while their addresses differ: the copy made its own box. With one
  // shared box, the writes below would show through original as well.
  ASSERT_NE(copy.If<ContainerData>(), original.If<ContainerData>());

  // This reference is not used again after copy is assigned below. Later writes go through copy.As
  // once more, so the test does not depend on whether assignment keeps the old box.
  ContainerData& written = copy.As<ContainerData>();
  written.name = "Chair";
  written.transformation = Affine::Scaling(2, 2, 2);
  // The map sits inside the payload, so a copy has to reach it too: original must still say "ada"
  // after this write.
  written.plugin_data["maker"] = "bo";
  const ContainerData& kept = original.As<ContainerData>();
  EXPECT_EQ(kept.name, "Table");
  EXPECT_EQ(kept.transformation, Affine::Translation({1, 2, 3}));
  EXPECT_EQ(kept.plugin_data.at("maker"), "ada");
  EXPECT_NE(copy.Payload(), original.Payload());

  // Separately boxed equal values are equal; assigning copies the value, not the box.
  copy = original;
  EXPECT_EQ(copy.Payload(), original.Payload());
  // Shows that the assignment left two boxes. Had it handed over original's box, kept, which
  // refers into original, would now read hidden as true.
  copy.As<ContainerData>().hidden = true;
  EXPECT_FALSE(kept.hidden);

  // One field apart is unequal, a NaN makes the payloads unequal as the fields do.
  EntityRecord nan = original;
  nan.As<ContainerData>().transformation.translation.x = std::nan("");
  EXPECT_NE(nan.Payload(), original.Payload());
  // Both sides are the very same box, yet they must be unequal, because a NaN never equals itself.
  // A comparison that took a shortcut on equal box addresses would fail here.
  EXPECT_NE(nan.Payload(), nan.Payload());
}

TEST(EntityRecord, MovedFromBoxReadsAsADefaultPayloadAndTakesWrites) {
  EntityRecord source = GroupRecord();
  // The record is const, but its payload still comes from source's box by move. What source then
  // reads as is the subject of the lines below.
  const EntityRecord moved = std::move(source);
  EXPECT_EQ(moved.As<ContainerData>().name, "Table");
  ASSERT_TRUE(source.Holds<ContainerData>());  // NOLINT: read after move
  EXPECT_EQ(source.As<ContainerData>(), ContainerData{});
  // A write after the move must land in storage that belongs to source alone. The last check would
  // read "Again" if it reached the payload now held by moved.
  source.As<ContainerData>().name = "Again";
  EXPECT_EQ(source.As<ContainerData>().name, "Again");
  EXPECT_EQ(moved.As<ContainerData>().name, "Table");
}

TEST(EntityRecord, AccessorsSeeThroughTheBox) {
  EntityRecord group = GroupRecord();
  EXPECT_EQ(group.PayloadIndex(), detail::PayloadIndexOf(EntityKind::Group));
  EXPECT_TRUE(group.Holds<ContainerData>());
  EXPECT_FALSE(group.Holds<detail::DefinitionData>());
  // The two accessors answer a wrong type differently: If gives null, As throws as std::get does
  // on a variant. Callers that are unsure of the kind need If.
  EXPECT_EQ(group.If<detail::EdgeData>(), nullptr);
  EXPECT_THROW((void)group.As<detail::TextData>(), std::bad_variant_access);
  // The visitor must be handed the ContainerData itself. Given a wrapper without a name member, it
  // would take the other branch and return "none".
  const std::string name = detail::VisitPayload(
      [](const auto& data) -> std::string {
        // The lambda is compiled for each payload alternative, and some have no name, so the test
        // has to be made at compile time. The explicit std::string return type gives all those
        // instances the one result type that a visit needs.
        if constexpr (requires { data.name; }) {
          return data.name;
        } else {
          return "none";
        }
      },
      group.Payload());
  EXPECT_EQ(name, "Table");

  // Every kind's payload alternative holds that kind's payload type, boxed or not.
  const EntityPayload text = detail::TextData{.text = "note"};
  // Built from the data alone, with no kind given, the variant must pick the alternative that
  // PayloadIndexOf names for the kind. If the two orders drifted apart, a record's kind and
  // payload would disagree.
  EXPECT_EQ(text.index(), detail::PayloadIndexOf(EntityKind::Text));
  const EntityPayload edge = detail::EdgeData{.start = EntityId(1), .end = EntityId(2)};
  EXPECT_EQ(edge.index(), detail::PayloadIndexOf(EntityKind::Edge));
  EXPECT_EQ(PayloadIf<detail::EdgeData>(&edge)->end, EntityId(2));
}

// The calls that write a whole payload: a visit sees and changes the payload behind its box,
// emplacing a boxed kind hands back the payload the record then holds, and taking the
// payload out leaves the record empty, not with a moved-from box.
TEST(EntityRecord, WholePayloadWritesReachTheRecord) {
  EntityRecord group = GroupRecord();
  group.Visit([](auto& data) {
    // The lambda takes the payload by non-const reference, so the new name is written into the
    // record and not into a copy.
    if constexpr (requires { data.name; }) data.name = "Bench";
  });
  EXPECT_EQ(group.As<ContainerData>().name, "Bench");
  // The same visit through a read-only handle. The size seen must be that of ContainerData and not
  // of whatever holds it, which shows that the const path opens the box too.
  ConstRecordRef constGroup = group;
  EXPECT_EQ(constGroup.Visit([](const auto& data) { return sizeof(data); }), sizeof(ContainerData));

  // Kind and payload are set separately, so a Text record can start out empty. EmplacePayload
  // changes the payload alternative without needing a matching one in place first.
  EntityRecord record{EntityKind::Text, 0, detail::EmptyPayload{}};
  detail::TextData& text = record.EmplacePayload<detail::TextData>(detail::TextData{.text = "note"});
  ASSERT_TRUE(record.Holds<detail::TextData>());
  // The returned reference must be the record's own payload. If it named the argument or a copy,
  // the write to text.text below would never reach the record.
  EXPECT_EQ(&text, record.If<detail::TextData>());
  text.text = "label";
  EXPECT_EQ(record.As<detail::TextData>().text, "label");

  const EntityPayload taken = group.TakePayload();
  EXPECT_EQ(PayloadAs<ContainerData>(taken).name, "Bench");
  // Differs from moving a whole record, where the source still holds a default ContainerData. Here
  // the alternative itself changes to the empty one, so If finds nothing.
  EXPECT_EQ(group.PayloadIndex(), detail::kEmptyPayloadIndex);
  EXPECT_EQ(group.If<ContainerData>(), nullptr);

  group.SetPayload(taken);
  EXPECT_EQ(group.Payload(), taken);
  // taken is const and is copied in, so the record gets a box of its own, and later edits of the
  // record leave taken alone.
  EXPECT_NE(group.If<ContainerData>(), PayloadIf<ContainerData>(&taken));
}

TEST(EntityRecord, FaceTexturePlacementBehavesAsAnOptionalValue) {
  UvTransform placement;
  placement.m[2] = 0.5;
  detail::FaceData face{.loops = {EntityId(3)}};
  // With a material set the face already has extras, so the checks below ask for an absent
  // placement inside a box that exists, not merely for a missing box.
  face.SetMaterial(EntityId(1));
  EXPECT_FALSE(face.TexturePlacement());
  EXPECT_EQ(face.TexturePlacement(), std::optional<UvTransform>());

  face.SetTexturePlacement(placement);
  // Taken while m[2] is 0.5. The later change to 0.25 on face must leave this copy at 0.5, which
  // fails if the two share their extras.
  const detail::FaceData copy = face;
  ASSERT_TRUE(copy.TexturePlacement().has_value());
  EXPECT_NE(&*copy.TexturePlacement(), &*face.TexturePlacement());
  EXPECT_EQ(copy, face);
  UvTransform moved = placement;
  moved.m[2] = 0.25;
  face.SetTexturePlacement(moved);
  EXPECT_EQ(copy.TexturePlacement()->m[2], 0.5);
  EXPECT_NE(copy, face);
  EXPECT_EQ(copy.TexturePlacement(), std::optional<UvTransform>(placement));

  face.SetTexturePlacement(std::nullopt);
  EXPECT_FALSE(face.TexturePlacement().has_value());
  EXPECT_NE(copy, face);
  EXPECT_THROW((void)face.TexturePlacement().value(), std::bad_optional_access);
  // What TexturePlacement() returns can be passed straight back to the setter. The material was
  // never touched, so putting the placement back makes the two faces equal again.
  face.SetTexturePlacement(copy.TexturePlacement());
  EXPECT_EQ(copy, face);

  const EntityRecord record{EntityKind::Face, 0, copy};
  // Two rare fields are set, material and placement, yet the size of one FaceExtras is reported:
  // the fields share a single box.
  EXPECT_EQ(detail::BoxedPayloadBytes(record.Payload()), sizeof(detail::FaceExtras));
}

// Each rarely set field of an edge or a face: set, it takes the one box, copies deeply and
// tells the payload apart; set back, the box goes and the payload equals the plain one.
TEST(EntityRecord, RareFieldsTakeABoxOnlyWhileOneIsSet) {
  // The lambdas in both tables capture this pointer and placement by reference, so the two must be
  // declared before the tables and outlive them.
  const auto plugin = std::make_shared<const detail::PluginDataMap>(detail::PluginDataMap{{"k", "v"}});
  UvTransform placement;
  placement.m[0] = 2.0;
  struct EdgeCase {
    const char* field;
    std::function<void(detail::EdgeData&)> set, clear;
  };
  // Each row pairs the setter of one rare field with its clearing call. The layer row uses id 0 on
  // purpose of the check that zero is a real id and counts as set; only nullopt clears it.
  const std::vector<EdgeCase> edgeCases{
      {"material", [](auto& e) { e.SetMaterial(EntityId(5)); }, [](auto& e) { e.SetMaterial(std::nullopt); }},
      {"curve", [](auto& e) { e.SetCurve(EntityId(6)); }, [](auto& e) { e.SetCurve(std::nullopt); }},
      {"plugin data", [&](auto& e) { e.SetPluginData(plugin); }, [](auto& e) { e.SetPluginData(nullptr); }},
      {"layer", [](auto& e) { e.SetLayer(EntityId(0)); }, [](auto& e) { e.SetLayer(std::nullopt); }},
  };
  // soft is an ordinary field outside the extras. Setting it to true lets the comparisons with
  // plainEdge notice a setter that disturbs the fields held in place.
  const detail::EdgeData plainEdge{.start = EntityId(1), .end = EntityId(2), .soft = true};
  for (const EdgeCase& c : edgeCases) {
    SCOPED_TRACE(c.field);
    detail::EdgeData edge = plainEdge;
    EXPECT_EQ(detail::BoxedPayloadBytes(EntityPayload{edge}), 0u);
    c.set(edge);
    EXPECT_TRUE(edge.extras.Owns());
    EXPECT_NE(edge, plainEdge);
    const detail::EdgeData copy = edge;
    EXPECT_EQ(copy, edge);
    EXPECT_NE(&copy.extras.Get(), &edge.extras.Get());
    // The same size is expected in every row, whichever field is set, since the box has room for
    // all of them.
    EXPECT_EQ(detail::BoxedPayloadBytes(EntityPayload{copy}), sizeof(detail::EdgeExtras));
    c.clear(edge);
    EXPECT_FALSE(edge.extras.Owns());
    EXPECT_EQ(edge, plainEdge);
    // The copy was made while the field was set and must keep it after the original is cleared.
    EXPECT_NE(copy, edge);
    // Clearing what is not set makes no box.
    c.clear(edge);
    EXPECT_FALSE(edge.extras.Owns());
  }

  struct FaceCase {
    const char* field;
    std::function<void(detail::FaceData&)> set, clear;
  };
  const std::vector<FaceCase> faceCases{
      {"material", [](auto& f) { f.SetMaterial(EntityId(5)); }, [](auto& f) { f.SetMaterial(std::nullopt); }},
      {"texture placement", [&](auto& f) { f.SetTexturePlacement(placement); },
       [](auto& f) { f.SetTexturePlacement(std::nullopt); }},
      {"plugin data", [&](auto& f) { f.SetPluginData(plugin); }, [](auto& f) { f.SetPluginData(nullptr); }},
      {"layer", [](auto& f) { f.SetLayer(EntityId(0)); }, [](auto& f) { f.SetLayer(std::nullopt); }},
  };
  const detail::FaceData plainFace{.loops = {EntityId(3)}, .hidden = true};
  for (const FaceCase& c : faceCases) {
    SCOPED_TRACE(c.field);
    detail::FaceData face = plainFace;
    c.set(face);
    EXPECT_TRUE(face.extras.Owns());
    EXPECT_NE(face, plainFace);
    const detail::FaceData copy = face;
    EXPECT_EQ(copy, face);
    c.clear(face);
    EXPECT_FALSE(face.extras.Owns());
    EXPECT_EQ(face, plainFace);
    EXPECT_NE(copy, face);
  }

  // Fields set together leave the box only when the last one goes.
  detail::EdgeData edge = plainEdge;
  edge.SetMaterial(EntityId(5));
  edge.SetLayer(EntityId(0));
  edge.SetMaterial(std::nullopt);
  EXPECT_TRUE(edge.extras.Owns());
  // Going from material 5 and layer 0 to layer 0 alone must keep the box. Code that dropped it on
  // any clear, or that read layer id 0 as unset, would lose the layer here.
  EXPECT_EQ(edge.Layer(), EntityId(0));
  edge.SetLayer(std::nullopt);
  EXPECT_FALSE(edge.extras.Owns());
}

// Edge and face plugin data is shared as one pointer: copies name the same map, and the map
// is freed with the last copy, however many threads copy and drop it.
TEST(EntityRecord, SharedPluginDataCopiesShareOneMapFreedWithTheLastCopy) {
  auto map = std::make_shared<const detail::PluginDataMap>(detail::PluginDataMap{{"maker", "ada"}});
  // A weak pointer watches the map without keeping it alive, so expired() tells exactly when the
  // last owner has gone.
  const std::weak_ptr<const detail::PluginDataMap> watch = map;
  {
    detail::EdgeData edge;
    // Moved, not copied: if the test's own map pointer stayed an owner, the map would outlive the
    // block and the last check would fail.
    edge.SetPluginData(std::move(map));
    detail::FaceData face;
    face.SetPluginData(edge.PluginData());
    EXPECT_TRUE(face.PluginData() == edge.PluginData());
    EXPECT_EQ(face.PluginData()->at("maker"), "ada");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      // Four threads make and drop 10,000 copies each, 40,000 in all, from one edge that none of
      // them changes. A lost update of the owner count could free the map too early or keep it for
      // good.
      threads.emplace_back([&edge] {
        for (int i = 0; i < 10'000; ++i) {
          const detail::SharedPluginData copy = edge.PluginData();
          if (copy->size() != 1) std::abort();
        }
      });
    }
    // The threads read edge by reference, so they must all have ended before its plugin data is
    // cleared.
    for (std::thread& thread : threads) thread.join();
    edge.SetPluginData(nullptr);
    EXPECT_FALSE(edge.PluginData());
    EXPECT_TRUE(edge.PluginData() == nullptr);
    // edge has let go but face still owns the map. It is freed when face leaves the block.
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_TRUE(watch.expired());
}

TEST(EntityRecord, HistoryEstimateCountsWhatABoxHoldsOnTheHeap) {
  const EntityRecord group = GroupRecord();
  const ContainerData& data = group.As<ContainerData>();
  // A lower bound, since the estimate may count more, such as the plugin data. It uses the name's
  // capacity, not its length, because capacity is what a string has room for.
  EXPECT_GE(detail::History::EstimateRecordBytes(group), sizeof(ContainerData) + data.name.capacity());
  const EntityRecord vertex{EntityKind::Vertex, 0, detail::VertexData{}};
  // A vertex payload lies inside the record itself and has no box, so it adds nothing.
  EXPECT_EQ(detail::History::EstimateRecordBytes(vertex), 0u);
}

// The group is built in SetUp, ahead of the test's own operation, so the test's Undo takes back
// its edits and leaves the group in place.
class BoxedPayloadEdits : public ::testing::Test, protected testing::ModelFixture {
 protected:
  void SetUp() override {
    group = NewGroup();
    Finish();
  }
  GroupIds group;
};

TEST_F(BoxedPayloadEdits, UndoOfAContainerEditRestoresItAndRedoRedoesIt) {
  // Copied by value. A reference into the table would follow the edits, and the comparison after
  // Undo would compare the record with itself.
  const ContainerData before = state().RecordAt(group.group).As<ContainerData>();
  ModelOperation op = Begin("edits");
  ASSERT_TRUE(detail::SetContainerName(state(), group.group, op.Serial(), "Renamed"));
  // Both edits carry the serial of one operation, so a single Undo must take back the name and the
  // transformation together.
  ASSERT_TRUE(detail::SetContainerTransformation(state(), group.group, op.Serial(), Affine::Rotation({0, 0, 1}, 1.0)));
  ASSERT_TRUE(op.Commit().has_value());
  const ContainerData after = state().RecordAt(group.group).As<ContainerData>();
  ASSERT_EQ(after.name, "Renamed");
  ASSERT_NE(after, before);

  ASSERT_TRUE(model.Undo().has_value());
  EXPECT_EQ(state().RecordAt(group.group).As<ContainerData>(), before);
  ASSERT_TRUE(model.Redo().has_value());
  EXPECT_EQ(state().RecordAt(group.group).As<ContainerData>(), after);
  // A second Undo checks that Redo left the step undoable, with the earlier payload still intact.
  ASSERT_TRUE(model.Undo().has_value());
  EXPECT_EQ(state().RecordAt(group.group).As<ContainerData>(), before);
}


// Edges and faces whose rare fields are set, through edits, undo, redo and copies: each step
// gives the records a model with the fields held in place gives.
class RareFieldEdits : public ::testing::Test, protected testing::ModelFixture {
 protected:
  // Copies every slot in id order, deleted ones included, so an index in the result is the
  // entity's id. The copies are deep and stay as they were through later edits.
  std::vector<EntityRecord> Records() {
    std::vector<EntityRecord> records;
    for (std::uint64_t id = 0; id < state().EntityCount(); ++id) records.push_back(state().RecordAt(EntityId(id)));
    return records;
  }
  // got may be longer than want: entities made and then undone keep their ids as deleted slots,
  // which the second loop checks. For a record that want has as deleted, just the flag and kind
  // are compared, not the payload. The size check returns from this helper alone, so the calling
  // test goes on after it fails.
  static void ExpectSameRecords(const std::vector<EntityRecord>& got, const std::vector<EntityRecord>& want) {
    ASSERT_GE(got.size(), want.size());
    for (std::size_t id = 0; id < want.size(); ++id) {
      EXPECT_EQ(got[id].kind, want[id].kind) << "entity " << id;
      EXPECT_EQ(got[id].IsDeleted(), want[id].IsDeleted()) << "entity " << id;
      if (!want[id].IsDeleted()) EXPECT_TRUE(got[id].Payload() == want[id].Payload()) << "entity " << id;
    }
    for (std::size_t id = want.size(); id < got.size(); ++id) EXPECT_TRUE(got[id].IsDeleted()) << "entity " << id;
  }
  // The reference points into the model's own record, so read it at once and do not hold it across
  // an edit or undo. Records() gives copies that last.
  const detail::EdgeData& EdgeAt(EntityId id) { return state().RecordAt(id).As<detail::EdgeData>(); }
  const detail::FaceData& FaceAt(EntityId id) { return state().RecordAt(id).As<detail::FaceData>(); }
};

TEST_F(RareFieldEdits, EditsUndoRedoAndCopiesCarryTheRareFields) {
  // The four sides of a unit square take different parts: edge 0 gets material, layer and plugin
  // data, edges 1 and 2 share the curve, and edge 3 stays plain.
  const std::vector<EntityId> edges = Polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  const EntityId face = FaceOver(edges);
  const EntityId paint = NewMaterial("Paint");
  const EntityId layer = NewLayer("Trim");
  const EntityId curve = NewCurve({edges[1], edges[2]});
  UvTransform placement;
  placement.m[6] = 0.25;
  const auto plugin = std::make_shared<const detail::PluginDataMap>(detail::PluginDataMap{{"maker", "ada"}});
  {
    // Sets the fields straight on the records, giving a starting state with all rare fields in use
    // before the public calls are tried.
    detail::MutationWriter w(state());
    auto& edge = w.Modify(edges[0]).As<detail::EdgeData>();
    edge.SetMaterial(paint);
    edge.SetLayer(layer);
    edge.SetPluginData(plugin);
    auto& data = w.Modify(face).As<detail::FaceData>();
    data.SetMaterial(paint);
    data.SetTexturePlacement(placement);
    data.SetPluginData(plugin);
    data.SetLayer(layer);
    w.Commit();
  }
  Finish();
  const std::vector<EntityRecord> built = Records();
  ASSERT_EQ(EdgeAt(edges[1]).Curve(), curve);
  ASSERT_FALSE(EdgeAt(edges[3]).extras.Owns());

  // Clearing fields through the public calls, then undo and redo.
  {
    ModelOperation op = Begin("clear");
    ASSERT_TRUE(Face(weak(), face).SetMaterial(op, std::nullopt).has_value());
    ASSERT_TRUE(Edge(weak(), edges[0]).SetLayer(op, std::nullopt).has_value());
    // Edge 3 had no extras, so this makes its box. Undo must bring back a payload equal to the
    // plain one, just as it must bring back the fields cleared above.
    ASSERT_TRUE(Edge(weak(), edges[3]).SetMaterial(op, Material(weak(), paint)).has_value());
    ASSERT_TRUE(op.Commit().has_value());
  }
  const std::vector<EntityRecord> cleared = Records();
  EXPECT_FALSE(FaceAt(face).Material());
  // Clearing the material must leave the face's other rare fields as they were.
  EXPECT_EQ(FaceAt(face).Layer(), layer);
  EXPECT_EQ(FaceAt(face).TexturePlacement(), placement);
  EXPECT_FALSE(EdgeAt(edges[0]).Layer());
  EXPECT_EQ(EdgeAt(edges[0]).Material(), paint);
  EXPECT_EQ(EdgeAt(edges[3]).Material(), paint);
  ASSERT_TRUE(model.Undo().has_value());
  ExpectSameRecords(Records(), built);
  ASSERT_TRUE(model.Redo().has_value());
  ExpectSameRecords(Records(), cleared);
  // Back to the built state before copying. Without this, edge 3 would still be painted and its
  // copy would be counted as a second painted edge.
  ASSERT_TRUE(model.Undo().has_value());

  // A copy of the face with its edges keeps every rare field; the curve goes to the copy's own.
  std::vector<DrawingElement> elements{Face(weak(), face)};
  for (EntityId e : edges) elements.push_back(Edge(weak(), e));
  std::vector<DrawingElement> copies;
  {
    ModelOperation op = Begin("copy");
    auto made = model.RootContext().CopyEntities(op, elements, cgmath::Affine3<double>::Translation({5, 0, 0}));
    ASSERT_TRUE(made.has_value());
    copies = *made;
    ASSERT_TRUE(op.Commit().has_value());
  }
  // The checks in the loop run just for the kinds found, so the counts are what proves that copies
  // were there to check.
  int faces = 0, painted = 0, curved = 0;
  std::optional<EntityId> copiedCurve;
  for (const DrawingElement& copy : copies) {
    ConstRecordRef record = state().RecordAt(copy.Id());
    if (const auto* data = record.If<detail::FaceData>()) {
      ++faces;
      EXPECT_EQ(data->Material(), paint);
      EXPECT_EQ(data->Layer(), layer);
      EXPECT_TRUE(data->TexturePlacement().has_value());
      ASSERT_TRUE(data->PluginData());
      EXPECT_EQ(*data->PluginData(), *plugin);
    } else if (const auto* edge = record.If<detail::EdgeData>()) {
      // Among the source edges only edge 0 has a material now, so this picks out its copy.
      if (edge->Material()) {
        ++painted;
        EXPECT_EQ(edge->Material(), paint);
        EXPECT_EQ(edge->Layer(), layer);
        ASSERT_TRUE(edge->PluginData());
        EXPECT_EQ(*edge->PluginData(), *plugin);
      }
      if (edge->Curve()) {
        ++curved;
        // The copied edges must name a new curve. Pointing at the original would tie the copy to
        // the source's edges.
        EXPECT_NE(edge->Curve(), curve);
        // The first curved copy sets the id and the second must match it, so both edges belong to
        // one new curve and not to one each.
        if (copiedCurve) EXPECT_EQ(edge->Curve(), copiedCurve);
        copiedCurve = *edge->Curve();
      }
    }
  }
  EXPECT_EQ(faces, 1);
  EXPECT_EQ(painted, 1);
  // Edges 1 and 2 were on the curve. Edge 3 adds to neither count, being without material and
  // curve.
  EXPECT_EQ(curved, 2);
  ASSERT_TRUE(model.Undo().has_value());
  // The copies' slots remain after Undo, so Records() is longer than built here, and the extra
  // ones must all be deleted.
  ExpectSameRecords(Records(), built);
}

}  // namespace
}  // namespace model
