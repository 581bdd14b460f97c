// The legacy definition records and annotations: definitions with their entity lists and
// flags, instances, guides with the learned tail, section planes, texts and dimensions.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "skpfile/src/legacy/Archive.h"
#include "skpfile/src/legacy/EntityLists.h"
#include "support/AllocationProbe.h"
#include "support/LegacyArchives.h"

namespace {

using namespace skptest;
using skpfile::V;
using skpfile::detail::Archive;
using skpfile::detail::EntityFlags;
using skpfile::detail::ObjectRef;

// Thirteen numbers, as instance records carry them here: nine of an identity 3x3, three zeros and
// a closing 1.
const std::vector<double> kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};

// Each version and flag set gets its own writer and archive, so slot numbers and learned state
// from one round cannot reach the next.
TEST(LegacyDefinitions, EntitiesNameGuidAndFlags) {
  const Bytes guid(16, 0xAB);
  for (const int version : {3, 4, 5, 16, 17, 19, 20}) {
    for (const std::array<bool, 3> flags : {std::array<bool, 3>{}, {true, false, true}, {false, true, false}}) {
      LegacyWriter w(version);
      // The callback writes the entities and returns how many there are. The null counts as one of
      // the two, so it has to come back as an entry of the list too.
      w.Definition(u"Chair", guid, [&] {
        w.Vertex({1, 2, 3});
        w.Null();
        return 2u;
      }, flags);
      Archive a = ArchiveOf(w);
      const ObjectRef d = Read(a.ref());
      ASSERT_TRUE(d.object) << version;
      // A cursor at the end shows that the reader took exactly the bytes of this version's layout.
      // A field too many or too few would leave it elsewhere, even where the values below happen
      // to match.
      EXPECT_EQ(a.cursor, w.bytes().size()) << version;
      EXPECT_EQ(d.object->kind, "definition");
      EXPECT_EQ(d.object->name, "Chair");
      std::string hex;
      // The sixteen guid bytes are expected as 32 uppercase hex digits.
      for (int i = 0; i < 16; ++i) hex += "AB";
      EXPECT_EQ(d.object->more().hex_id, hex);
      ASSERT_EQ(d.object->refs.size(), 2u);
      EXPECT_EQ(d.object->refs[0].object->kind, "vertex");
      // The null entity keeps its place in the list, with an empty class name.
      EXPECT_EQ(d.object->refs[1].class_name, "");
      for (int i = 0; i < 3; ++i) EXPECT_EQ(d.object->more().definition_flags[i], flags[i] ? 1 : 0) << version;
      // Reading an entity list must leave no resync counter behind once the definition is
      // complete.
      EXPECT_TRUE(a.resync_counters.empty());
    }
  }
}

// A definition whose entity count is replaced: the count and what follows it.
Bytes DefinitionWithCount(LegacyWriter& w, const Bytes& count_and_more) {
  // The class header, entity base and a run of zeros stand in front of the count. They have to
  // match the layout the reader expects for the writer's version, or the count would be taken from
  // the wrong offset.
  w.Begin("CComponentDefinition");
  w.EntityBase();
  w.Raw(Bytes(20, 0));
  w.Raw(Cat({U32(0), U16(0), U32(0)}));
  w.Raw(count_and_more);
  return w.bytes();
}

// The limit for a plausible count is 5000000. One more is refused when the probe finds no better
// count nearby, while the limit itself is accepted and fails later for lack of bytes.
TEST(LegacyDefinitions, EntityCounts) {
  struct Case {
    const char* what;
    Bytes count_and_more;
    std::string message;
  };
  // An empty string record: the marker FF FE FF, then a length of zero.
  const Bytes empty_string{0xFF, 0xFE, 0xFF, 0x00};
  const Case cases[] = {
      {"5000001, nothing plausible near", Cat({U32(5000001), Bytes(40, 0)}), "implausible def entities"},
      {"5000000, bytes run out", Cat({U32(5000000), U16(0)}), "binary read exceeds buffer"},
      // The probe finds 1 behind an empty string: a null entity, then the trailer is cut.
      {"0, a count behind an empty string", Cat({U32(0), empty_string, Bytes{0}, U32(1), U16(0)}),
       "binary read exceeds buffer"},
  };
  for (const Case& c : cases) {
    LegacyWriter w(5);
    DefinitionWithCount(w, c.count_and_more);
    Archive a = ArchiveOf(w);
    // The probe is set up before the read, so it covers all of it. A claimed count of five million
    // must not reserve memory in advance: the largest single allocation has to stay below 64 KiB.
    testing_support::AllocationProbe probe;
    EXPECT_EQ(FailureOf([&] { return a.ref(); }), c.message) << c.what;
    EXPECT_LT(probe.Largest(), 65536u) << c.what;
  }
}

// A text followed by a loop whose parent index runs ahead makes the reader resync in the middle of
// a list. Ten entities are asked for, but the bytes hold two and then a trailer.
TEST(LegacyDefinitions, EntityListEndsAtTheTrailerAfterAResync) {
  for (const auto early_end : {skpfile::detail::EarlyEnd::allowed, skpfile::detail::EarlyEnd::never}) {
    LegacyWriter w(5);
    w.Text(u"t");
    w.SkipSlots(3);  // objects inside the text that the reader does not see
    // The edge use names its loop by the writer's slot number, which is 3 ahead of the reader's.
    // This difference is what the reader learns as the slot shift.
    w.Loop([&](std::uint64_t self) { w.EdgeUse([&] { w.Null(); }, false, self); });
    const std::size_t trailer = w.bytes().size();
    w.Raw(Cat({U32(0), Bytes(18, 0)}));
    w.String(u"x");
    Archive a = ArchiveOf(w);
    std::vector<ObjectRef> list;
    // The result alone does not tell the two modes apart, since both succeed. The list size and
    // the cursor below do.
    EXPECT_TRUE(read_entity_list(a, list, 10, early_end));
    EXPECT_EQ(a.slot_shift, 3u);
    EXPECT_TRUE(a.resync_counters.empty());
    if (early_end == skpfile::detail::EarlyEnd::allowed) {
      // The text and the loop are kept, and the cursor stays on the trailer so that the caller can
      // read it next.
      EXPECT_EQ(list.size(), 2u);
      EXPECT_EQ(a.cursor, trailer);
    } else {
      // Two entities and eight nulls make ten. The nulls take two bytes each, 16 of the 22 zero
      // bytes.
      EXPECT_EQ(list.size(), 10u);  // the trailer's zeros read as null entities
      EXPECT_GT(a.cursor, trailer);
    }
  }
}

TEST(LegacyDefinitions, CountProbe) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::optional<std::uint32_t> count;
    // Where the cursor must stand afterwards: just behind the count when one is found, so that the
    // next read starts at the first entity's tag, and unmoved at 0 otherwise. In the first case
    // the count begins at byte 7 and ends at 11.
    std::uint64_t cursor;
  };
  const Bytes marker{0xFF, 0xFE, 0xFF, 0x00};
  const Case cases[] = {
      {"count right behind", Cat({Bytes{1, 2}, marker, Bytes{0}, U32(7), U16(0)}), 7, 11},
      {"count at the fourth offset", Cat({marker, Bytes(13, 0), U32(3), U16(0xFFFF)}), 3, 21},
      {"count above the limit", Cat({marker, Bytes{0}, U32(11), U16(0)}), std::nullopt, 0},
      {"string not empty", Cat({Bytes{0xFF, 0xFE, 0xFF, 0x01}, Bytes{0}, U32(1), U16(0)}), std::nullopt, 0},
      {"no marker within 12", Cat({Bytes(12, 0), marker, Bytes{0}, U32(1), U16(0)}), std::nullopt, 0},
      {"back-reference at the next slot", Cat({marker, Bytes{0}, U32(1), U16(9)}), std::nullopt, 0},
  };
  for (const Case& c : cases) {
    Archive a(c.bytes, 5);
    // With 9 as the next free slot, a back-reference to 9 names an object that has not been read
    // yet. The probe takes it as a sign that the number in front is no count.
    a.next_slot = 9;
    // The last argument is the highest count the probe accepts, so 11 is turned down.
    EXPECT_EQ(probe_count(a, 0, 10), c.count) << c.what;
    EXPECT_EQ(a.cursor, c.cursor) << c.what;
  }
}

TEST(LegacyInstances, NameByVersion) {
  for (const int version : {3, 4, 5, 14}) {
    for (const std::u16string name : {std::u16string(u""), std::u16string(u"left")}) {
      LegacyWriter w(version);
      // The instance points to its definition by a back-reference to slot 7, for which this
      // archive holds no record.
      w.Instance([&] { w.BackRef(7); }, kIdentity, name, {}, {.material = 3, .layer = 2});
      Archive a = ArchiveOf(w);
      // Both values are set before the read. Slot 7 then counts as a slot from before the model,
      // and the slots given to new objects begin behind that range.
      a.premodel_limit = 10;
      a.next_slot = 10;
      const ObjectRef r = Read(a.ref());
      EXPECT_EQ(a.cursor, w.bytes().size()) << version;
      EXPECT_EQ(r.object->kind, "instance");
      // The target's slot number is kept although there is no object to go with it.
      EXPECT_EQ(r.object->target_slot, 7u);
      EXPECT_EQ(r.object->transform, kIdentity);
      EXPECT_EQ(r.object->name, version >= 4 || name.empty() ? std::string(name.begin(), name.end()) : "left");
      EXPECT_EQ(r.object->layer_slot, 2u);
    }
  }
}

// Guide lines end in a tail whose length differs between files. The reader finds the length at the
// first guide line and applies it to the later ones, so the order of the three reads matters.
TEST(LegacyGuides, TailIsLearnedOnce) {
  struct Case {
    int version;
    std::size_t tail;
  };
  for (const Case c : {Case{17, 7}, Case{17, 4}, Case{5, 4}, Case{5, 0}, Case{5, 7}}) {
    LegacyWriter w(c.version);
    // The two numbers after the direction are distances along it from the origin: -5 gives the
    // start (-5, 0, 0), and 1e20 stands for a line with no end.
    w.GuideLine({0, 0, 0}, {1, 0, 0}, -5, 1e20, c.tail);
    w.GuideLine({0, 0, 0}, {0, 1, 0}, 0, 2, c.tail);
    // A record of another class behind the guide lines shows that the tail was skipped in full:
    // with a wrong length its tag would be misread.
    w.GuidePoint({1, 2, 3});
    Archive a = ArchiveOf(w);
    const ObjectRef first = Read(a.ref());
    EXPECT_EQ(a.guide_tail, c.tail) << c.version;
    EXPECT_EQ(a.guide_tail_learned, 1);
    ASSERT_TRUE(first.object->more().start);
    EXPECT_EQ(*first.object->more().start, (std::array<double, 3>{-5, 0, 0}));
    EXPECT_FALSE(first.object->more().end);
    const ObjectRef second = Read(a.ref());
    // This line is bounded: 2 along the y direction from the origin gives (0, 2, 0).
    EXPECT_EQ(*second.object->more().end, (std::array<double, 3>{0, 2, 0}));
    const ObjectRef point = Read(a.ref());
    ASSERT_TRUE(point.object) << c.version << " " << c.tail;
    EXPECT_EQ(point.object->point, (std::array<double, 3>{1, 2, 3}));
    EXPECT_EQ(a.cursor, w.bytes().size());
  }
}

TEST(LegacyAnnotations, SectionPlanesTextsAndDimensions) {
  LegacyWriter w(17);
  w.SectionPlane({0, 0, 1, -0.5}, u"Cut", u"A");
  // The number is how far on the delimiter stands. 100 bytes are searched successfully here, 600
  // in the cases below are too many.
  w.Text(u"Note", 100);
  // 1000 is the longest path length accepted, and 1001 fails below.
  w.Dimension(u"10m", 1000);
  Archive a = ArchiveOf(w);
  const ObjectRef plane = Read(a.ref());
  EXPECT_EQ(plane.object->plane, (std::vector<double>{0, 0, 1, -0.5}));
  EXPECT_EQ(plane.object->name, "Cut");
  EXPECT_EQ(plane.object->more().name2, "A");
  const ObjectRef text = Read(a.ref());
  EXPECT_EQ(text.object->more().text, "Note");
  // A text leaves a mark and the slot that follows it. An edge use read later relies on both to
  // accept a parent index that runs ahead.
  EXPECT_EQ(a.pending_text, 1);
  EXPECT_EQ(a.text_boundary_slot, a.next_slot);
  // Cleared by hand, so that the mark seen after the dimension can come from the dimension alone.
  a.pending_text = 0;
  const ObjectRef dimension = Read(a.ref());
  EXPECT_EQ(dimension.object->more().text, "10m");
  EXPECT_EQ(a.pending_text, 1);
  EXPECT_EQ(a.cursor, w.bytes().size());

  struct Case {
    const char* what;
    std::function<void(LegacyWriter&)> write;
    std::string message;
  };
  const Case cases[] = {
      {"delimiter 600 bytes on", [](LegacyWriter& x) { x.Text(u"far", 600); }, "text delimiter not found"},
      {"path of 1001", [](LegacyWriter& x) { x.Dimension(u"d", 1001); }, "implausible dimension path length"},
  };
  for (const Case& c : cases) {
    LegacyWriter x(17);
    c.write(x);
    Archive b = ArchiveOf(x);
    EXPECT_EQ(FailureOf([&] { return b.ref(); }), c.message) << c.what;
  }
}

}  // namespace
