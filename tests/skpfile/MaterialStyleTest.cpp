// Material and style records from their XML: the attribute rules, number conversions, the
// three texture image candidates, items, colours and screen images.
#include <gtest/gtest.h>

#include "skpfile/src/xml/MaterialXml.h"
#include "skpfile/src/xml/StyleXml.h"
#include "support/ContainerWriter.h"

namespace {

using namespace skptest;

// The span points into `text` without copying it, so the characters must outlive every use of the
// result.
std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The material of `xml` filed as `entry` in an archive that also holds `others`.
std::shared_ptr<skpfile::RawMaterial> Material(std::string_view xml,
                                               std::vector<RawEntry> others = {},
                                               const std::string& entry = "materials/M/material.xml") {
  // The XML goes in front and the others keep their order, which the folder search case depends
  // on. `others` is taken by value, so a table row passed here stays unchanged and can be used
  // again.
  others.insert(others.begin(), Stored(entry, XmlBytes(xml)));
  const Bytes archive = BuildArchive(others);
  auto container = skpfile::ZipContainer::open(archive);
  EXPECT_TRUE(container);
  // The scan reads the XML from the span passed here and has the container to look for images in.
  // The result is null when the text holds no material element.
  return skpfile::scan_materials(*container, entry, AsBytes(xml));
}

TEST(MaterialXml, AttributesAndNumbers) {
  struct Case {
    const char* xml;
    std::string name;
    std::int32_t red;
    double opacity;
    bool type2;
    std::int32_t colorize;
  };
  // Opacity is 1 minus `trans`, held to 0..1, and only when `useTrans` is "1": 0.25 gives 0.75,
  // 1.5 gives 0 and -1 gives 1. Numbers may have leading space and trailing text (" 42x" is 42)
  // and are not cut to a byte (300 stays). Text without digits, or a value beyond 32 bits, leaves
  // the default 128. `type` is compared as exact text, so "02" and "2 " do not count.
  const Case cases[] = {
      {"<Material Name='Brick' colorRed='200'>", "Brick", 200, 1.0, false, 0},
      {"<ns:material colorGreen='1'>", "unknown", 128, 1.0, false, 0},
      {"<material name=''>", "unknown", 128, 1.0, false, 0},
      {"<material name=\"Salt &amp; Pepper\">", "Salt & Pepper", 128, 1.0, false, 0},
      {"<material colorRed=\"300\">", "unknown", 300, 1.0, false, 0},
      {"<material colorRed=\"abc\">", "unknown", 128, 1.0, false, 0},
      {"<material colorRed=\"99999999999\">", "unknown", 128, 1.0, false, 0},
      {"<material colorRed=\" 42x\">", "unknown", 42, 1.0, false, 0},
      {"<material useTrans=\"1\" trans=\"0.25\">", "unknown", 128, 0.75, false, 0},
      {"<material useTrans=\"1\" trans=\"1.5\">", "unknown", 128, 0.0, false, 0},
      {"<material useTrans=\"1\" trans=\"-1\">", "unknown", 128, 1.0, false, 0},
      {"<material useTrans=\"1\" trans=\"nan\">", "unknown", 128, 1.0, false, 0},
      {"<material useTrans=\"true\" trans=\"0.5\">", "unknown", 128, 1.0, false, 0},
      {"<material type=\"2\">", "unknown", 128, 1.0, true, 0},
      {"<material type=\"02\">", "unknown", 128, 1.0, false, 0},
      {"<material type=\"2 \">", "unknown", 128, 1.0, false, 0},
      // colorizeType is never taken for type: the key must follow white space.
      {"<material colorizeType='2'>", "unknown", 128, 1.0, false, 2},
      {"<material NAME='a' name='b'>", "a", 128, 1.0, false, 0},
      {"<material name=\"a'>", "a", 128, 1.0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    const auto m = Material(c.xml);
    // A null result has to end the test here, because the next lines dereference it.
    ASSERT_TRUE(m);
    EXPECT_EQ(m->name, c.name);
    EXPECT_EQ(m->red, c.red);
    // Green has no column: it is worked out from the row's text, so a row that sets colorGreen
    // must set it to 1.
    EXPECT_EQ(m->green, std::string_view(c.xml).find("colorGreen") == std::string_view::npos ? 128 : 1);
    // Transparency goes into `opacity` alone; alpha stays 255 even in the row with opacity 0.75.
    EXPECT_EQ(m->alpha, 255);
    EXPECT_DOUBLE_EQ(m->opacity, c.opacity);
    EXPECT_EQ(m->type_is_2, c.type2);
    EXPECT_EQ(m->colorize_type, c.colorize);
    EXPECT_FALSE(m->texture);
  }
  // The element name must match as a whole, so "materials" is not taken for "material".
  EXPECT_FALSE(Material("<materials/>"));
  EXPECT_FALSE(Material("no element"));
}

TEST(MaterialXml, TextureCandidates) {
  // The two contents differ, so comparing the bytes shows which entry was picked.
  const Bytes png = {1, 2, 3};
  const Bytes jpg = {4, 5};
  struct Case {
    const char* name;
    const char* xml;
    std::vector<RawEntry> others;
    std::string filename;
    std::optional<Bytes> image;
  };
  // In the folder case sub/p.png wins because it is listed before q.png, though it sorts after it,
  // and the reported filename drops the directories. When no candidate is found the texture still
  // exists and keeps its filename, without image data.
  const Case cases[] = {
      {"named file beside the XML", "<material><texture textureFilename='t.png' xScale='2' yScale='3'>",
       {Stored("materials/M/t.png", png), Stored("materials/M/other.png", jpg)}, "t.png", png},
      {"first image of the folder", "<material><texture>",
       {Stored("materials/M/a.xml", {9}), Stored("materials/M/sub/p.png", png),
        Stored("materials/M/q.png", jpg)},
       "p.png", png},
      {"image path alone", "<material><texture><image path='/./pic.jpg'>",
       {Stored("materials/M/other.xml", {9}), Stored("pic.jpg", jpg)}, "pic.jpg", jpg},
      // An ".xml" name is no second candidate, so only the image path reaches it.
      {"image path in the folder", "<material><texture><image path='../pic.xml'>",
       {Stored("materials/M/pic.xml", png)}, "pic.xml", png},
      {"image found nowhere", "<material><texture textureFilename='gone.png'>",
       {Stored("materials/M/other.xml", {9})}, "gone.png", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto m = Material(c.xml, c.others);
    ASSERT_TRUE(m);
    ASSERT_TRUE(m->texture);
    EXPECT_EQ(m->texture->filename, c.filename);
    EXPECT_EQ(m->texture->image_data, c.image);
  }
  // This relies on the first row being the one with xScale and yScale.
  const auto scaled = Material(cases[0].xml, cases[0].others);
  EXPECT_EQ(scaled->texture->x_scale, 2.0);
  EXPECT_EQ(scaled->texture->y_scale, 3.0);
  // No texture element: no texture, even beside an image.
  EXPECT_FALSE(Material("<material>", {Stored("materials/M/t.png", png)})->texture);
}

std::optional<skpfile::RawStyle> Style(std::string_view xml) {
  return skpfile::scan_style(AsBytes(xml));
}

TEST(StyleXml, ItemsAndColours) {
  // Items count even before the style element. Those with a negative, missing or non-numeric id,
  // or without a variant, are dropped. Item 10 closes itself, yet its content runs on to the next
  // closing item tag, giving "lazy". Item 8 keeps its first variant. Values are trimmed of spaces
  // and newlines but not of vertical tabs, and the type "q" reads as 0.
  const auto s = Style(
      "<item id='9'><variant>before the style</variant></item>"
      "<style name='S' desc='D &lt;1&gt;'/>"
      "<item id='7'><variant type='3'>  abc \n</variant></item>"
      "<item id='-4'><variant>x</variant></item><item><variant>y</variant></item>"
      "<item id='word'><variant>z</variant></item>"
      "<item id='2002'><variant type='1'> 16711935 </variant></item>"
      "<item id='2003'><variant>red</variant></item>"
      "<item id='8'><variant type='5'>first</variant><variant>second</variant></item>"
      "<item id='10'/><x>inside</x><variant>lazy</variant></item>"
      "<item id='11'>no variant</item>"
      "<item id='12'><variant type='q'>\v x \v</variant></item>");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->name, "S");
  EXPECT_EQ(s->description, "D <1>");
  std::map<std::int32_t, std::pair<std::int32_t, std::string>> items;
  // Copying into a plain map lets one comparison also catch an item that should have been dropped.
  for (const auto& [id, item] : s->items) items[id] = {item.type, item.value};
  const std::map<std::int32_t, std::pair<std::int32_t, std::string>> expected = {
      {7, {3, "abc"}},       {9, {0, "before the style"}}, {2002, {1, "16711935"}},
      {2003, {0, "red"}},    {8, {5, "first"}},             {10, {0, "lazy"}},
      {12, {0, "\v x \v"}}};
  EXPECT_EQ(items, expected);
  // 16711935 is 0xFF00FF, hence 255, 0, 255.
  EXPECT_EQ(s->item_2002_color, (std::array<std::uint8_t, 3>{255, 0, 255}));
  // "red" is kept as the item's text but is no number, so it gives no colour.
  EXPECT_FALSE(s->item_2003_color);
  EXPECT_FALSE(Style("<item id='1'><variant>v</variant></item>"));
}

TEST(StyleXml, ScreenImages) {
  const auto s = Style(
      "<style><item id='5001'><variant>"
      "<screenimage name='self' k='v'/>"
      "<screenimage a=\"1\" b='two' name='pic'><image path='img/a.png' file_name='a.png'>"
      "</screenimage>"
      "<screenimage name='&lt;MODEL SPACE&gt;'><image path='m'></screenimage>"
      "<screenimage name='&lt;model space&gt;'></screenimage>"
      "<screenimage name='dup' d='1' d='2' e='&amp;'></screenimage>"
      "</variant></item></style>");
  ASSERT_TRUE(s);
  // Five elements are written and four remain: the one named <MODEL SPACE> in capitals is left
  // out, while the lower-case spelling stays and takes index 2.
  ASSERT_EQ(s->screen_images.size(), 4u);
  const auto& self = s->screen_images[0];
  EXPECT_EQ(self.name, "self");
  EXPECT_EQ(self.path, "");
  EXPECT_EQ(self.file_name, "");
  // The name has its own field and is not repeated among the attributes.
  EXPECT_EQ(self.attributes, (std::map<std::string, std::string>{{"k", "v"}}));
  const auto& pic = s->screen_images[1];
  EXPECT_EQ(pic.name, "pic");
  EXPECT_EQ(pic.path, "img/a.png");
  EXPECT_EQ(pic.file_name, "a.png");
  // The path and file name come from the nested image element and do not mix with the attributes
  // of the screenimage itself.
  EXPECT_EQ(pic.attributes, (std::map<std::string, std::string>{{"a", "1"}, {"b", "two"}}));
  EXPECT_EQ(s->screen_images[2].name, "<model space>");
  // Of a repeated attribute the last value stays, so d is "2", and entities in values are decoded.
  EXPECT_EQ(s->screen_images[3].attributes,
            (std::map<std::string, std::string>{{"d", "2"}, {"e", "&"}}));
  // The scan gets only the XML and no container, so no image bytes can be filled in.
  for (const auto& image : s->screen_images) EXPECT_FALSE(image.image_data);
}

}  // namespace
