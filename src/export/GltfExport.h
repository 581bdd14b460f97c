// Export of the visible model as one glTF 2.0 asset: JSON text with its buffer embedded as
// base64 (".gltf") or one binary GLB container (any other extension).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "export/GltfContext.h"
#include "model/Model.h"

namespace gltf {

enum class ExportFormat : std::uint8_t {
  Glb = 0,   ///< the binary container
  Gltf = 1,  ///< JSON text with the buffer as a data URI
};

/// Gltf for an extension that is ".gltf" in any ASCII case; Glb for every other one and none.
ExportFormat FormatForPath(const std::filesystem::path& path);

/// Writes the visible model to `path` through a temporary sibling, so a failure leaves an
/// existing file as it was. The error is a message for the user: those of BuildDocument, or
/// "Could not write " + the file name + ".".
std::expected<void, std::string> ExportModel(const model::Model& model, const std::filesystem::path& path);

/// The file's bytes, built on a fresh export state. Fails with the messages of BuildMeshes,
/// "The model has no visible faces to export." or, for a GLB past 4 GiB, "The model is too
/// large for a GLB file; export it as .gltf instead.".
std::expected<std::vector<std::uint8_t>, std::string> BuildDocument(const model::Model& model, ExportFormat format);

/// BuildDocument's work on a given state.
std::expected<std::vector<std::uint8_t>, std::string> BuildJson(ExportContext& context, ExportFormat format);

/// The length of the GLB container of a JSON chunk and a BIN chunk of these sizes before
/// padding (both chunks padded to 4 bytes, the 12-byte header and two 8-byte chunk headers),
/// or the too-large message when it does not fit 32 bits.
std::expected<std::uint32_t, std::string> GlbLength(std::uint64_t jsonBytes, std::uint64_t bufferBytes);

/// The GLB container of `json` (padded with spaces) and `buffer` (padded with zeros in
/// place); the too-large message when the total passes 32 bits.
std::expected<std::vector<std::uint8_t>, std::string> PackGlb(const std::string& json, std::vector<std::uint8_t>& buffer);

}  // namespace gltf
