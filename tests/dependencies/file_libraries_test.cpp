// Serialisation, image, mesh, compression and transfer libraries work on this machine.
#include <gtest/gtest.h>

#include "dependency_check_generated.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <curl/curl.h>
#include <zlib.h>

#include <stb_image.h>
#include <stb_image_write.h>
#define NANOSVG_IMPLEMENTATION
#include <nanosvg.h>
#define NANOSVGRAST_IMPLEMENTATION
#include <nanosvgrast.h>

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The process id in the directory name keeps concurrent runs apart, and create_directories accepts
// a directory that already exists, so each test can call this freely.
std::filesystem::path TempFile(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() / fmt::format("plenora-deps-{}", ::getpid());
  std::filesystem::create_directories(dir);
  return dir / name;
}

TEST(ProjectSerialisation, FlatBuffersTableRoundTripsAndVerifies) {
  flatbuffers::FlatBufferBuilder builder;
  std::vector<flatbuffers::Offset<deps::Point>> points;
  for (int i = 0; i < 3; ++i) points.push_back(deps::CreatePoint(builder, i, i * 2.0, -i));
  // FlatBuffers forbids building a string or vector while a table is open. As arguments, both are
  // finished before CreateShape starts its table.
  auto shape = deps::CreateShape(builder, builder.CreateString("triangle"), builder.CreateVector(points), true);
  // The buffer now begins with its length, so the SizePrefixed variants must also be used to
  // verify and read it.
  deps::FinishSizePrefixedShapeBuffer(builder, shape);

  std::vector<uint8_t> bytes(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
  flatbuffers::Verifier verifier(bytes.data(), bytes.size());
  // Reading follows stored offsets without checking them, so verification has to come first.
  ASSERT_TRUE(deps::VerifySizePrefixedShapeBuffer(verifier));
  const deps::Shape* read = deps::GetSizePrefixedShape(bytes.data());
  EXPECT_EQ(read->name()->str(), "triangle");
  ASSERT_EQ(read->points()->size(), 3u);
  EXPECT_DOUBLE_EQ(read->points()->Get(2)->y(), 4.0);
  EXPECT_TRUE(read->closed());

  bytes[bytes.size() / 2] ^= 0xff;  // damage a byte inside the vector of offsets
  // The cut also leaves the length prefix larger than the data that remains.
  bytes.resize(bytes.size() - 8);
  flatbuffers::Verifier damaged(bytes.data(), bytes.size());
  EXPECT_FALSE(deps::VerifySizePrefixedShapeBuffer(damaged));
}

TEST(MeshImport, ReadsObjFile) {
  auto path = TempFile("quad.obj");
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // importer opens it.
  std::ofstream(path) << "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";
  // The importer owns the scene it returns and must outlive every use of it.
  Assimp::Importer importer;
  // Triangulation turns the quad into two faces; joining lets them share corners, giving 4
  // vertices instead of 6.
  const aiScene* scene = importer.ReadFile(path.string(), aiProcess_Triangulate | aiProcess_JoinIdenticalVertices);
  ASSERT_NE(scene, nullptr) << importer.GetErrorString();
  ASSERT_EQ(scene->mNumMeshes, 1u);
  EXPECT_EQ(scene->mMeshes[0]->mNumFaces, 2u);
  EXPECT_EQ(scene->mMeshes[0]->mNumVertices, 4u);
}

TEST(Images, PngWriteAndReadBack) {
  const int w = 3, h = 2;
  std::vector<uint8_t> pixels(w * h * 4);
  // The 24 values run from 0 to 253 without wrapping, so they all differ and a swapped channel or
  // row would show.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 11);
  auto path = TempFile("image.png");
  ASSERT_NE(stbi_write_png(path.string().c_str(), w, h, 4, pixels.data(), w * 4), 0);
  int rw = 0, rh = 0, channels = 0;
  // The final 4 requests RGBA output whatever the file holds; channels receives the file's own
  // count.
  uint8_t* read = stbi_load(path.string().c_str(), &rw, &rh, &channels, 4);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(rw, w);
  EXPECT_EQ(rh, h);
  // Compares a copy, since the decoded block belongs to stb and is released with stbi_image_free.
  EXPECT_EQ(std::vector<uint8_t>(read, read + pixels.size()), pixels);
  stbi_image_free(read);
}

TEST(Images, SvgParsesAndRasterises) {
  // nsvgParse writes into the text while parsing, so this must be a mutable string and not a
  // literal.
  std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'>"
      "<rect x='0' y='0' width='4' height='8' fill='#ff0000'/></svg>";
  NSVGimage* image = nsvgParse(svg.data(), "px", 96.0f);
  ASSERT_NE(image, nullptr);
  EXPECT_FLOAT_EQ(image->width, 8.0f);
  NSVGrasterizer* rast = nsvgCreateRasterizer();
  std::vector<uint8_t> pixels(8 * 8 * 4);
  nsvgRasterize(rast, image, 0, 0, 1, pixels.data(), 8, 8, 8 * 4);
  // Both samples are in row 4, at x = 1 and x = 6. The rectangle covers x from 0 to 4, so the
  // first is opaque red and the second stays transparent.
  const uint8_t* left = &pixels[(4 * 8 + 1) * 4];
  const uint8_t* right = &pixels[(4 * 8 + 6) * 4];
  EXPECT_EQ(left[0], 255);
  EXPECT_EQ(left[1], 0);
  EXPECT_EQ(left[3], 255);
  EXPECT_EQ(right[3], 0);
  nsvgDeleteRasterizer(rast);
  nsvgDelete(image);
}

TEST(Compression, DeflateAndInflateRoundTrip) {
  std::mt19937 random(7);
  std::string input;
  // Eight equally likely letters carry 3 bits per 8-bit character, so the packed size should be
  // near 3/8 of the input, well under the half tested below. The fixed seed keeps the input the
  // same on every run.
  for (int i = 0; i < 100000; ++i) input.push_back("abcdefgh"[random() % 8]);
  // The size is passed both ways: it enters compress2 as the buffer's capacity, here the worst
  // case, and comes back as the length written.
  uLongf packed_size = compressBound(input.size());
  std::vector<Bytef> packed(packed_size);
  ASSERT_EQ(compress2(packed.data(), &packed_size, reinterpret_cast<const Bytef*>(input.data()), input.size(), 9), Z_OK);
  EXPECT_LT(packed_size, input.size() / 2);
  std::string output(input.size(), '\0');
  uLongf output_size = output.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(output.data()), &output_size, packed.data(), packed_size), Z_OK);
  EXPECT_EQ(output, input);
  // This is the standard check value of CRC-32 for these nine digits.
  EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>("123456789"), 9), 0xCBF43926u);
}

TEST(Transfer, CurlFetchesFileUrl) {
  auto path = TempFile("fetch.txt");
  std::ofstream(path) << "fetched body";
  CURL* curl = curl_easy_init();
  ASSERT_NE(curl, nullptr);
  std::string body;
  std::string url = "file://" + path.string();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // The plus turns the lambda into a plain function pointer, which the variadic curl_easy_setopt
  // needs. Curl may deliver the body in several pieces, hence the append, and treats a return
  // value other than the size offered as an error.
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
  });
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
  curl_easy_cleanup(curl);
  EXPECT_EQ(body, "fetched body");
}

TEST(TextLibraries, JsonFormatLoggingAndOptions) {
  auto json = nlohmann::json::parse(R"({"units": "mm", "decimals": 2, "list": [1, 2]})");
  EXPECT_EQ(json.at("units"), "mm");
  EXPECT_EQ(json.at("list").size(), 2u);
  EXPECT_THROW({ auto broken = nlohmann::json::parse("{broken"); (void)broken; }, nlohmann::json::parse_error);

  EXPECT_EQ(fmt::format("{} [{}:{}] {}", "CHECK FAILED: x ", "a.cpp", 3, "msg"), "CHECK FAILED: x  [a.cpp:3] msg");

  std::ostringstream stream;
  // The logger is built directly and not registered, so spdlog's global state is unchanged. Its
  // sink refers to the stream, which must outlive it.
  auto logger = std::make_shared<spdlog::logger>("deps", std::make_shared<spdlog::sinks::ostream_sink_mt>(stream));
  logger->set_pattern("[%l] %v");
  logger->info("hello {}", 42);
  logger->flush();
  EXPECT_EQ(stream.str(), "[info] hello 42\n");

  CLI::App app{"test"};
  double seconds = 0;
  // The option keeps a reference to seconds and writes to it during parse; argv[0] is taken as the
  // program name.
  app.add_option("--seconds", seconds);
  const char* argv[] = {"test", "--seconds", "2.5"};
  app.parse(3, argv);
  EXPECT_DOUBLE_EQ(seconds, 2.5);
}

}  // namespace
