// Buffer views and accessors over the export's one binary buffer.
#include "export/GltfContext.h"

#include <bit>
#include <cstring>

namespace gltf {

// Copies raw bytes into the export's single buffer and records the JSON that describes them: a
// view holds a byte range, an accessor the element type and count over a view. Floats reach the
// buffer exactly as they lie in memory, which is why the build insists on a little-endian host.
static_assert(std::endian::native == std::endian::little, "glTF data is little-endian");

std::uint64_t AddBufferView(ExportContext& context, std::span<const std::uint8_t> data,
                            std::optional<std::uint32_t> target) {
  std::vector<std::uint8_t>& buffer = context.buffer;
  // Rounds up before the offset is read: a buffer of 5 bytes grows to 8 and the view starts at 8.
  // Floats and 32-bit indices need this 4-byte alignment.
  buffer.resize((buffer.size() + 3) / 4 * 4, 0);
  nlohmann::json view = {{"buffer", 0}, {"byteLength", data.size()}, {"byteOffset", buffer.size()}};
  if (target) view["target"] = *target;
  buffer.insert(buffer.end(), data.begin(), data.end());
  context.bufferViews.push_back(std::move(view));
  return context.bufferViews.size() - 1;
}

std::uint64_t AddAccessor(ExportContext& context, std::span<const float> values, const std::string& type,
                          std::uint32_t components) {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(values.data()),
                                            values.size_bytes());
  const std::uint64_t view = AddBufferView(context, bytes, kArrayBuffer);
  context.accessors.push_back(
      {{"bufferView", view}, {"componentType", 5126}, {"count", values.size() / components}, {"type", type}});
  return context.accessors.size() - 1;
}

void AppendU32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace gltf
