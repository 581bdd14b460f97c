// Vertex and instance scans, pages and cameras, and the dimension scan.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "skpfile/src/records/BinaryRead.h"
#include "skpfile/src/records/Tlv.h"
#include "skpfile/src/scans/DimensionScan.h"
#include "skpfile/src/scans/PageScan.h"
#include "skpfile/src/scans/PositionScans.h"
#include "support/RecordWriter.h"

namespace {

using namespace skptest;
using namespace skpfile;

// Returns the first node of the parsed sequence. at(0) throws when the bytes yield no record, and
// any record after the first is ignored, so the scans below wrap their input in one outer record.
TlvNode Tree(const Bytes& bytes) { return parse_tlv(bytes, 0, bytes.size()).at(0); }

TEST(PositionScans, VerticesAndComposedTransforms) {
  VertexPositions positions;
  // The scan adds to the map it is given. Ids become keys as the hex of their four bytes in stored
  // order, so id 1 is "01000000". Four points go in but only two entries come out: id 1 appears
  // twice, and the C409 record without a DC05 has no id to file its point under.
  scan_vertex_positions(Tree(Node("F401", {Vertex(1, {1, 1, 1}), Vertex(1, {2, 2, 2}),
                                           Node("C409", {Record("C509", Point({3, 3, 3}))}),
                                           Node("C409", {Record("DC05", {1, 2, 3, 4}), Record("C509", Point({4, 4, 4}))})})),
                        positions);
  EXPECT_EQ(positions.at("01000000"), (Xyz{2, 2, 2}));  // later wins
  EXPECT_EQ(positions.at("01020304"), (Xyz{4, 4, 4}));
  EXPECT_EQ(positions.size(), 2u);

  // Thirteen numbers: nine for the linear part, three for the translation and a last one that
  // scales the rest. The inner transform turns as well as moves, so composing in the wrong order
  // would turn the outer shift of 10 and could not give the translation (10, 5, 0) expected below.
  const std::vector<double> outer = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 0, 0, 1};
  const std::vector<double> inner = {0, -1, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 1};
  const std::vector<double> doubled = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3, 2};
  InstanceTransforms transforms;
  scan_instance_transforms(
      Tree(Node("F401", {Instance({.id = 1, .transform = outer,
                                   .inside = Instance({.id = 2, .transform = inner})}),
                         Instance({.id = 3}), Instance({.id = 4, .transform = doubled}),
                         Record("6419", Cat({Record("6619", Doubles(outer)),
                                             Instance({.id = 5})}))})),  // no key, passes it down
      transforms);
  EXPECT_EQ(transforms.at("02000000"), (std::vector<double>{0, -1, 0, 1, 0, 0, 0, 0, 1, 10, 5, 0, 1}));
  // An instance without a transform, under no parent that has one, is still recorded, with an
  // empty vector. If it were left out, at() would throw.
  EXPECT_TRUE(transforms.at("03000000").empty());
  // The last number, 2, is multiplied into the others and becomes 1: the diagonal 1 turns into 2
  // and the translation (1, 2, 3) into (2, 4, 6). This happens even with no parent to compose
  // with.
  EXPECT_EQ(transforms.at("04000000"), (std::vector<double>{2, 0, 0, 0, 2, 0, 0, 0, 2, 2, 4, 6, 1}));
  EXPECT_EQ(transforms.at("05000000"), outer);
}

TEST(PositionScans, PositionsMatchAMapOfLastValues) {
  // Ids in no order, repeated, with look-ups between the additions: every look-up sees the
  // last value given for an id, as a map assigned in the same order would.
  VertexPositions positions;
  std::map<std::string, Xyz> expected;
  // A fixed seed gives the same ids on each run. The arithmetic relies on unsigned 32-bit
  // wrap-around, which the language defines.
  std::uint32_t state = 12345;
  for (int i = 0; i < 3000; ++i) {
    state = state * 1103515245u + 12345u;
    // One full byte and three bits allow at most 256 * 8 = 2048 different ids, so 3000 additions
    // must repeat some of them.
    const std::string id = to_hex(std::vector<std::uint8_t>{static_cast<std::uint8_t>(state >> 24),
                                                            static_cast<std::uint8_t>(state >> 16 & 7)});
    const Xyz value{double(i), double(state % 97), 1};
    positions.set(id, value);
    expected[id] = value;
    // Looking up between additions, at 0, 500 and so on to 2500, checks that a find does not spoil
    // later calls to set, and that it sees values added since the previous find.
    if (i % 500 == 0) {
      ASSERT_NE(positions.find(id), nullptr);
      EXPECT_EQ(*positions.find(id), value);
    }
  }
  EXPECT_EQ(positions.size(), expected.size());
  for (const auto& [id, value] : expected) EXPECT_EQ(positions.at(id), value) << id;
  // "ZZ" holds no hex digits, so no generated id can equal it. find reports an absent id with
  // null, at with an exception.
  EXPECT_EQ(positions.find("ZZ"), nullptr);
  EXPECT_THROW((void)positions.at("ZZ"), std::out_of_range);
}

TEST(PageScan, PagesAndCameras) {
  // The selected id, 28002, comes first and the pages follow under two 28001 entries, one with
  // several pages and one with a single page. The result must join both in order: a, b, the page
  // of defaults, then c.
  const Bytes pages = Record("0702", Keyed(28000, KeyedList({
      Keyed(28002, {0x01}),
      Keyed(28001, Cat({Page({.name = "a", .id = {0x01}}), Page({.name = "b", .id = {0x01}}),
                        Keyed(29000, {}), Keyed(29000, Keyed(29005, {1}))})),
      Keyed(28001, Page({.name = "c", .id = {0x02},
                         .camera = CameraSpec{.target = Xyz{1, 2, 3}, .fov = 60, .parallelByte = 1},
                         .hiddenRun = Bytes{2, 0x2A, 0, 1, 7, 0, 5}})),
  })));
  const TlvNode node = Tree(pages);
  const auto result = scan_pages(&node);
  ASSERT_EQ(result.size(), 4u);  // the empty page adds none; the unknown key gives defaults
  EXPECT_TRUE(result[0].selected);
  EXPECT_TRUE(result[1].selected);  // both equal the selected id
  EXPECT_EQ(result[2].name, "");
  EXPECT_EQ(result[2].field_of_view, 35.0);
  EXPECT_FALSE(result[3].selected);
  EXPECT_FALSE(result[3].eye);
  EXPECT_EQ(result[3].target, (Xyz{1, 2, 3}));
  // Parallel is the zero value of this byte, so the 1 given above means false.
  EXPECT_FALSE(result[3].parallel);
  EXPECT_EQ(result[3].field_of_view, 60.0);
  // Each id is a length byte followed by that many bytes, lowest first: 2, 2A 00 gives 42 and 1,
  // 07 gives 7. The closing 0 and 5 add no id.
  EXPECT_EQ(result[3].hidden_layers, (std::vector<std::uint64_t>{42, 7}));
  EXPECT_TRUE(scan_pages(nullptr).empty());

  struct Case {
    const char* name;
    Bytes value;
    bool parallel;
    double fov;
    bool eye;
  };
  // A value too short for its type leaves the default: 4 bytes for the 8 of a double, 23 for the
  // 24 of a point. In the malformed list one stray byte after a complete eye discards the whole
  // list, eye included.
  const Case cameras[] = {
      {"parallel byte 0", Keyed(13506, {0}), true, 35.0, false},
      {"parallel byte 1", Keyed(13506, {1}), false, 35.0, false},
      {"empty parallel", Keyed(13506, {}), false, 35.0, false},
      {"short fov", Keyed(13508, {1, 2, 3, 4}), false, 35.0, false},
      {"short eye", Keyed(13501, Bytes(23, 0)), false, 35.0, false},
      {"malformed list", Cat({Keyed(13501, Point({1, 1, 1})), Bytes{1}}), false, 35.0, false},
      {"eye", Keyed(13501, Point({1, 1, 1})), false, 35.0, true},
  };
  for (const Case& c : cameras) {
    SCOPED_TRACE(c.name);
    const RawCamera camera = decode_camera(c.value);
    EXPECT_EQ(camera.parallel, c.parallel);
    EXPECT_EQ(camera.field_of_view, c.fov);
    EXPECT_EQ(camera.eye.has_value(), c.eye);
  }
  // A length of nine bytes cannot fit a 64-bit id, so this throws, whereas the run below, cut
  // short, does not.
  const Bytes wide = Record("0702", Keyed(28000, Keyed(28001, Page({.name = "w", .hiddenRun = Cat({Bytes{9}, Bytes(9, 1)})}))));
  const TlvNode wideNode = Tree(wide);
  EXPECT_THROW((void)scan_pages(&wideNode), std::overflow_error);
  // The length says 3 but two bytes remain. The page is kept and its hidden layers stay empty.
  const Bytes truncated = Record("0702", Keyed(28000, Keyed(28001, Page({.name = "t", .hiddenRun = {3, 1, 2}}))));
  const TlvNode truncatedNode = Tree(truncated);
  EXPECT_TRUE(scan_pages(&truncatedNode).at(0).hidden_layers.empty());
}

TEST(DimensionScan, CandidatesAndPoints) {
  const VertexPositions positions = {{"01000000", {1, 2, 3}}};
  // The first instance only moves points, by (10, 20, 30), so vertex (1, 2, 3) seen through it is
  // (11, 22, 33).
  const InstanceTransforms transforms = {
      {"AABBCCDD", {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 20, 30, 1}}, {"EE000000", {}}};
  const Bytes instance = {0xAA, 0xBB, 0xCC, 0xDD};
  struct Case {
    const char* name;
    Bytes bytes;
    std::vector<std::pair<Xyz, Xyz>> dimensions;
  };
  const Bytes stored = Dimension(StoredPoint({5, 5, 5}), VertexPoint(U32(1)));
  // A point that names an instance falls back to the untransformed vertex when the path is cut
  // short (length 4, three bytes) or the transform is empty. A vertex without a position drops the
  // whole dimension instead. The last cases place lead bytes where no record can be read, which
  // must neither add a dimension nor hide the real one.
  const Case cases[] = {
      {"stored and vertex", stored, {{{5, 5, 5}, {1, 2, 3}}}},
      {"through an instance", Dimension(VertexPoint(U32(1), instance), VertexPoint(U32(1))),
       {{{11, 22, 33}, {1, 2, 3}}}},
      {"instance path too short",
       Dimension(Keyed(21000, Keyed(21003, Keyed(21500, KeyedList({Keyed(21501, U32(1)), Keyed(21502, {4, 0xAA, 0xBB, 0xCC})})))),
                 VertexPoint(U32(1))),
       {{{1, 2, 3}, {1, 2, 3}}}},
      {"instance with an empty transform", Dimension(VertexPoint(U32(1), {0xEE, 0, 0, 0}), VertexPoint(U32(1))),
       {{{1, 2, 3}, {1, 2, 3}}}},
      {"missing vertex drops it", Dimension(VertexPoint(U32(9)), VertexPoint(U32(1))), {}},
      {"lead near the end", Bytes{0, 0, 0xCC, 0x5B, 1, 0}, {}},
      {"inner lead bytes fail their checks", Cat({stored, Bytes{0xCC, 0x5B, 0, 0, 0, 0}}),
       {{{5, 5, 5}, {1, 2, 3}}}},
      {"a first lead byte alone before the lead", Cat({Bytes{0xCC, 0xCC}, stored, Bytes{0xCC}}),
       {{{5, 5, 5}, {1, 2, 3}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = scan_dimensions(c.bytes, positions, transforms);
    ASSERT_EQ(found.size(), c.dimensions.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].start, c.dimensions[i].first);
      EXPECT_EQ(found[i].end, c.dimensions[i].second);
    }
  }
  // Length 39 is refused, 40 parsed: pad the same payload to both lengths.
  const Bytes payload = Cat({Keyed(23501, StoredPoint({1, 1, 1})), Keyed(23502, StoredPoint({2, 2, 2}))});
  ASSERT_GE(payload.size(), 40u);
  // 23503 gets 16 bytes, too few for the three doubles of a point, so it stays unset. 23506 gets
  // four of a double's eight and compares equal to 0.0.
  const Bytes values = Cat({Keyed(23503, Bytes(16, 0)), Keyed(23504, Point({7, 8, 9})), Keyed(23506, Bytes(4, 0))});
  const auto one = scan_dimensions(Record("CC5B", Cat({payload, values})), positions, transforms);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_FALSE(one[0].vector_23503);
  EXPECT_EQ(one[0].vector_23504, (Xyz{7, 8, 9}));
  EXPECT_EQ(one[0].scalar_23506, 0.0);
  const Bytes small = Cat({Keyed(23501, Keyed(21000, Keyed(21001, U32(1)))), Keyed(23502, {})});
  // The 6 is the header of the filler entry itself. small takes 28 bytes, so 39 - 28 - 6 = 5
  // filler bytes. If small grew past 33 bytes, this unsigned subtraction would wrap to a huge
  // size.
  Bytes at39 = Cat({small, Keyed(1, Bytes(39 - small.size() - 6, 0))});
  ASSERT_EQ(at39.size(), 39u);
  EXPECT_TRUE(scan_dimensions(Record("CC5B", at39), positions, transforms).empty());
}

}  // namespace
