// The legacy record reader: bounded reads, strings, object references, back-references
// behind skipped objects, the geometry records and edge registration.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "skpfile/src/legacy/Archive.h"
#include "skpfile/src/legacy/LegacyGeometry.h"
#include "support/AllocationProbe.h"
#include "support/LegacyArchives.h"

namespace {

using namespace skptest;
using skpfile::V;
using skpfile::detail::Archive;
using skpfile::detail::EntityFlags;
using skpfile::detail::ObjectRef;

// A string's length is counted in UTF-16 units and takes one of three forms. The texts cover each
// form and one to three bytes of UTF-8 per unit.
TEST(LegacyStrings, LengthFormsAndUnits) {
  struct Case {
    std::u16string text;
    std::string utf8;
  };
  // 300 does not fit into the single length byte, and 70000 below does not fit into 16 bits
  // either, so each text forces the next longer form.
  const std::u16string long_text(300, u'a');
  const std::u16string huge_text(70000, u'b');
  const Case cases[] = {
      {u"", ""},
      {u"Layer0", "Layer0"},
      {u"\u00e9", "\xC3\xA9"},
      {u"\u20ac", "\xE2\x82\xAC"},
      {u"\xD83D\xDE00", "\xED\xA0\xBD\xED\xB8\x80"},  // halves encoded on their own
      {long_text, std::string(300, 'a')},               // FF then a u16 length
      {huge_text, std::string(70000, 'b')},             // FF, FFFF, then a u32 length
  };
  for (const Case& c : cases) {
    LegacyWriter w(5);
    w.String(c.text);
    Archive a = ArchiveOf(w);
    EXPECT_EQ(Read(a.read_string()), c.utf8);
    // Checks that the length form was consumed completely, which the text alone would not show for
    // an empty string.
    EXPECT_EQ(a.cursor, w.bytes().size());
  }
}

// Two kinds of failure are kept apart by exception type: runtime_error for bytes that are no
// string record, and out_of_range for a record that stops too early.
TEST(LegacyStrings, DamagedRecordsFailWithoutAllocating) {
  EXPECT_EQ(FailureOf<std::runtime_error>([] {
              // The third byte should be FF for the marker to be complete.
              const Bytes b{0xFF, 0xFE, 0x00, 0x01};
              Archive a(b, 5);
              return a.read_string();
            }),
            "expected legacy string record");
  struct Case {
    const char* what;
    Bytes bytes;
    std::string message;
  };
  const Case cases[] = {
      {"no length byte", {0xFF, 0xFE, 0xFF}, "legacy archive truncated"},
      {"short u16 length", {0xFF, 0xFE, 0xFF, 0xFF, 0x01}, "binary read exceeds buffer"},
      {"units past the end", {0xFF, 0xFE, 0xFF, 0x02, 0x41, 0x00}, "legacy archive truncated"},
      {"2^32-1 units", Cat({Bytes{0xFF, 0xFE, 0xFF, 0xFF}, U16(0xFFFF), U32(0xFFFFFFFF), U16(0x41)}),
       "legacy archive truncated"},
  };
  for (const Case& c : cases) {
    // Set up before the read. The last case claims 2^32-1 units, about 8 GiB, with a single unit
    // present, so the length has to be compared with the bytes left before memory is taken for it.
    testing_support::AllocationProbe probe;
    EXPECT_EQ(FailureOf<std::out_of_range>([&] {
                Archive a(c.bytes, 5);
                return a.read_string();
              }),
              c.message)
        << c.what;
    EXPECT_LT(probe.Largest(), 4096u) << c.what;
  }
}

// File references count objects that the reader skipped, while the slot table does not. Resolving
// a reference subtracts the sizes of the reserved ranges that lie before it.
TEST(LegacyReferences, BackReferencesBehindReservedRanges) {
  const Bytes none;
  Archive a(none, 5);
  // Every slot from 1 to 30 holds a vertex, so a result can be told by its slot number and class
  // name.
  for (std::uint64_t s = 1; s <= 30; ++s) {
    a.slots[s] = {false, "CVertex", std::make_shared<V>()};
  }
  a.slots[5].is_class = true;
  // Slots 10 to 12 of the file belong to skipped objects. Reference 9 is unchanged, 10 and 12 fall
  // inside the range and have no object, and 13 becomes 13 - 3 = 10.
  a.reserved = {{10, 3}};
  struct Case {
    std::uint64_t raw;
    std::string class_name;
    std::uint64_t slot;
  };
  for (const Case& c : {Case{9, "CVertex", 9}, Case{10, "reserved", 10}, Case{12, "reserved", 12},
                        Case{13, "CVertex", 10}}) {
    const ObjectRef r = Read(a.resolve_backref(c.raw));
    EXPECT_EQ(r.class_name, c.class_name) << c.raw;
    EXPECT_EQ(r.slot, c.slot) << c.raw;
    EXPECT_EQ(r.object == nullptr, c.class_name == "reserved") << c.raw;
  }
  // With two ranges in front, both are subtracted: 25 - 3 - 2 = 20.
  a.reserved = {{10, 3}, {20, 2}};
  EXPECT_EQ(Read(a.resolve_backref(25)).slot, 20u);
  // Slot 5 was marked as a class above, and a back-reference may name objects only.
  EXPECT_EQ(FailureOf<std::runtime_error>([&] { return a.resolve_backref(5); }),
            "legacy backref to class");
  // 37 becomes 32, which the table does not hold but which lies below the limit, so it resolves to
  // an entry without an object. 45 becomes 40, which is no longer below the limit, and fails.
  a.premodel_limit = 40;
  const ObjectRef early = Read(a.resolve_backref(37));
  EXPECT_EQ(early.class_name, "premodel");
  EXPECT_EQ(early.object, nullptr);
  EXPECT_EQ(FailureOf<std::runtime_error>([&] { return a.resolve_backref(45); }),
            "legacy backref to unknown slot");
}

TEST(LegacyReferences, ClassTags) {
  struct Case {
    const char* what;
    Bytes bytes;
    bool expect_vertex;
    std::string failure;  ///< empty when the read succeeds
  };
  // 40 bytes is the longest name accepted. It gets as far as the search for a reader and fails
  // there, while 41 bytes fail on the length.
  const std::string name40 = "CVertex" + std::string(33, 'x');
  // A full declaration tag: FFFF, schema 1, the name's length and the name. It takes one slot for
  // the class and the next for the object.
  const auto declare = [](const std::string& name) {
    Bytes b = Cat({U16(0xFFFF), U16(1), U16(static_cast<std::uint16_t>(name.size()))});
    b.insert(b.end(), name.begin(), name.end());
    return b;
  };
  const Bytes point = Doubles({1, 2, 3});
  const Case cases[] = {
      {"null", U16(0), false, ""},
      {"class name of 40 bytes", declare(name40), false, "no legacy reader for " + name40},
      {"class name of 41 bytes", declare(name40 + "y"), false, "implausible legacy class name"},
      {"unknown class slot, expected", Cat({U16(0x8003), point}), true, ""},
      {"unknown class slot, big tag", Cat({U16(0x7FFF), U32(0x80000003), point}), true, ""},
      {"unknown class slot, no expectation", Cat({U16(0x8003), point}), false,
       "unknown legacy class slot"},
      {"class ref to an object", Cat({declare("CVertex"), point, U16(0x8002)}), false,
       "class ref points to object"},
  };
  for (const Case& c : cases) {
    // In version 3 a vertex is just its three coordinates, with no entity base in front, so the
    // bytes above can be kept this short.
    Archive a(c.bytes, 3);
    // The text of the case steers the test here and again in the lambda below. Rewording a case
    // can change what it runs.
    const bool expect = std::string(c.what).find("no expectation") == std::string::npos;
    ObjectRef r;
    const auto read = [&]() -> skpfile::detail::LegacyResult<> {
      auto first = a.read_class_tag(r, expect ? skpfile::detail::Expect("CVertex") : skpfile::detail::ExpectedClass{});
      // One case needs two reads. The first declares CVertex in slot 1 and reads the vertex into
      // slot 2; the second reads tag 8002, which asks for a class in slot 2 and finds the object.
      if (!first || std::string(c.what) != "class ref to an object") return first;
      return a.read_class_tag(r, {});
    };
    if (c.failure.empty()) {
      EXPECT_EQ(FailureOf(read), "no failure") << c.what;
      EXPECT_EQ(a.cursor, c.bytes.size()) << c.what;
      if (c.expect_vertex) {
        ASSERT_TRUE(r.object) << c.what;
        EXPECT_EQ(r.object->kind, "vertex");
        EXPECT_EQ(r.object->point, (std::array<double, 3>{1, 2, 3}));
        // When the caller expects a class, an unknown class slot is taken to be that class and
        // filed, so later references to slot 3 find it.
        EXPECT_EQ(a.classes.at("CVertex"), 3u);
      }
    } else {
      EXPECT_EQ(FailureOf<std::exception>(read), c.failure) << c.what;
    }
  }
}

TEST(LegacyReferences, NestingIsBounded) {
  // Each vertex's attribute container is another new vertex, level after level.
  for (const std::size_t levels : {std::size_t{256}, std::size_t{257}, std::size_t{100000}}) {
    // The outermost vertex carries the declaration, which puts the class into slot 1.
    Bytes b = Cat({U16(0xFFFF), U16(1), U16(7)});
    for (const char ch : std::string("CVertex")) b.push_back(static_cast<std::uint8_t>(ch));
    // Each further tag 8001 creates a new vertex of that class, inside the container field of the
    // one before.
    for (std::size_t i = 1; i < levels; ++i) Append(b, U16(0x8001));
    // The null ends the chain. A vertex reads its container before its point, so the coordinates
    // of all levels follow here, the innermost first.
    Append(b, U16(0));
    for (std::size_t i = 0; i < levels; ++i) Append(b, Doubles({1, 2, 3}));
    Archive a(b, 5);
    // 256 levels pass and 257 is the first to fail. 100000 shows that the limit stops the
    // recursion well before the bytes would.
    if (levels <= 256) {
      const ObjectRef r = Read(a.ref());
      ASSERT_TRUE(r.object);
      EXPECT_EQ(a.cursor, b.size());
      // Each level has to give back its count on return, or later objects would reach the limit
      // too early.
      EXPECT_EQ(a.depth, 0u);
    } else {
      EXPECT_EQ(FailureOf<std::runtime_error>([&] { return a.ref(); }),
                "legacy objects nest deeper than 256 levels")
          << levels;
    }
  }
}

TEST(LegacyEntityBlocks, FlagsAndDrawbaseByVersion) {
  {
    const Bytes flags{0x81, 7, 7, 9};
    Archive a(flags, 17);
    // The flag byte and two bytes behind it are skipped, and the 9 is left for the next read. With
    // 83 in place of 81, the one byte that follows is not enough.
    EXPECT_TRUE(skpfile::detail::skip_entity_flags(a));
    EXPECT_EQ(a.cursor, 3u);
    const Bytes short_bytes{0x83, 7};
    Archive short_flags(short_bytes, 17);
    EXPECT_EQ(FailureOf<std::out_of_range>([&] { return skpfile::detail::skip_entity_flags(short_flags); }),
              "legacy archive truncated");
  }
  for (const int version : {3, 4, 5, 17}) {
    LegacyWriter w(version);
    // Each field has a value of its own, and the material has two different bytes, so swapped
    // fields or swapped bytes would show.
    w.Drawbase({.material = 0x0102, .a = 1, .b = 2, .c = 3, .layer = 9});
    Archive a = ArchiveOf(w);
    V v;
    EXPECT_TRUE(a.read_drawbase(v)) << version;
    EXPECT_EQ(a.cursor, w.bytes().size()) << version;
    EXPECT_EQ(v.layer_slot, 9u);
    // Version 3 writes the layer alone. The material and the flags then keep their zero defaults.
    EXPECT_EQ(v.material_slot, version >= 4 ? 0x0102 : 0) << version;
    EXPECT_EQ(v.flag_a, version >= 4 ? 1u : 0u);
    EXPECT_EQ(v.flag_c, version >= 4 ? 3u : 0u);
  }
  // Eight zero bytes cover the fields before the layer. The layer then comes as a long tag with
  // its top bit set, which means a class, where a reference to an object is required.
  const Bytes big_tag = Cat({Bytes(8, 0), U16(0x7FFF), U32(0x80000004)});
  Archive big(big_tag, 5);
  V v;
  EXPECT_EQ(FailureOf<std::runtime_error>([&] { return big.read_drawbase(v); }),
            "drawbase layer: unexpected class");
}

// A triangle face with one loop of three edge uses, each edge written inline with its vertices.
struct Triangle {
  Bytes bytes;
  // The writer's slot numbers, by which the tests look up the records after reading.
  std::uint64_t face = 0;
  std::array<std::uint64_t, 3> edges{};
};

// Slots are given out in writing order, so each callback stores the number it gets and later parts
// refer back to it. Edge 0 writes vertices 0 and 1, edge 1 refers to 1 and writes 2, and edge 2
// refers to 2 and 0.
Triangle WriteTriangle(int version) {
  LegacyWriter w(version);
  Triangle t;
  std::array<std::uint64_t, 3> vertices{};
  const Xyz points[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  t.face = w.Face({[&] {
    w.Loop([&](std::uint64_t loop) {
      for (int i = 0; i < 3; ++i) {
        w.EdgeUse(
            [&] {
              t.edges[i] = w.Edge(
                  [&] {
                    if (i == 0) {
                      vertices[0] = w.Vertex(points[0]);
                    } else {
                      w.BackRef(vertices[i]);
                    }
                  },
                  [&] {
                    if (i < 2) {
                      vertices[i + 1] = w.Vertex(points[i + 1]);
                    } else {
                      // The last edge closes the triangle with a back-reference. A new vertex at
                      // the same place would leave the loop open and give four vertices.
                      w.BackRef(vertices[0]);
                    }
                  },
                  {}, {.a = static_cast<std::uint8_t>(i == 1 ? 1 : 0)});
            },
            false, loop);
      }
    });
  }});
  t.bytes = w.bytes();
  return t;
}

TEST(LegacyGeometry, TriangleFaceOfEveryLayout) {
  for (const int version : {3, 4, 5, 16, 17, 20}) {
    const Triangle t = WriteTriangle(version);
    Archive a(t.bytes, version);
    // This state has to be set before the read, because it decides whether the reader looks for
    // flag bytes in each entity.
    if (version >= 17) a.entity_flags = EntityFlags::present;
    const ObjectRef face = Read(a.ref(skpfile::detail::Expect("CFace")));
    ASSERT_TRUE(face.object) << version;
    EXPECT_EQ(a.cursor, t.bytes.size()) << version;
    EXPECT_EQ(face.object->kind, "face");
    EXPECT_EQ(face.object->plane, (std::vector<double>{0, 0, 1, 0}));
    ASSERT_EQ(face.object->loops.size(), 1u);
    ASSERT_EQ(face.object->loops[0]->edge_uses.size(), 3u) << version;
    // The loop slot is in use while a loop's edge uses are read and has to be cleared afterwards.
    EXPECT_EQ(a.current_loop_slot, 0u);

    skpfile::GeometryBuilder tables;
    for (const std::uint64_t e : t.edges) {
      // Edges are registered from their records, and the slot table supplies the vertices they
      // refer to.
      register_legacy_edge(tables, e, *a.slots.at(e).record, a.slots);
    }
    EXPECT_EQ(tables.vertices.size(), 3u);
    EXPECT_EQ(tables.edges.size(), 3u);
    // The triangle is closed: the third edge ends at the very vertex the first one starts from.
    EXPECT_EQ(tables.edges.at(t.edges[2]).end_vertex, tables.edges.at(t.edges[0]).start_vertex);
    // Only the middle edge was written with a flag, and version 3 has no place to store it.
    EXPECT_EQ(tables.edge_flags.size(), version >= 4 ? 1u : 0u);
    const auto before = tables.edges;
    // Registering the same slot again, here with an empty record, must not replace the edge
    // already filed.
    register_legacy_edge(tables, t.edges[0], V{}, a.slots);
    EXPECT_EQ(tables.edges.size(), before.size());
    EXPECT_EQ(tables.edges.at(t.edges[0]).start_vertex, before.at(t.edges[0]).start_vertex);
  }
}

TEST(LegacyGeometry, LoopsWithoutAUseAreNotFiled) {
  const Triangle t = WriteTriangle(5);
  Archive a(t.bytes, 5);
  const ObjectRef face = Read(a.ref(skpfile::detail::Expect("CFace")));
  ASSERT_TRUE(face.object);
  // Before and after the triangle's loop: one without uses, one whose only use names a slot
  // that holds no record.
  auto dangling = std::make_shared<V>();
  dangling->edge_uses.push_back(std::make_shared<V>());
  dangling->edge_uses.back()->edge_slot = 99999;
  // The loops are now one empty, the triangle and one with a dangling use. Just the triangle's may
  // be filed, with its three uses intact.
  face.object->loops.insert(face.object->loops.begin(), std::make_shared<V>());
  face.object->loops.push_back(dangling);
  skpfile::GeometryBuilder tables;
  fill_geometry(tables, std::span(&face, 1), a.slots);
  const skpfile::RawFace& filed = tables.faces.at(static_cast<std::int64_t>(face.slot));
  ASSERT_EQ(filed.loops.size(), 1u);
  EXPECT_EQ(filed.loops[0].size(), 3u);

  // A face left without any usable loop is still filed, with an empty list of loops.
  face.object->loops = {std::make_shared<V>()};
  skpfile::GeometryBuilder bare;
  fill_geometry(bare, std::span(&face, 1), a.slots);
  EXPECT_TRUE(bare.faces.at(static_cast<std::int64_t>(face.slot)).loops.empty());
}

TEST(LegacyGeometry, EmptyLoopAndLoopCounts) {
  for (const int version : {3, 5}) {
    LegacyWriter w(version);
    w.Loop([](std::uint64_t) {});
    Archive a = ArchiveOf(w);
    const ObjectRef loop = Read(a.ref());
    ASSERT_TRUE(loop.object);
    EXPECT_TRUE(loop.object->edge_uses.empty());
    EXPECT_EQ(a.cursor, w.bytes().size());
  }
  // 10000 empty loops are read; 10001 fail before the first.
  for (const std::uint32_t count : {10000u, 10001u}) {
    LegacyWriter w(3);
    // The same callback is used for each loop, which makes the face's count equal to the number of
    // parts.
    std::vector<LegacyWriter::Part> loops(count, [&] { w.Loop([](std::uint64_t) {}); });
    w.Face(loops);
    Archive a = ArchiveOf(w);
    if (count == 10000) {
      const ObjectRef face = Read(a.ref());
      ASSERT_TRUE(face.object);
      EXPECT_EQ(face.object->loops.size(), 10000u);
    } else {
      EXPECT_EQ(FailureOf<std::runtime_error>([&] { return a.ref(); }), "implausible loop count");
      // The class would have been filed on reading the first loop, so its absence shows that the
      // count was refused before that.
      EXPECT_FALSE(a.classes.contains("CLoop"));
    }
  }
  // A count larger than the bytes left could hold fails without reading a loop.
  LegacyWriter w(3);
  w.Begin("CFace");
  w.EntityBase();
  w.Drawbase();
  // 5000 is within the limit of 10000, but two bytes are left and a loop needs at least a two-byte
  // tag. The failure is therefore out_of_range, not the runtime_error of an implausible count.
  w.Raw(Cat({Doubles({0, 0, 1, 0}), U32(5000), U16(0)}));
  Archive a = ArchiveOf(w);
  EXPECT_EQ(FailureOf<std::out_of_range>([&] { return a.ref(); }), "legacy archive truncated");
}

// An edge use names the loop it belongs to. A larger number than expected means that the file
// counted objects the reader did not see, which is accepted after a text and for at most 4096
// slots.
TEST(LegacyGeometry, EdgeUseParentAndResync) {
  struct Case {
    const char* what;
    std::int64_t parent_offset;  ///< parent index minus loop slot plus shift
    bool pending_text;
    bool ok;
  };
  const Case cases[] = {
      {"equal", 0, false, true},       {"3 ahead after a text", 3, true, true},
      {"3 ahead, no text", 3, false, false}, {"4096 ahead after a text", 4096, true, true},
      {"4097 ahead after a text", 4097, true, false}, {"1 behind after a text", -1, true, false},
  };
  for (const Case& c : cases) {
    LegacyWriter w(5);
    const std::uint64_t loop_slot = 40;
    const std::uint64_t shift = 2;
    w.Begin("CEdgeUse");
    w.EntityBase();
    w.Null();  // no edge
    w.Raw(Bytes{1});
    // Remembered because a mismatch must leave the cursor on the parent's tag.
    const std::size_t tag_at = w.bytes().size();
    // With loop slot 40 and a shift of 2, the expected index is 42; the offset 3 writes 45.
    w.BackRef(static_cast<std::uint64_t>(static_cast<std::int64_t>(loop_slot + shift) + c.parent_offset));
    Archive a = ArchiveOf(w);
    a.current_loop_slot = loop_slot;
    a.slot_shift = shift;
    a.text_boundary_slot = 30;
    a.pending_text = c.pending_text ? 1 : 0;
    // One counter has to be there for the resync to count on.
    a.resync_counters = {0};
    if (c.ok) {
      const ObjectRef use = Read(a.ref());
      ASSERT_TRUE(use.object) << c.what;
      EXPECT_EQ(use.object->reversed, 1) << c.what;
      const std::uint64_t diff = static_cast<std::uint64_t>(c.parent_offset);
      // The difference is added to the shift already in force: 2 + 3 = 5.
      EXPECT_EQ(a.slot_shift, shift + diff) << c.what;
      EXPECT_EQ(a.reserved.size(), diff == 0 ? 0u : 1u) << c.what;
      if (diff != 0) {
        // The skipped objects are placed at the text's boundary slot, converted to the file's
        // numbering by the old shift: 30 + 2 = 32. Using the new shift would reserve the wrong
        // slots.
        EXPECT_EQ(a.reserved[0].start, shift + 30);
        EXPECT_EQ(a.reserved[0].count, diff);
        // The mark is used up, so one text can explain one jump and no second one.
        EXPECT_EQ(a.pending_text, 0);
        EXPECT_EQ(a.resync_counters[0], 1u);
      }
    } else {
      EXPECT_EQ(FailureOf<std::runtime_error>([&] { return a.ref(); }), "edge-use parent mismatch")
          << c.what;
      EXPECT_EQ(a.cursor, tag_at) << c.what;
      // A refused parent must leave the shift as it was.
      EXPECT_EQ(a.slot_shift, shift);
    }
  }
  // A class reference, a declaration and the long form of a class reference each start a new
  // object, but the parent has to be a loop that already exists. In version 3 the edge use has no
  // entity base, so none is written.
  for (const Bytes& parent : {U16(0x8001), U16(0xFFFF), Cat({U16(0x7FFF), U32(0x80000001)})}) {
    LegacyWriter w(3);
    w.Begin("CEdgeUse");
    w.Null();
    w.Raw(Bytes{0});
    w.Raw(parent);
    Archive a = ArchiveOf(w);
    EXPECT_EQ(FailureOf<std::runtime_error>([&] { return a.ref(); }),
              "edge-use parent is a new object");
  }
}

TEST(LegacyGeometry, EdgeCurves) {
  // Fourteen different numbers, so that each one's place after reading can be followed.
  const std::array<double, 14> file_order{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  struct Case {
    const char* what;
    int curve;  ///< 0 null, 1 arc, 2 plain curve, 3 unresolvable back-reference
  };
  for (const Case c : {Case{"none", 0}, Case{"arc", 1}, Case{"curve", 2}, Case{"premodel", 3}}) {
    LegacyWriter w(17);
    std::uint64_t curve_slot = 0;
    const std::uint64_t edge = w.Edge([&] { w.Vertex({0, 0, 0}); }, [&] { w.Vertex({1, 0, 0}); },
                                      [&] {
                                        if (c.curve == 0) w.Null();
                                        if (c.curve == 1) curve_slot = w.ArcCurve(file_order);
                                        if (c.curve == 2) curve_slot = w.Curve();
                                        // Slot 7 lies below the limit set further down, so the
                                        // reference resolves without a record.
                                        if (c.curve == 3) w.BackRef(curve_slot = 7);
                                      });
    Archive a = ArchiveOf(w);
    // Set before the read, as the reference to slot 7 is resolved during it.
    a.premodel_limit = 10;
    a.next_slot = 11;  // the edge's objects follow the premodel slots
    (void)edge;
    const ObjectRef r = Read(a.ref());
    ASSERT_TRUE(r.object) << c.what;
    EXPECT_EQ(a.cursor, w.bytes().size()) << c.what;
    // The slot is kept even when no curve record exists. The edge can then still be matched with
    // others of the same curve, though nothing is known about its shape.
    EXPECT_EQ(r.object->curve_slot.has_value(), c.curve != 0) << c.what;
    EXPECT_EQ(r.object->curve != nullptr, c.curve == 1 || c.curve == 2) << c.what;
    skpfile::GeometryBuilder tables;
    register_legacy_edge(tables, r.slot, *r.object, a.slots);
    // Any curve slot links the edge to its curve, but parameters are filed for an arc alone.
    EXPECT_EQ(tables.edge_curves.size(), c.curve == 0 ? 0u : 1u) << c.what;
    EXPECT_EQ(tables.arc_curves.size(), c.curve == 1 ? 1u : 0u) << c.what;
    if (c.curve == 1) {
      // The first nine numbers stay in place, the file's last three move up behind them, and the
      // 10th and 11th go to the end.
      const std::array<double, 14> kept{1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 10, 11};
      EXPECT_EQ(tables.arc_curves.begin()->second, kept);
    }
  }
}

}  // namespace
