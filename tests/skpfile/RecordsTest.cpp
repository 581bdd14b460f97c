// Bounded readers, the record walks, keyed value lists, ids and record searches.
#include <gtest/gtest.h>

#include <stdexcept>

#include "skpfile/src/records/BinaryRead.h"
#include "skpfile/src/records/Tlv.h"
#include "skpfile/src/walk/ModelDataWalk.h"
#include "support/RecordWriter.h"

namespace {

using namespace skptest;
using namespace skpfile;

TEST(BinaryRead, BoundsAndWidths) {
  const Bytes b = {0x01, 0x02, 0x03};
  // The first byte is the lowest: 01 02 03 reads as 0x030201. An offset equal to the size is still
  // valid for a read of no bytes, as the next line shows.
  EXPECT_EQ(read_uint_le(b, 0, 3), 0x030201u);
  EXPECT_EQ(read_uint_le(b, 3, 0), 0u);
  EXPECT_THROW((void)read_uint_le(b, 4, 0), std::out_of_range);  // the offset is still checked
  EXPECT_EQ(read_u16(b, 1), 0x0302);
  EXPECT_THROW((void)read_u32(b, 0), std::out_of_range);
  EXPECT_THROW((void)read_u16(b, 2), std::out_of_range);
  EXPECT_THROW((void)read_f64(b, SIZE_MAX), std::out_of_range);  // no sum that wraps
  const Bytes nine(9, 1);
  // All nine bytes are there, but they do not fit in 64 bits, which is a different error from
  // reading past the end.
  EXPECT_THROW((void)read_uint_le(nine, 0, 9), std::overflow_error);
  EXPECT_THROW((void)read_uint_le(b, 0, 9), std::out_of_range);  // the bound check comes first
  // Tags are written in the order of their bytes, unlike the integers, so 0F 01 gives "0F01" and
  // not "010F".
  EXPECT_EQ(hex_tag_at(Bytes{0x0F, 0x01}, 0), "0F01");
  EXPECT_EQ(hex_tag_at(Bytes{0xC4, 0x09}, 0), "C409");
  EXPECT_EQ(to_hex(Bytes{0xAB, 0x00, 0x5c}), "AB005C");
  EXPECT_EQ(to_hex(Bytes{}), "");
  EXPECT_EQ(read_f64(F64(-2.5), 0), -2.5);
}

TEST(TlvWalk, LengthLimitsAndContainers) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::vector<std::string> tags;  // top-level tags
    std::size_t childrenOfFirst;
    std::size_t payloadOfFirst;
  };
  // Two records of 7 bytes, a 6-byte header and one byte of payload each, which makes the 14
  // expected when a non-container keeps them unparsed.
  const Bytes two = Cat({Record("0000", {1}), Record("0001", {2})});
  // A header takes 6 bytes, two of tag and four of length, so five bytes hold no record. A
  // container's payload is emptied once children are read from it; four bytes hold no child, so
  // they stay as payload. An overrun drops the record and what follows it in the same list, while
  // the records before it are kept.
  const Case cases[] = {
      {"five bytes", Bytes(5, 0), {}, 0, 0},
      {"length exactly fits", Record("0000", {1, 2, 3}), {"0000"}, 0, 3},
      {"one byte short drops it and the rest",
       Cat({Header("0000", 4), Bytes{1, 2, 3}}), {}, 0, 0},
      {"zero length container", Record("C409", {}), {"C409"}, 0, 0},
      {"container with 4 bytes keeps them", Record("C409", {1, 2, 3, 4}), {"C409"}, 0, 4},
      {"container with two good children and a truncated one",
       Record("C409", Cat({two, Header("0002", 50)})), {"C409"}, 2, 0},
      {"non-container keeps its payload", Record("0001", two), {"0001"}, 0, 14},
      {"overrun inside a container ends only its list",
       Cat({Record("C409", Cat({Record("0000", {}), Header("0000", 99)})), Record("0002", {})}),
       {"C409", "0002"}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto nodes = parse_tlv(c.bytes, 0, c.bytes.size());
    std::vector<std::string> tags;
    for (const auto& n : nodes) tags.push_back(n.tag);
    EXPECT_EQ(tags, c.tags);
    // Some cases give no nodes at all, and nodes[0] may not be touched then.
    if (!nodes.empty()) {
      EXPECT_EQ(nodes[0].children.size(), c.childrenOfFirst);
      EXPECT_EQ(nodes[0].payload.size(), c.payloadOfFirst);
    }
  }
  const Bytes b(10, 0);
  EXPECT_TRUE(parse_tlv(b, 4, 4).empty());
  EXPECT_THROW((void)parse_tlv(b, 5, 4), std::out_of_range);
  EXPECT_THROW((void)parse_tlv(b, 0, 11), std::out_of_range);
  // Offsets are absolute in the buffer.
  const Bytes nested = Cat({Record("0000", {}), Node("C409", {Record("C509", {})})});
  const auto nodes = parse_tlv(nested, 0, nested.size());
  EXPECT_EQ(nodes[1].offset, 6u);
  // The first record takes bytes 0 to 5 and the C409 header 6 to 11, so the child starts at 12,
  // counted from the start of the buffer and not of its parent.
  EXPECT_EQ(nodes[1].children[0].offset, 12u);
}

TEST(TlvWalk, FlatWalkAndKeyedLists) {
  const Bytes flat = Cat({Node("C409", {Record("C509", {1})}), Record("0000", {}), Bytes{1, 2}});
  const auto records = parse_tlv_flat(flat);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].tag, "C409");
  // The payload is the whole C509 record, 6 + 1 bytes. The two stray bytes at the end are too
  // short for a header and are ignored.
  EXPECT_EQ(records[0].payload.size(), 7u);  // never recursed

  struct Case {
    const char* name;
    Bytes bytes;
    std::size_t entries;
  };
  // The key is two bytes and the length four, both lowest byte first: key 1, length 2, then the
  // value AA BB.
  const Bytes one = {0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0xAA, 0xBB};
  // A keyed list is all or nothing: one bad entry or one byte left over discards the good entries
  // too. parse_tlv differs here, as it keeps the records before a bad one.
  const Case cases[] = {
      {"one entry", one, 1},
      {"a trailing byte empties it", Cat({one, Bytes{0}}), 0},
      {"a zero key anywhere empties it", Cat({one, Keyed(0, {1})}), 0},
      {"an overrunning value empties it", Cat({one, U16(5), U32(9), Bytes{1}}), 0},
      {"empty", {}, 0},
      {"two entries", Cat({one, Keyed(7, {})}), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto list = parse_keyed_values(c.bytes);
    EXPECT_EQ(list.size(), c.entries);
  }
  const auto list = parse_keyed_values(one);
  EXPECT_EQ(list[0].key, 1);
  EXPECT_EQ(list[0].value, (Bytes{0xAA, 0xBB}));
}

TEST(TlvWalk, IdUnwrapping) {
  struct Case {
    const char* name;
    Bytes payload;
    Bytes id;
  };
  // DE 05 counts as a wrapper only when the length behind it fits. A length of 9 with two bytes
  // left does not, so the whole payload is taken as the id, the DE 05 included.
  const Case cases[] = {
      {"wrapped", {0xDE, 0x05, 0x02, 0, 0, 0, 0xAB, 0xCD}, {0xAB, 0xCD}},
      {"wrapper overruns", {0xDE, 0x05, 0x09, 0, 0, 0, 0xAB, 0xCD},
       {0xDE, 0x05, 0x09, 0, 0, 0, 0xAB, 0xCD}},
      {"bytes behind the wrapped id are ignored", {0xDE, 0x05, 0x01, 0, 0, 0, 0x2A, 0x99}, {0x2A}},
      {"plain", {0x01, 0x02, 0x03, 0x04}, {0x01, 0x02, 0x03, 0x04}},
      {"short", {0xDE, 0x05}, {0xDE, 0x05}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(unwrap_id_bytes(c.payload), c.id);
  }
}

TEST(TlvWalk, SearchesArePreOrderFirstMatch) {
  const Bytes md = Node("F601", {Node("C409", {Node("D007", {Record("0702", {1})})}),
                                 Record("0702", {2})});
  const auto nodes = parse_tlv(md, 0, md.size());
  // The result points into the parsed tree, so nodes has to outlive it.
  const TlvNode* first = find_descendant(nodes[0].children, "0702");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->payload, Bytes{1});  // deeper but earlier in file order
  EXPECT_EQ(find_descendant(nodes[0].children, "F601"), nullptr);  // the start is not tested
  EXPECT_EQ(find_pages_record(nodes[0]), first);
  // This search does test the node it starts from, unlike find_descendant, so a 0702 passed in
  // directly is returned itself.
  EXPECT_EQ(find_pages_record(nodes[0].children[1]), &nodes[0].children[1]);
}

TEST(TlvWalk, RecordSpans) {
  // The spans start at 0 and at 6 + 1 = 7. The last header announces three bytes that do not
  // follow, so it gives no span.
  const Bytes md = Cat({Record("0000", {1}), Record("0001", {}), Header("0002", 3)});
  const auto spans = list_record_spans(md, 0, md.size());
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[1].offset, 7u);
  // The length covers the payload without the header, so an empty record has length 0.
  EXPECT_EQ(spans[1].length, 0u);
}

}  // namespace
