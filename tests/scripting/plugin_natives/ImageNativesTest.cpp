// Plugin images through the real natives: handles numbered per run, the size, byte-count and
// pixel-budget checks, decoding refused above the decoder's sides, files read only inside the
// plugin folder, pixels and PNG bytes handed back as copies, disposal, and the host's lookup
// of a running plugin's images.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HostRun.h"
#include "PluginRun.h"
#include "render/ImageCodec.h"
#include "render/support/ExternalTools.h"
#include "scripting/src/natives/PluginImages.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using scripting_testing::NativeCallTest;

drawing::ImageBitmap Pattern(std::uint32_t width, std::uint32_t height) {
  drawing::ImageBitmap bitmap{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  for (std::size_t i = 0; i < bitmap.pixels.size(); ++i) bitmap.pixels[i] = static_cast<std::uint8_t>(i * 37 + i / 5);
  return bitmap;
}

std::string Png(const drawing::ImageBitmap& bitmap) {
  const auto png = drawing::EncodePng(bitmap);
  EXPECT_TRUE(png) << png.error();
  return png ? std::string(png->begin(), png->end()) : std::string();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class ImageNativesTest : public NativeCallTest {
 protected:
  void SetUp() override {
    NativeCallTest::SetUp();
    folder_ = scratch_.path() / "plugin";
    fs::create_directories(folder_);
    plugin_.folder = folder_;
    plugin_.images = &images_;
    plugin_.nextImageId = &nextImageId_;
    plugin_.imageCounter = &imageCounter_;
    state_.plugin = &plugin_;
  }

  /// What the native answered: "undefined", the JSON text of its result, "bytes" for a
  /// Uint8Array (its content in `bytes_`), or the error as "{kind}: {message}".
  std::string Ask(const std::string& name, const std::string& arguments) {
    static const std::map<std::uint32_t, std::string> kKinds = {
        {0, "TypeError"}, {1, "RangeError"}, {2, "ReferenceError"}, {4, "Error"}, {5, "PermissionError"}};
    const std::span<const scripting::NativeFunction> table = scripting::PluginHostFunctions();
    const auto row = std::find_if(table.begin(), table.end(),
                                  [&](const scripting::NativeFunction& entry) { return name == entry.name; });
    if (row == table.end()) return "no native " + name;
    JSValue array = JS_Eval(context_, arguments.c_str(), arguments.size(), "<arguments>", JS_EVAL_TYPE_GLOBAL);
    JSValue* values = nullptr;
    std::uint32_t count = 0;
    if (!JS_GetDenseArray(context_, array, &values, &count)) {
      JS_FreeValue(context_, array);
      return "arguments are not an array";
    }
    std::string answer;
    try {
      scripting::Call call(context_, static_cast<int>(count), values);
      JSValue result = row->function(call);
      answer = Describe(result);
      JS_FreeValue(context_, result);
    } catch (const scripting::ScriptException& exception) {
      answer = kKinds.at(exception.kind) + ": " + exception.message;
    }
    JS_FreeValue(context_, array);
    return answer;
  }

  std::string Describe(JSValueConst result) {
    if (JS_IsUndefined(result)) return "undefined";
    std::size_t offset = 0, length = 0, element = 0;
    JSValue buffer = JS_GetTypedArrayBuffer(context_, result, &offset, &length, &element);
    if (!JS_IsException(buffer)) {
      std::size_t size = 0;
      const std::uint8_t* bytes = JS_GetArrayBuffer(context_, &size, buffer);
      JS_FreeValue(context_, buffer);
      if (bytes == nullptr || element != 1 || offset + length > size) return "a broken typed array";
      bytes_.assign(reinterpret_cast<const char*>(bytes) + offset, length);
      return "bytes";
    }
    JS_FreeValue(context_, JS_GetException(context_));
    JSValue json = JS_JSONStringify(context_, result, JS_UNDEFINED, JS_UNDEFINED);
    const char* text = JS_ToCString(context_, json);
    std::string described = text != nullptr ? text : "?";
    JS_FreeCString(context_, text);
    JS_FreeValue(context_, json);
    return described;
  }

  /// Makes the global `name` an ArrayBuffer holding `bytes`.
  void SetBytes(const char* name, const std::string& bytes) {
    JSValue global = JS_GetGlobalObject(context_);
    JS_SetPropertyStr(
        context_, global, name,
        JS_NewArrayBufferCopy(context_, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    JS_FreeValue(context_, global);
  }

  testing_support::ScratchFolder scratch_{"plenora_plugin_images_test"};
  fs::path folder_;
  scripting::PluginImageMap images_;
  std::uint64_t nextImageId_ = 0;
  std::uint64_t imageCounter_ = 0;
  scripting::PluginNativeContext plugin_;
  std::string bytes_;
};

TEST_F(ImageNativesTest, ImagesFromPixelsAreNumberedFromOneAndCheckTheirSizes) {
  EXPECT_EQ(Ask("createImageFromPixels", "[2, 1, new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8])]"), R"(["1",2,1])");
  EXPECT_EQ(Ask("createImageFromPixels", "[1, 1, new Uint8Array(4).buffer]"), R"(["2",1,1])");
  EXPECT_EQ(imageCounter_, 2u);
  ASSERT_TRUE(images_.contains("1"));
  EXPECT_EQ(images_.at("1")->pixels, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));

  const std::string sides = "RangeError: An image's width and height are whole numbers of pixels from 1 to 16384";
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"[2.5, 1, new Uint8Array(8)]", sides},
      {"[0, 1, new Uint8Array(0)]", sides},
      {"[16385, 1, new Uint8Array(65540)]", sides},
      {"[1, 16385, new Uint8Array(65540)]", sides},
      {"[NaN, 1, new Uint8Array(4)]", sides},
      {"[1, Infinity, new Uint8Array(4)]", sides},
      {"[-1, 1, new Uint8Array(4)]", sides},
      {"['2', 1, new Uint8Array(8)]", "TypeError: Expected a number"},
      {"[3, 1, new Uint8Array(8)]", "RangeError: An image of 3 by 1 pixels needs 12 bytes of RGBA, not 8"},
      {"[2, 2, new Uint8Array(17)]", "RangeError: An image of 2 by 2 pixels needs 16 bytes of RGBA, not 17"},
      {"[1, 1, new Uint16Array(2)]", "TypeError: Expected a Uint8Array or ArrayBuffer"},
      {"[1, 1, [0, 0, 0, 0]]", "TypeError: Expected a Uint8Array or ArrayBuffer"},
  };
  for (const auto& [arguments, expected] : rows)
    EXPECT_EQ(Ask("createImageFromPixels", arguments), expected) << arguments;
  // Refusals take no handle and leave the version alone.
  EXPECT_EQ(imageCounter_, 2u);
  EXPECT_EQ(Ask("createImageFromPixels", "[16384, 1, new Uint8Array(65536)]"), R"(["3",16384,1])");
}

TEST_F(ImageNativesTest, ThePixelBudgetHoldsExactlyOneFullSizeImage) {
  // The budget counts sides only, so stand-ins without pixels make the sums.
  const auto sized = [](std::uint32_t width, std::uint32_t height) {
    return std::make_shared<const drawing::ImageBitmap>(drawing::ImageBitmap{width, height, {}});
  };
  scripting::PluginImageMap store;
  EXPECT_NO_THROW(scripting::ReservePluginImagePixels(store, 8192, 8192));
  EXPECT_THROW(scripting::ReservePluginImagePixels(store, 8192, 8193), scripting::ScriptException);
  store.emplace("1", sized(8192, 8191));
  EXPECT_NO_THROW(scripting::ReservePluginImagePixels(store, 8192, 1));
  EXPECT_THROW(scripting::ReservePluginImagePixels(store, 8192, 2), scripting::ScriptException);
  store.emplace("2", sized(4096, 1));
  store.emplace("3", sized(4096, 1));
  EXPECT_THROW(scripting::ReservePluginImagePixels(store, 1, 1), scripting::ScriptException);

  // A full-size image in the run's store: any further image fails until it is disposed of.
  images_.emplace("1", sized(8192, 8192));
  nextImageId_ = 1;
  const std::string full =
      "RangeError: A plugin's images may hold at most 67108864 pixels together; dispose of images it no longer draws";
  EXPECT_EQ(Ask("createImageFromPixels", "[1, 1, new Uint8Array(4)]"), full);
  const std::string png = Png(Pattern(1, 1));
  SetBytes("png", png);
  EXPECT_EQ(Ask("createImage", "[png]"), full);
  // The size in the header is refused before decoding is tried: the file ends where the
  // pixels' chunk starts, so decoding it would fail.
  const std::size_t pixelChunk = png.find("IDAT");
  ASSERT_NE(pixelChunk, std::string::npos);
  SetBytes("header", png.substr(0, pixelChunk + 6));
  EXPECT_EQ(Ask("createImage", "[header]"), full);
  EXPECT_EQ(nextImageId_, 1u);
  EXPECT_EQ(imageCounter_, 0u);
  EXPECT_EQ(Ask("disposeImage", "['1']"), "undefined");
  EXPECT_EQ(Ask("createImage", "[header]"), "TypeError: The image is not a PNG or JPEG image Plenora can read");
  EXPECT_EQ(Ask("createImage", "[png]"), R"(["2",1,1])");
}

TEST_F(ImageNativesTest, EncodedImagesAreCheckedBeforeTheyAreDecoded) {
  const drawing::ImageBitmap pattern = Pattern(3, 2);
  const std::string png = Png(pattern);
  SetBytes("png", png);
  EXPECT_EQ(Ask("createImage", "[png]"), R"(["1",3,2])");
  EXPECT_EQ(*images_.at("1"), pattern);
  EXPECT_EQ(Ask("createImage", "[new Uint8Array(png, 1)]"),
            "TypeError: The image is not a PNG or JPEG image Plenora can read");
  EXPECT_EQ(Ask("createImage", "[new Uint8Array(0)]"),
            "TypeError: The image is not a PNG or JPEG image Plenora can read");
  EXPECT_EQ(Ask("createImage", "['png']"), "TypeError: Expected a Uint8Array or ArrayBuffer");

  // Exactly 64 MiB are examined (a PNG with its tail padded), one byte more is not.
  std::string padded = png;
  padded.resize(67108864, '\0');
  SetBytes("exact", padded);
  EXPECT_EQ(Ask("createImage", "[exact]"), R"(["2",3,2])");
  padded.push_back('\0');
  SetBytes("over", padded);
  EXPECT_EQ(Ask("createImage", "[over]"), "RangeError: The image is larger than 67108864 bytes");

  // Wider than the decoder reads: the header passes the probe and the budget, decoding fails.
  WriteFile(folder_ / "wide.png", Png(Pattern(9000, 10)));
  EXPECT_EQ(Ask("loadImage", "['wide.png']"),
            "TypeError: The image 'wide.png' is not a PNG or JPEG image Plenora can read");
  EXPECT_EQ(imageCounter_, 2u);
}

TEST_F(ImageNativesTest, FilesAreLoadedOnlyFromInsideThePluginFolder) {
  const drawing::ImageBitmap pattern = Pattern(4, 3);
  WriteFile(folder_ / "images/a.png", Png(pattern));
  WriteFile(scratch_.path() / "outside.png", Png(pattern));
  fs::create_symlink(scratch_.path() / "outside.png", folder_ / "images/out.png");
  fs::create_symlink("a.png", folder_ / "images/in.png");
  const auto outside = [](const std::string& path) {
    return "TypeError: Images must be files inside the plugin folder, not '" + path + "'";
  };
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"'images/a.png'", R"(["1",4,3])"},
      {"'images\\\\a.png'", R"(["2",4,3])"},
      {"'x/../images/./a.png'", R"(["3",4,3])"},
      {"'images/in.png'", R"(["4",4,3])"},
      {"'images/out.png'", "TypeError: Could not read the image 'images/out.png'"},
      {"'images/none.png'", "TypeError: Could not read the image 'images/none.png'"},
      {"'images'", "TypeError: Could not read the image 'images'"},
      // Refused before any file is read, even where one exists.
      {"'../outside.png'", outside("../outside.png")},
      {"'images/../../outside.png'", outside("images/../../outside.png")},
      {"'" + (scratch_.path() / "outside.png").string() + "'", outside((scratch_.path() / "outside.png").string())},
      {"'C:outside.png'", outside("C:outside.png")},
      {"''", outside("")},
      // A NUL byte would end the name at "images/a.png" for the system.
      {"'images/a.png\\u0000.txt'", outside(std::string("images/a.png\0.txt", 17))},
      {"[]", "TypeError: Expected a string"},
  };
  for (const auto& [path, expected] : rows) EXPECT_EQ(Ask("loadImage", "[" + path + "]"), expected) << path;
  EXPECT_EQ(*images_.at("4"), pattern);
  EXPECT_EQ(images_.size(), 4u);

  // A built-in plugin reads its in-memory files only.
  const std::map<std::string, std::string> files = {{"images/a.png", Png(Pattern(2, 2))}};
  plugin_.files = &files;
  plugin_.folder.clear();
  EXPECT_EQ(Ask("loadImage", "['images\\\\a.png']"), R"(["5",2,2])");
  EXPECT_EQ(Ask("loadImage", "['images/in.png']"), "TypeError: Could not read the image 'images/in.png'");
}

TEST_F(ImageNativesTest, PixelsAndPngBytesAreCopiesAndDisposedImagesAreGone) {
  const drawing::ImageBitmap pattern = Pattern(5, 3);
  SetBytes("pixels", std::string(pattern.pixels.begin(), pattern.pixels.end()));
  ASSERT_EQ(Ask("createImageFromPixels", "[5, 3, pixels]"), R"(["1",5,3])");
  EXPECT_EQ(Ask("imagePixels", "['1']"), "bytes");
  EXPECT_EQ(bytes_, std::string(pattern.pixels.begin(), pattern.pixels.end()));

  ASSERT_EQ(Ask("encodeImagePng", "['1']"), "bytes");
  const std::string png = bytes_;
  std::expected<drawing::ImageBitmap, image::DecodeError> decoded =
      drawing::DecodeImage({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()});
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, pattern);

  // Other programs read the file as the same pixels.
  const fs::path file = scratch_.path() / "encoded.png";
  WriteFile(file, png);
  const render::testing::ToolRun check = render::testing::RunTool("pngcheck", {file.string()});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const std::vector<std::array<int, 4>> read = render::testing::ReadWithPil(file);
  ASSERT_EQ(read.size(), 15u) << "PIL did not read " << file;
  for (std::size_t i = 0; i < read.size(); ++i) {
    for (std::size_t c = 0; c < 4; ++c) EXPECT_EQ(read[i][c], pattern.pixels[i * 4 + c]) << "pixel " << i;
  }

  // A drawer's reference outlives disposal; the plugin's handle does not.
  const std::shared_ptr<const drawing::ImageBitmap> held = images_.at("1");
  EXPECT_EQ(Ask("disposeImage", "['1']"), "undefined");
  EXPECT_EQ(held->pixels, pattern.pixels);
  EXPECT_EQ(Ask("imagePixels", "['1']"), "ReferenceError: This image was disposed of");
  EXPECT_EQ(Ask("encodeImagePng", "['1']"), "ReferenceError: This image was disposed of");
  EXPECT_EQ(Ask("imagePixels", "['7']"), "ReferenceError: This image was disposed of");
  EXPECT_EQ(Ask("imagePixels", "[1]"), "TypeError: Expected a string");

  // Every dispose raises the version, one of an unknown handle and one that fails included.
  EXPECT_EQ(imageCounter_, 2u);
  EXPECT_EQ(Ask("disposeImage", "['1']"), "undefined");
  EXPECT_EQ(Ask("disposeImage", "[{}]"), "TypeError: Expected a string");
  EXPECT_EQ(imageCounter_, 4u);
  // Handles are not reused within a run.
  EXPECT_EQ(Ask("createImageFromPixels", "[5, 3, pixels]"), R"(["2",5,3])");

  // A bitmap the encoder refuses is reported with its reason.
  images_.insert_or_assign("bad",
                           std::make_shared<const drawing::ImageBitmap>(drawing::ImageBitmap{2, 1, {0, 0, 0, 0}}));
  EXPECT_EQ(Ask("encodeImagePng", "['bad']"),
            "Error: Could not encode the image: the image has no pixels, or not as many as its size needs");
}

// Through the host: plugins make images from their activation, the application finds them by
// plugin id and handle, and a restart empties the store and numbers from one again.
class PluginImagesHostTest : public scripting_testing::HostRunTest {};

TEST_F(PluginImagesHostTest, TheHostFindsARunningPluginsImagesAndARestartStartsAfresh) {
  const std::string body =
      "const a = context.createImage({ width: 2, height: 1, pixels: new Uint8Array([9, 8, 7, 6, 5, 4, 3, 2]) });\n"
      "const b = context.createImage({ width: 1, height: 1, pixels: new Uint8Array(4) });\n"
      "b.dispose();\n"
      "context.showMessage(a.width + 'x' + a.height + ' ' + a.pixels().join(','));\n";
  Load({Plugin("pics", body), Plugin("other", "")});
  EXPECT_EQ(TakeHeard(), std::vector<std::string>{"2x1 9,8,7,6,5,4,3,2"});

  const std::shared_ptr<const drawing::ImageBitmap> first = plugins_.FindImage("pics", "1");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->pixels, (std::vector<std::uint8_t>{9, 8, 7, 6, 5, 4, 3, 2}));
  EXPECT_EQ(plugins_.FindImage("pics", "2"), nullptr);
  EXPECT_EQ(plugins_.FindImage("other", "1"), nullptr);
  EXPECT_EQ(plugins_.FindImage("none", "1"), nullptr);
  // Generation 1, and three changes of the image set: two images added, one dispose.
  EXPECT_EQ(plugins_.ImageStamp("pics"), (std::uint64_t{1} << 32) | 3);
  EXPECT_EQ(plugins_.ImageStamp("other"), std::uint64_t{1} << 32);

  ASSERT_TRUE(plugins_.SetEnabled(session_, "pics", false, Limited(5000)));
  EXPECT_EQ(plugins_.FindImage("pics", "1"), nullptr);
  EXPECT_EQ(first->width, 2u);  // still held by whoever took it

  ASSERT_TRUE(plugins_.SetEnabled(session_, "pics", true, Limited(5000)));
  (void)TakeHeard();
  const std::shared_ptr<const drawing::ImageBitmap> again = plugins_.FindImage("pics", "1");
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, first);
  EXPECT_EQ(plugins_.FindImage("pics", "3"), nullptr);
  EXPECT_EQ(plugins_.ImageStamp("pics"), (std::uint64_t{2} << 32) | 3);
}

}  // namespace
