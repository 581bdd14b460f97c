// The Materials panel and its parts, drawn headless: the display rules, image file loading,
// the preview cache, credit links through a recording opener, the image texture editor's
// sizes, the library browser's reuse of equal materials, and export then import.
#include <gtest/gtest.h>
#include <imgui.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "document/ExternalTool.h"
#include "document/Sha256.h"
#include "gui/ImImageEditor.h"
#include "gui/ImMaterialLibrary.h"
#include "gui/ImMaterials.h"
#include "gui/ImagePreviews.h"
#include "materialfile/MaterialFormat.h"
#include "materialfile/ModelMaterials.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "render/ImageCodec.h"
#include "support/GuiHarness.h"
#include "support/OutlinerModels.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using gui_test::Only;

// Fills all four channels of each pixel with 0x80, alpha included. Widening `width` first makes
// the size product run in `std::size_t` instead of 32 bits. If encoding fails, the failure is
// recorded and an empty file comes back, so the caller carries on.
Bytes SolidPng(std::uint32_t width, std::uint32_t height) {
  drawing::ImageBitmap bitmap{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 0x80)};
  auto png = drawing::EncodePng(bitmap);
  EXPECT_TRUE(png.has_value());
  return png.value_or(Bytes{});
}

/// A 1 × 1 24-bit bitmap, padded with trailing bytes to `size` (readers ignore them).
Bytes PaddedBmp(std::size_t size) {
  // 54 bytes of headers (14 for the file, 40 for the image) plus one row: a pixel of three bytes,
  // padded to four because BMP rows are aligned to four bytes.
  Bytes b(54 + 4, 0);
  b[0] = 'B';
  b[1] = 'M';
  // The header fields are little-endian and their values fit in one byte, so writing the lowest
  // byte is enough: pixel data at offset 54, info header of 40 bytes, width 1, height 1, one
  // plane, 24 bits per pixel.
  b[10] = 54;
  b[14] = 40;
  b[18] = 1;
  b[22] = 1;
  b[26] = 1;
  b[28] = 24;
  // Stored as blue, green, red. Read back in RGB order, the first byte must be 30, which the
  // loading test checks.
  b[54] = 10;
  b[55] = 20;
  b[56] = 30;
  // Asking for fewer than 58 bytes still gives the whole bitmap, since the larger of the two sizes
  // wins.
  b.resize(std::max(size, b.size()), 0);
  return b;
}

// The stream is a temporary, so it is flushed and closed before the function returns, and the file
// can be read at once.
void Write(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as empty, so a comparison with expected bytes fails rather
// than throws.
Bytes Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The id has to be that of the model drawn along with this state, which is why callers pass it in.
application::PresentationState Editable(std::uint64_t modelId) {
  application::PresentationState state;
  state.modelId = modelId;
  state.sessionEditable = true;
  return state;
}

/// Runs `step` until `done` holds, for at most five seconds.
template <typename Step, typename Done>
bool Until(Step step, Done done) {
  // 500 rounds with a 10 ms sleep make the five seconds; time spent inside `step` and `done` comes
  // on top. `step` runs before each check, so `done` may test what `step` has just collected.
  for (int i = 0; i < 500; ++i) {
    step();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// --- Rules -------------------------------------------------------------------------------

TEST(MaterialRules, CategoriesGroupInFirstOrderAndTextsFollowTheirFormats) {
  std::vector<gui::MaterialLibraryEntry> entries(4);
  const char* categories[] = {"Wood", "", "Metal", "Wood"};
  for (std::size_t i = 0; i < 4; ++i) entries[i].category = categories[i];
  // A group stands where its first member stood: Wood at 0 pulls entry 3 forward, then comes the
  // entry without a category as a group of its own, then Metal.
  EXPECT_EQ(gui::LibraryDisplayOrder(entries), (std::vector<std::size_t>{0, 3, 1, 2}));
  EXPECT_TRUE(gui::LibraryDisplayOrder({}).empty());

  // Channels are scaled to 255, rounded and clamped: 0.5 gives 127.5, so 128 or 80 in hex; 0.25
  // gives 63.75, so 64 or 40; 1.2 is held at FF. The alpha value does not appear in this text.
  EXPECT_EQ(gui::MaterialRgbText({0.5f, 0.25f, 1.2f, 0.333f}), "#8040FF");
  EXPECT_EQ(gui::MaterialOpacityText(0.333f), "33%");
  // The lower bound is clamped too: -1 becomes 00.
  EXPECT_EQ(gui::MaterialRgbText({-1.0f, 0.0f, 1.0f, 1.0f}), "#0000FF");
  EXPECT_EQ(gui::MaterialOpacityText(1.5f), "100%");

  const struct {
    const char* name;
    const char* file;
  } names[] = {{"Brick: red/old?", "Brick_ red_old_.plmat"},
               {"Unnamed material", "Unnamed material.plmat"},
               {"a\tb<c>d\"e\\f|g*h", "a_b_c_d_e_f_g_h.plmat"},
               {"Ch\xC3\xAAne", "Ch\xC3\xAAne.plmat"}};
  // Each character that file names cannot hold, the tab among them, turns into one underscore, so
  // "red/old?" becomes "red_old_". Spaces and UTF-8 letters pass through unchanged.
  for (const auto& n : names) EXPECT_EQ(gui::MaterialExportFileName(n.name), n.file) << n.name;
}

TEST(MaterialRules, DecodeErrorsHaveTheirMessages) {
  using image::DecodeError;
  EXPECT_EQ(gui::ImImageEditor::DecodeErrorMessage(DecodeError::Unrecognised), "Choose a PNG, JPEG or BMP image.");
  EXPECT_EQ(gui::ImImageEditor::DecodeErrorMessage(DecodeError::TooLarge),
            "Images can be at most 8192 \xC3\x97 8192 pixels.");
  EXPECT_EQ(gui::ImImageEditor::DecodeErrorMessage(DecodeError::DecodeFailed),
            "The image could not be read; the file may be damaged.");
  // A value outside the enumerators still has to give a readable sentence, without the hint about
  // a damaged file.
  EXPECT_EQ(gui::ImImageEditor::DecodeErrorMessage(static_cast<DecodeError>(7)), "The image could not be read.");
}

TEST(MaterialRules, LoadImageFileKeepsTheBytesWithinItsLimits) {
  const testing_support::ScratchFolder folder{"plenora_image_load"};
  const std::filesystem::path dir = folder.path();
  // 32 × 1024 × 1024 bytes, the "32 MB" of the messages. One byte more is refused, and exactly
  // this size is accepted at the end of the test.
  constexpr std::size_t kLimit = 33'554'432;
  Write(dir / "empty.png", {});
  Write(dir / "over.bmp", PaddedBmp(kLimit + 1));
  Write(dir / "text.png", {'h', 'e', 'l', 'l', 'o'});
  // One side over 8192 is enough for refusal, however few pixels the image has in total.
  Write(dir / "wide.png", SolidPng(9000, 1));
  Bytes cut = SolidPng(64, 64);
  // Takes off the closing 12-byte IEND chunk and the end of the chunk before it. The start of the
  // file still marks it as a PNG, so it must fail as damaged and not as an unknown format.
  cut.resize(cut.size() - 20);
  Write(dir / "cut.png", cut);
  // Opening a named pipe for plain reading blocks until somebody writes to it. A loader that did
  // not check the kind of file first would hang this test.
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  const struct {
    const char* file;
    const char* message;
  } failures[] = {
      {"missing.png", "Could not open missing.png."},
      {"empty.png", "Choose an image file of at most 32 MB."},
      {"over.bmp", "Choose an image file of at most 32 MB."},
      {"text.png", "Choose a PNG, JPEG or BMP image."},
      {"wide.png", "Images can be at most 8192 \xC3\x97 8192 pixels."},
      {"cut.png", "The image could not be read; the file may be damaged."},
      {"pipe.png", "Could not open pipe.png."},  // refused at once, never read
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.file);
    // The full path goes in, but the messages name just the file.
    const auto loaded = gui::ImImageEditor::LoadImageFile(dir / f.file);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), f.message);
  }
  // Exactly at the limit is read, a BMP like any other image, and the bytes stay as they are.
  const Bytes atLimit = PaddedBmp(kLimit);
  Write(dir / "brick wall.bmp", atLimit);
  const auto loaded = gui::ImImageEditor::LoadImageFile(dir / "brick wall.bmp");
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  EXPECT_TRUE(loaded->bytes == atLimit);
  EXPECT_EQ(loaded->fileName, "brick wall.bmp");
  // The name offered for the material is the file name without its extension, inner spaces kept.
  EXPECT_EQ(loaded->name, "brick wall");
  EXPECT_EQ(loaded->preview.sourceWidth, 1);
  // One pixel in four channels: the 24-bit source is widened to RGBA.
  ASSERT_EQ(loaded->preview.image.pixels.size(), 4u);
  EXPECT_EQ(loaded->preview.image.pixels[0], 30);  // the file's blue-green-red order turned around
}

// --- Image previews ----------------------------------------------------------------------

struct PreviewModel {
  model::Model model;
  std::vector<model::Material> materials;
};

// Makes one material per entry, named M0, M1 and so on; tests click them by these names. An empty
// optional gives a material without an image.
PreviewModel ModelWithTextures(const std::vector<std::optional<model::ImageTexture>>& textures) {
  model::ModelBuilder builder = gui_test::NewBuilder();
  std::vector<model::Material> added;
  for (std::size_t i = 0; i < textures.size(); ++i) {
    added.push_back(builder.AddMaterial("M" + std::to_string(i), {1, 1, 1, 1}, textures[i]));
  }
  PreviewModel out{gui_test::Finish(builder), {}};
  // The handles are read back from the finished model, so tests work with materials of the model
  // they go on to edit.
  out.materials = out.model.Materials();
  return out;
}

// Runs the change as a committed operation of its own; no texture means the image is removed. A
// failing ASSERT leaves just this helper, so the calling test carries on with the failure
// recorded.
void SetTexture(model::Model& model, const model::Material& material, std::optional<model::ImageTexture> texture) {
  auto op = model.BeginOperation("texture");
  ASSERT_TRUE(op.has_value());
  ASSERT_TRUE(material.SetTexture(*op, std::move(texture)).has_value());
  ASSERT_TRUE(op->Commit().has_value());
}

TEST(ImagePreviews, TwoDecodesAtOnceAndAWideImageBecomesABand) {
  gui::MemoryTextureUploader uploader;
  gui::ImagePreviews previews(&uploader);
  const Bytes wide = SolidPng(4000, 1000);
  PreviewModel m = ModelWithTextures({model::ImageTexture{wide, 1, 1}, model::ImageTexture{SolidPng(8, 8), 1, 1},
                                      model::ImageTexture{SolidPng(4, 4), 1, 1}});
  previews.Sync(m.model);
  // The first request for a preview starts the decoding and has nothing to show yet, so each
  // answer is null.
  for (const model::Material& material : m.materials) EXPECT_EQ(previews.GetMaterialPreview(material), nullptr);
  EXPECT_EQ(previews.DecodesInFlight(), 2u);  // the third waits
  const gui::ImagePreview* first = nullptr;
  // Asking again is what moves the work along: it picks up finished decodes and lets the waiting
  // third one start. The limit of two is checked after each request, not just at the end.
  ASSERT_TRUE(Until(
      [&] {
        for (const model::Material& material : m.materials) {
          const gui::ImagePreview* p = previews.GetMaterialPreview(material);
          EXPECT_LE(previews.DecodesInFlight(), 2u);
          // Taken afresh on each round, so the checks below use the pointer from the latest
          // request.
          if (material == m.materials[0]) first = p;
        }
      },
      [&] { return previews.DecodesInFlight() == 0 && first != nullptr; }));
  EXPECT_EQ(first->sourceWidth, 4000);
  EXPECT_EQ(first->sourceHeight, 1000);
  // The longer side shrinks to 256 and the other follows: 4000 / 256 is 15.625, and 1000 / 15.625
  // is 64. The source size is kept apart from the size of the preview.
  EXPECT_EQ(first->width, 256);
  EXPECT_EQ(first->height, 64);
  ASSERT_TRUE(first->texture.has_value());
  EXPECT_EQ(uploader.NumLive(), 3u);
}

TEST(ImagePreviews, AReplacedImageKeepsItsOldPreviewUntilTheNewOneAndARemovedOneDropsIt) {
  gui::MemoryTextureUploader uploader;
  gui::ImagePreviews previews(&uploader);
  PreviewModel m = ModelWithTextures({model::ImageTexture{SolidPng(8, 4), 1, 1}});
  const model::Material& material = m.materials[0];
  previews.Sync(m.model);
  ASSERT_TRUE(Until([&] { (void)previews.GetMaterialPreview(material); },
                    [&] { return previews.GetMaterialPreview(material) != nullptr; }));
  EXPECT_EQ(previews.GetMaterialPreview(material)->sourceWidth, 8);

  SetTexture(m.model, material, model::ImageTexture{SolidPng(16, 4), 1, 1});
  // The cache learns of the new image through Sync, so it has to follow each edit before previews
  // are asked for again.
  previews.Sync(m.model);
  const gui::ImagePreview* during = previews.GetMaterialPreview(material);
  ASSERT_NE(during, nullptr);
  EXPECT_EQ(during->sourceWidth, 8);  // the old one, while the new one decodes
  ASSERT_TRUE(Until([&] { (void)previews.GetMaterialPreview(material); },
                    [&] {
                      // Non-null alone would pass with the old preview still in place, so the wait
                      // looks for the new width.
                      const gui::ImagePreview* p = previews.GetMaterialPreview(material);
                      return p != nullptr && p->sourceWidth == 16;
                    }));
  // One live texture: the old one was released when the new one took its place.
  EXPECT_EQ(uploader.NumLive(), 1u);

  SetTexture(m.model, material, std::nullopt);
  previews.Sync(m.model);
  EXPECT_EQ(previews.GetMaterialPreview(material), nullptr);
  // Removing the image must free its texture as well as hide the preview.
  EXPECT_EQ(uploader.NumLive(), 0u);

  // An erased material's entry goes at the next revision; another model clears everything.
  SetTexture(m.model, material, model::ImageTexture{SolidPng(2, 2), 1, 1});
  (void)previews.GetMaterialPreview(material);
  PreviewModel other = ModelWithTextures({});
  // Comes right after a decode was asked for, so the switch to another model has to drop work in
  // progress along with the entries.
  previews.Sync(other.model);
  EXPECT_EQ(previews.EntryCount(), 0u);
  EXPECT_EQ(previews.DecodesInFlight(), 0u);
}

TEST(ImagePreviews, AnUndecodableImageIsTriedOnce) {
  gui::MemoryTextureUploader uploader;
  gui::ImagePreviews previews(&uploader);
  // Five bytes that start like a BMP and end long before a header would be complete.
  PreviewModel m = ModelWithTextures({model::ImageTexture{Bytes{'B', 'M', 1, 2, 3}, 1, 1}});
  previews.Sync(m.model);
  (void)previews.GetMaterialPreview(m.materials[0]);
  // The first attempt does start a decode; the checks after the wait show that its failure is
  // remembered.
  EXPECT_EQ(previews.DecodesInFlight(), 1u);
  ASSERT_TRUE(Until([&] { (void)previews.GetMaterialPreview(m.materials[0]); },
                    [&] { return previews.DecodesInFlight() == 0; }));
  EXPECT_EQ(previews.GetMaterialPreview(m.materials[0]), nullptr);
  EXPECT_EQ(previews.DecodesInFlight(), 0u);  // not started again
  EXPECT_EQ(uploader.uploads, 0u);
}

// --- The panel, drawn alone --------------------------------------------------------------

struct PanelRig : ::testing::Test, gui_test::WindowDriver {
  // Declared before the panel, which holds a pointer to it: members are destroyed in reverse
  // order, so the uploader outlives the panel.
  gui::MemoryTextureUploader uploader;
  gui::ImMaterials panel{&uploader};
  gui::FileDialogService dialogs;
  std::optional<PreviewModel> pm;
  application::PresentationState state;
  bool open = true;

  // Must run before any frame is drawn or `pm` is used. The drawing callback reads `state`, `pm`
  // and `open` from the rig on each frame, so a test changes what the panel sees by assigning to
  // them and drawing again.
  void Start(std::vector<std::optional<model::ImageTexture>> textures) {
    pm.emplace(ModelWithTextures(textures));
    state = Editable(pm->model.GetId());
    Draw([this](std::vector<gui::AppRequest>& requests) { panel.Draw(state, pm->model, &open, dialogs, requests); });
  }
  // The credit is JSON text stored in the material's plugin data under "@credit". It is committed
  // at once, so the next frame can show it.
  void SetCredit(const model::Material& material, const std::string& json) {
    auto op = pm->model.BeginOperation("credit");
    ASSERT_TRUE(op.has_value());
    ASSERT_TRUE(material.SetPluginData(*op, "@credit", json).has_value());
    ASSERT_TRUE(op->Commit().has_value());
  }
};

TEST_F(PanelRig, CreditLinksOpenOnlyWebAddressesThroughTheOpener) {
  Start({std::nullopt, std::nullopt});
  const std::filesystem::path dir = harness.folder.path();
  const std::filesystem::path script = dir / "opener.sh";
  // The script logs how many arguments it got and the first of them. "1|" in the log proves that
  // the address arrived as a single argument.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << (dir / "opened.txt").string() << "'\n";
  ::chmod(script.c_str(), 0755);
  panel.SetLinkOpener(script.string());
  SetCredit(pm->materials[0], R"({"source":"Acme","url":"https://x.test/a","license":"CC0","license_url":"http://x.test/b"})");
  SetCredit(pm->materials[1], R"({"url":"file:///bin/sh"})");
  // The panel shows the credit of the current paint material, so choosing the paint chooses which
  // credit is tested.
  state.paintMaterial = pm->materials[0];
  (void)Frames(2);
  const std::string text = gui_test::DrawnText(gui::ImMaterials::kWindowName);
  EXPECT_NE(text.find("Acme"), std::string::npos) << text;
  EXPECT_NE(text.find("http://x.test/b"), std::string::npos) << text;  // shown, not a link
  // The licence address uses http, so the licence name must not become something to click.
  EXPECT_TRUE(gui_test::ItemsLabelled("CC0").empty());
  (void)ClickItem("Source");
  std::string opened;
  // The opener runs as a separate process, so its log appears some time after the click. Waiting
  // for the final newline avoids comparing a line that is half written.
  ASSERT_TRUE(Until([] {}, [&] {
    opened = [&] {
      std::ifstream in(dir / "opened.txt");
      std::stringstream s;
      s << in.rdbuf();
      return s.str();
    }();
    return !opened.empty() && opened.back() == '\n';
  }));
  EXPECT_EQ(opened, "1|https://x.test/a\n");

  state.paintMaterial = pm->materials[1];
  (void)Frames(2);
  EXPECT_NE(gui_test::DrawnText(gui::ImMaterials::kWindowName).find("file:///bin/sh"), std::string::npos);
  EXPECT_TRUE(gui_test::ItemsLabelled("Source").empty());
  // Leaves time for an unwanted opener to write its line; comparing at once could pass too early.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(Read(dir / "opened.txt"), Bytes(opened.begin(), opened.end()));  // nothing more
}

TEST_F(PanelRig, TheOverviewListsColourAndOpacityAndPaintsOnClick) {
  Start({std::nullopt, model::ImageTexture{SolidPng(4, 4), 1, 1}});
  auto op = pm->model.BeginOperation("colour");
  ASSERT_TRUE(op.has_value());
  ASSERT_TRUE(pm->materials[0].SetColor(*op, {0.5f, 0.25f, 1.0f, 0.333f}).has_value());
  ASSERT_TRUE(op->Commit().has_value());
  (void)Frames(2);
  const std::string text = gui_test::DrawnText(gui::ImMaterials::kWindowName);
  // The drawn text comes without spaces, hence "2materials" and "RemoveUnused". The colour and the
  // 33% are those set on M0 above.
  for (const char* shown : {"2materials", "#8040FF", "33%", "Image", "Defaultmaterial", "RemoveUnused"}) {
    EXPECT_NE(text.find(shown), std::string::npos) << shown << " in " << text;
  }
  const auto picked = Only<application::SelectPaintMaterialAction>(ClickItem("M1"));
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked[0].material, pm->materials[1]);
  EXPECT_EQ(Only<application::RemoveUnusedMaterialsAction>(ClickItem("Remove Unused")).size(), 1u);
  const auto none = Only<application::SelectPaintMaterialAction>(ClickItem("Default material"));
  ASSERT_EQ(none.size(), 1u);
  // The default material is requested as an empty choice, not as a material of the model.
  EXPECT_FALSE(none[0].material.has_value());
}

TEST_F(PanelRig, ThePaintToolOpensThePanelWhenThePaintChanges) {
  Start({std::nullopt, std::nullopt});
  open = false;
  (void)Frames(1);
  EXPECT_FALSE(open);
  // Switching the tool on opens the panel even though no paint has been chosen yet.
  state.paintToolActive = true;
  (void)Frames(1);
  EXPECT_TRUE(open);
  open = false;
  (void)Frames(1);
  EXPECT_FALSE(open);  // the same paint: closed stays closed
  // A different paint while the tool is active opens the panel again after the user closed it.
  state.paintMaterial = pm->materials[0];
  (void)Frames(1);
  EXPECT_TRUE(open);
  open = false;
  // The paint changes once more, but with the tool off, so the panel has to stay closed.
  state.paintToolActive = false;
  state.paintMaterial = pm->materials[1];
  (void)Frames(1);
  EXPECT_FALSE(open);
}

TEST_F(PanelRig, ExportThenImportMakesANewMaterial) {
  Start({model::ImageTexture{SolidPng(4, 2), 0.5, 0.25}});
  const std::filesystem::path path = harness.folder.path() / "x.plmat";
  (void)Frames(1);
  panel.BeginExport(pm->materials[0], dialogs);
  // The test closes the dialog and hands the panel a result directly, so no file has to be picked
  // in the dialog itself.
  dialogs.Close();
  panel.HandleFileDialogResult({gui::FileDialogPurpose::ExportMaterial, path});
  EXPECT_EQ(panel.Status(), "Exported x.plmat.");
  EXPECT_FALSE(panel.StatusIsError());
  // The export is checked by a separate program: `unzip -t` reads the whole archive and verifies
  // its checksums.
  const auto unzip = testing_support::RunCommand("unzip -t " + testing_support::ShellQuote(path.string()));
  EXPECT_EQ(unzip.exitCode, 0) << unzip.output;

  // The import dialog's result counts only while the panel asked for one.
  panel.HandleFileDialogResult({gui::FileDialogPurpose::ImportMaterial, path});
  // No import was asked for, so the result above must be ignored although its purpose and path are
  // valid.
  EXPECT_FALSE(panel.IsImporting());
  (void)ClickItem("Import material...");
  dialogs.Close();
  panel.HandleFileDialogResult({gui::FileDialogPurpose::ImportMaterial, path});
  EXPECT_TRUE(panel.IsImporting());
  std::vector<application::CreateMaterialAction> created;
  // The import finishes over several frames, and its request can turn up in any of them, so the
  // requests of each frame are collected.
  ASSERT_TRUE(Until([&] {
    for (auto& c : Only<application::CreateMaterialAction>(Frames(1))) created.push_back(c);
  }, [&] { return !created.empty(); }));
  EXPECT_EQ(panel.Status(), "Imported x.plmat.");
  EXPECT_EQ(created[0].material.name, "M0");
  ASSERT_TRUE(created[0].material.texture.has_value());
  // The image bytes survive export and import unchanged, without being encoded again.
  EXPECT_EQ(created[0].material.texture->image, pm->materials[0].Texture()->image);

  // Erased before the export dialog answered: nothing written.
  panel.BeginExport(pm->materials[0], dialogs);
  dialogs.Close();
  auto op = pm->model.BeginOperation("erase");
  ASSERT_TRUE(op.has_value());
  ASSERT_TRUE(pm->model.EraseMaterial(*op, pm->materials[0]).has_value());
  ASSERT_TRUE(op->Commit().has_value());
  // The material was alive when the export began and is gone when the path arrives, so the panel
  // has to check again before it writes.
  panel.HandleFileDialogResult({gui::FileDialogPurpose::ExportMaterial, harness.folder.path() / "gone.plmat"});
  EXPECT_EQ(panel.Status(), "The material was removed before it could be exported.");
  EXPECT_FALSE(std::filesystem::exists(harness.folder.path() / "gone.plmat"));
}

// --- The image texture editor ------------------------------------------------------------

TEST_F(PanelRig, TheEditorKeepsProportionsAndRefusesZero) {
  // Both images are 2:1. The first repeat size, 2 by 1, has that shape and opens with proportions
  // kept; the second, 2 by 2, is stretched and opens with them free.
  Start({model::ImageTexture{SolidPng(512, 256), 2.0, 1.0}, model::ImageTexture{SolidPng(512, 256), 2.0, 2.0}});
  gui::ImImageEditor& editor = panel.Editor();
  editor.Open(pm->materials[1], state.modelId);
  EXPECT_EQ(editor.KeepsProportions(), false);
  editor.Open(pm->materials[0], state.modelId);
  EXPECT_EQ(editor.KeepsProportions(), true);
  (void)Frames(2);
  (void)ClickItem("Width (m)");
  // With proportions kept the height follows the width: 3 divided by 2 gives 1.5.
  Retype("3");
  (void)PressKey(gui_test::kKeyEnter);
  (void)Frames(1);
  ASSERT_TRUE(editor.RepeatSize().has_value());
  EXPECT_DOUBLE_EQ((*editor.RepeatSize())[0], 3.0);
  EXPECT_DOUBLE_EQ((*editor.RepeatSize())[1], 1.5);
  (void)ClickItem("Width (m)");
  // Zero has no usable proportion, so both numbers fall back to the last accepted pair instead of
  // the height becoming zero too.
  Retype("0");
  (void)PressKey(gui_test::kKeyEnter);
  (void)Frames(1);
  EXPECT_DOUBLE_EQ((*editor.RepeatSize())[0], 3.0);
  EXPECT_DOUBLE_EQ((*editor.RepeatSize())[1], 1.5);
  const auto applied = Only<application::EditMaterialTextureAction>(ClickItem("Apply"));
  ASSERT_EQ(applied.size(), 1u);
  ASSERT_TRUE(applied[0].texture.has_value());
  // Changing the size leaves the image bytes alone; the request carries them unchanged next to the
  // new size.
  EXPECT_EQ(applied[0].texture->image, pm->materials[0].Texture()->image);
  EXPECT_DOUBLE_EQ(applied[0].texture->width, 3.0);
  EXPECT_DOUBLE_EQ(applied[0].texture->height, 1.5);
  EXPECT_FALSE(editor.IsEditing());
}

TEST_F(PanelRig, ANewImageMaterialTakesTheFilesNameAndBytes) {
  Start({});
  const std::filesystem::path image = harness.folder.path() / "brick wall.png";
  const Bytes png = SolidPng(6, 3);
  Write(image, png);
  gui::ImImageEditor& editor = panel.Editor();
  editor.OpenNew(state.modelId, dialogs);
  EXPECT_TRUE(editor.IsWaitingForFile());
  dialogs.Close();
  // A result without a path means the dialog was cancelled, which ends the editing begun by
  // OpenNew.
  panel.HandleFileDialogResult({gui::FileDialogPurpose::ChooseImageTexture, std::nullopt});
  EXPECT_FALSE(editor.IsEditing());  // cancelled: no trace

  editor.OpenNew(state.modelId, dialogs);
  dialogs.Close();
  panel.HandleFileDialogResult({gui::FileDialogPurpose::ChooseImageTexture, image});
  // The file is loaded apart from the drawing, so frames run until loading is over. One more frame
  // then draws the editor with the loaded image before Create is clicked.
  ASSERT_TRUE(Until([&] { (void)Frames(1); }, [&] { return !editor.IsLoading(); }));
  (void)Frames(1);
  EXPECT_EQ(editor.EditName(), "brick wall");
  const auto created = Only<application::CreateMaterialAction>(ClickItem("Create"));
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].material.name, "brick wall");
  ASSERT_TRUE(created[0].material.texture.has_value());
  // The material gets the file's own bytes, not a version encoded again from the preview.
  EXPECT_EQ(created[0].material.texture->image, png);
  EXPECT_DOUBLE_EQ(created[0].material.texture->height, 0.5);  // proportions kept from 1 m wide
}

// --- The library browser -----------------------------------------------------------------

TEST(LibraryBrowser, WithoutALibraryItSaysSo) {
  gui_test::WindowDriver driver;
  // No previews and no SetLibrary call, so the browser has to draw with neither.
  gui::ImMaterialLibrary browser(nullptr);
  PreviewModel m = ModelWithTextures({});
  const application::PresentationState state = Editable(m.model.GetId());
  // The browser draws into whatever window is current, so the caller opens and closes one around
  // it.
  driver.Draw([&](std::vector<gui::AppRequest>& requests) {
    ImGui::Begin("Library");
    browser.Draw(state, m.model, requests);
    ImGui::End();
  });
  (void)driver.Frames(3);
  const std::string text = gui_test::DrawnText("Library");
  EXPECT_NE(text.find("Nomateriallibraryissetup."), std::string::npos) << text;
}

TEST(LibraryBrowser, AClickAddsTheMaterialOnceAndThenReusesIt) {
  const testing_support::ScratchFolder folder{"plenora_library_browser"};
  materialfile::MaterialFile file;
  file.name = "Oak";
  file.category = "Wood";
  file.color = {0.4f, 0.3f, 0.2f, 1.0f};
  file.image = materialfile::MaterialImage{"image.png", SolidPng(4, 4), 0.5, 0.5};
  const auto bytes = materialfile::WriteMaterialFile(file);
  ASSERT_TRUE(bytes.has_value());
  const std::filesystem::path root = folder.path() / "library";
  std::filesystem::create_directories(root / "oak");
  // The library is laid out as an index at the root and one folder per id, each holding a
  // material.plmat.
  Write(root / "oak" / "material.plmat", *bytes);
  // Hashes the exact bytes written to disk, because the index lists this value for the entry.
  const std::string sha = util::Sha256Hex(*bytes);
  const std::string index = R"({"format":"plenora-material-library","version":1,"materials":[{"id":"oak","name":"Oak","category":"Wood","sha256":")" +
                            sha + R"("}]})";
  Write(root / "index.json", Bytes(index.begin(), index.end()));

  gui_test::WindowDriver driver;
  gui::MemoryTextureUploader uploader;
  gui::ImagePreviews previews(&uploader);
  gui::ImMaterialLibrary browser(&previews);
  // The cache goes beside the library folder, not inside it, so cached files do not mix with the
  // library's own.
  browser.SetLibrary(std::make_unique<gui::MaterialLibrary>(gui::MakeFolderLibrarySource(root), folder.path() / "cache"));
  PreviewModel m = ModelWithTextures({});
  application::PresentationState state = Editable(m.model.GetId());
  driver.Draw([&](std::vector<gui::AppRequest>& requests) {
    ImGui::Begin("Library");
    browser.Draw(state, m.model, requests);
    ImGui::End();
  });
  (void)driver.Frames(3);
  std::vector<gui::AppRequest> requests = driver.ClickItem("Oak");
  // The material need not be ready in the frames of the click, so up to five more are drawn,
  // stopping as soon as the request appears.
  for (int i = 0; i < 5 && Only<application::CreateMaterialAction>(requests).empty(); ++i) {
    for (auto& r : driver.Frames(1)) requests.push_back(std::move(r));
  }
  const auto created = Only<application::CreateMaterialAction>(requests);
  // Exactly one: the extra frames must not ask for the same material again.
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].material.name, "Oak");
  ASSERT_TRUE(created[0].material.texture.has_value());
  EXPECT_EQ(created[0].material.texture->image, file.image->bytes);
  EXPECT_EQ(created[0].material.color, file.color);

  // The model now holds an equal material: the next click paints with it.
  auto op = m.model.BeginOperation("add");
  ASSERT_TRUE(op.has_value());
  // The browser only queues a request, so the test carries it out itself, with the same name,
  // colour and texture. Equality in these is what the next click has to recognise.
  auto added = m.model.CreateMaterial(*op, created[0].material.name, {0.4f, 0.3f, 0.2f, 1.0f},
                                      created[0].material.texture);
  ASSERT_TRUE(added.has_value());
  ASSERT_TRUE(op->Commit().has_value());
  const auto reused = Only<application::SelectPaintMaterialAction>(driver.ClickItem("Oak"));
  ASSERT_EQ(reused.size(), 1u);
  EXPECT_EQ(reused[0].material, *added);
  // Two further frames would catch a creation request that came late, after the click had already
  // picked the existing material.
  EXPECT_TRUE(Only<application::CreateMaterialAction>(driver.Frames(2)).empty());
}

}  // namespace
