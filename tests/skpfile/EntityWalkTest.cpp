// The entity walk and the definition, layer and material-name scans, one table per rule.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "skpfile/src/entities/EntityWalk.h"
#include "skpfile/src/records/Tlv.h"
#include "skpfile/src/scans/DefinitionScans.h"
#include "support/RecordWriter.h"

namespace {

using namespace skptest;
using namespace skpfile;

// The nodes die with this function and the caller's bytes at the end of its statement, so the
// returned builder can be read later only for values it holds itself.
GeometryBuilder Walk(const Bytes& records) {
  const auto nodes = parse_tlv(records, 0, records.size());
  GeometryBuilder g;
  walk_entities(nodes, g);
  return g;
}

// The search looks through a record's direct children before it goes deeper, then takes whole
// subtrees in order. In C409 { D007 { id 1 }, id 2 } the answer is therefore 2, while with ids 1
// and 2 in two D007 subtrees it is 1, even though 1 lies a level deeper.
TEST(EntityWalk, EntityIds) {
  struct Case {
    const char* name;
    Bytes record;
    std::optional<std::int64_t> id;
  };
  // In the overrunning row the inner DE05 header declares a length of 9 with one byte left, so the
  // wrapper yields no id. An empty DE05 is passed over and the search goes on, which gives 5.
  const Case cases[] = {
      {"DE05 child", Node("C409", {IdRecord(42)}), 42},
      {"DC05 wrapper", Node("C409", {WrappedId(7)}), 7},
      {"overrunning wrapper is not an id", Node("C409", {Record("DC05", {0xDE, 0x05, 9, 0, 0, 0, 1})}),
       std::nullopt},
      {"direct children before deeper ones",
       Node("C409", {Node("D007", {IdRecord(1)}), IdRecord(2)}), 2},
      {"first child's subtree before the second's",
       Node("C409", {Node("D007", {Node("9411", {IdRecord(1)})}), Node("D007", {IdRecord(2)})}), 1},
      {"empty DE05 does not count", Node("C409", {Record("DE05", {}), Node("D007", {IdRecord(5)})}), 5},
      {"none", Node("C409", {Record("0000", {})}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto nodes = parse_tlv(c.record, 0, c.record.size());
    EXPECT_EQ(find_entity_id(nodes[0]), c.id);
  }
}

TEST(EntityWalk, VerticesEdgesAndArcs) {
  // A coordinate is an 8-byte double, so a point needs 24 bytes: the 16-byte record leaves vertex
  // 1 without an entry, and the 32-byte one gives vertex 2 the values 1, 2, 3.
  const GeometryBuilder g = Walk(Cat({
      Node("C409", {WrappedId(1), Record("C509", Doubles({1, 2}))}),           // 16 bytes: skipped
      Node("C409", {WrappedId(2), Record("C509", Doubles({1, 2, 3, 4}))}),     // 32: first three
      Vertex(3, {1, 1, 1}), Vertex(3, {2, 2, 2}),                              // later wins
      Node("B80B", {WrappedId(10), Record("B90B", U32(1))}),                   // no end vertex
      Edge({.id = 11, .start = 1, .end = 2, .flags = 0x05, .curve = 0}),
      Node("B80B", {WrappedId(12), Record("BB0B", U32(0))}),                   // curve 0: none
      Node("B80B", {WrappedId(13), Record("BB0B", U32(77))}),
      ArcCurve(20, std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}),
      Node("F401", {Vertex(4, {4, 4, 4})}),                                    // found inside
  }));
  EXPECT_FALSE(g.vertices.contains(1));
  EXPECT_EQ(g.vertices.at(2), (Xyz{1, 2, 3}));
  EXPECT_EQ(g.vertices.at(3), (Xyz{2, 2, 2}));
  EXPECT_EQ(g.vertices.at(4), (Xyz{4, 4, 4}));
  EXPECT_EQ(g.edges.at(10).start_vertex, 1u);
  // Edge 10 has a start record and no end record. It is still stored, with the end left unset
  // rather than set to 0.
  EXPECT_FALSE(g.edges.at(10).end_vertex);
  EXPECT_EQ(g.edge_flags.at(11), 5u);
  EXPECT_FALSE(g.edge_curves.contains(12));
  EXPECT_EQ(g.edge_curves.at(13), 77u);
  // Input value i sits at index i, so the expected list shows which positions are kept: 6 and 13
  // are left out, and 16 doubles become 14.
  const std::array<double, 14> arc = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 14, 15};
  EXPECT_EQ(g.arc_curves.at(20), arc);
}

TEST(EntityWalk, IdsInAnyOrderAndTheLaterRecordWins) {
  // Vertices 2 and 9 and edge 30 come twice with other ids in between, so a rule that compared a
  // record just with the one before it would fail here.
  const GeometryBuilder g = Walk(Cat({
      Vertex(9, {9, 0, 0}), Vertex(2, {2, 0, 0}), Vertex(9, {9, 1, 0}), Vertex(5, {5, 0, 0}),
      Vertex(1, {1, 0, 0}), Vertex(2, {2, 1, 0}), Vertex(10, {10, 0, 0}),
      Edge({.id = 30, .start = 1, .end = 2}), Edge({.id = 20, .start = 2, .end = 5}),
      Edge({.id = 30, .start = 5, .end = 9}),
  }));
  // Comparing the whole map also proves that no extra vertex is stored: seven records leave five
  // ids.
  const std::map<std::int64_t, Xyz> vertices = {
      {1, {1, 0, 0}}, {2, {2, 1, 0}}, {5, {5, 0, 0}}, {9, {9, 1, 0}}, {10, {10, 0, 0}}};
  EXPECT_EQ(g.vertices, vertices);
  ASSERT_EQ(g.edges.size(), 2u);
  EXPECT_EQ(g.edges.at(20).start_vertex, 2u);
  EXPECT_EQ(g.edges.at(30).start_vertex, 5u);
  EXPECT_EQ(g.edges.at(30).end_vertex, 9u);
}

TEST(EntityWalk, Faces) {
  // m1 starts with 1 and m2 with 9, so the first element tells which matrix landed on which side
  // of the face.
  const std::vector<double> m1 = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const std::vector<double> m2 = {9, 8, 7, 6, 5, 4, 3, 2, 1};
  const Bytes halfUse = Record("A00F", Record("A10F", U32(5)));  // no direction
  const GeometryBuilder g = Walk(Cat({
      Face({.id = 1, .loops = {{{5, true}}}, .back = 9, .hidden = true}),
      Record("AC0D", Cat({WrappedId(2), Record("AE0D", Cat({Record("9411", halfUse),
                                                          Record("9411", EdgeUse(6, false))}))})),
      Face({.id = 3, .loops = {{{1, false}}}, .extraAttributes = TexturePath(m1, m2)}),
      Face({.id = 4, .loops = {{{1, false}}},
            .extraAttributes = Cat({TexturePath(m1, m2), Record("DC05", Record("DD05", {}))})}),
      Face({.id = 5, .loops = {{{1, false}}}, .layer = 300}),
  }));
  const RawFace& f1 = g.faces.at(1);
  // The true in {5, true} marks a reversed use, which is stored as direction -1.
  EXPECT_EQ(f1.loops[0][0].direction, -1);
  EXPECT_EQ(f1.back_material, 9u);
  EXPECT_TRUE(f1.flag);
  ASSERT_EQ(g.faces.at(2).loops.size(), 1u);  // the loop of a half use is dropped
  EXPECT_EQ(g.faces.at(2).loops[0][0].edge_id, 6);
  ASSERT_TRUE(g.faces.at(3).front_texture_matrix);
  EXPECT_EQ((*g.faces.at(3).back_texture_matrix)[0], 9.0);
  EXPECT_FALSE(g.faces.at(4).front_texture_matrix);  // a later DC05 without the path empties both
  EXPECT_FALSE(g.faces.at(4).back_texture_matrix);
  // 300 does not fit in one byte, so a reader that took a single byte would give another id. The
  // layer id is kept as decimal text.
  EXPECT_EQ(g.faces.at(5).layer_id, "300");
}

TEST(EntityWalk, InstancesAndGuides) {
  // Sixteen doubles are written, but the instance keeps the first 13, so the three 99s must not
  // reach it.
  Bytes longTransform = Doubles({1, 0, 0, 0, 1, 0, 0, 0, 1, 4, 5, 6, 1, 99, 99, 99});
  const GeometryBuilder g = Walk(Cat({
      Instance({.id = 1, .definition = 7, .name = "a", .material = 3, .layer = 12, .hidden = true,
                .guid = Bytes(16, 0x0F)}),
      Record("6419", Cat({Record("6719", U32(8)), Record("6619", longTransform)})),  // no id
      ConstructionLine({0, 0, 0}, {1, 0, 0}, 1e20, 2.5),
      ConstructionLine({0, 0, 0}, {0, 1, 0}, -3, std::nan("")),
      ConstructionPoint({7, 8, 9}),
  }));
  ASSERT_EQ(g.instances.size(), 2u);
  EXPECT_EQ(g.instances[0].guid, "0F0F0F0F0F0F0F0F0F0F0F0F0F0F0F0F");
  EXPECT_EQ(g.instances[0].material_id, 3u);
  EXPECT_EQ(g.instances[0].layer_id, "12");
  EXPECT_TRUE(g.instances[0].flag);
  // An instance without an id is kept with the id unset, whereas the definition scan drops a
  // definition without one.
  EXPECT_FALSE(g.instances[1].id);
  EXPECT_EQ(g.instances[1].transform.size(), 13u);
  EXPECT_EQ(g.instances[1].records.size(), 2u);
  ASSERT_EQ(g.construction_lines.size(), 2u);
  EXPECT_FALSE(g.construction_lines[0].start);  // 1e20 is unbounded
  // The two bounds are distances from the point along the direction: 2.5 along x ends at (2.5, 0,
  // 0), and -3 along y starts at (0, -3, 0). A bound that is NaN is left unset, like the 1e20 one.
  EXPECT_EQ(g.construction_lines[0].end, (Xyz{2.5, 0, 0}));
  EXPECT_EQ(g.construction_lines[1].start, (Xyz{0, -3, 0}));
  EXPECT_FALSE(g.construction_lines[1].end);
  EXPECT_EQ(g.construction_points, std::vector<Point3>{(Xyz{7, 8, 9})});
}

TEST(EntityWalk, NineByteIdThrows) {
  // Nine bytes do not fit the 64-bit id type. The walk must throw instead of cutting the id, since
  // a shortened id could match another entity.
  const Bytes md = Node("C409", {IdRecord(1, 9), Record("C509", Point({0, 0, 0}))});
  const auto nodes = parse_tlv(md, 0, md.size());
  GeometryBuilder g;
  EXPECT_THROW(walk_entities(nodes, g), std::overflow_error);
}

TEST(DefinitionScans, LayersMaterialsDefinitions) {
  const Bytes md = Node("F401", {
      Layers({{7, "Walls", 1}, {8, "Walls", 2}}),                       // same name: later flag
      Record("993A", Record("8C3C", Cat({Record("8D3C", Text("Roof")), Record("8E3C", {1})}))),
      Record("993A", Record("8C3C", Cat({Record("DC05", U32(42)), Record("8D3C", Text("Plain"))}))),
      MaterialId(4, "Brick"), Node("C832", {WrappedId(5), Record("CC32", {})}),
      Definition({.id = 100, .name = "Group", .kind = 1}),
      Definition({.id = 101, .name = "Image", .kind = 2, .facesCamera = true}),
      Record("7C15", Cat({Record("7E15", Text("no id")), Definition({.id = 102, .kind = 0})})),
  });
  const auto nodes = parse_tlv(md, 0, md.size());
  // Names are keyed by layer id but the hidden flags by layer name, so layers 7 and 8 share one
  // flag and the last record decides it.
  std::map<std::int64_t, std::string> layers;
  std::map<std::string, bool> hidden;
  std::map<std::int64_t, std::string> materials;
  std::map<std::int64_t, RawDefinition> definitions;
  scan_layers(nodes, layers, hidden);
  scan_material_ids(nodes, materials);
  scan_definitions(nodes, definitions);
  EXPECT_EQ(layers.at(7), "Walls");
  EXPECT_FALSE(hidden.at("Walls"));  // byte 02 of the later one
  EXPECT_TRUE(hidden.at("Roof"));    // no id, still a flag
  EXPECT_EQ(layers.at(42), "Plain"); // a plain 4-byte id
  EXPECT_EQ(materials.at(4), "Brick");
  EXPECT_EQ(materials.at(5), "");
  // Kind 1 sets is_group and kind 2 sets kind_two; kind 0, used by definition 102, is not a group.
  EXPECT_TRUE(definitions.at(100).is_group);
  EXPECT_FALSE(definitions.at(100).kind_two);
  EXPECT_TRUE(definitions.at(101).kind_two);
  EXPECT_TRUE(definitions.at(101).faces_camera);
  EXPECT_FALSE(definitions.at(102).is_group);
  EXPECT_EQ(definitions.size(), 3u);  // the one without an id is dropped, its nested one kept
}

}  // namespace
