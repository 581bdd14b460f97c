// The importable formats, the Import dialog's filter, the choice of importer for one file and
// the checks that start a GIF export.
#include <gtest/gtest.h>

#include <numbers>

#include "app/AnimationExport.h"
#include "app/ImportFormats.h"
#include "application/MeshImport.h"

namespace {

namespace fs = std::filesystem;
using application::ImportOptions;

// 25 degrees in radians, about 0.436; every format is expected to start with this same angle.
constexpr double kSoften = 25.0 * std::numbers::pi / 180.0;

TEST(ImportFormatsTest, FormatsComeInOrderWithTheirFlagsAndDefaults) {
  // Two expectations are derived instead of stored: a format asks about faces, and has options at
  // all, exactly when it asks for units or an axis. 3ds asks for units alone and so still has
  // options.
  struct Row {
    const char* id;
    std::vector<std::string> extensions;
    bool units;
    bool axis;
    std::uint32_t unit;
    std::uint32_t axes;
  };
  const std::uint32_t up = application::kImportYAxisUp;
  const Row kRows[] = {
      {"skp", {"skp"}, false, false, 2, up}, {"stl", {"stl"}, true, true, 0, 0},
      {"obj", {"obj"}, true, true, 2, up},   {"ply", {"ply"}, true, true, 2, 0},
      {"3ds", {"3ds"}, true, false, 3, 0},   {"gltf", {"gltf", "glb"}, false, false, 2, 0},
      {"fbx", {"fbx"}, false, false, 2, 0},  {"dae", {"dae"}, false, false, 2, 0},
  };
  const std::vector<ImportFormat> formats = ListImportFormats();
  // The loop indexes kRows by the position in formats, so a different count must end the test
  // here.
  ASSERT_EQ(formats.size(), std::size(kRows));
  for (std::size_t i = 0; i < formats.size(); ++i) {
    const ImportFormat& format = formats[i];
    const Row& row = kRows[i];
    SCOPED_TRACE(row.id);
    EXPECT_EQ(format.id, row.id);
    EXPECT_EQ(format.extensions, row.extensions);
    EXPECT_EQ(format.asks_units, row.units);
    EXPECT_EQ(format.asks_axis, row.axis);
    EXPECT_EQ(format.asks_faces, row.units || row.axis);
    EXPECT_EQ(format.HasOptions(), row.units || row.axis);
    EXPECT_EQ(format.default_options, (ImportOptions{row.unit, row.axes, false, false, kSoften}));
  }
  // The mesh rows are the mesh formats, in their order.
  const std::vector<application::MeshImportFormat> mesh = application::MeshImportFormats();
  // The skp format comes first and is not a mesh format, so mesh entry i pairs with format i + 1.
  // This size check also keeps that index in range.
  ASSERT_EQ(mesh.size() + 1, formats.size());
  for (std::size_t i = 0; i < mesh.size(); ++i) EXPECT_EQ(formats[i + 1].label, mesh[i].label);
}

TEST(ImportFormatsTest, FindsTheFormatByExtensionInAnyCase) {
  struct Case {
    const char* path;
    const char* id;  // nullptr: none
  };
  // Only the last extension counts, so "archive.obj.zip" is looked up as zip and finds nothing.
  // ".obj" is a name that starts with a dot and has no extension, and "trailing." has nothing
  // after its dot.
  const Case kCases[] = {
      {"model.OBJ", "obj"}, {"dir/scene.glb", "gltf"}, {"a.GlTf", "gltf"},    {"house.skp", "skp"},
      {"part.Stl", "stl"},  {"README", nullptr},       {"data.xyz", nullptr}, {"archive.obj.zip", nullptr},
      {".obj", nullptr},    {"trailing.", nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    const std::optional<ImportFormat> found = FindImportFormat(c.path);
    if (c.id == nullptr) {
      EXPECT_FALSE(found.has_value());
    } else {
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(found->id, c.id);
    }
  }
}

TEST(ImportFormatsTest, TheFilterListsEveryFormatAndNamesNoProgram) {
  const std::vector<std::string> two{"gltf", "glb"};
  EXPECT_EQ(JoinExtensions(two), ".gltf,.glb");
  EXPECT_EQ(JoinExtensions({}), "");
  // The first entry joins the extensions of all formats in list order, then each format follows
  // with its own. A new format therefore changes this text in two places.
  EXPECT_EQ(BuildImportFilter(),
            "Models{.skp,.stl,.obj,.ply,.3ds,.gltf,.glb,.fbx,.dae},.skp model{.skp},STL{.stl},OBJ{.obj},PLY{.ply},"
            "3DS{.3ds},glTF{.gltf,.glb},FBX{.fbx},COLLADA{.dae}");
}

/// Records what choosing an importer asks for.
struct RecordingImport {
  std::vector<std::pair<fs::path, std::string>> options_shown;  ///< path, format id
  std::vector<std::pair<fs::path, ImportOptions>> imports;
  std::vector<fs::path> plugin_asked;
  std::vector<std::string> messages;
  // When set, an import is still recorded and then fails with this text.
  std::optional<std::string> import_error;
  std::optional<bool> plugin;  ///< none: no coordinator

  // The callbacks capture this recorder by pointer, so it must outlive the services it hands out.
  ImportServices Services() {
    ImportServices services;
    services.show_options = [this](const fs::path& path, const ImportFormat& format) {
      options_shown.emplace_back(path, format.id);
    };
    services.import = [this](const fs::path& path, const ImportOptions& options) -> std::expected<void, std::string> {
      // Recording comes before the failure, so a refused import still shows up as attempted.
      imports.emplace_back(path, options);
      if (import_error) return std::unexpected(*import_error);
      return {};
    };
    // Without a value the callback stays unset, which stands for having no coordinator. A value of
    // false is a different case: the plugins are asked and decline.
    if (plugin)
      services.open_with_plugin = [this](const fs::path& path) {
        plugin_asked.push_back(path);
        return *plugin;
      };
    services.show_message = [this](std::string text) { messages.push_back(std::move(text)); };
    return services;
  }
};

TEST(ImportFormatsTest, AFormatWithOptionsOpensTheDialogAndImportsNothing) {
  RecordingImport recording;
  // The plugins would accept any file here, so an empty plugin_asked proves that they were passed
  // over, not that they were absent.
  recording.plugin = true;
  EXPECT_TRUE(ImportFileWith("drop/model.OBJ", recording.Services()));
  ASSERT_EQ(recording.options_shown.size(), 1u);
  EXPECT_EQ(recording.options_shown[0], (std::pair<fs::path, std::string>{"drop/model.OBJ", "obj"}));
  EXPECT_TRUE(recording.imports.empty());
  EXPECT_TRUE(recording.plugin_asked.empty()) << "a format of our own never reaches the plugins";
  EXPECT_TRUE(recording.messages.empty());
}

TEST(ImportFormatsTest, AFormatWithoutOptionsImportsAtOnceWithItsDefaults) {
  for (const char* name : {"scene.glb", "house.skp"}) {
    SCOPED_TRACE(name);
    RecordingImport recording;
    EXPECT_TRUE(ImportFileWith(name, recording.Services()));
    ASSERT_EQ(recording.imports.size(), 1u);
    EXPECT_EQ(recording.imports[0].first, fs::path(name));
    // The expected options come from the format itself, so this checks that the defaults reach the
    // importer unchanged.
    EXPECT_EQ(recording.imports[0].second, FindImportFormat(name)->default_options);
    EXPECT_TRUE(recording.options_shown.empty());
  }
  // A refused import is shown and the file still counts as taken.
  RecordingImport busy;
  busy.import_error = "A load is already in progress";
  // True means that the file was recognised and dealt with, not that the import succeeded; the
  // failure travels only through show_message.
  EXPECT_TRUE(ImportFileWith("scene.gltf", busy.Services()));
  EXPECT_EQ(busy.messages, std::vector<std::string>{"A load is already in progress"});
}

TEST(ImportFormatsTest, AnUnknownFormatGoesToThePluginsWhenThereAreAny) {
  struct Case {
    std::optional<bool> plugin;
    bool taken;
  };
  // Only a plugin that accepts makes the file count as taken. With no coordinator and with a
  // refusal the result is the same false, and the count of plugin calls tells the two apart.
  for (const Case c : {Case{std::nullopt, false}, Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(c.plugin ? (*c.plugin ? "plugin takes it" : "plugin refuses") : "no coordinator");
    RecordingImport recording;
    recording.plugin = c.plugin;
    EXPECT_EQ(ImportFileWith("data.xyz", recording.Services()), c.taken);
    EXPECT_EQ(recording.plugin_asked.size(), c.plugin ? 1u : 0u);
    EXPECT_TRUE(recording.imports.empty());
    EXPECT_TRUE(recording.messages.empty()) << "the callers report a refusal";
  }
}

TEST(AnimationExportPlanTest, SizesRatesAndScenesAreCheckedInOrder) {
  // The table below keeps raw pointers into these two strings, so they must stay alive and
  // unchanged while it is in use.
  const std::string kSizes = "Animation sizes must be between 1 and 1920 pixels, at 5 to 30 frames per second.";
  const std::string kScenes = "Add at least two scenes to export an animation.";
  struct Case {
    application::AnimationExportOptions options;
    std::size_t scenes;
    const char* error;  // nullptr: planned
  };
  // The row with all zeros and no scenes breaks both rules and expects the size message, which
  // pins the size check before the scene check. The two accepted rows sit on the limits: 1 and
  // 1920 pixels, 5 and 30 frames per second, with two scenes as the fewest.
  const Case kCases[] = {
      {{0, 600, 10}, 2, kSizes.c_str()},    {{1921, 600, 10}, 2, kSizes.c_str()}, {{640, 0, 10}, 2, kSizes.c_str()},
      {{640, 480, 4}, 2, kSizes.c_str()},   {{640, 480, 31}, 2, kSizes.c_str()},  {{0, 0, 0}, 0, kSizes.c_str()},
      {{640, 480, 10}, 1, kScenes.c_str()}, {{1920, 1920, 30}, 2, nullptr},       {{1, 1, 5}, 3, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.options.width << "x" << c.options.height << "@" << c.options.fps << ", "
                                    << c.scenes << " scenes");
    const auto plan = PlanAnimationExport(c.options, c.scenes, model::SceneTransition{});
    if (c.error != nullptr) {
      ASSERT_FALSE(plan.has_value());
      EXPECT_EQ(plan.error(), c.error);
    } else {
      ASSERT_TRUE(plan.has_value()) << plan.error();
      EXPECT_EQ(plan->options, c.options);
      EXPECT_EQ(plan->frames_written, 0u);
    }
  }
}

TEST(AnimationExportPlanTest, TheFirstSceneIsHeldForThePauseTime) {
  struct Case {
    double pause;
    std::int32_t fps;
    // The count is pause times rate, cut to a whole number and raised to at least 1: 0.04 * 30 =
    // 1.2 gives 1, and 0.0 * 30 = 0 also gives 1.
    std::uint64_t held;
  };
  // 0.5 s at 10 fps holds 5 frames; anything under two frames holds one.
  for (const Case c : {Case{0.5, 10, 5}, Case{1.0, 30, 30}, Case{0.1, 10, 1}, Case{0.0, 30, 1}, Case{0.04, 30, 1}}) {
    SCOPED_TRACE(testing::Message() << c.pause << " s at " << c.fps);
    model::SceneTransition transition;
    transition.pause_time = c.pause;
    const auto plan = PlanAnimationExport({64, 64, c.fps}, 2, transition);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->min_frames, c.held);
  }
}

}  // namespace
