// Converting parsed models into models: the scenario, the error table and the mended faults.
#include <gtest/gtest.h>

// The parsed records keep no default initialisers on their containers; the fixtures
// name only the members they set.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "model/support/EditSupport.h"
#include "skpfile/Import.h"
#include "support/ContainerWriter.h"
#include "support/ParsedModels.h"
#include "support/ScratchFolder.h"

namespace {

using skpimport::ConvertModel;
using skptest::AddSquare;
using skptest::Placed;
using skptest::Placement;

// Metres in an inch. The parsed model holds lengths in inches and the converted one in metres, so
// expected values are written as inches times this factor.
constexpr double kInch = 0.0254;

// The scenario: a 10-inch square on Walls, a group, a component turned 90 degrees and moved,
// the same component mirrored, a textured and a transparent material, a duplicated and an
// undeclared layer, a face with overlapping holes, three pages and dictionaries.
skpfile::SkpModel Scenario() {
  skpfile::SkpModel m;
  m.units = "Millimeters";
  skpfile::SkpMaterial textured{.name = "Brick", .red = 200, .green = 100, .blue = 50, .id = 4};
  // The scales are texture sizes in inches: 12 becomes 0.3048 m. The 0 is deliberate, as a size of
  // zero has to be replaced, and the test expects one inch for it.
  textured.texture = skpfile::RawTexture{
      .filename = "b.png", .x_scale = 12, .y_scale = 0, .image_data = std::vector<std::uint8_t>{1, 2, 3}};
  // Alpha says opaque and opacity says half, so the expected alpha of 0.5 shows that opacity
  // decides.
  skpfile::SkpMaterial glass{.name = "Glass", .red = 0, .green = 0, .blue = 255, .alpha = 255, .opacity = 0.5, .id = 6};
  m.materials = {textured, glass};
  // Maps a file id to a position in materials. Ids 4 and 9 both lead to Brick, so code that
  // compared ids with the material's own id field would miss 9.
  m.material_index = {{4, 0}, {9, 0}, {6, 1}};
  m.layers = {{.name = "Layer0"},
              {.name = "Walls", .red = 255},
              {.name = "Walls", .blue = 255},
              {.name = "Roof", .hidden = true}};
  skpfile::SkpFace& box = AddSquare(m.root, 1, 10);
  box.layer = "Walls";
  box.front_material = 9;  // another id of Brick
  skpfile::SkpFace& holed = AddSquare(m.root, 100, 40, 5);
  // Each hole is built as a square in a scratch definition and then moved into the root. The first
  // ids 200 and 300 keep its vertices and edges apart from those already there, since insert skips
  // keys that exist.
  for (const std::int64_t first : {200, 300}) {
    skpfile::SkpDefinition hole;
    AddSquare(hole, first, 10);
    // Overlapping holes: 5..25 and 15..35 inches.
    const double offset = first == 200 ? 5.0 : 15.0;
    // Doubling turns the 10-inch square into 20 inches, so 0..10 becomes 5..25 or 15..35. The z of
    // 5 puts the hole in the plane of the 40-inch face.
    for (auto& [id, v] : hole.vertices) {
      v.position = {v.position[0] * 2 + offset, v.position[1] * 2 + offset, 5};
    }
    m.root.vertices.insert(hole.vertices.begin(), hole.vertices.end());
    m.root.edges.insert(hole.edges.begin(), hole.edges.end());
    auto loop = hole.faces.begin()->second.loops[0];
    // Walking a loop backwards takes both steps: the uses in reverse order and each direction
    // turned. With one of them alone, the end of a use would not meet the start of the next.
    std::reverse(loop.begin(), loop.end());
    for (auto& use : loop) use.direction = -1;
    holed.loops.push_back(loop);
  }
  m.definitions[10].id = 10;
  m.definitions[10].is_group = true;
  m.definitions[10].name = "Group#1";
  AddSquare(m.definitions[10], 1, 2);
  m.definitions[11].id = 11;
  m.definitions[11].name = "Chair";
  m.definitions[11].guid = "ABCD";
  AddSquare(m.definitions[11], 1, 1);
  // The nine numbers are read row by row, so the x axis goes to the first column: (0, 1, 0) for
  // the turned chair and (-1, 0, 0) for the mirrored one.
  m.root.instances = {Placed(10, "group"), Placed(11, "turned", Placement({0, -1, 0, 1, 0, 0, 0, 0, 1}, 10, 20, 30)),
                      Placed(11, "mirrored", Placement({-1, 0, 0, 0, 1, 0, 0, 0, 1}, 0, 0, 0))};
  m.root.instances[1].material = 6;
  // No entry in m.layers declares Furniture. The import has to create it from this mention.
  m.root.instances[1].layer = "Furniture";
  m.root.instances[1].attributes["info"]["count"] = {.kind = skpfile::ParsedAttribute::Kind::Int, .integer = 3};
  m.attributes["model"]["title"] = {.kind = skpfile::ParsedAttribute::Kind::String, .text = "Demo"};
  // The middle page has no camera and is dropped, which also shows how the remaining scenes are
  // numbered.
  m.pages = {skptest::PageWithCamera("", {0, -100, 10}), skpfile::SkpPage{.name = "Empty"},
             skptest::PageWithCamera("", {100, 0, 10})};
  // Walls is declared, Furniture comes from an instance, and Nowhere is known to nothing else and
  // must be left out without failing the import.
  m.pages[0].hidden_layers = {"Walls", "Nowhere", "Furniture"};
  return m;
}

TEST(Import, ScenarioBecomesAValidModel) {
  const auto imported = ConvertModel(Scenario());
  ASSERT_TRUE(imported) << imported.error().message;
  const model::Model& model = imported->model;
  EXPECT_EQ(model.LengthUnit(), model::LengthUnit::Millimetres);

  const model::Entities root = model.RootContext();
  EXPECT_EQ(root.Faces().size(), 2u);
  // Each hole's edges are split where the outlines cross: two new vertices, four new edges.
  EXPECT_EQ(root.Edges().size(), 20u);
  // Four squares give 16 vertices and 16 edges. Each of the two crossings adds one vertex and
  // splits two edges, which makes 18 vertices and 20 edges.
  EXPECT_EQ(root.Vertices().size(), 18u);
  // Definition 10 is marked as a group, so its placement is listed under Groups and not under
  // Instances.
  EXPECT_EQ(root.Groups().size(), 1u);
  EXPECT_EQ(root.Instances().size(), 2u);
  EXPECT_EQ(model.Definitions().size(), 2u);

  const std::vector<model::Material> materials = model.Materials();
  ASSERT_EQ(materials.size(), 2u);
  // A textured material becomes plain white, although the file gives Brick the colour 200, 100,
  // 50.
  EXPECT_EQ(materials[0].Color(), (model::Color{1, 1, 1, 1}));
  ASSERT_TRUE(materials[0].TextureCopy());
  EXPECT_DOUBLE_EQ(materials[0].TextureCopy()->width, 0.3048);
  EXPECT_DOUBLE_EQ(materials[0].TextureCopy()->height, kInch);
  EXPECT_FLOAT_EQ(materials[1].Color().a, 0.5f);
  EXPECT_FALSE(materials[1].HasTexture());

  std::vector<std::string> layers;
  for (const model::Layer& layer : model.Layers()) layers.push_back(layer.Name());
  // Layer0 does not appear, the second Walls is folded into the first, and the undeclared
  // Furniture is added behind the declared layers.
  EXPECT_EQ(layers, (std::vector<std::string>{"Walls", "Roof", "Furniture"}));
  const model::Layer furniture = model.Layers().back();
  // Nothing in the fixture gives Furniture a colour, so 0.78 is the importer's own value for a
  // layer it has to create.
  EXPECT_FLOAT_EQ(furniture.Color().r, 0.78f);
  EXPECT_TRUE(furniture.IsVisible());
  EXPECT_FALSE(model.Layers()[1].IsVisible());
  EXPECT_FLOAT_EQ(model.Layers()[0].Color().r, 1.0f);  // the first Walls wins

  // The box's face names Brick by its second id; it is on Walls.
  const auto byArea = [](const model::Face& f) { return f.Area(cgmath::Affine3<double>{}); };
  std::vector<model::Face> faces = root.Faces();
  // Sorting by area makes the indexes below independent of the order of faces in the model: the
  // 10-inch box comes first, the holed face second.
  std::ranges::sort(faces, {}, byArea);
  EXPECT_NEAR(byArea(faces[0]), std::pow(10 * kInch, 2), 1e-12);
  ASSERT_TRUE(faces[0].Material());
  EXPECT_EQ(faces[0].Material()->Name(), "Brick");
  ASSERT_TRUE(faces[0].Layer());
  EXPECT_EQ(faces[0].Layer()->Name(), "Walls");
  // The holed face keeps 40² less the union of the holes, 20² + 20² − 10² square inches.
  EXPECT_NEAR(byArea(faces[1]), (1600 - 700) * kInch * kInch, 1e-12);

  // The group is the first root instance in the fixture but is not listed here, so index 0 is
  // "turned" and index 1 is "mirrored".
  const model::ComponentInstance turned = root.Instances()[0];
  EXPECT_EQ(turned.Name(), "turned");
  const cgmath::Affine3<double> t = turned.Transformation();
  EXPECT_NEAR(t.translation.x, 10 * kInch, 1e-12);
  EXPECT_NEAR(t.translation.y, 20 * kInch, 1e-12);
  EXPECT_NEAR(t.translation.z, 30 * kInch, 1e-12);
  // Compared exactly because the axes carry no unit. The translation above is multiplied by 0.0254
  // and needs a tolerance.
  EXPECT_EQ(t.x_axis, (cgmath::Vector3<double>{0, 1, 0}));  // turned 90 degrees about z
  EXPECT_EQ(turned.Material()->Name(), "Glass");
  EXPECT_EQ(turned.Layer()->Name(), "Furniture");
  // Dictionaries travel as JSON text under the key "@skp", on the instance or on the model. The
  // integer stays a bare number, while the text attribute below is quoted.
  EXPECT_EQ(turned.PluginData("@skp"), R"({"info":{"count":3}})");
  EXPECT_EQ(root.Instances()[1].Transformation().x_axis, (cgmath::Vector3<double>{-1, 0, 0}));
  EXPECT_EQ(root.Groups()[0].Definition().Name(), "");
  EXPECT_EQ(model.FindPluginData("@skp"), R"({"model":{"title":"Demo"}})");

  ASSERT_EQ(model.Scenes().size(), 2u);
  EXPECT_EQ(model.Scenes()[0].name, "Scene 1");
  // The number counts imported scenes, not pages of the file: the third page becomes "Scene 2"
  // because the second was dropped.
  EXPECT_EQ(model.Scenes()[1].name, "Scene 2");
  // Hidden layers are kept as ids in the order the page names them. The second scene hides none,
  // so the list is not carried from one scene to the next.
  const std::vector<model::EntityId> hidden{model.Layers()[0].Id(), furniture.Id()};
  EXPECT_EQ(model.Scenes()[0].hidden_layers, hidden);
  EXPECT_EQ(model.Scenes()[1].hidden_layers, std::vector<model::EntityId>{});

  // The count is part of the check: Nowhere, the repeated Walls and the missing Furniture must not
  // raise warnings of their own.
  ASSERT_EQ(imported->warnings.size(), 2u);
  EXPECT_EQ(imported->warnings[0].message,
            "1 face(s) contained overlapping or nested holes; their hole interiors were merged "
            "during import.");
  EXPECT_EQ(imported->warnings[1].message, "1 scene(s) had no usable camera and were not imported.");
  ASSERT_TRUE(imported->camera);
  // The view to open with comes from the first imported scene, whose eye is at y = -100 inches, or
  // -2.54 m.
  EXPECT_NEAR(imported->camera->camera.GetEye().y, -100 * kInch, 1e-12);
}

TEST(Import, UnitTexts) {
  // Case does not matter, and singular and plural both work for feet. Kilometres have no unit of
  // their own here and become metres, and a missing text means inches.
  const std::pair<std::optional<std::string>, model::LengthUnit> cases[] = {
      {"Millimeters", model::LengthUnit::Millimetres},
      {"centimeters", model::LengthUnit::Centimetres},
      {"METERS", model::LengthUnit::Metres},
      {"kilometers", model::LengthUnit::Metres},
      {"Feet", model::LengthUnit::Feet},
      {"Foot", model::LengthUnit::Feet},
      {"Yards", model::LengthUnit::Yards},
      {"Inches", model::LengthUnit::Inches},
      {"", model::LengthUnit::Inches},
      {std::nullopt, model::LengthUnit::Inches}};
  for (const auto& [units, unit] : cases) {
    skpfile::SkpModel m;
    m.units = units;
    const auto imported = ConvertModel(m);
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->model.LengthUnit(), unit) << units.value_or("(none)");
    // These models hold nothing but a unit, so the loop also shows that an empty model converts
    // without warnings, without a camera and without an "@skp" entry.
    EXPECT_TRUE(imported->warnings.empty());
    EXPECT_FALSE(imported->camera);
    EXPECT_FALSE(imported->model.FindPluginData("@skp"));
  }
}

TEST(Import, InvalidUtf8NamesAreMended) {
  skpfile::SkpModel m;
  // U+1F600 as two three-byte surrogate forms, then a stray byte.
  const std::string name =
      "a\xED\xA0\xBD\xED\xB8\x80"
      "b\xFF";
  m.materials = {skpfile::SkpMaterial{.name = name, .id = 1}};
  m.layers = {{.name = name}};
  m.definitions[5] = {.id = 5, .name = name};
  m.root.instances = {Placed(5, name)};
  m.root.section_planes = {{.plane = {0, 0, 1, -12}, .name = name}};
  m.attributes[name][name] = {.kind = skpfile::ParsedAttribute::Kind::String, .text = name};
  m.pages = {skptest::PageWithCamera(name, {0, -100, 10})};
  const auto imported = ConvertModel(m);
  ASSERT_TRUE(imported) << imported.error().message;
  // ED A0 BD and ED B8 80 are the surrogates D83D and DE00, which combine into U+1F600, or F0 9F
  // 98 80. The stray FF becomes U+FFFD, or EF BF BD. The literals are split before the b because b
  // is a hex digit and would be read as part of the escape.
  const std::string mended =
      "a\xF0\x9F\x98\x80"
      "b\xEF\xBF\xBD";
  const model::Model& model = imported->model;
  EXPECT_EQ(model.Materials()[0].Name(), mended);
  ASSERT_EQ(model.Layers().size(), 1u);
  EXPECT_EQ(model.Layers()[0].Name(), mended);
  EXPECT_EQ(model.Definitions()[0].Name(), mended);
  EXPECT_EQ(model.RootContext().Instances()[0].Name(), mended);
  EXPECT_EQ(model.Scenes()[0].name, mended);
  EXPECT_EQ(model.FindPluginData("@skp"), "{\"" + mended + "\":{\"" + mended + "\":\"" + mended + "\"}}");
}

TEST(Import, SectionPlanesInMetres) {
  skpfile::SkpModel m;
  // The first plane has a normal of length 2 and is accepted. The second has the normal (0, 0, 0),
  // which fixes no direction, so it is dropped and one plane remains.
  m.root.section_planes = {{.plane = {0, 0, 2, -24}, .name = "cut"}, {.plane = {0, 0, 0, 5}}};
  const auto imported = ConvertModel(m);
  ASSERT_TRUE(imported);
  EXPECT_EQ(imported->model.RootContext().SectionPlanes().size(), 1u);
}

TEST(Import, ModelErrorKinds) {
  // Four codes have a kind of their own, and the other two listed here fall back to Parse. The
  // message passes through as it is.
  const std::pair<model::ModelErrorCode, ImportError::Kind> cases[] = {
      {model::ModelErrorCode::kInvalidEntity, ImportError::Kind::InvalidReference},
      {model::ModelErrorCode::kGeometry, ImportError::Kind::Geometry},
      {model::ModelErrorCode::kTransform, ImportError::Kind::Transform},
      {model::ModelErrorCode::kDefinitionCycle, ImportError::Kind::DefinitionCycle},
      {model::ModelErrorCode::kInvalidOperation, ImportError::Kind::Parse},
      {model::ModelErrorCode::kNothingToUndo, ImportError::Kind::Parse}};
  for (const auto& [code, kind] : cases) {
    EXPECT_EQ(ImportError::FromModelError({code, "it broke"}), (ImportError{kind, "it broke"}));
  }
}

// Each row spoils the scenario in one way.
TEST(Import, ErrorTable) {
  using Kind = ImportError::Kind;
  // spoil is a plain function pointer, so the lambdas in the table cannot capture anything. A row
  // with an empty message has just its kind checked.
  struct Row {
    const char* what;
    void (*spoil)(skpfile::SkpModel&);
    Kind kind;
    std::string message;
  };
  // In the root, the square made first has edge 11 and face 21, which is why the rows use those
  // ids. Resizing the 13-value transform to 12 gives a length that is neither of the two accepted
  // ones.
  const Row rows[] = {
      {"missing vertex", [](skpfile::SkpModel& m) { m.root.edges[11].end = 77; }, Kind::InvalidReference,
       "edge 11 references a missing vertex"},
      {"missing edge", [](skpfile::SkpModel& m) { m.root.faces[21].loops[0][1].edge_id = 99; }, Kind::InvalidReference,
       "face 21 references a missing edge"},
      {"missing edge before bad direction",
       [](skpfile::SkpModel& m) {
         // Use 1 names a missing edge and use 2 has a bad direction. The message must be about the
         // edge, which pins the order in which faults are reported.
         m.root.faces[21].loops[0][1].edge_id = 99;
         m.root.faces[21].loops[0][2].direction = 2;
       },
       Kind::InvalidReference, "face 21 references a missing edge"},
      {"direction 2", [](skpfile::SkpModel& m) { m.root.faces[21].loops[0][0].direction = 2; }, Kind::Geometry,
       "face 21 has an invalid edge orientation"},
      {"12 values", [](skpfile::SkpModel& m) { m.root.instances[1].transform.resize(12); }, Kind::Transform,
       "instance 'turned' has a transform with 12 values; expected 13 or 16"},
      {"missing definition", [](skpfile::SkpModel& m) { m.root.instances[1].definition = 404; }, Kind::InvalidReference,
       "instance 'turned' references a missing definition"},
      {"missing front material", [](skpfile::SkpModel& m) { m.root.faces[21].front_material = 12; },
       Kind::InvalidReference, "face front references missing material 12"},
      {"missing back material", [](skpfile::SkpModel& m) { m.root.faces[21].back_material = 12; },
       Kind::InvalidReference, "face back references missing material 12"},
      {"missing instance material", [](skpfile::SkpModel& m) { m.root.instances[0].material = 8; },
       Kind::InvalidReference, "component instance references missing material 8"},
      {"definition placing itself", [](skpfile::SkpModel& m) { m.definitions[11].instances = {Placed(11, "self")}; },
       Kind::DefinitionCycle, ""},
  };
  for (const Row& row : rows) {
    // The scenario is built anew for each row, so the damage done by one row cannot cause the
    // error expected by the next.
    skpfile::SkpModel m = Scenario();
    row.spoil(m);
    const auto imported = ConvertModel(m);
    ASSERT_FALSE(imported) << row.what;
    EXPECT_EQ(imported.error().kind, row.kind) << row.what;
    if (!row.message.empty()) {
      EXPECT_EQ(imported.error().message, row.message) << row.what;
    }
  }
}

TEST(Import, InstanceFindsItsDefinitionByGuid) {
  skpfile::SkpModel m;
  // Both definitions carry the guid G, so the test also settles which one wins: D9, the one with
  // the higher id.
  for (const std::int64_t id : {5, 9}) {
    m.definitions[id] = {.id = id, .guid = "G", .name = "D" + std::to_string(id)};
  }
  // No definition has the id 404, so the first instance can be placed only through its guid. The
  // second is found by its id 5, which shows that the id is used where it matches.
  m.root.instances = {Placed(404, "by guid"), Placed(5, "sixteen", Placement({1, 0, 0, 0, 1, 0, 0, 0, 1}, 1, 2, 3))};
  m.root.instances[0].guid = "G";
  // Three more values bring the transform from 13 to 16, the other accepted length. The offset
  // must still be read from the same places, so z stays 3 inches.
  m.root.instances[1].transform.insert(m.root.instances[1].transform.end(), {0, 0, 0});
  const auto imported = ConvertModel(m);
  ASSERT_TRUE(imported) << imported.error().message;
  const auto instances = imported->model.RootContext().Instances();
  EXPECT_EQ(instances[0].Definition().Name(), "D9");
  EXPECT_NEAR(instances[1].Transformation().translation.z, 3 * kInch, 1e-12);
}

// Returns the path so that a call can be nested in LoadSkpFile. The stream is closed when the
// function returns, so the bytes are written out before the loader opens the file.
std::filesystem::path WriteFile(const std::filesystem::path& path, const skptest::Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// A damaged model data is read as far as it goes, and the import says that part was skipped.
TEST(LoadSkpFile, ADamagedModelDataSaysPartWasSkipped) {
  using skptest::Bytes;
  const Bytes whole = skptest::ScenarioModelData();
  // A header alone, declaring 0x7fffffff bytes of content with none behind it.
  const Bytes overrun = skptest::Header("F601", 0x7fffffff);
  struct Case {
    const char* name;
    Bytes modelData;
    std::optional<std::string> notice;
  };
  const std::string one = "Part of the file could not be read; 1 record was skipped.";
  // The cuts fall in different places: 7 bytes leave a 6-byte header and one byte of content, 3
  // bytes do not even hold a header, and the last row hides the damage three records deep. Each
  // costs one record in the notice, while empty model data costs none.
  const Case cases[] = {
      {"whole", whole, std::nullopt},
      {"empty", {}, std::nullopt},
      {"cut to 7 bytes", Bytes(whole.begin(), whole.begin() + 7), one},
      {"cut to 3 bytes", Bytes(whole.begin(), whole.begin() + 3), one},
      {"cut in its last record", Bytes(whole.begin(), whole.end() - 1), one},
      {"one length of 0x7fffffff", overrun, one},
      {"whole, then a length of 0x7fffffff", skptest::Cat({whole, overrun}), one},
      {"a length of 0x7fffffff inside the definitions",
       skptest::Cat({skptest::Record("F901", skptest::Record("7017", skptest::Record("7117", overrun)))}), one},
  };
  testing_support::ScratchFolder folder("skp-damaged");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same file name serves all rows, since opening it for writing discards the content of the
    // row before.
    const auto path =
        WriteFile(folder.path() / "damaged.skp", skptest::SkpFile(skptest::ScenarioEntriesWith(c.modelData)));
    const auto imported = skpimport::LoadSkpFile(path);
    ASSERT_TRUE(imported) << imported.error().message;
    std::vector<std::string> notices;
    for (const auto& warning : imported->warnings) {
      // The scenario can raise warnings of other kinds, so the notices are picked out by kind
      // before they are compared.
      if (warning.kind == skpimport::ImportWarning::Kind::RecordsSkipped) notices.push_back(warning.message);
    }
    EXPECT_EQ(notices, c.notice ? std::vector<std::string>{*c.notice} : std::vector<std::string>{});
  }
  // Every list that ends early counts.
  const auto twice = skpimport::LoadSkpFile(WriteFile(
      folder.path() / "twice.skp",
      skptest::SkpFile({skptest::Stored(
          "model.dat", skptest::Cat({skptest::Record("F901", skptest::Record("7017", skptest::Record("7117", overrun))),
                                     overrun}))})));
  // Two lists end early here, the one inside 7117 and the top level itself. Their counts are added
  // up into one notice, which then uses the plural.
  ASSERT_TRUE(twice) << twice.error().message;
  ASSERT_FALSE(twice->warnings.empty());
  EXPECT_EQ(twice->warnings[0].message, "Part of the file could not be read; 2 records were skipped.");
}

TEST(LoadSkpFile, ErrorsNameTheFile) {
  testing_support::ScratchFolder folder("skp-load");
  // The name contains an é as UTF-8 bytes, so the message also has to carry a non-ASCII path
  // unchanged. The file is not created.
  const std::filesystem::path missing = folder.path() / "missing \xC3\xA9.skp";
  const auto notThere = skpimport::LoadSkpFile(missing);
  ASSERT_FALSE(notThere);
  EXPECT_EQ(notThere.error().kind, ImportError::Kind::Read);
  EXPECT_TRUE(notThere.error().message.starts_with("failed to read '" + missing.string() + "': "))
      << notThere.error().message;

  // A folder is named as one, without the reader's prefix.
  const std::filesystem::path inPlace = folder.path() / "dir.skp";
  std::filesystem::create_directory(inPlace);
  const auto isFolder = skpimport::LoadSkpFile(inPlace);
  ASSERT_FALSE(isFolder);
  EXPECT_EQ(isFolder.error(), (ImportError{ImportError::Kind::Read, "'" + inPlace.string() + "' is a folder"}));

  // The content is a sound scenario, so the refusal rests on the last extension alone. It counts
  // as a Read error because the content is not parsed.
  const auto backup =
      skpimport::LoadSkpFile(WriteFile(folder.path() / "a.skp.bak", skptest::SkpFile(skptest::ScenarioEntries())));
  ASSERT_FALSE(backup);
  EXPECT_EQ(backup.error().kind, ImportError::Kind::Read);
  EXPECT_TRUE(backup.error().message.ends_with("Expected a .skp file, got: .bak")) << backup.error().message;

  // Six bytes that form no header. The error now has the kind Parse, and the message keeps the
  // parser's stage after the file name.
  const std::filesystem::path bad = WriteFile(folder.path() / "bad.skp", {1, 2, 3, 4, 5, 6});
  const auto header = skpimport::LoadSkpFile(bad);
  ASSERT_FALSE(header);
  EXPECT_EQ(header.error().kind, ImportError::Kind::Parse);
  EXPECT_TRUE(header.error().message.starts_with("failed to parse '" + bad.string() + "': "));
  EXPECT_NE(header.error().message.find("stage"), std::string::npos) << header.error().message;

  // Edge 11 ends at vertex 2, which is not written. The parser accepts that and the converter
  // refuses it, so the message comes without the file name that the read and parse errors carry.
  const skptest::Bytes dangling =
      skptest::ModelEntities({skptest::Vertex(1, {0, 0, 0}), skptest::Edge({.id = 11, .start = 1, .end = 2})});
  const auto edge = skpimport::LoadSkpFile(
      WriteFile(folder.path() / "edge.skp", skptest::SkpFile({skptest::Stored("model.dat", dangling)})));
  ASSERT_FALSE(edge);
  EXPECT_EQ(edge.error(), (ImportError{ImportError::Kind::InvalidReference, "edge 11 references a missing vertex"}));
}

// An instance without a transform: the converter's own error passes through unchanged.
TEST(LoadSkpFile, ConverterErrorsPassUnchanged) {
  testing_support::ScratchFolder folder("skp-load");
  // Definition 101 exists, so the instance passes the reference check and the missing transform is
  // what fails.
  const skptest::Bytes unplaced =
      skptest::Cat({skptest::Definitions(skptest::Definition({.id = 101, .name = "Group#1", .kind = 1})),
                    skptest::ModelEntities({skptest::Instance({.id = 32, .definition = 101})})});
  const auto imported = skpimport::LoadSkpFile(
      WriteFile(folder.path() / "unplaced.skp", skptest::SkpFile({skptest::Stored("model.dat", unplaced)})));
  ASSERT_FALSE(imported);
  EXPECT_EQ(imported.error(), (ImportError{ImportError::Kind::Transform,
                                           "instance '' has a transform with 0 values; expected 13 or 16"}));
}

// The scenario's face has two overlapping square holes, [3, 7]² with hidden, soft and smooth
// edges and [5, 9]² with plain ones (inches). The merged hole runs along the file's own edges,
// split at the two crossings, each piece keeping its edge's flags; the pieces inside the
// merged hole stay as edges bounding no face.
TEST(LoadSkpFile, MergedHolesRunAlongTheFilesOwnEdgesWithTheirFlags) {
  testing_support::ScratchFolder folder("skp-merged-hole");
  const char* source = std::getenv("PLENORA_SOURCE_DIR");
  // Has to stop the test: building the command below from a null pointer would be undefined
  // behaviour.
  ASSERT_NE(source, nullptr) << "PLENORA_SOURCE_DIR names the source tree";
  const std::filesystem::path written = folder.path() / "scenario.skp";
  const std::string command =
      std::string("python3 ") + source + "/tests/skpfile/write_scenario_skp.py '" + written.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const auto imported = skpimport::LoadSkpFile(written);
  ASSERT_TRUE(imported) << imported.error().message;
  const model::Entities root = imported->model.RootContext();
  const std::vector<model::Face> faces = root.Faces();
  ASSERT_EQ(faces.size(), 1u);
  const std::vector<model::Loop> loops = faces[0].Loops();
  // Loop 0 is the outer boundary and loop 1 the merged hole. Two unmerged holes would give three
  // loops.
  ASSERT_EQ(loops.size(), 2u);

  const auto inches = [](const model::Vertex& v) {
    // Positions went from inches to metres and back, so the last bits may differ. Rounding to a
    // millionth of an inch lets the code below compare with 3, 5, 7 and 9 using ==.
    const cgmath::Point3<double> p = v.Position();
    return std::pair{std::round(p.x / 0.0254 * 1e6) / 1e6, std::round(p.y / 0.0254 * 1e6) / 1e6};
  };
  // Which square's outline a piece lies on: 0 for [3, 7]², 1 for [5, 9]².
  const auto square = [&](const model::Edge& edge) {
    const auto [ax, ay] = inches(edge.Start());
    const auto [bx, by] = inches(edge.End());
    // A point is on the outline of [3, 7]² when one coordinate is 3 or 7 and both lie within 3..7.
    // So (7, 5) is on it, while (9, 5) and (5, 5) are not.
    const auto onFirst = [](double x, double y) {
      return (x == 3 || x == 7 || y == 3 || y == 7) && x >= 3 && x <= 7 && y >= 3 && y <= 7;
    };
    // Both ends must be on the first outline, and the piece must not run along a side of the
    // second square. From (7, 3) to (7, 5) gives 0; from (7, 5) to (9, 5) gives 1, because (9, 5)
    // is outside the first square.
    return onFirst(ax, ay) && onFirst(bx, by) && !(ax == bx && (ax == 5 || ax == 9)) &&
                   !(ay == by && (ay == 5 || ay == 9))
               ? 0
               : 1;
  };
  std::vector<std::uint64_t> rootEdges;
  for (const model::Edge& edge : root.Edges()) rootEdges.push_back(edge.Id().GetValue());
  // A multiset ignores where the loop starts and which way it runs, yet still shows a corner that
  // is visited twice.
  std::multiset<std::pair<double, double>> corners;
  for (const model::EdgeUse& use : loops[1].EdgeUses()) {
    const model::Edge edge = use.Edge();
    EXPECT_NE(std::ranges::find(rootEdges, edge.Id().GetValue()), rootEdges.end()) << "an edge of the root";
    // The start of the use follows the direction of the loop, so each corner comes up once. The
    // start of the edge itself depends on how the file stored it and could repeat one corner and
    // miss another.
    corners.insert(inches(use.Start()));
    const bool first = square(edge) == 0;
    EXPECT_EQ(edge.IsHidden(), first);
    EXPECT_EQ(edge.IsSoft(), first);
    EXPECT_EQ(edge.IsSmooth(), first);
  }
  // The outline has eight corners: three from each square and the crossings (7, 5) and (5, 7). The
  // corners (7, 7) and (5, 5) are missing because each lies inside the other square.
  const std::multiset<std::pair<double, double>> outline{{3, 3}, {7, 3}, {7, 5}, {9, 5},
                                                         {9, 9}, {5, 9}, {5, 7}, {3, 7}};
  EXPECT_EQ(corners, outline);

  // Inside the merged hole: the two pieces of either square's outline that cross the other.
  std::array<int, 2> loose{};
  for (const model::Edge& edge : root.Edges()) {
    // An edge with a face belongs to the outer boundary or to the merged hole, so what remains are
    // the pieces inside it.
    if (!edge.Faces().empty()) continue;
    const auto [ax, ay] = inches(edge.Start());
    const auto [bx, by] = inches(edge.End());
    EXPECT_TRUE(ax >= 5 && ax <= 7 && ay >= 5 && ay <= 7 && bx >= 5 && bx <= 7 && by >= 5 && by <= 7)
        << ax << " " << ay << " to " << bx << " " << by;
    EXPECT_EQ(edge.IsHidden(), square(edge) == 0);
    ++loose[static_cast<std::size_t>(square(edge))];
  }
  // From the first square these are (7, 5) to (7, 7) and (7, 7) to (5, 7); from the second, (5, 7)
  // to (5, 5) and (5, 5) to (7, 5). None may be dropped, and each keeps its own hidden flag.
  EXPECT_EQ(loose, (std::array<int, 2>{2, 2}));
}

// Part two's scenario written by an independent Python writer imports to the same model as
// the C++-written file, with the positions and areas in metres that the script computes.
TEST(LoadSkpFile, PythonWrittenScenarioImportsToTheSameModel) {
  testing_support::ScratchFolder folder("skp-python");
  const char* source = std::getenv("PLENORA_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "PLENORA_SOURCE_DIR names the source tree";
  const std::filesystem::path written = folder.path() / "python.skp";
  const std::filesystem::path factsPath = folder.path() / "facts.json";
  // With a second path the script also writes the numbers it expects, so this test needs python3
  // and a writable scratch folder.
  const std::string command = std::string("python3 ") + source + "/tests/skpfile/write_scenario_skp.py '" +
                              written.string() + "' '" + factsPath.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  const auto fromPython = skpimport::LoadSkpFile(written);
  ASSERT_TRUE(fromPython) << fromPython.error().message;
  const auto fromCpp =
      skpimport::LoadSkpFile(WriteFile(folder.path() / "cpp.skp", skptest::SkpFile(skptest::ScenarioEntries())));
  ASSERT_TRUE(fromCpp) << fromCpp.error().message;
  // Equal dumps show that the two writers agree. They cannot show that the conversion is right,
  // since both files go through the same importer, so the script's own numbers are checked next.
  EXPECT_EQ(model::edit_testing::ExactDump(*fromPython->model.State()),
            model::edit_testing::ExactDump(*fromCpp->model.State()));

  std::ifstream in(factsPath);
  const nlohmann::json facts = nlohmann::json::parse(in);
  const model::Entities root = fromPython->model.RootContext();
  std::vector<std::array<double, 3>> positions;
  for (const model::Vertex& vertex : root.Vertices()) {
    const cgmath::Point3<double> p = vertex.Position();
    positions.push_back({p.x, p.y, p.z});
  }
  // The vertex order in the model is not part of the check. The positions are sorted by x, then y,
  // then z, and the script's list has to be in that same order for the pairwise comparison.
  std::sort(positions.begin(), positions.end());
  const auto expected = facts["root_vertices"].get<std::vector<std::array<double, 3>>>();
  // Stops on a difference in size, because the loop below uses one index for both lists.
  ASSERT_EQ(positions.size(), expected.size());
  for (std::size_t i = 0; i < positions.size(); ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(positions[i][k], expected[i][k], 1e-12) << i;
  }
  const std::vector<model::Face> faces = root.Faces();
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_NEAR(faces[0].Area(cgmath::Affine3<double>::Identity()), facts["face_area"].get<double>(), 1e-12);
  const std::vector<model::Group> groups = root.Groups();
  ASSERT_EQ(groups.size(), 1u);
  const auto groupOrigin = facts["group_origin"].get<std::array<double, 3>>();
  const cgmath::Vector3<double> lifted = groups[0].Transformation().translation;
  EXPECT_NEAR(lifted.x, groupOrigin[0], 1e-12);
  EXPECT_NEAR(lifted.y, groupOrigin[1], 1e-12);
  EXPECT_NEAR(lifted.z, groupOrigin[2], 1e-12);
  const auto rightOrigin = facts["right_origin"].get<std::array<double, 3>>();
  // Without this flag the test would pass even if no instance were called "right", since the loop
  // would then check nothing.
  bool sawRight = false;
  for (const model::ComponentInstance& instance : root.Instances()) {
    if (instance.Name() != "right") continue;
    sawRight = true;
    const cgmath::Vector3<double> moved = instance.Transformation().translation;
    EXPECT_NEAR(moved.x, rightOrigin[0], 1e-12);
    EXPECT_NEAR(moved.y, rightOrigin[1], 1e-12);
    EXPECT_NEAR(moved.z, rightOrigin[2], 1e-12);
  }
  EXPECT_TRUE(sawRight);
}

skptest::Bytes SmallModelData() {
  using namespace skptest;
  Bytes square = Cat({Vertex(1, {0, 0, 0}), Vertex(2, {10, 0, 0}), Vertex(3, {10, 10, 0}), Vertex(4, {0, 10, 0})});
  // The modulo closes the square: for i = 3 the edge has id 14 and runs from vertex 4 back to
  // vertex 1.
  for (std::uint64_t i = 0; i < 4; ++i) {
    Append(square, Edge({.id = 11 + i, .start = 1 + i, .end = 1 + (i + 1) % 4}));
  }
  // The face refers to material 4 and layer 7 by id. The names Brick and Walls for them come from
  // the separate records joined at the end of this function.
  Append(square,
         Face({.id = 20, .loops = {{{11, false}, {12, false}, {13, false}, {14, false}}}, .front = 4, .layer = 7}));
  // The transform has 13 values: nine for the axes, the offset 10, 20, 30 in inches, and a last 1.
  const Bytes root = ModelEntities(
      {square,
       Instance(
           {.id = 30, .definition = 100, .name = "moved", .transform = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 20, 30, 1}})});
  const Bytes definitions =
      Definitions(Definition({.id = 100, .name = "Chair", .entities = Cat({Vertex(50, {1, 2, 3})})}));
  // "Blind" has no camera, so this file gives one scene and one warning.
  const Bytes pages = Pages(
      {Page({.name = "", .camera = CameraSpec{.eye = Xyz{0, -100, 10}, .target = Xyz{0, 0, 0}, .up = Xyz{0, 0, 1}}}),
       Page({.name = "Blind"})});
  return Cat({Layers({{7, "Walls", 0}}), MaterialId(4, "Brick"), definitions, root, pages});
}

TEST(LoadSkpFile, FileOpensAsModel) {
  testing_support::ScratchFolder folder("skp-load");
  std::vector<skptest::RawEntry> entries = skptest::ScenarioEntries();
  // The replacement goes by position, so it depends on ScenarioEntries listing model.dat at 5 and
  // the meta data at 6. If that order changes, these two lines overwrite other entries and the
  // archive gets model.dat twice.
  entries[5] = skptest::Deflated("model.dat", SmallModelData());
  entries[6] = skptest::Stored("meta/meta.dat", skptest::MetaUnits("Millimeters"));
  const auto imported = skpimport::LoadSkpFile(WriteFile(folder.path() / "small.skp", skptest::SkpFile(entries)));
  ASSERT_TRUE(imported) << imported.error().message;
  const model::Model& model = imported->model;
  EXPECT_EQ(model.LengthUnit(), model::LengthUnit::Millimetres);
  const std::vector<model::Face> faces = model.RootContext().Faces();
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(faces[0].Material()->Name(), "Brick");
  // The model data gives Brick no more than an id and a name. The texture therefore comes from the
  // material entries left in the archive, joined to the face through that name.
  EXPECT_TRUE(faces[0].Material()->HasTexture());
  EXPECT_EQ(faces[0].Layer()->Name(), "Walls");
  const auto instances = model.RootContext().Instances();
  ASSERT_EQ(instances.size(), 1u);
  EXPECT_NEAR(instances[0].Transformation().translation.y, 20 * kInch, 1e-12);
  ASSERT_EQ(model.Scenes().size(), 1u);
  EXPECT_EQ(model.Scenes()[0].name, "Scene 1");
  ASSERT_EQ(imported->warnings.size(), 1u);
  // The sole warning is about the page without a camera, so the rest of the file has to convert
  // without any notice.
  EXPECT_EQ(imported->warnings[0].kind, skpimport::ImportWarning::Kind::ScenesDropped);
  ASSERT_TRUE(imported->camera);
  EXPECT_NEAR(imported->camera->camera.GetEye().y, -100 * kInch, 1e-12);
}

}  // namespace
