// The glTF document, its two encodings and the writing of the file.
#include "export/GltfExport.h"

#include <span>

#include "base/Base64.h"
#include "export/GltfMeshes.h"
#include "export/GltfNodes.h"
#include "platform/DurableFile.h"
#include "platform/PathText.h"

namespace gltf {

// Turns a model into the bytes of one file and writes them. The extension picks the encoding,
// BuildDocument sets up a fresh ExportContext, BuildJson fills it through BuildMeshes and
// BuildNodes and serialises it, and PackGlb wraps the result when the binary container is wanted.
// BuildJson moves the arrays out of the context, so one context serves one document. Errors travel
// up as messages in std::expected, and the target file is touched only once the complete bytes
// exist.
ExportFormat FormatForPath(const std::filesystem::path& path) {
  std::string extension = platform::ToUtf8(path.extension());
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension == ".gltf" ? ExportFormat::Gltf : ExportFormat::Glb;
}

std::expected<std::uint32_t, std::string> GlbLength(std::uint64_t jsonBytes, std::uint64_t bufferBytes) {
  constexpr std::uint64_t kLimit = 0xFFFFFFFFull;
  // Checked before adding, so that no sum wraps.
  if (jsonBytes > kLimit || bufferBytes > kLimit) {
    return std::unexpected("The model is too large for a GLB file; export it as .gltf instead.");
  }
  // JSON of 5 bytes and a buffer of 9 give 8 + 12 + 28 = 48. Two sizes that each pass the check
  // above can still exceed the limit together, so the total is tested again.
  const std::uint64_t total = (jsonBytes + 3) / 4 * 4 + (bufferBytes + 3) / 4 * 4 + 28;
  if (total > kLimit) return std::unexpected("The model is too large for a GLB file; export it as .gltf instead.");
  return static_cast<std::uint32_t>(total);
}

std::expected<std::vector<std::uint8_t>, std::string> PackGlb(const std::string& json, std::vector<std::uint8_t>& buffer) {
  const auto length = GlbLength(json.size(), buffer.size());
  if (!length) return std::unexpected(length.error());
  const std::uint64_t total = *length;
  const std::uint64_t jsonLength = (json.size() + 3) / 4 * 4;
  // The same rounding as in GlbLength, so the chunk length written below and the total in the
  // header agree with the bytes that follow.
  buffer.resize((buffer.size() + 3) / 4 * 4, 0);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(total);
  // Least significant byte first, this number comes out as the ASCII letters "glTF"; the 2 after
  // it is the container version.
  AppendU32(bytes, 0x46546C67);
  AppendU32(bytes, 2);
  AppendU32(bytes, static_cast<std::uint32_t>(total));
  AppendU32(bytes, static_cast<std::uint32_t>(jsonLength));
  AppendU32(bytes, 0x4E4F534A);
  bytes.insert(bytes.end(), json.begin(), json.end());
  // 20 is the 12-byte header plus the JSON chunk's own 8-byte header. Spaces fill the text up to
  // the length already written, and JSON ignores them.
  bytes.resize(20 + jsonLength, 0x20);
  AppendU32(bytes, static_cast<std::uint32_t>(buffer.size()));
  AppendU32(bytes, 0x004E4942);
  bytes.insert(bytes.end(), buffer.begin(), buffer.end());
  return bytes;
}

std::expected<std::vector<std::uint8_t>, std::string> BuildJson(ExportContext& context, ExportFormat format) {
  const model::Entities root = context.model.RootContext();
  auto rootMesh = BuildMeshes(context, root, "Model", std::nullopt, std::nullopt);
  if (!rootMesh) return std::unexpected(std::move(rootMesh.error()));
  std::vector<std::uint64_t> top;
  // Faces lying directly in the root get a node of their own without a matrix, since their
  // vertices are already Y-up.
  if (*rootMesh) top.push_back(AddNode(context, "Model", std::nullopt, *rootMesh, {}));
  auto nodes = BuildNodes(context, root, std::nullopt, cgmath::Affine3<double>::Identity());
  if (!nodes) return std::unexpected(std::move(nodes.error()));
  top.insert(top.end(), nodes->begin(), nodes->end());
  if (top.empty()) return std::unexpected("The model has no visible faces to export.");

  // The size is final only here, after meshes and materials have appended their data. PackGlb may
  // later add up to 3 bytes of padding, which glTF allows a binary chunk to have beyond this
  // number.
  nlohmann::json buffer = {{"byteLength", context.buffer.size()}};
  if (format == ExportFormat::Gltf) {
    buffer["uri"] = "data:application/octet-stream;base64," + base::EncodeBase64(std::span<const std::uint8_t>(context.buffer));
  }
  nlohmann::json document = {{"accessors", std::move(context.accessors)},
                             {"asset", {{"generator", "Plenora"}, {"version", "2.0"}}},
                             {"bufferViews", std::move(context.bufferViews)},
                             {"buffers", nlohmann::json::array({std::move(buffer)})},
                             {"materials", std::move(context.materials)},
                             {"meshes", std::move(context.meshes)},
                             {"nodes", std::move(context.nodes)},
                             {"scene", 0},
                             {"scenes", nlohmann::json::array({{{"name", "Scene"}, {"nodes", top}}})}};
  // glTF does not allow empty arrays, so these three appear only when there is an image. The
  // single sampler is the index 0 that AddTexture writes into each texture.
  if (!context.images.empty()) {
    document["images"] = std::move(context.images);
    document["samplers"] =
        nlohmann::json::array({{{"magFilter", 9729}, {"minFilter", 9987}, {"wrapS", 10497}, {"wrapT", 10497}}});
    document["textures"] = std::move(context.textures);
  }
  // Names from scripts may hold ill-formed UTF-8 (lone surrogates); they are written with
  // U+FFFD in place of each bad sequence rather than failing the export.
  const std::string json = document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (format == ExportFormat::Gltf) return std::vector<std::uint8_t>(json.begin(), json.end());
  return PackGlb(json, context.buffer);
}

std::expected<std::vector<std::uint8_t>, std::string> BuildDocument(const model::Model& model, ExportFormat format) {
  ExportContext context(model);
  return BuildJson(context, format);
}

std::expected<void, std::string> ExportModel(const model::Model& model, const std::filesystem::path& path) {
  auto bytes = BuildDocument(model, FormatForPath(path));
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // Through a temporary sibling moved over the target: a failed write leaves the old file.
  if (!platform::ReplaceFileContents(path, *bytes)) {
    return std::unexpected("Could not write " + platform::ToUtf8(path.filename()) + ".");
  }
  return {};
}

}  // namespace gltf
