// Models for the exporter's tests, and exported assets read back: the JSON, the binary
// buffer, typed accessor data, and the judgement of our checker and the glTF validator.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cgmath/Point3.h"
#include "document/ExternalTool.h"
#include "export/GltfExport.h"
#include "model/ModelBuilder.h"

namespace gltf_test {

using Point = cgmath::Point3<double>;
using Affine = cgmath::Affine3<double>;

/// A face of its own vertices and edges through `points` (counter-clockwise seen from its front).
inline model::Face AddPolygon(model::ModelBuilder& b, const model::Entities& context, const std::vector<Point>& points,
                              const std::optional<model::Material>& material = std::nullopt,
                              model::Visibility visibility = model::Visibility::Visible) {
  std::vector<model::Vertex> vertices;
  for (const Point& p : points) vertices.push_back(b.AddVertex(context, p));
  std::vector<model::EdgeUse> uses;
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const model::Edge edge = b.AddEdge(context, vertices[i], vertices[(i + 1) % vertices.size()], std::nullopt, {});
    uses.push_back(b.AddEdgeUse(context, edge, model::UseDirection::Forward));
  }
  const model::Loop loop = b.AddLoop(context, uses);
  return b.AddFace(context, std::span(&loop, 1), material, visibility, std::nullopt);
}

/// The unit triangle (0,0,0), (1,0,0), (0,1,0) moved by `at`.
inline model::Face AddTriangle(model::ModelBuilder& b, const model::Entities& context, const Point& at = {0, 0, 0},
                               const std::optional<model::Material>& material = std::nullopt) {
  return AddPolygon(b, context, {at, {at.x + 1, at.y, at.z}, {at.x, at.y + 1, at.z}}, material);
}

inline model::ModelBuilder NewBuilder() {
  return model::ModelBuilder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
}

inline model::Model Finish(model::ModelBuilder& b) {
  auto built = b.Finish();
  if (!built) {
    ADD_FAILURE() << built.error().message;
    return model::Model::CreateEmpty();
  }
  return std::move(*built);
}

/// An exported asset read back.
struct Asset {
  nlohmann::json doc;
  std::vector<std::uint8_t> bin;  ///< the buffer's "byteLength" bytes
  std::vector<std::uint8_t> file;

  template <typename T>
  std::vector<T> Read(std::uint64_t accessor) const {
    const nlohmann::json& a = doc["accessors"][accessor];
    const nlohmann::json& view = doc["bufferViews"][a["bufferView"].get<std::uint64_t>()];
    const std::size_t per = a["type"] == "SCALAR" ? 1 : a["type"] == "VEC2" ? 2 : 3;
    std::vector<T> values(a["count"].get<std::size_t>() * per);
    const std::size_t offset = view["byteOffset"].get<std::size_t>();
    if (offset + values.size() * sizeof(T) > bin.size()) {
      ADD_FAILURE() << "accessor " << accessor << " reads past the buffer";
      return {};
    }
    std::memcpy(values.data(), bin.data() + offset, values.size() * sizeof(T));
    return values;
  }
  std::uint32_t U32At(std::size_t offset) const {
    std::uint32_t v = 0;
    std::memcpy(&v, file.data() + offset, 4);
    return v;
  }
};

/// Decodes standard base64 (the tests' own reader, independent of the encoder).
inline std::vector<std::uint8_t> DecodeBase64(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::vector<std::uint8_t> out;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    if (c == '=') break;
    bits = (bits << 6) | static_cast<std::uint32_t>(value(c));
    if (++count == 4) {
      out.insert(out.end(), {static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 8),
                             static_cast<std::uint8_t>(bits)});
      bits = 0;
      count = 0;
    }
  }
  if (count == 2) out.push_back(static_cast<std::uint8_t>(bits >> 4));
  if (count == 3) out.insert(out.end(), {static_cast<std::uint8_t>(bits >> 10), static_cast<std::uint8_t>(bits >> 2)});
  return out;
}

/// Reads GLB or JSON bytes; an empty document on a malformed container.
inline Asset ReadAsset(std::vector<std::uint8_t> file) {
  Asset asset;
  asset.file = std::move(file);
  const std::vector<std::uint8_t>& f = asset.file;
  if (f.size() >= 4 && std::memcmp(f.data(), "glTF", 4) == 0) {
    if (f.size() < 28) return asset;
    const std::uint32_t json = asset.U32At(12);
    asset.doc = nlohmann::json::parse(f.begin() + 20, f.begin() + 20 + json);
    const std::uint32_t binLength = asset.U32At(20 + json);
    const std::size_t n = asset.doc["buffers"][0]["byteLength"].get<std::size_t>();
    EXPECT_LE(n, binLength);
    asset.bin.assign(f.begin() + 28 + json, f.begin() + 28 + json + std::min<std::size_t>(n, binLength));
  } else {
    asset.doc = nlohmann::json::parse(f.begin(), f.end());
    const std::string uri = asset.doc["buffers"][0].value("uri", "");
    const std::string prefix = "data:application/octet-stream;base64,";
    EXPECT_TRUE(uri.starts_with(prefix));
    if (uri.starts_with(prefix)) asset.bin = DecodeBase64(std::string_view(uri).substr(prefix.size()));
  }
  return asset;
}

/// Runs our checker and the glTF validator on the file; each failure names what it reported.
inline void ExpectJudgedSound(const std::filesystem::path& file) {
  using testing_support::RunCommand;
  using testing_support::ShellQuote;
  const auto checked = RunCommand("/usr/bin/python3 " + ShellQuote(GLTF_CHECKER) + " " + ShellQuote(file.string()));
  EXPECT_EQ(checked.exitCode, 0) << "checker: " << checked.output;
  // The validator walks nodes recursively: a deep tree needs a larger stack than its default.
  const auto validated = RunCommand(ShellQuote(GLTF_NODE) + " --stack-size=7000 " + ShellQuote(GLTF_VALIDATOR_SCRIPT) + " " +
                                    ShellQuote(GLTF_VALIDATOR_MODULE) + " " + ShellQuote(file.string()));
  EXPECT_EQ(validated.exitCode, 0) << "validator: " << validated.output;
}

/// Exports `model` to `folder`/`name`, has the file judged, and reads it back.
inline Asset ExportJudged(const model::Model& model, const std::filesystem::path& folder, const std::string& name) {
  const std::filesystem::path path = folder / name;
  const auto exported = gltf::ExportModel(model, path);
  EXPECT_TRUE(exported) << exported.error();
  if (!exported) return {};
  ExpectJudgedSound(path);
  return ReadAsset(testing_support::ReadBytes(path));
}

}  // namespace gltf_test
