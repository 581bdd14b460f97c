// The Materials panel in the real window: with PLENORA_MATERIAL_LIBRARY naming a folder, and
// then the same library over HTTP from 127.0.0.1, the Paint tool opens the panel, a click on
// a library tile adds its material once with the file's image bytes and colour, a second
// click reuses it, and the model saved with Ctrl+S and read back holds it; the server gone,
// a new run works offline from the cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/ScreenPixels.h"
#include "app/support/WindowHarness.h"
#include "document/ProjectFile.h"
#include "document/Sha256.h"
#include "gui/Theme.h"
#include "gui/library/LibraryServer.h"
#include "gui/library/LibrarySupport.h"
#include "materialfile/MaterialFormat.h"
#include "materialfile/ModelMaterials.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using library_testing::Bytes;

struct LibraryFiles {
  materialfile::MaterialFile oak;
  materialfile::MaterialFile red;
};

/// A library folder: an index, a JPEG-textured and a plain material, PIL thumbnails.
LibraryFiles WriteLibrary(const fs::path& root) {
  LibraryFiles files;
  files.oak.name = "Oak";
  files.oak.category = "Wood";
  files.oak.color = {0.8f, 0.6f, 0.4f, 1.0f};
  files.oak.image = materialfile::MaterialImage{"image.jpg", library_testing::PilJpeg(150), 0.5, 0.25};
  files.red.name = "Red paint";
  files.red.category = "Paint";
  files.red.color = {0.9f, 0.1f, 0.1f, 1.0f};
  nlohmann::json materials = nlohmann::json::array();
  for (const auto& [id, file] : {std::pair<std::string, const materialfile::MaterialFile*>{"oak", &files.oak},
                                 std::pair<std::string, const materialfile::MaterialFile*>{"red", &files.red}}) {
    auto bytes = materialfile::WriteMaterialFile(*file);
    EXPECT_TRUE(bytes.has_value());
    library_testing::WriteFile(root / id / "material.plmat", bytes.value_or(Bytes{}));
    library_testing::WriteFile(root / id / "thumbnail.jpg", library_testing::PilJpeg(id == "oak" ? 150 : 230));
    materials.push_back({{"id", id},
                         {"name", file->name},
                         {"category", file->category},
                         {"sha256", util::Sha256Hex(bytes.value_or(Bytes{}))}});
  }
  const std::string index =
      nlohmann::json{{"format", "plenora-material-library"}, {"version", 1}, {"materials", materials}}.dump();
  library_testing::WriteFile(root / "index.json", library_testing::ToBytes(index));
  return files;
}

class MaterialsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    box = scratch.path() / "box.plen";
    app_testing::WriteProjectAt(box, app_testing::BoxModel({-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}, {1, 0, 0, 1}),
                                model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 45.0));
  }

  std::unique_ptr<app_testing::WindowHarness> Start(const std::string& library, const std::string& name) {
    const fs::path channel = scratch.path() / name;
    fs::create_directories(channel);
    auto app = std::make_unique<app_testing::WindowHarness>(
        PLENORA_WINDOW_HARNESS, channel, box,
        app_testing::WindowHarness::Environment{{"PLENORA_DATA_DIR", (scratch.path() / "data").string()},
                                 {"PLENORA_RECOVERY_SECONDS", std::nullopt},
                                 {"PLENORA_MATERIAL_LIBRARY", library},
                                 {"NO_PROXY", "127.0.0.1"}});
    EXPECT_TRUE(app->WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
    lastChannel = channel;
    return app;
  }

  /// The Paint tool opens the panel; then the Library tab.
  static void OpenLibrary(app_testing::WindowHarness& app) {
    ASSERT_TRUE(app.Key("b"));
    ASSERT_TRUE(app.WaitForItem("Library").has_value()) << "the Paint tool opens the Materials panel";
    ASSERT_TRUE(app.ClickItem("Library"));
  }

  static int Count(const std::string& steps, const std::string& name) {
    int n = 0;
    for (std::size_t at = steps.find(name); at != std::string::npos; at = steps.find(name, at + 1)) ++n;
    return n;
  }

  /// Syncs until the undo list names `name` `times` times; the list.
  static std::string WaitForSteps(app_testing::WindowHarness& app, const std::string& name, int times) {
    std::string steps;
    for (int i = 0; i < 300; ++i) {
      steps = app.Ask("steps").value_or("");
      if (Count(steps, name) >= times) break;
      (void)app.Sync();
    }
    return steps;
  }

  testing_support::ScratchFolder scratch{"materials-window"};
  fs::path box;
  fs::path lastChannel;
};

TEST_F(MaterialsWindowTest, AFolderLibraryTileAddsItsMaterialOnceAndTheSavedModelKeepsIt) {
  const fs::path root = scratch.path() / "library";
  const LibraryFiles files = WriteLibrary(root);
  auto app = Start(root.string(), "folder");
  OpenLibrary(*app);
  ASSERT_TRUE(app->WaitForItem("Oak").has_value()) << "the tiles appear";
  ASSERT_TRUE(app->ClickItem("Oak"));
  std::string steps = WaitForSteps(*app, "Create material", 1);
  EXPECT_EQ(Count(steps, "Create material"), 1) << steps;
  EXPECT_EQ(app->Ask("tool"), "17");

  // The paint now matches the tile: a 2-pixel accent outline, drawn with the pointer away.
  const std::optional<std::array<double, 4>> tile = app->ItemRect("Oak");
  ASSERT_TRUE(tile.has_value());
  ASSERT_TRUE(app->MoveTo(5, 300));
  for (int i = 0; i < 5; ++i) (void)app->Sync();
  const fs::path grab = scratch.path() / "tile.ppm";
  ASSERT_TRUE(app->Grab(grab));
  const std::optional<app_testing::GrabImage> image = app_testing::ReadGrab(grab);
  ASSERT_TRUE(image.has_value());
  const app_testing::Pixel accent = app_testing::PixelOf(gui::ThemeColor(6) & 0xFFFFFF);
  const auto [x, y, w, h] = std::array<int, 4>{static_cast<int>((*tile)[0]), static_cast<int>((*tile)[1]),
                                               static_cast<int>((*tile)[2]), static_cast<int>((*tile)[3])};
  // Along the top edge, away from the corners, two rows of the accent colour (a hovered
  // tile's outline has one).
  std::string rows;
  for (int r = y - 2; r <= y + 3; ++r) {
    rows += std::to_string(app_testing::CountNear(*image, x + 4, r, x + w - 4, r + 1, accent, 40)) + " ";
  }
  EXPECT_GE(app_testing::CountNear(*image, x + 4, y, x + w - 4, y + 2, accent, 40), 2 * (w - 8) * 9 / 10)
      << "rows from y - 2: " << rows;

  // The same tile again: nothing new, the paint stays.
  ASSERT_TRUE(app->ClickItem("Oak"));
  for (int i = 0; i < 10; ++i) (void)app->Sync();
  EXPECT_EQ(Count(app->Ask("steps").value_or(""), "Create material"), 1);

  ASSERT_TRUE(app->Key("ctrl+s"));
  for (int i = 0; i < 200 && app->Ask("modified") != "0"; ++i) (void)app->Sync();
  EXPECT_EQ(app->Ask("modified"), "0");
  EXPECT_EQ(app->Ask("quit"), "ok");
  EXPECT_EQ(app->Process().Wait(std::chrono::seconds(30)).code, 0);

  auto contents = document::ReadProjectFile(box);
  ASSERT_TRUE(contents.has_value()) << contents.error();
  const std::vector<model::Material> materials = contents->model.Materials();
  const auto oak = std::ranges::find_if(materials, [](const model::Material& m) { return m.Name() == "Oak"; });
  ASSERT_NE(oak, materials.end());
  ASSERT_TRUE(oak->HasTexture());
  EXPECT_EQ(oak->Texture()->image, files.oak.image->bytes);
  EXPECT_EQ(oak->Color(), (model::Color{0.8f, 0.6f, 0.4f, 1.0f}));
  EXPECT_TRUE(materialfile::MatchesModelMaterial(*oak, files.oak));
}

TEST_F(MaterialsWindowTest, AnHttpLibraryDownloadsOnClickThenWorksOfflineFromItsCache) {
  std::string sha;
  {
    library_testing::LibraryServer server(scratch.path() / "served");
    const LibraryFiles files = WriteLibrary(server.Folder());
    sha = util::Sha256Hex(library_testing::ReadFile(server.Folder() / "oak" / "material.plmat"));
    auto app = Start(server.Url(), "http");
    OpenLibrary(*app);
    ASSERT_TRUE(app->WaitForItem("Oak").has_value())
        << app_testing::ReadFile(lastChannel / "stderr.txt") << " requests: " << server.Requests().size();
    ASSERT_TRUE(app->ClickItem("Oak"));
    // Added without another click once the file has arrived.
    const std::string steps = WaitForSteps(*app, "Create material", 1);
    EXPECT_EQ(Count(steps, "Create material"), 1) << steps;
    EXPECT_TRUE(fs::exists(scratch.path() / "data" / "material-library" / "oak" / (sha + ".plmat")));
    EXPECT_EQ(app->Ask("quit"), "ok");
    EXPECT_EQ(app->Process().Wait(std::chrono::seconds(30)).code, 0);
  }
  // The server is gone: the cached index and material still serve.
  auto app = Start("http://127.0.0.1:9/", "offline");
  OpenLibrary(*app);
  ASSERT_TRUE(app->WaitForItem("Oak").has_value()) << "the cached entries show";
  ASSERT_TRUE(app->ClickItem("Oak"));
  const std::string steps = WaitForSteps(*app, "Create material", 1);
  EXPECT_EQ(Count(steps, "Create material"), 1) << steps;
  EXPECT_EQ(app->Ask("quit"), "ok");
  EXPECT_EQ(app->Process().Wait(std::chrono::seconds(30)).code, 0);
}

}  // namespace
