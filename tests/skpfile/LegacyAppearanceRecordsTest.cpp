// The legacy appearance records: materials and textures, images, attribute dictionaries,
// layers with their probes, the layer list and face texture coordinates.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "skpfile/src/legacy/Archive.h"
#include "skpfile/src/legacy/LayerList.h"
#include "support/AllocationProbe.h"
#include "support/LegacyArchives.h"

namespace {

using namespace skptest;
using skpfile::ParsedAttribute;
using skpfile::V;
using skpfile::detail::Archive;
using skpfile::detail::EntityFlags;
using skpfile::detail::Expect;
using skpfile::detail::ObjectRef;

// The transparency is kept only when the record's use flag is set: 0.4 written with the flag off
// in version 5 must read back as 0.0, while the same 0.4 with the flag on in version 3 survives.
TEST(LegacyMaterials, ColourAndTransparency) {
  struct Case {
    int version;
    double transparency;
    bool use;
    double kept;
  };
  for (const Case c : {Case{3, 0.4, true, 0.4}, Case{5, 0.4, false, 0.0}, Case{17, 0.75, true, 0.75}}) {
    LegacyWriter w(c.version);
    w.Material(u"Brick", {200, 100, 50, 255}, c.transparency, c.use);
    Archive a = ArchiveOf(w);
    const ObjectRef m = Read(a.ref());
    ASSERT_TRUE(m.object);
    // Ending exactly on the last byte shows that the reader took the record's whole length. One
    // byte short or over would put every later record of a real file out of step.
    EXPECT_EQ(a.cursor, w.bytes().size()) << c.version;
    EXPECT_EQ(m.object->kind, "material");
    EXPECT_EQ(m.object->name, "Brick");
    EXPECT_EQ(m.object->color, (std::array<std::uint32_t, 4>{200, 100, 50, 255}));
    EXPECT_EQ(m.object->more().transparency, c.kept) << c.version;
  }
}

// Versions 5 and 6 straddle a change of layout. Up to 5 the image bytes are kept in the material
// itself; from 6 the material holds only the slot number of another record, which owns them. Both
// forms must give the same sizes, file name and colour.
TEST(LegacyMaterials, TextureImagesBySizeBlock) {
  const Bytes png{0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5, 6};
  for (const int version : {3, 5, 6, 17, 20}) {
    // The padding changes only the bytes of the size block, so every expectation below holds with
    // and without it.
    for (const bool padding : {false, true}) {
      LegacyWriter w(version);
      w.TexturedMaterial(u"Wood", {.image = png, .width = 12.5, .height = 6, .file = u"wood.png",
                                   .rgb = {9, 8, 7}, .size_padding = padding}, 0.5);
      Archive a = ArchiveOf(w);
      const ObjectRef m = Read(a.ref());
      ASSERT_TRUE(m.object) << version;
      EXPECT_EQ(a.cursor, w.bytes().size()) << version;
      const V& v = *m.object;
      EXPECT_EQ(v.more().texture_width, 12.5);
      EXPECT_EQ(v.more().texture_height, 6);
      EXPECT_EQ(v.more().texture_file, "wood.png");
      EXPECT_EQ(v.color, (std::array<std::uint32_t, 4>{9, 8, 7, 255}));
      EXPECT_EQ(v.more().transparency, 0.5);
      EXPECT_EQ(v.more().texture_alpha, 1);
      if (version <= 5) {
        EXPECT_EQ(v.more().dib, png);
        EXPECT_EQ(v.more().has_inline_dib, 1);
      } else {
        EXPECT_EQ(v.more().has_inline_dib, 0);
        // The slot must exist before it is looked up, since at() throws for an unknown key.
        ASSERT_TRUE(a.slots.contains(v.more().dib_slot));
        EXPECT_EQ(a.slots.at(v.more().dib_slot).record->more().dib, png);
      }
    }
  }
}

TEST(LegacyMaterials, DamagedTextures) {
  // A size block of 18 bytes before the file name is misaligned.
  LegacyWriter w(5);
  w.Begin("CMaterial");
  w.EntityBase();
  w.String(u"M");
  // The two image bytes follow their length of 2. The 18 misaligned bytes are then U16(0), which
  // takes 2, and two doubles of 8 each.
  w.Raw(Cat({U16(1), U32(0), U32(2), Bytes{1, 2}, U16(0), Doubles({1, 1})}));
  w.String(u"f.png");
  Archive a = ArchiveOf(w);
  EXPECT_EQ(FailureOf([&] { return a.ref(); }), "texture size block misaligned");

  // An image longer than the whole file fails before anything is copied.
  for (const char* cls : {"CMaterial", "CDib"}) {
    LegacyWriter d(5);
    d.Begin(cls);
    // A material reaches its image only after the entity base, the name and U16(1), whereas CDib
    // starts with it directly. Both routes must meet the same length check.
    if (std::string(cls) == "CMaterial") {
      d.EntityBase();
      d.String(u"M");
      d.Raw(U16(1));
    }
    // The length claims almost 4 GiB while only 40 bytes follow, so it has to be compared with the
    // archive before any buffer is sized from it.
    d.Raw(Cat({U32(0), U32(0xFFFFFFF0u), Bytes(40, 0)}));
    Archive b = ArchiveOf(d);
    testing_support::AllocationProbe probe;
    EXPECT_EQ(FailureOf([&] { return b.ref(); }), "implausible dib length") << cls;
    EXPECT_LT(probe.Largest(), 4096u) << cls;
  }
}

// Wraps one value in a dictionary under the key "k", reads it back and returns a copy, as the
// archive ends with this call. The cursor check catches a type code that reads too few or too many
// bytes even when the value looks right.
ParsedAttribute ValueOf(std::uint8_t code, const Bytes& bytes, int version = 7) {
  LegacyWriter w(version);
  w.Dictionary(u"d", {{u"k", {code, bytes}}});
  Archive a = ArchiveOf(w);
  const ObjectRef r = Read(a.ref());
  EXPECT_EQ(a.cursor, w.bytes().size()) << int(code);
  return r.object->more().dictionary.at("k");
}

TEST(LegacyAttributes, ValuesByTypeCode) {
  using K = ParsedAttribute::Kind;
  const Bytes minus_one{0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(ValueOf(0, {}).kind, K::Empty);
  // The same four FF bytes give -1 under code 4, which is signed, and 4294967295 under code 9,
  // which is not.
  EXPECT_EQ(ValueOf(4, minus_one).integer, -1);
  EXPECT_EQ(ValueOf(9, minus_one).integer, 4294967295);
  EXPECT_EQ(ValueOf(6, F64(2.5)).kind, K::Double);
  EXPECT_EQ(ValueOf(12, F64(2.5)).kind, K::Real);
  // Any such nonzero byte has to be normalised: 5 is stored as 1, not as 5.
  EXPECT_EQ(ValueOf(7, Bytes{5}).integer, 1);
  EXPECT_EQ(ValueOf(7, Bytes{5}).kind, K::Bool);
  EXPECT_EQ(ValueOf(17, Doubles({1, 2, 3})).vector, (std::array<double, 3>{1, 2, 3}));
  EXPECT_EQ(ValueOf(18, Doubles({1, 2, 3})).kind, K::Vector3);
  // An array is a count followed by items that each bring their own type code. Here 2 items
  // follow: code 9 with the value 7, then code 11 with a count of 0, which needs no further bytes.
  const ParsedAttribute nested =
      ValueOf(11, Cat({U32(2), Bytes{9}, U32(7), Bytes{11}, U32(0)}), 5);
  ASSERT_EQ(nested.items.size(), 2u);
  EXPECT_EQ(nested.items[0].integer, 7);
  EXPECT_EQ(nested.items[1].kind, K::List);
  EXPECT_TRUE(nested.items[1].items.empty());

  LegacyWriter s(5);
  s.String(u"hi");
  EXPECT_EQ(ValueOf(10, s.bytes()).text, "hi");
}

TEST(LegacyAttributes, RefusedValues) {
  struct Case {
    const char* what;
    std::uint8_t code;
    Bytes bytes;
    std::string message;
  };
  Bytes deep;  // arrays of one array, 300 levels
  // Each pass adds 5 bytes, a count of 1 and the item type 11. The nested case drops one pass and
  // ends in U32(0), so 299 arrays of one item hold an empty 300th, beyond the limit of 256.
  for (int i = 0; i < 300; ++i) Append(deep, Cat({U32(1), Bytes{11}}));
  // The two large counts sit on either side of the limit: 100001 is refused for its size, while
  // 100000 passes that check and fails only when the items run out.
  const Case cases[] = {
      {"type 1", 1, {}, "unknown legacy attribute type"},
      {"type 13", 13, {}, "unknown legacy attribute type"},
      {"type 19", 19, {}, "unknown legacy attribute type"},
      {"array of 100001", 11, U32(100001), "attr array too large"},
      {"array longer than the bytes", 11, Cat({U32(100000), Bytes{0}}), "legacy archive truncated"},
      {"array without item type", 11, U32(1), "legacy archive truncated"},
      {"integer cut short", 4, Bytes{1, 2}, "legacy archive truncated"},
      {"nested 300 deep", 11, Cat({Bytes(deep.begin() + 5, deep.end()), U32(0)}),
       "legacy objects nest deeper than 256 levels"},
  };
  for (const Case& c : cases) {
    LegacyWriter w(5);
    w.Begin("CAttributeNamed");
    w.EntityBase();
    w.Raw(Bytes(4, 0));
    w.String(u"d");
    w.String(u"k");
    w.Raw(Bytes{c.code});
    // Nothing is written after the value, so a value cut short meets the end of the archive
    // instead of borrowing bytes from a later field.
    w.Raw(c.bytes);
    Archive a = ArchiveOf(w);
    testing_support::AllocationProbe probe;
    EXPECT_EQ(FailureOf([&] { return a.ref(); }), c.message) << c.what;
    // Reserving room for 100000 items up front would break this bound even at one byte an item, so
    // the list may grow only as items are really read.
    EXPECT_LT(probe.Largest(), 65536u) << c.what;
  }
}

TEST(LegacyAttributes, ContainerOfDictionaries) {
  LegacyWriter w(17);
  // The second dictionary has neither name nor entries, yet it must still count as one of the two
  // references.
  w.AttributeContainer({[&] { w.Dictionary(u"outer", {{u"a", {4, U32(1)}}, {u"a", {4, U32(2)}}}); },
                        [&] { w.Dictionary(u"", {}); }});
  Archive a = ArchiveOf(w);
  const ObjectRef c = Read(a.ref());
  ASSERT_TRUE(c.object);
  EXPECT_EQ(a.cursor, w.bytes().size());
  EXPECT_EQ(c.object->kind, "attrs");
  ASSERT_EQ(c.object->refs.size(), 2u);
  const V& outer = *c.object->refs[0].object;
  EXPECT_EQ(outer.name, "outer");
  EXPECT_EQ(outer.more().dictionary.size(), 1u);
  EXPECT_EQ(outer.more().dictionary.at("a").integer, 2);  // the second value of the key wins
}

TEST(LegacyLayers, FlagsColourAndProbes) {
  for (const int version : {3, 4, 17}) {
    LegacyWriter w(version);
    w.Layer(u"Walls", {10, 20, 30}, true);
    w.Layer(u"Roof", {1, 2, 3});
    // The list has no count to rely on here; it ends at the first tag that starts no layer. The
    // reader must leave the cursor on that 2-byte tag for whoever reads next.
    w.Raw(U16(0x1234));  // no layer
    Archive a = ArchiveOf(w);
    std::vector<std::uint64_t> slots;
    std::vector<skpfile::detail::SlotRecord> layers;
    EXPECT_TRUE(read_layer_list(a, &slots, &layers, skpfile::detail::LayerProbe::strict));
    ASSERT_EQ(layers.size(), 2u) << version;
    EXPECT_EQ(a.cursor, w.bytes().size() - 2) << version;  // on the tag that is no layer
    EXPECT_EQ(layers[0].record->name, "Walls");
    EXPECT_EQ(layers[0].record->flag_a, 1u);
    EXPECT_EQ(layers[1].record->flag_a, 0u);
    EXPECT_EQ(layers[0].record->color, (std::array<std::uint32_t, 4>{10, 20, 30, 255}));
    // Slots and layers are filled in step, so equal positions describe the same layer.
    EXPECT_EQ(slots, (std::vector<std::uint64_t>{layers[0].slot, layers[1].slot}));
  }
  // No flag bytes at all: the name is followed by the string record.
  LegacyWriter w(5);
  w.Begin("CLayer");
  w.EntityBase();
  w.String(u"L");
  w.String(u"");
  w.Raw(Cat({U16(0), Bytes{1, 2, 3, 0}}));
  w.String(u"");
  w.Raw(Bytes(21, 0));
  Archive a = ArchiveOf(w);
  // With the flag bytes absent the flag falls back to 0, and the cursor check below shows that no
  // byte of the string record was taken for a flag.
  EXPECT_EQ(Read(a.ref()).object->flag_a, 0u);
  EXPECT_EQ(a.cursor, w.bytes().size());
}

TEST(LegacyLayers, PaddingBeforeTheNextLayer) {
  struct Case {
    const char* what;
    Bytes after;
    std::size_t layers;
  };
  // Both cases have the same 16 bytes of padding and differ only in the tag after it. 0x8001
  // refers back to the class already declared and so continues the list; 0x0005 does not, and the
  // list ends with one layer.
  const Case cases[] = {
      {"12 zeros, 4 bytes, a layer", Cat({Bytes(12, 0), Bytes{1, 2, 3, 4}, U16(0x8001)}), 2},
      {"12 zeros and no layer", Cat({Bytes(12, 0), Bytes{1, 2, 3, 4}, U16(0x0005)}), 1},
  };
  for (const Case& c : cases) {
    LegacyWriter w(5);
    w.Layer(u"A", {1, 1, 1});
    w.Raw(c.after);
    if (c.layers == 2) {
      // The class reference continues with the second layer's body.
      LegacyWriter body(5);
      body.Layer(u"B", {2, 2, 2});
      // The 12 bytes skipped are the class declaration: three 16-bit fields and the six letters of
      // CLayer. The reference 0x8001 written above already takes their place.
      w.Raw(Bytes(body.bytes().begin() + 12, body.bytes().end()));
    }
    Archive a = ArchiveOf(w);
    std::vector<skpfile::detail::SlotRecord> layers;
    EXPECT_TRUE(read_layer_list(a, nullptr, &layers, skpfile::detail::LayerProbe::strict));
    EXPECT_EQ(layers.size(), c.layers) << c.what;
  }
}

TEST(LegacyFaceTextureCoords, MatricesAndFlags) {
  const std::vector<double> front{1, 2, 3, 4, 5, 6, 7, 8, 9};
  // The back matrix is the front one reversed, and the two flags differ as well, so swapping the
  // sides anywhere in the reader would show.
  const std::vector<double> back{9, 8, 7, 6, 5, 4, 3, 2, 1};
  LegacyWriter w(5);
  w.FaceTextureCoords(front, back, true, false);
  Archive a = ArchiveOf(w);
  const ObjectRef r = Read(a.ref());
  EXPECT_EQ(a.cursor, w.bytes().size());
  EXPECT_EQ(r.object->more().uv_front, front);
  EXPECT_EQ(r.object->more().uv_back, back);
  EXPECT_EQ(r.object->more().uv_front_flag, 1);
  EXPECT_EQ(r.object->more().uv_back_flag, 0);
}

}  // namespace
