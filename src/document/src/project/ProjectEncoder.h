// The builder of one project buffer, with the numbering of project-wide records and a size
// limit checked before every string, vector and record is added.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "document/ProjectFormat.h"
#include "model/Id.h"

namespace document {

/// Thrown when the buffer would pass its limit; the writer turns it into its refusal.
struct ProjectTooLarge {};

/// Positions of materials, layers and definitions in their project lists, and the
/// project-wide section plane numbers, by entity id. A missing id throws std::out_of_range.
struct ProjectNumbering {
  std::map<model::EntityId, std::uint32_t> materials;
  std::map<model::EntityId, std::uint32_t> layers;
  std::map<model::EntityId, std::uint32_t> definitions;
  std::map<model::EntityId, std::uint32_t> sectionPlanes;
};

/// The FlatBuffers builder, able to grow its buffer ahead of a large context.
class ProjectBufferBuilder : public flatbuffers::FlatBufferBuilder {
 public:
  using FlatBufferBuilder::FlatBufferBuilder;
  /// Room for `bytes` more in one step (the buffer grows by at least half its size), instead
  /// of growing and copying all that was written many times on the way there.
  void Expect(std::size_t bytes) { buf_.ensure_space(bytes); }
};

class ProjectEncoder {
 public:
  /// Initial capacity 1024 bytes, alignment 8, defaults left out, equal vtables shared.
  explicit ProjectEncoder(std::size_t maxBytes) : builder(1024, nullptr, false, 8), maxBytes_(maxBytes) {}

  /// Grows the buffer for about `bytes` more, up to the size limit; writes nothing.
  void Expect(std::size_t bytes) {
    const std::size_t size = builder.GetSize();
    builder.Expect(std::min(bytes, maxBytes_ - std::min(maxBytes_, size)));
  }

  /// Room for `bytes` more, plus one record of any kind and the finish.
  void Reserve(std::size_t bytes) const {
    constexpr std::size_t kRecordRoom = 4096;
    if (bytes > maxBytes_ || builder.GetSize() + kRecordRoom > maxBytes_ - bytes) {
      throw ProjectTooLarge{};
    }
  }

  flatbuffers::Offset<flatbuffers::String> String(std::string_view text) {
    Reserve(text.size() + 8);
    return builder.CreateString(text.data(), text.size());
  }
  template <typename T>
  flatbuffers::Offset<flatbuffers::Vector<T>> Vector(std::span<const T> values) {
    Reserve(values.size_bytes() + 8);
    return builder.CreateVector(values.data(), values.size());
  }
  template <typename T>
  flatbuffers::Offset<flatbuffers::Vector<const T*>> Structs(std::span<const T> values) {
    Reserve(values.size_bytes() + 8);
    return builder.CreateVectorOfStructs(values.data(), values.size());
  }

  ProjectBufferBuilder builder;

 private:
  std::size_t maxBytes_;
};

using PluginDataOffset =
    flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<format::PluginDataEntry>>>;

/// The entries in ascending key order (value string, key string, entry each), then the
/// vector; an empty map writes nothing and gives 0. No UTF-8 test here.
[[nodiscard]] PluginDataOffset WritePluginData(ProjectEncoder& encoder,
                                               const std::map<std::string, std::string>& data);

}  // namespace document
