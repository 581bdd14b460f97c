// The Materials panel in the real window: with PLENORA_MATERIAL_LIBRARY naming a folder, and
// then the same library over HTTP from 127.0.0.1, the Paint tool opens the panel, a click on
// a library tile adds its material once with the file's image bytes and colour, a second
// click reuses it, and the model saved with Ctrl+S and read back holds it; the server gone,
// a new run works offline from the cache. A tile whose file is still on its way is dimmed
// with "..."; New image material… and Import material… take paths typed into the file
// browser; the image editor sizes a repeat; a colour picker dragged for two seconds is one
// undo step.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/ScreenPixels.h"
#include "app/support/WindowActions.h"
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

/// The Materials panel's window.
constexpr const char* kPanel = "\xEE\x80\x83  Materials###Materials";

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

  /// A run on the box; with `library`, PLENORA_MATERIAL_LIBRARY names it.
  std::unique_ptr<app_testing::WindowHarness> Start(const std::optional<std::string>& library,
                                                    const std::string& name) {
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

  /// Chooses `path` in the open file browser by its typed path; the browser closes.
  static void ChooseInBrowser(app_testing::WindowHarness& app, const fs::path& path) {
    ASSERT_NO_FATAL_FAILURE(app_testing::ChooseTypedPath(app, path));
    bool closed = false;
    for (int i = 0; i < 200 && !closed; ++i) {
      closed = !app.Browser().value_or(app_testing::BrowserState{.open = true}).open;
      if (!closed) ASSERT_TRUE(app.Sync());
    }
    ASSERT_TRUE(closed) << "the browser closes";
  }

  /// Ctrl+S, then the saved file's materials; they stay valid until the next call.
  std::vector<model::Material> SaveAndReadMaterials(app_testing::WindowHarness& app) {
    EXPECT_TRUE(app.Key("ctrl+s"));
    for (int i = 0; i < 200 && app.Ask("modified") != "0"; ++i) (void)app.Sync();
    EXPECT_EQ(app.Ask("modified"), "0");
    auto contents = document::ReadProjectFile(box);
    EXPECT_TRUE(contents.has_value()) << contents.error();
    if (!contents) return {};
    saved.reset();
    saved.emplace(std::move(*contents));
    return saved->model.Materials();
  }

  static std::vector<model::Material> Named(const std::vector<model::Material>& materials, const std::string& name) {
    std::vector<model::Material> found;
    for (const model::Material& m : materials) {
      if (m.Name() == name) found.push_back(m);
    }
    return found;
  }

  /// The item with that label that lies inside the Materials panel.
  static std::optional<std::array<double, 4>> PanelItem(app_testing::WindowHarness& app, const std::string& label) {
    const std::optional<std::array<double, 4>> panel = app.WindowRect(kPanel);
    if (!panel) return std::nullopt;
    for (const std::array<double, 4>& r : app.ItemRects(label)) {
      if (r[0] >= (*panel)[0] && r[1] >= (*panel)[1] && r[0] + r[2] <= (*panel)[0] + (*panel)[2] &&
          r[1] + r[3] <= (*panel)[1] + (*panel)[3]) {
        return r;
      }
    }
    return std::nullopt;
  }

  static std::array<int, 2> Centre(const std::array<double, 4>& r) {
    return {static_cast<int>(r[0] + r[2] / 2), static_cast<int>(r[1] + r[3] / 2)};
  }

  /// Clicks a text field, replaces its text by `text` and presses Enter.
  static void TypeIntoField(app_testing::WindowHarness& app, const std::string& label, const std::string& text) {
    ASSERT_TRUE(app.ClickItem(label)) << label;
    ASSERT_TRUE(app.Sync());
    ASSERT_TRUE(app.Key("ctrl+a"));
    ASSERT_TRUE(app.Type(text));
    ASSERT_TRUE(app.Key("Return"));
    ASSERT_TRUE(app.Sync());
  }

  testing_support::ScratchFolder scratch{"materials-window"};
  fs::path box;
  std::optional<document::ProjectContents> saved;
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
  EXPECT_TRUE(app->WaitForItem("Offline: showing the materials saved on this computer.").has_value());
  ASSERT_TRUE(app->ClickItem("Oak"));
  const std::string steps = WaitForSteps(*app, "Create material", 1);
  EXPECT_EQ(Count(steps, "Create material"), 1) << steps;
  EXPECT_EQ(app->Ask("quit"), "ok");
  EXPECT_EQ(app->Process().Wait(std::chrono::seconds(30)).code, 0);
}

/// An image as PIL writes it: `width` × `height` pixels of a left-to-right ramp, in `format`
/// ("PNG" or "BMP").
void WritePilImage(const fs::path& path, int width, int height, const std::string& format) {
  const std::string command = "/usr/bin/python3 -c 'import sys\nfrom PIL import Image\nimage=Image.new(\"RGB\",(" +
                              std::to_string(width) + "," + std::to_string(height) +
                              "))\nimage.putdata([(x*255//" + std::to_string(width) + ",120,60) for y in range(" +
                              std::to_string(height) + ") for x in range(" + std::to_string(width) +
                              ")])\nimage.save(sys.argv[1],\"" + format + "\")' '" + path.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST_F(MaterialsWindowTest, AnUncachedTileIsDimmedWithDotsUntilItsFileArrivesThenAddedWithoutAnotherClick) {
  library_testing::LibraryServer server(scratch.path() / "served");
  (void)WriteLibrary(server.Folder());
  server.HoldMaterials();
  auto app = Start(server.Url(), "held");
  OpenLibrary(*app);
  ASSERT_TRUE(app->WaitForItem("Oak").has_value()) << app_testing::ReadFile(lastChannel / "stderr.txt");
  const std::optional<std::array<double, 4>> tile = app->ItemRect("Oak");
  ASSERT_TRUE(tile.has_value());
  // A spot of the tile's inside away from the dots and the outline.
  const int sx = static_cast<int>((*tile)[0]) + 8;
  const int sy = static_cast<int>((*tile)[1]) + 8;
  const fs::path grab = scratch.path() / "tile.ppm";
  const auto tileAt = [&](int x, int y) {
    EXPECT_TRUE(app->Grab(grab));
    return app_testing::ReadGrab(grab).value_or(app_testing::GrabImage{}).At(x, y);
  };
  // The thumbnail (PIL's JPEG of (150, 90, 40)) shows before the click.
  const app_testing::Pixel thumbnail{150, 90, 40};
  ASSERT_TRUE(app->MoveTo(5, 300));
  app_testing::Pixel before{};
  for (int i = 0; i < 100; ++i) {
    before = tileAt(sx, sy);
    if (app_testing::Distance(before, thumbnail) <= 8) break;
    (void)app->Sync();
  }
  ASSERT_LE(app_testing::Distance(before, thumbnail), 8);

  ASSERT_TRUE(app->ClickItem("Oak"));
  ASSERT_TRUE(app->MoveTo(5, 300));
  for (int i = 0; i < 200; ++i) {
    const std::vector<std::string> requests = server.Requests();
    if (std::ranges::find(requests, "/oak/material.plmat") != requests.end()) break;
    (void)app->Sync();
  }
  for (int i = 0; i < 5; ++i) (void)app->Sync();
  ASSERT_TRUE(app->Grab(grab));
  const std::optional<app_testing::GrabImage> held = app_testing::ReadGrab(grab);
  ASSERT_TRUE(held.has_value());
  // Dimmed: palette entry 0 at 72% over the thumbnail.
  const app_testing::Pixel shade = app_testing::PixelOf(gui::ThemeColor(0) & 0xFFFFFF);
  app_testing::Pixel dimmed{};
  for (int c = 0; c < 3; ++c) dimmed[c] = static_cast<int>(std::lround(0.28 * thumbnail[c] + 0.72 * shade[c]));
  EXPECT_LE(app_testing::Distance(held->At(sx, sy), dimmed), 8)
      << held->At(sx, sy)[0] << " " << held->At(sx, sy)[1] << " " << held->At(sx, sy)[2];
  // "..." at the middle: pixels brighter than the dimmed tile there, and nothing added yet.
  const auto unlike = [](const app_testing::GrabImage& image, const std::array<double, 4>& r,
                         const app_testing::Pixel& ground) {
    const auto [x, y] = Centre(r);
    int n = 0;
    for (int j = y - 8; j < y + 8; ++j) {
      for (int i = x - 12; i < x + 12; ++i) n += app_testing::Distance(image.At(i, j), ground) > 40 ? 1 : 0;
    }
    return n;
  };
  EXPECT_GE(unlike(*held, *tile, dimmed), 3) << "the dots at the tile's middle";
  EXPECT_EQ(Count(app->Ask("steps").value_or(""), "Create material"), 0);

  // The file arrives: the material is added, and the tile shows the thumbnail again, without
  // the dots. The paint's details above the tabs push it down, out of the panel's view, so
  // the panel is scrolled to its end first.
  server.ReleaseMaterials();
  const std::string steps = WaitForSteps(*app, "Create material", 1);
  EXPECT_EQ(Count(steps, "Create material"), 1) << steps;
  const std::optional<std::array<double, 4>> panel = app->WindowRect(kPanel);
  ASSERT_TRUE(panel.has_value());
  ASSERT_TRUE(app->MoveTo(static_cast<int>((*panel)[0] + 20), static_cast<int>((*panel)[1] + (*panel)[3] / 2)));
  ASSERT_TRUE(app->Wheel(-10));
  ASSERT_TRUE(app->MoveTo(5, 300));
  for (int i = 0; i < 5; ++i) (void)app->Sync();
  const std::optional<std::array<double, 4>> moved = app->ItemRect("Oak");
  ASSERT_TRUE(moved.has_value());
  ASSERT_LE((*moved)[1] + (*moved)[3], (*panel)[1] + (*panel)[3]) << "the tile is in view";
  ASSERT_TRUE(app->Grab(grab));
  const std::optional<app_testing::GrabImage> arrived = app_testing::ReadGrab(grab);
  ASSERT_TRUE(arrived.has_value());
  EXPECT_LE(app_testing::Distance(arrived->At(static_cast<int>((*moved)[0]) + 8, static_cast<int>((*moved)[1]) + 8),
                                  thumbnail),
            8);
  EXPECT_EQ(unlike(*arrived, *moved, thumbnail), 0);
  EXPECT_EQ(app->Ask("quit"), "ok");
  EXPECT_EQ(app->Process().Wait(std::chrono::seconds(30)).code, 0);
}

TEST_F(MaterialsWindowTest, NewImageMaterialsFromTypedPathsThenTheEditorSizesTheRepeat) {
  const fs::path png = scratch.path() / "images" / "brick wall.png";
  const fs::path bmp = scratch.path() / "images" / "stone.bmp";
  fs::create_directories(png.parent_path());
  WritePilImage(png, 512, 256, "PNG");
  WritePilImage(bmp, 64, 32, "BMP");
  auto app = Start(std::nullopt, "new-image");
  ASSERT_TRUE(app->Key("b"));
  ASSERT_TRUE(app->WaitForItem("New image material...").has_value());

  // New image material…, the path typed, Create: a material of the file's bytes and name.
  for (const fs::path& file : {bmp, png}) {
    SCOPED_TRACE(file.filename().string());
    ASSERT_TRUE(app->ClickItem("New image material..."));
    ChooseInBrowser(*app, file);
    ASSERT_TRUE(app->WaitForItem("Create").has_value()) << "the editor opens with the image";
    // The image loads in the background; the pixel size shows once it has.
    for (int i = 0; i < 200 && !app->ItemRect("Replace image..."); ++i) ASSERT_TRUE(app->Sync());
    ASSERT_TRUE(app->ItemRect("Replace image...")) << app->Ask("message").value_or("");
    if (file == png) TypeIntoField(*app, "Width (m)", "2");
    ASSERT_TRUE(app->ClickItem("Create"));
    ASSERT_TRUE(app->WaitForItemGone("Create"));
  }
  std::string steps = WaitForSteps(*app, "Create material", 2);
  EXPECT_EQ(Count(steps, "Create material"), 2) << steps;
  std::vector<model::Material> materials = SaveAndReadMaterials(*app);
  const std::vector<model::Material> brick = Named(materials, "brick wall");
  ASSERT_EQ(brick.size(), 1u);
  ASSERT_TRUE(brick[0].HasTexture());
  EXPECT_EQ(brick[0].Texture()->image, library_testing::ReadFile(png));
  // 2 m wide with the proportions kept: 1 m high.
  EXPECT_DOUBLE_EQ(brick[0].Texture()->width, 2.0);
  EXPECT_DOUBLE_EQ(brick[0].Texture()->height, 1.0);
  const std::vector<model::Material> stone = Named(materials, "stone");
  ASSERT_EQ(stone.size(), 1u);
  ASSERT_TRUE(stone[0].HasTexture());
  EXPECT_EQ(stone[0].Texture()->image, library_testing::ReadFile(bmp));

  // The editor on the 512 × 256 texture, the paint since it was made: width 3 m makes it
  // 1.5 m high; 0 is refused and leaves the width; Apply is one step.
  ASSERT_TRUE(app->ClickItem("Edit image..."));
  ASSERT_TRUE(app->WaitForItem("Apply").has_value());
  TypeIntoField(*app, "Width (m)", "3");
  TypeIntoField(*app, "Width (m)", "0");
  ASSERT_TRUE(app->ItemRect("Keep image proportions"));
  ASSERT_TRUE(app->ClickItem("Apply"));
  ASSERT_TRUE(app->WaitForItemGone("Apply"));
  steps = WaitForSteps(*app, "Edit material texture", 1);
  EXPECT_EQ(Count(steps, "Edit material texture"), 1) << steps;
  materials = SaveAndReadMaterials(*app);
  const std::vector<model::Material> edited = Named(materials, "brick wall");
  ASSERT_EQ(edited.size(), 1u);
  ASSERT_TRUE(edited[0].HasTexture());
  EXPECT_DOUBLE_EQ(edited[0].Texture()->width, 3.0);
  EXPECT_DOUBLE_EQ(edited[0].Texture()->height, 1.5);
  EXPECT_EQ(edited[0].Texture()->image, library_testing::ReadFile(png)) << "the image is kept";
  EXPECT_EQ(app->Ask("quit"), "ok");
  EXPECT_EQ(app->Process().Wait(std::chrono::seconds(30)).code, 0);
}

TEST_F(MaterialsWindowTest, AColourPickerDraggedForTwoSecondsIsOneUndoStepEndingAtTheLastColour) {
  auto app = Start(std::nullopt, "drag");
  ASSERT_TRUE(app->Key("b"));
  ASSERT_TRUE(app->WaitForItem("Color swatch").has_value());
  const std::optional<std::array<double, 4>> swatch = PanelItem(*app, "Color swatch");
  ASSERT_TRUE(swatch.has_value());
  const auto [wx, wy] = Centre(*swatch);
  ASSERT_TRUE(app->MoveTo(wx, wy) && app->Sync() && app->Press(1) && app->Release(1));
  ASSERT_TRUE(app->WaitForItem("sv").has_value()) << "the colour picker opens";
  const std::optional<std::array<double, 4>> square = app->ItemRect("sv");
  ASSERT_TRUE(square.has_value());
  const std::string before = app->Ask("steps").value_or("");

  // From the square's top right (the material's red) to a point half way across and a quarter
  // down, in 40 moves over two seconds.
  const double x0 = (*square)[0], y0 = (*square)[1], side = (*square)[2] - 1;
  const auto at = [&](double s, double v) {
    return std::array<int, 2>{static_cast<int>(std::lround(x0 + s * side)),
                              static_cast<int>(std::lround(y0 + (1 - v) * side))};
  };
  const std::array<int, 2> start = at(0.95, 0.95);
  const std::array<int, 2> end = at(0.5, 0.75);
  ASSERT_TRUE(app->MoveTo(start[0], start[1]) && app->Sync() && app->Press(1));
  const auto began = std::chrono::steady_clock::now();
  for (int i = 1; i <= 40; ++i) {
    // Through the square's lower left, so the colour changes on the way there and back.
    const double t = i / 40.0;
    const double s = t < 0.5 ? 0.95 - t * 1.5 : 0.2 + (t - 0.5) * 0.6;
    const double v = t < 0.5 ? 0.95 - t * 1.2 : 0.35 + (t - 0.5) * 0.8;
    const std::array<int, 2> p = i == 40 ? end : at(s, v);
    ASSERT_TRUE(app->MoveTo(p[0], p[1]));
    std::this_thread::sleep_until(began + std::chrono::milliseconds(50 * i));
  }
  ASSERT_TRUE(app->Sync() && app->Release(1) && app->Sync());
  EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
  const std::string steps = app->Ask("steps").value_or("");
  EXPECT_EQ(Count(steps, "Edit material color") - Count(before, "Edit material color"), 1) << steps;
  ASSERT_TRUE(app->Key("Escape"));
  ASSERT_TRUE(app->WaitForItemGone("sv"));

  // The last colour: hue 0 at saturation 0.5 and value 0.75.
  std::vector<model::Material> materials = SaveAndReadMaterials(*app);
  std::vector<model::Material> paint = Named(materials, "Paint");
  ASSERT_EQ(paint.size(), 1u);
  const model::Color last = paint[0].Color();
  EXPECT_NEAR(last.r, 0.75, 0.03);
  EXPECT_NEAR(last.g, 0.375, 0.03);
  EXPECT_NEAR(last.b, 0.375, 0.03);
  // One undo takes the whole drag back.
  EXPECT_EQ(app->Ask("undo"), "ok");
  EXPECT_EQ(Count(app->Ask("steps").value_or(""), "Edit material color"), Count(before, "Edit material color"));
  materials = SaveAndReadMaterials(*app);
  paint = Named(materials, "Paint");
  ASSERT_EQ(paint.size(), 1u);
  EXPECT_EQ(paint[0].Color(), (model::Color{1, 0, 0, 1}));
  EXPECT_EQ(app->Ask("quit"), "ok");
  EXPECT_EQ(app->Process().Wait(std::chrono::seconds(30)).code, 0);
}

TEST_F(MaterialsWindowTest, AnExportedMaterialIsAZipAndImportingItAddsANewMaterialEachTime) {
  auto app = Start(std::nullopt, "export");
  ASSERT_TRUE(app->Key("b"));
  ASSERT_TRUE(app->WaitForItem("Import material...").has_value());
  const fs::path exported = scratch.path() / "out" / "red.plmat";
  fs::create_directories(exported.parent_path());

  // The material's row, right-clicked: Export material…, a path typed.
  const std::optional<std::array<double, 4>> row = PanelItem(*app, "Paint");
  ASSERT_TRUE(row.has_value());
  const auto [rx, ry] = Centre(*row);
  ASSERT_TRUE(app->MoveTo(rx, ry) && app->Sync() && app->Press(3) && app->Release(3));
  ASSERT_TRUE(app->WaitForItem("Export material...").has_value());
  ASSERT_TRUE(app->ClickLastItem("Export material..."));
  ChooseInBrowser(*app, exported);
  for (int i = 0; i < 200 && !fs::exists(exported); ++i) ASSERT_TRUE(app->Sync());
  ASSERT_TRUE(fs::exists(exported));
  EXPECT_TRUE(app->WaitForItem("Exported red.plmat.").has_value()) << "the panel says so";
  const std::string unzip = "unzip -tq '" + exported.string() + "' > /dev/null";
  EXPECT_EQ(std::system(unzip.c_str()), 0) << "unzip -t passes";
  EXPECT_EQ(app->Ask("modified"), "0") << "exporting edits nothing";

  // Imported twice: two new materials beside the one exported, each with its colour.
  const std::string before = app->Ask("steps").value_or("");
  for (int n = 1; n <= 2; ++n) {
    ASSERT_TRUE(app->ClickItem("Import material..."));
    ChooseInBrowser(*app, exported);
    const std::string steps = WaitForSteps(*app, "Create material", Count(before, "Create material") + n);
    EXPECT_EQ(Count(steps, "Create material") - Count(before, "Create material"), n) << steps;
    EXPECT_TRUE(app->WaitForItem("Imported red.plmat.").has_value()) << "the panel says so";
  }
  const std::vector<model::Material> materials = SaveAndReadMaterials(*app);
  ASSERT_EQ(materials.size(), 3u);
  for (const model::Material& m : materials) EXPECT_EQ(m.Color(), (model::Color{1, 0, 0, 1})) << m.Name();
  EXPECT_EQ(app->Ask("quit"), "ok");
  EXPECT_EQ(app->Process().Wait(std::chrono::seconds(30)).code, 0);
}

}  // namespace
