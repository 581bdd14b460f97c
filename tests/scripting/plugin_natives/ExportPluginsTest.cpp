// The OBJ and STL exporters run as the file menu runs them, judged by other programs' readers:
// meshio reads both formats back with the model's areas and volumes, admesh checks the STL
// files' facets, volume and orientation. Also the units, the up axis, mirrored and nested
// containers, hidden faces, an empty model, deep nesting and a text too large to write.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "BuiltInRun.h"

namespace {

using scripting_testing::AddMesh;
using scripting_testing::BoxOf;
using scripting_testing::TestMesh;

/// The standard output of a shell command, and whether it ended well.
std::pair<std::string, bool> Output(const std::string& command) {
  // Standard output is read to its end before the stream is closed, so a command that prints more
  // than a pipe can hold does not block while this function waits for it to finish.
  std::string text;
  FILE* pipe = ::popen(command.c_str(), "r");
  // A null stream means the pipe or the process could not be made. A program that does not exist
  // still gives a stream here and shows up below as a failed exit status.
  if (pipe == nullptr) return {"", false};
  char buffer[4096];
  // The buffer is not NUL-terminated, so exactly `got` bytes are appended each time; a count of 0
  // ends the loop at the end of the output or on an error.
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
  // pclose waits for the shell and returns its status, so the flag is true only when the command
  // exited with 0.
  return {text, ::pclose(pipe) == 0};
}

/// What meshio reads from the file (see mesh_report.py).
nlohmann::json MeshReport(const std::filesystem::path& path) {
  const char* source = std::getenv("PLENORA_SOURCE_DIR");
  EXPECT_NE(source, nullptr) << "PLENORA_SOURCE_DIR names the source folder";
  // EXPECT_NE records the failure but does not leave the function; without this return the null
  // pointer would go into std::string below.
  if (source == nullptr) return {};
  const auto [text, ok] = Output("/usr/bin/python3 '" + std::string(source) +
                                 "/tests/scripting/plugin_natives/mesh_report.py' '" + path.string() + "'");
  EXPECT_TRUE(ok) << "meshio could not read " << path << ": " << text;
  // The text is parsed only after a good exit; otherwise the caller gets a null JSON value and the
  // failure already holds the output.
  return ok ? nlohmann::json::parse(text) : nlohmann::json{};
}

/// admesh's figures for an STL file: facets, volume, parts, backwards edges, normals fixed.
std::map<std::string, double> AdmeshReport(const std::filesystem::path& path) {
  // Error output is merged into the text so that a failing run shows its reason. The single quotes
  // keep a name with a space, such as "Solids Binary.stl", one argument.
  const auto [text, ok] = Output("admesh '" + path.string() + "' 2>&1");
  EXPECT_TRUE(ok) << text;
  std::map<std::string, double> figures;
  // Each pattern has exactly one capture group, which the loop below reads as the figure. The
  // volume pattern also takes a minus sign, so an inside-out solid is read as negative rather than
  // missed.
  const std::vector<std::pair<std::string, std::regex>> patterns = {
      {"facets", std::regex(R"(Number of facets\s*:\s*(\d+))")},
      {"volume", std::regex(R"(Volume\s*:\s*(-?[0-9.]+))")},
      {"parts", std::regex(R"(Number of parts\s*:\s*(\d+))")},
      {"backwards", std::regex(R"(Backwards edges\s*:\s*(\d+))")},
      {"normals fixed", std::regex(R"(Normals fixed\s*:\s*(\d+))")},
      {"reversed", std::regex(R"(Facets reversed\s*:\s*(\d+))")},
  };
  for (const auto& [name, pattern] : patterns) {
    // The first match in the text counts. A figure that is not found fails the test and stays out
    // of the map, so a later at() for it throws instead of giving a false 0.
    std::smatch match;
    if (std::regex_search(text, match, pattern)) figures[name] = std::stod(match[1]);
    else ADD_FAILURE() << "admesh gave no " << name << ":\n" << text;
  }
  return figures;
}

// One four-cornered polygon at height z. With x0 < x1 and y0 < y1 the corners run counterclockwise
// seen from above.
TestMesh Square(double x0, double y0, double x1, double y1, double z) {
  return {{{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}}, {{0, 1, 2, 3}}};
}

// Tests open a model first, through BuildModel or their own builder, then set the exporter's
// options, then export. ExportShowing is for exports that must succeed; it also checks that the
// open model is left unchanged.
class ExportPluginsTest : public scripting_testing::BuiltInRunTest {
 protected:
  /// A unit cube at the root, a mirrored copy of a component cube, a cube two groups deep,
  /// optionally a 3 by 3 square with a 1 by 1 hole, and a hidden triangle.
  void BuildModel(model::LengthUnit unit, bool withHole) {
    // The unit does not scale the coordinates below, which are in metres: in the yards test, x = 5
    // must come out as 5 / 0.3048 feet.
    model::ModelBuilder builder(unit, 0, 0, 0, model::ContextReservation{});
    const model::Entities root = builder.RootContext();
    AddMesh(builder, root, BoxOf({0, 0, 0}, {1, 1, 1}));
    const model::ComponentDefinition cube = builder.AddDefinition("Cube", {});
    AddMesh(builder, cube.Entities(), BoxOf({0, 0, 0}, {1, 1, 1}));
    // The scaling applies first, then the translation: x from 0 to 1 becomes 0 to -1, then 5 to 4.
    // Mirroring reverses the winding of the cube's faces, so the exporters must turn them back for
    // its volume to stay positive.
    builder.AddComponentInstance(
        root, "", cube,
        cgmath::Affine3<double>::Translation({5, 0, 0}) * cgmath::Affine3<double>::Scaling(-1, 1, 1), std::nullopt,
        model::Visibility::Visible);
    // This cube gets its place from two nested transforms, z + 2 inside and y + 4 outside, and so
    // fills y 4 to 5 and z 2 to 3. Dropping either one would change the model's bounds.
    const model::ComponentDefinition inner = builder.AddDefinition("", {});
    AddMesh(builder, inner.Entities(), BoxOf({0, 0, 0}, {1, 1, 1}));
    const model::ComponentDefinition outer = builder.AddDefinition("", {});
    builder.AddGroup(outer.Entities(), "Inner", inner, cgmath::Affine3<double>::Translation({0, 0, 2}), std::nullopt,
                     model::Visibility::Visible);
    builder.AddGroup(root, "", outer, cgmath::Affine3<double>::Translation({0, 4, 0}), std::nullopt,
                     model::Visibility::Visible);
    // The square is an open surface, so tests that need only closed solids leave it out.
    if (withHole) {
      const model::Vertex outerCorners[] = {builder.AddVertex(root, {10, 0, 0}), builder.AddVertex(root, {13, 0, 0}),
                                            builder.AddVertex(root, {13, 3, 0}), builder.AddVertex(root, {10, 3, 0})};
      // The hole runs clockwise seen from above, against the counterclockwise outer corners. The
      // area left is 9 - 1 = 8.
      const model::Vertex holeCorners[] = {builder.AddVertex(root, {11, 1, 0}), builder.AddVertex(root, {11, 2, 0}),
                                           builder.AddVertex(root, {12, 2, 0}), builder.AddVertex(root, {12, 1, 0})};
      std::vector<model::Loop> loops;
      // The outer loop is added first and the hole second, and the face gets them in that order.
      for (const auto* corners : {outerCorners, holeCorners}) {
        std::vector<model::EdgeUse> uses;
        for (int i = 0; i < 4; ++i) {
          // The remainder closes the loop: for i = 3 the edge runs from corner 3 back to corner 0.
          const model::Edge edge = builder.AddEdge(root, corners[i], corners[(i + 1) % 4], std::nullopt, {});
          uses.push_back(builder.AddEdgeUse(root, edge, model::UseDirection::Forward));
        }
        loops.push_back(builder.AddLoop(root, uses));
      }
      builder.AddFace(root, loops, std::nullopt, model::Visibility::Visible, std::nullopt);
    }
    std::vector<model::EdgeUse> uses;
    // The hidden triangle lies at z = 9, above everything else, so exporting it would raise both
    // the face count and the top of the bounds from 3 to 9.
    const model::Vertex corners[] = {builder.AddVertex(root, {0, 0, 9}), builder.AddVertex(root, {1, 0, 9}),
                                     builder.AddVertex(root, {0, 1, 9})};
    for (int i = 0; i < 3; ++i) {
      const model::Edge edge = builder.AddEdge(root, corners[i], corners[(i + 1) % 3], std::nullopt, {});
      uses.push_back(builder.AddEdgeUse(root, edge, model::UseDirection::Forward));
    }
    const std::vector<model::Loop> hiddenLoops{builder.AddLoop(root, uses)};
    builder.AddFace(root, hiddenLoops, std::nullopt, model::Visibility::Hidden, std::nullopt);
    ASSERT_TRUE(builder.NormalizeFaces().has_value());
    Open(builder, {"obj", "stl"});
  }

  /// Exports with the plugin's exporter and returns the message it showed.
  std::string ExportShowing(const std::string& pluginId, const std::filesystem::path& path) {
    // Older notices are dropped first, so that the one returned below can only come from this
    // export.
    TakeNotices();
    const std::string before = LiveDump();
    const auto exported = Export(pluginId, path);
    // An EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
    // The condition in the message keeps error() from being called on a successful result.
    EXPECT_TRUE(exported.has_value()) << (exported ? "" : exported.error().message);
    EXPECT_EQ(LiveDump(), before);
    const std::vector<std::string> notices = TakeNotices();
    // Without any notice the result is an empty string, which fails the caller's comparison.
    return notices.empty() ? std::string() : notices.back();
  }
};

TEST_F(ExportPluginsTest, ObjFilesReadBackWithTheModelsAreasAndVolumes) {
  BuildModel(model::LengthUnit::Metres, true);
  struct Row {
    const char* units;
    double scale;
    bool yUp;
  };
  for (const Row& row : {Row{"Meters", 1, false}, Row{"Centimeters", 100, false}, Row{"Meters", 1, true},
                         Row{"Centimeters", 100, true}}) {
    SCOPED_TRACE(std::string(row.units) + (row.yUp ? " y up" : " z up"));
    // The same open model is exported four times to the same path, so each pass also has to
    // replace the previous file and follow the changed options.
    SetOption("obj", "options", {{"units", row.units}, {"yUp", row.yUp}});
    const std::filesystem::path path = ScratchPath("model.obj");
    // 6 faces of each of three cubes and the holed square; the hidden triangle is left out.
    EXPECT_EQ(ExportShowing("obj", path), "Exported 19 faces to model.obj");
    const std::string text = Contents(path);
    EXPECT_TRUE(text.starts_with("# Exported by Plenora\n"));
    EXPECT_TRUE(text.ends_with("\n"));
    EXPECT_NE(text.find("\no Model\n"), std::string::npos);
    EXPECT_NE(text.find("\no Cube\n"), std::string::npos);
    EXPECT_NE(text.find("\no Inner\n"), std::string::npos);
    // Negative zero must be written as plain 0. With y up the third coordinate is -y, which gives
    // -0 for every corner at y = 0.
    EXPECT_EQ(text.find("-0 "), std::string::npos);
    const nlohmann::json report = MeshReport(path);
    // Shared corners once: 8 per cube and 8 for the holed square.
    EXPECT_EQ(report["points"], 32);
    EXPECT_EQ(report["distinct"], 32);
    // Three cubes and 8 square metres with the hole.
    EXPECT_NEAR(report["area"].get<double>(), (18 + 8) * row.scale * row.scale, 1e-6 * row.scale * row.scale);
    // In centimetres a unit cube is 100 * 100 * 100 = 1,000,000. All three volumes must be
    // positive, including that of the mirrored cube.
    const double volume = row.scale * row.scale * row.scale;
    EXPECT_EQ(report["closed"], nlohmann::json::array({volume, volume, volume}));
    EXPECT_EQ(report["open"], 1);
    // The model spans x 0 to 13, y 0 to 5, z 0 to 3; with y up, (x, y, z) is (x, z, -y).
    const nlohmann::json low = row.yUp ? nlohmann::json::array({0, 0, -5 * row.scale}) : nlohmann::json::array({0, 0, 0});
    // With y up the height 3 moves to the second place, and the third runs from -5 to 0, so its
    // maximum is 0. In centimetres the upper corner is (1300, 300, 0).
    const nlohmann::json high = row.yUp ? nlohmann::json::array({13 * row.scale, 3 * row.scale, 0})
                                        : nlohmann::json::array({13 * row.scale, 5 * row.scale, 3 * row.scale});
    EXPECT_EQ(report["min"], low);
    EXPECT_EQ(report["max"], high);
  }
}

TEST_F(ExportPluginsTest, StlFilesInBothFormsHoldTheModelsSolidsInFeetForAModelInYards) {
  BuildModel(model::LengthUnit::Yards, false);
  const double foot = 0.3048;
  // Three cubes of one cubic metre, about 105.94 cubic feet in all.
  const double volume = 3 / (foot * foot * foot);
  for (const char* format : {"Binary", "ASCII"}) {
    SCOPED_TRACE(format);
    SetOption("stl", "options", {{"format", format}});
    const std::filesystem::path path = ScratchPath(std::string("Solids ") + format + ".stl");
    // 3 cubes * 6 faces * 2 triangles = 36.
    EXPECT_EQ(ExportShowing("stl", path), "Exported 36 triangles to " + path.filename().string() + ", in feet");
    const std::string bytes = Contents(path);
    if (std::string(format) == "Binary") {
      // A binary STL file has an 80-byte header, a 4-byte triangle count and 50 bytes for each
      // triangle: 84 + 1800 = 1884 here.
      ASSERT_EQ(bytes.size(), 84u + 36u * 50u);
      // The header text is 12 characters of prefix and the 13 of the file's name without its
      // extension, so byte 25 is the first of the padding. It does not start with "solid", which
      // many readers take as the mark of an ASCII file.
      EXPECT_EQ(bytes.substr(0, 25), "Plenora STL Solids Binary");
      EXPECT_EQ(bytes[25], '\0');
    } else {
      EXPECT_TRUE(bytes.starts_with("solid Solids ASCII\nfacet normal "));
      EXPECT_TRUE(bytes.ends_with("endfacet\nendsolid Solids ASCII\n"));
    }
    const nlohmann::json report = MeshReport(path);
    EXPECT_EQ(report["cells"], nlohmann::json({{"triangle", 36}}));
    ASSERT_EQ(report["closed"].size(), 3u);
    for (const auto& part : report["closed"]) EXPECT_NEAR(part.get<double>(), volume / 3, 1e-3);
    EXPECT_NEAR(report["max"][0].get<double>(), 5 / foot, 1e-4);
    const std::map<std::string, double> admesh = AdmeshReport(path);
    EXPECT_EQ(admesh.at("facets"), 36);
    EXPECT_EQ(admesh.at("parts"), 3);
    EXPECT_NEAR(admesh.at("volume"), volume, 1e-3);
    // Zeros here mean that admesh had nothing to repair: neighbouring facets agree in direction
    // and the stored normals match the winding, also in the mirrored cube.
    EXPECT_EQ(admesh.at("backwards"), 0);
    EXPECT_EQ(admesh.at("normals fixed"), 0);
    EXPECT_EQ(admesh.at("reversed"), 0);
  }
}

TEST_F(ExportPluginsTest, AnEmptyModelIsAnEightyFourByteBinaryFile) {
  model::ModelBuilder builder(model::LengthUnit::Millimetres, 0, 0, 0, model::ContextReservation{});
  Open(builder, {"stl"});
  // For std::filesystem a name that is only ".stl" has no extension, so the whole of it is the
  // stem and appears in the header.
  const std::filesystem::path path = ScratchPath(".stl");
  EXPECT_EQ(ExportShowing("stl", path), "Exported 0 triangles to .stl, in millimeters");
  const std::string bytes = Contents(path);
  ASSERT_EQ(bytes.size(), 84u);
  EXPECT_EQ(bytes.substr(0, 16), "Plenora STL .stl");
  // The last four bytes are the triangle count, 0.
  EXPECT_EQ(bytes.substr(80), std::string(4, '\0'));
}

TEST_F(ExportPluginsTest, TheSelectionAloneAndDeepNestingExport) {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  model::ComponentDefinition below = builder.AddDefinition("Level 0", {});
  AddMesh(builder, below.Entities(), BoxOf({0, 0, 0}, {1, 1, 1}));
  // Each definition holds one instance of the one before, built from the innermost outwards. The
  // 2,999 shifts of 0.001 add up to 2.999, and the root instance adds none.
  for (int level = 1; level < 3000; ++level) {
    const model::ComponentDefinition above = builder.AddDefinition("Level " + std::to_string(level), {});
    builder.AddComponentInstance(above.Entities(), "", below, cgmath::Affine3<double>::Translation({0.001, 0, 0}),
                                 std::nullopt, model::Visibility::Visible);
    below = above;
  }
  const model::ComponentInstance deep = builder.AddComponentInstance(
      builder.RootContext(), "", below, cgmath::Affine3<double>::Identity(), std::nullopt, model::Visibility::Visible);
  // This square is not selected. Exporting it to STL as well would give 14 triangles instead of
  // 12.
  AddMesh(builder, builder.RootContext(), Square(-5, 0, -4, 1, 0));
  Open(builder, {"obj", "stl"});
  ASSERT_TRUE(Selection().Add(deep).has_value());
  SetOption("stl", "options", {{"selectionOnly", true}, {"exportUnits", "Meters"}});
  EXPECT_EQ(ExportShowing("stl", ScratchPath("deep.stl")), "Exported 12 triangles to deep.stl, in meters");
  const nlohmann::json stl = MeshReport(ScratchPath("deep.stl"));
  // The tolerance is a tenth of one level's shift, so losing even a single level would fail.
  EXPECT_NEAR(stl["min"][0].get<double>(), 2.999, 1e-4);
  EXPECT_EQ(stl["closed"].size(), 1u);
  // The OBJ exporter writes the whole active context.
  EXPECT_EQ(ExportShowing("obj", ScratchPath("deep.obj")), "Exported 7 faces to deep.obj");
}

// Files past the 256 MiB a plugin may write end with the size message, the file and the model
// as they were, and the plugin goes on working.
TEST_F(ExportPluginsTest, FilesTooLargeToWriteFailWithTheSizeMessage) {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  const model::ComponentDefinition strip = builder.AddDefinition("Strip", {});
  TestMesh fan;
  // 64 separate triangles with legs of 0.1, set 0.125 apart so that they don't touch. Each has its
  // own three points: triangle 1 uses points 3, 4 and 5.
  for (int i = 0; i < 64; ++i) {
    fan.points.push_back({0.125 * i, 0, 0});
    fan.points.push_back({0.125 * i + 0.1, 0, 0});
    fan.points.push_back({0.125 * i, 0.1, 0});
    fan.polygons.push_back({static_cast<std::uint32_t>(3 * i), static_cast<std::uint32_t>(3 * i + 1),
                            static_cast<std::uint32_t>(3 * i + 2)});
  }
  AddMesh(builder, strip.Entities(), fan);
  model::ComponentDefinition below = strip;
  // 64 times 8 to the 6th: 16,777,216 triangles, 800 MiB in binary and more in ASCII.
  for (int level = 0; level < 6; ++level) {
    // Each level places the level below eight times, so the builder holds only 64 triangles and a
    // few dozen instances; the size appears only when the exporter expands them. About 5.37
    // million binary triangles would fit in the limit.
    const model::ComponentDefinition above = builder.AddDefinition("", {});
    for (int copy = 0; copy < 8; ++copy) {
      builder.AddComponentInstance(above.Entities(), "", below,
                                   cgmath::Affine3<double>::Translation({0.0, 0.2 * copy, 0.2 * level}),
                                   std::nullopt, model::Visibility::Visible);
    }
    below = above;
  }
  builder.AddComponentInstance(builder.RootContext(), "", below, cgmath::Affine3<double>::Identity(), std::nullopt,
                               model::Visibility::Visible);
  // A single strip outside the large tree, selected at the end for an export that is small enough.
  const model::ComponentInstance small = builder.AddComponentInstance(
      builder.RootContext(), "", strip, cgmath::Affine3<double>::Translation({0, 0, -5}), std::nullopt,
      model::Visibility::Visible);
  Open(builder, {"stl"});
  const std::filesystem::path path = ScratchPath("large.stl");
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // export starts. A failed export that truncated or replaced the file would lose them.
  std::ofstream(path, std::ios::binary) << "kept";
  const std::string before = LiveDump();
  for (const char* format : {"ASCII", "Binary"}) {
    SCOPED_TRACE(format);
    SetOption("stl", "options", {{"format", format}});
    // Export is called directly because ExportShowing expects success.
    const auto exported = Export("stl", path, 10000);
    ASSERT_FALSE(exported.has_value());
    EXPECT_NE(exported.error().message.find("RangeError: large.stl would be larger than 268435456 bytes"),
              std::string::npos)
        << exported.error().message;
    EXPECT_EQ(Contents(path), "kept");
    EXPECT_EQ(LiveDump(), before);
  }
  // The plugin still works.
  ASSERT_TRUE(Selection().Add(small).has_value());
  // Only the selected strip is written now, so the same path that refused the whole model takes 64
  // triangles and the old contents are replaced.
  SetOption("stl", "options", {{"format", "ASCII"}, {"selectionOnly", true}});
  EXPECT_EQ(ExportShowing("stl", path), "Exported 64 triangles to large.stl, in meters");
  EXPECT_EQ(MeshReport(path)["cells"], nlohmann::json({{"triangle", 64}}));
}

}  // namespace
