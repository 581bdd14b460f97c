// Whole legacy files of every major version from 3 to 20 through the parse: the model's
// start and slot base, the walk, the raw records and the pages.
#include <gtest/gtest.h>

#include <string>

#include "skpfile/Parse.h"
#include "support/LegacyScenario.h"

namespace {

using namespace skptest;

// A stored exception can be examined only by throwing it again, so the cause is rethrown and its
// message caught. The null check has to come first, because rethrowing a null pointer is
// undefined.
std::string CauseOf(const skpfile::SkpParseError& e) {
  if (!e.cause) return "no cause";
  try {
    std::rethrow_exception(e.cause);
  } catch (const std::exception& cause) {
    return cause.what();
  } catch (...) {
    return "not a std::exception";
  }
}

// Eighteen versions with 0, 1 and 2 materials give 54 files. The scenario is the same in each, so
// the expectations below differ only where the version or the number of materials does.
TEST(LegacyFiles, ScenarioOfEveryVersion) {
  for (int major = 3; major <= 20; ++major) {
    for (const int materials : {0, 1, 2}) {
      SCOPED_TRACE("version " + std::to_string(major) + ", materials " + std::to_string(materials));
      LegacyScenarioSlots s;
      // The call also fills in the slots at which the chair and the group were written.
      // Definitions are keyed by these slots, which the lookups below depend on.
      const Bytes file = LegacyScenarioFile(major, materials, &s);
      const auto parsed = skpfile::parse(file);
      ASSERT_TRUE(parsed) << parsed.error().what() << " / " << CauseOf(parsed.error());
      const skpfile::SkpModel& m = *parsed;
      // Major version 3, for example, reads as "{3.0.5}".
      EXPECT_EQ(m.version, "{" + std::to_string(major) + ".0.5}");
      // Definitions.
      ASSERT_EQ(m.definitions.size(), 2u);
      const skpfile::SkpDefinition& chair = m.definitions.at(static_cast<std::int64_t>(s.chair));
      EXPECT_EQ(chair.name, "Chair");
      std::string guid;
      for (int i = 0; i < 16; ++i) guid += "AB";
      EXPECT_EQ(chair.guid, guid);
      EXPECT_EQ(chair.vertices.size(), 2u);
      EXPECT_EQ(chair.edges.size(), 1u);
      const skpfile::SkpDefinition& group = m.definitions.at(static_cast<std::int64_t>(s.group));
      // Groups and components share one map of definitions and are told apart by this flag.
      EXPECT_TRUE(group.is_group);
      EXPECT_FALSE(chair.is_group);
      EXPECT_EQ(group.construction_points.size(), 1u);
      // The root's face with its hole.
      const skpfile::SkpDefinition& root = m.root;
      // Four corners and four edges of the outline, plus four of each for the hole.
      EXPECT_EQ(root.vertices.size(), 8u);
      EXPECT_EQ(root.edges.size(), 8u);
      ASSERT_EQ(root.faces.size(), 1u);
      const skpfile::SkpFace& face = root.faces.begin()->second;
      ASSERT_EQ(face.loops.size(), 2u);
      EXPECT_EQ(face.loops[0].size(), 4u);
      EXPECT_EQ(face.loops[1].size(), 4u);
      // The hole comes after the outline and runs through its edges backwards.
      EXPECT_EQ(face.loops[1][0].direction, -1);
      // One material colours the front alone, and two colour both sides.
      EXPECT_EQ(face.front_material.has_value(), materials >= 1);
      EXPECT_EQ(face.back_material.has_value(), materials >= 2);
      std::size_t soft = 0;
      for (const auto& [id, edge] : root.edges) soft += edge.soft && edge.smooth ? 1 : 0;
      // Version 3 edges carry no flags, so none can be soft or smooth there.
      EXPECT_EQ(soft, major >= 4 ? 4u : 0u);
      ASSERT_EQ(root.instances.size(), 3u);
      EXPECT_EQ(root.instances[0].name, "left");
      EXPECT_EQ(root.instances[0].transform.size(), 13u);
      // The nine numbers of the 3x3 come first, so index 9 is the first of the translation.
      EXPECT_EQ(root.instances[0].transform[9], 20);
      EXPECT_EQ(root.instances[1].layer, "Walls");
      EXPECT_EQ(root.instances[2].dynamic_attributes, (std::map<std::string, std::string>{{"lenx", "12.5"}}));
      EXPECT_EQ(root.instances[2].attributes.size(), 2u);
      EXPECT_EQ(root.texts.size(), 1u);
      EXPECT_EQ(root.construction_lines.size(), 1u);
      ASSERT_EQ(root.section_planes.size(), 1u);
      EXPECT_EQ(root.section_planes[0].name, "Cut");
      // Layers and materials.
      std::vector<std::string> layers;
      for (const auto& l : m.layers) layers.push_back(l.name);
      // The order is part of the check: the indices used for the hidden flag, the colour and the
      // attributes rely on it.
      EXPECT_EQ(layers, (std::vector<std::string>{"Walls", "Hidden", "Layer0"}));
      EXPECT_TRUE(m.layers[1].hidden);
      EXPECT_EQ(m.layers[0].red, 255);
      // Layers carry an entity base, and so dictionaries, from version 4.
      const skpfile::DictionaryTexts info{{"info", {{"floor", "3"}}}};
      EXPECT_EQ(m.layers[0].attributes, major >= 4 ? info : skpfile::DictionaryTexts{});
      ASSERT_EQ(m.materials.size(), static_cast<std::size_t>(materials));
      if (materials >= 1) {
        const skpfile::SkpMaterial& brick = m.materials[0];
        EXPECT_EQ(brick.name, "Brick");
        EXPECT_DOUBLE_EQ(brick.opacity, 0.75);
        ASSERT_TRUE(brick.texture);
        EXPECT_EQ(brick.texture->filename, "brick.png");
        // The embedded image must come out byte for byte.
        EXPECT_EQ(brick.texture->image_data, kLegacyPng);
      }
      // Pages.
      ASSERT_EQ(m.pages.size(), 2u);
      EXPECT_EQ(m.pages[0].name, "Front");
      // Stops the test here if there is no camera, since the next line dereferences it.
      ASSERT_TRUE(m.pages[0].eye);
      EXPECT_EQ(*m.pages[0].eye, (skpfile::Point3{0, -100, 10}));
      // The first page gives its view by an angle, the second, a parallel one, by a height.
      EXPECT_EQ(m.pages[0].field_of_view, 40.0);
      EXPECT_TRUE(m.pages[1].parallel);
      EXPECT_EQ(m.pages[1].height, 50.0);
      // Hidden layers are reported by name, although the records refer to objects by slot.
      EXPECT_EQ(m.pages[1].hidden_layers, (std::vector<std::string>{"Hidden"}));
    }
  }
}

}  // namespace
