// The scenes' naming rules, material and layer colours, image types and keys, and the face
// grouping's texture coordinates and sides.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "skpfile/Scene.h"
#include "skpfile/SceneOperations.h"
#include "skpfile/src/scene/SceneTables.h"

namespace {

using skpfile::ParsedAttribute;

// Makes a string attribute. The kind has to be set along with the text for the name lookup to see
// a string.
ParsedAttribute Text(std::string s) {
  ParsedAttribute a;
  a.kind = ParsedAttribute::Kind::String;
  a.text = std::move(s);
  return a;
}

TEST(SceneNames, PathsBaseNamesAndGenericNames) {
  // Only the prefix "ROOT / " is removed. A bare "ROOT" has nothing below it and stays whole, as
  // does a path that does not start there.
  const std::pair<const char*, const char*> below[] = {
      {"ROOT", "ROOT"}, {"ROOT / A / B", "A / B"}, {"Model", "Model"}, {"A /B", "A /B"}};
  for (const auto& [path, want] : below) EXPECT_EQ(skpfile::path_below_root(path), want) << path;
  // The separator " / " becomes two underscores and each space one. Runs are not folded, so the
  // double space in "Big  box" also gives two.
  EXPECT_EQ(skpfile::mesh_base_name("ROOT / Big  box"), "ROOT__Big__box");
  // Long names are cut to 80 characters.
  EXPECT_EQ(skpfile::mesh_base_name(std::string(200, 'x')).size(), 80u);
  // Besides the empty name, a generic one starts with Group or Component, may have digits next,
  // and needs '#' followed by at least one digit. Case counts, and so does the '#': "Group 3" is
  // an ordinary name.
  const std::pair<const char*, bool> generic[] = {{"", true},          {"Group#1", true},   {"Group#0", true},
                                                  {"Component12#40", true}, {"Group 3", false}, {"Door#2", false},
                                                  {"Group#", false},   {"Component#", false}, {"group#1", false}};
  for (const auto& [name, want] : generic) EXPECT_EQ(skpfile::is_generic_definition_name(name), want) << name;
  skpfile::MaterialKey white{{255, 255, 255, 255}, false, std::nullopt};
  EXPECT_EQ(skpfile::mesh_name(2, "ROOT / Kitchen table", "Layer0", white, false), "mesh_2_ROOT__Kitchen_table_Layer0");
  // The last argument adds the material key to the name: the four colour channels, then "ss" for
  // this key, whose double_sided is false.
  EXPECT_EQ(skpfile::mesh_name(0, "ROOT", "L", white, true), "mesh_0_ROOT_L_255_255_255_255_ss");
}

TEST(SceneNames, DisplayNames) {
  skpfile::RawParsed raw;
  raw.definitions[3].name = "Door";
  raw.definitions[4].name = "Group#2";
  const auto instance = [](std::string name, std::optional<std::uint64_t> definition,
                           skpfile::AttributeDictionaries attributes = {}) {
    skpfile::RawInstance i;
    i.name = std::move(name);
    i.definition_id = definition;
    i.attributes = std::move(attributes);
    return i;
  };
  struct Case {
    const char* name;
    skpfile::RawInstance instance;
    const char* want;
  };
  // The cases run down the order of preference: a name or label attribute with text in it, the
  // instance's own name, the definition's name unless it is generic, then "Component_" with the
  // definition id. Each case empties or spoils the sources before the one it expects. The id is
  // printed as signed, so the wrapped value of -5 reads "-5" and not a 20-digit number.
  const Case cases[] = {
      {"label after an empty name", instance("Own", 3, {{"Info", {{"name", Text("")}, {"label", Text("Door")}}}}), "Door"},
      {"skipped dictionaries", instance("Own", 3, {{"dynamic_attributes", {{"name", Text("x")}}}}), "Own"},
      {"definition name", instance("", 3), "Door"},
      {"generic definition name", instance("", 4), "Component_4"},
      {"missing definition", instance("", 99), "Component_99"},
      {"negative id", instance("", std::uint64_t(-5)), "Component_-5"},
      {"nothing at all", instance("", std::nullopt), "Component_"},
  };
  for (const Case& c : cases) EXPECT_EQ(skpfile::instance_display_name(raw, c.instance), c.want) << c.name;
}

TEST(SceneOperations, ColoursImagesAndKeys) {
  auto material = std::make_shared<skpfile::RawMaterial>();
  material->red = 10;
  material->green = 20;
  material->blue = 30;
  material->opacity = 0.5;
  // Opacity scales the alpha: 255 * 0.5 = 127.5, which rounds up to 128.
  EXPECT_EQ(skpfile::material_color(material), (skpfile::Rgba{10, 20, 30, 128}));
  material->alpha = 300;
  material->opacity = 2.0;
  // Alpha 300 and opacity 2 are both out of range, and the result is held at 255 where a plain
  // cast to a byte would wrap.
  EXPECT_EQ(skpfile::material_color(material)->at(3), 255);
  material->opacity = std::nan("");
  // NaN gives 0. It has to be caught before the conversion, because turning NaN into an integer is
  // undefined behaviour in C++.
  EXPECT_EQ(skpfile::material_color(material)->at(3), 0);
  EXPECT_FALSE(skpfile::material_color(nullptr));

  skpfile::RawParsed raw;
  raw.layer_colors["Walls"] = {1, 2, 3};
  EXPECT_EQ(skpfile::layer_color(raw, "Walls"), (skpfile::Rgba{1, 2, 3, 255}));
  // A layer without a colour gets opaque grey, the same value the face grouping tests pass as
  // their default.
  EXPECT_EQ(skpfile::layer_color(raw, "Other"), (skpfile::Rgba{136, 136, 136, 255}));
  raw.material_names[4] = "Brick";
  raw.materials_by_folder["Brick"] = material;
  // The lookup goes from id to name to material and returns the same shared object. Here the name
  // is found in materials_by_folder; the grouping tests below fill materials instead.
  EXPECT_EQ(skpfile::find_material(raw, 4), material);
  EXPECT_FALSE(skpfile::find_material(raw, 5));
  EXPECT_FALSE(skpfile::find_material(raw, std::nullopt));

  using B = std::vector<std::uint8_t>;
  // Seven of the eight PNG signature bytes are not enough, while JPEG is recognised from three.
  EXPECT_FALSE(skpfile::image_mime_type(B{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A}));
  EXPECT_EQ(skpfile::image_mime_type(B{0xFF, 0xD8, 0xFF}), "image/jpeg");
  EXPECT_EQ(skpfile::image_mime_type(B{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}), "image/png");
  EXPECT_FALSE(skpfile::image_mime_type(B{'B', 'M', 0, 0}));
  B png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52};
  png.resize(1000, 7);
  // The key is the size, a colon and the first 16 bytes in hex without leading zeros: 0D 0A 1A 0A
  // becomes "da1aa" and 00 00 00 0D becomes "000d". The filler bytes of value 7 do not show up in
  // it.
  EXPECT_EQ(skpfile::detail::ImageKey(png), "1000:89504e47da1aa000d49484452");
}

// One square face of vertices 1..4 at (10, 20, 0) + corners, with the given normal.
skpfile::GeometryBuilder Square(const skpfile::Point3& normal) {
  skpfile::GeometryBuilder g;
  const skpfile::Point3 corners[] = {{10, 20, 0}, {11, 20, 0}, {11, 21, 0}, {10, 21, 0}};
  for (std::int64_t i = 0; i < 4; ++i) {
    g.vertices[i + 1] = corners[i];
    // The remainder leads the fourth edge back to vertex 1, which closes the square.
    g.edges[i + 1] = {std::uint64_t(i + 1), std::uint64_t((i + 1) % 4 + 1)};
  }
  skpfile::RawFace face;
  // Edge 1 is used again at the end, so the loop has five uses for four corners. The grouping must
  // drop the repeat.
  face.loops = {{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {1, 1}}};
  face.normal = normal;
  g.faces[1] = face;
  return g;
}

// Slots are found through dense vertex numbers: ids close together, spread far apart (found
// by search) or negative give the same group, and an id the context lacks is refused.
TEST(SceneOperations, FaceGroupsAlikeForAnySpreadOfVertexIds) {
  const skpfile::RawParsed raw;
  const skpfile::Rgba grey{136, 136, 136, 255};
  const skpfile::TextureFunction none = [](const auto&) { return std::nullopt; };
  // Copied, not bound by reference: the map that group_faces returns is gone at the end of this
  // statement.
  const skpfile::FaceGroup dense =
      skpfile::group_faces(raw, Square({0, 0, 1}), none, grey).begin()->second;
  // Each row must ascend, because the ids read back from the slots come in key order and are
  // compared with the row as it stands. In the last row the distance from the lowest to the
  // highest id does not fit a signed 64-bit number.
  const std::vector<std::vector<std::int64_t>> spreads = {
      {-7, -6, -5, -4},
      {1, 1'000'000'000'000, 3'000'000'000'000'000, std::numeric_limits<std::int64_t>::max()},
      {std::numeric_limits<std::int64_t>::min(), 0, 5, std::numeric_limits<std::int64_t>::max()}};
  for (const std::vector<std::int64_t>& ids : spreads) {
    SCOPED_TRACE(ids[1]);
    skpfile::GeometryBuilder g = Square({0, 0, 1});
    std::map<std::int64_t, skpfile::Point3> renamed;
    for (std::int64_t i = 0; i < 4; ++i) {
      renamed[ids[i]] = g.vertices.at(i + 1);
      // Edges hold unsigned ids, so -7 is stored as 2^64 - 7. It must turn back into -7 to match
      // the signed key in the vertex table.
      g.edges[i + 1] = {std::uint64_t(ids[i]), std::uint64_t(ids[(i + 1) % 4])};
    }
    g.vertices = renamed;
    const skpfile::FaceGroup group = skpfile::group_faces(raw, g, none, grey).begin()->second;
    EXPECT_EQ(group.positions, dense.positions);
    EXPECT_EQ(group.uvs, dense.uvs);
    EXPECT_EQ(group.triangles, dense.triangles);
    std::vector<std::int64_t> slotIds;
    for (const auto& [key, slot] : group.slots) slotIds.push_back(key.id);
    EXPECT_EQ(slotIds, ids);
    EXPECT_EQ(group.normal_sums.size(), 4u);

    // The edges still name the erased vertex. group_faces throws here, and it must do so for close
    // and for widely spread ids alike.
    g.vertices.erase(ids[2]);
    EXPECT_THROW((void)skpfile::group_faces(raw, g, none, grey), std::out_of_range);
  }
}

TEST(SceneOperations, FaceGroupsTextureCoordinatesAndSides) {
  skpfile::RawParsed raw;
  const skpfile::Rgba grey{136, 136, 136, 255};
  const skpfile::TextureFunction none = [](const auto&) { return std::nullopt; };
  // Without materials: one double-sided group; the basis of normal (0, 0, 1) is X, Y.
  auto groups = skpfile::group_faces(raw, Square({0, 0, 1}), none, grey);
  ASSERT_EQ(groups.size(), 1u);
  // Refers into groups, so its checks have to come before groups is assigned again below.
  const skpfile::FaceGroup& g = groups.begin()->second;
  EXPECT_TRUE(groups.begin()->first.double_sided);
  // A square makes two triangles of three slots each. The four slots are shared, hence 4 * 3 = 12
  // position numbers and not 18.
  EXPECT_EQ(g.triangles.size(), 6u);
  EXPECT_EQ(g.positions.size(), 12u);  // the loop's closing repeat is dropped
  EXPECT_EQ(g.uvs[0], 10.0f);
  EXPECT_EQ(g.uvs[1], 20.0f);
  // Normal (1, 0, 0): U = (0, 1, 0), V = (0, 0, 1), so (10, 20, 0) maps to (20, 0).
  groups = skpfile::group_faces(raw, Square({1, 0, 0}), none, grey);
  EXPECT_EQ(groups.begin()->second.uvs[0], 20.0f);
  EXPECT_EQ(groups.begin()->second.uvs[1], 0.0f);

  // A red front and default back: two single-sided groups, the back reversed with its normal
  // sums pointing down.
  auto red = std::make_shared<skpfile::RawMaterial>();
  red->red = 255;
  red->green = red->blue = 0;
  raw.material_names[1] = "Red";
  raw.materials["Red"] = red;
  skpfile::GeometryBuilder two = Square({0, 0, 1});
  // Only the front gets a material. The back falls back to the grey passed in, and because the two
  // sides now differ the face is split into two groups.
  two.faces[1].front_material = 1;
  groups = skpfile::group_faces(raw, two, none, grey);
  ASSERT_EQ(groups.size(), 2u);
  const skpfile::FaceGroup& back = groups.at({grey, false, std::nullopt});
  const skpfile::FaceGroup& front = groups.at({{255, 0, 0, 255}, false, std::nullopt});
  // Each group numbers its slots on its own, so slot numbers cannot be compared across groups.
  // This turns the triangle list into vertex ids, which can.
  const auto ids = [](const skpfile::FaceGroup& group) {
    std::map<std::uint64_t, std::int64_t> idOfSlot;
    for (const auto& [key, slot] : group.slots) idOfSlot[slot] = key.id;
    std::vector<std::int64_t> out;
    for (const std::uint64_t slot : group.triangles) out.push_back(idOfSlot.at(slot));
    return out;
  };
  const std::vector<std::int64_t> frontIds = ids(front), backIds = ids(back);
  ASSERT_EQ(backIds.size(), 6u);
  // A back triangle keeps the first corner and swaps the other two: (a, b, c) on the front is (a,
  // c, b) on the back, which reverses the winding.
  for (std::size_t t = 0; t < 6; t += 3) {
    EXPECT_EQ(backIds[t], frontIds[t]);
    EXPECT_EQ(backIds[t + 1], frontIds[t + 2]);
    EXPECT_EQ(backIds[t + 2], frontIds[t + 1]);
  }
  for (const auto& [key, sum] : back.normal_sums) EXPECT_LT(sum[2], 0.0);
  for (const auto& [key, sum] : front.normal_sums) EXPECT_GT(sum[2], 0.0);

  // A texture matrix scaling by 2 halves the coordinates; the texture sizes divide them.
  auto wood = std::make_shared<skpfile::RawMaterial>();
  // The first size is 4 and the second 0. A size of zero counts as 1, which avoids a division by
  // zero.
  wood->texture = skpfile::RawTexture{"w.png", 4.0, 0.0, std::nullopt};
  raw.material_names[2] = "Wood";
  raw.materials["Wood"] = wood;
  skpfile::GeometryBuilder textured = Square({0, 0, 1});
  // The same material on both sides keeps the face in one group, although only the front has a
  // texture matrix.
  textured.faces[1].front_material = textured.faces[1].back_material = 2;
  textured.faces[1].front_texture_matrix = skpfile::Matrix9{2, 0, 0, 0, 2, 0, 0, 0, 1};
  groups = skpfile::group_faces(raw, textured, [](const auto&) { return std::optional<std::uint64_t>(0); }, grey);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups.begin()->first.texture, 0u);
  // The matrix is applied inverted and the size divides the result: 10 / 2 / 4 = 1.25 and 20 / 2 /
  // 1 = 10.
  EXPECT_EQ(groups.begin()->second.uvs[0], 10.0f / 2 / 4);
  EXPECT_EQ(groups.begin()->second.uvs[1], 20.0f / 2 / 1);
}

}  // namespace
