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
#include <cstring>
#include <utility>
#include <vector>

#include "document/ProjectFormat.h"
#include "model/Id.h"

namespace document {

/// Finished bytes in the vector they were built in, which may hold other bytes before them.
class EncodedBytes {
 public:
  EncodedBytes(std::vector<std::uint8_t> storage, std::size_t offset)
      : storage_(std::move(storage)), offset_(offset) {}
  [[nodiscard]] std::span<const std::uint8_t> Bytes() const {
    return std::span<const std::uint8_t>(storage_).subspan(offset_);
  }
  /// The bytes alone, moved to the front of their vector.
  [[nodiscard]] std::vector<std::uint8_t> TakeVector() && {
    std::memmove(storage_.data(), storage_.data() + offset_, storage_.size() - offset_);
    storage_.resize(storage_.size() - offset_);
    offset_ = 0;
    return std::exchange(storage_, {});
  }

 private:
  std::vector<std::uint8_t> storage_;
  std::size_t offset_ = 0;
};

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

/// The builder's memory, kept in a byte vector so that the finished buffer can be handed out
/// as that vector instead of a copy of it.
class VectorAllocator : public flatbuffers::Allocator {
 public:
  std::uint8_t* allocate(std::size_t size) override {
    storage_ = std::vector<std::uint8_t>(size);
    return storage_.data();
  }
  void deallocate(std::uint8_t* p, std::size_t) override {
    if (p == storage_.data()) storage_ = {};
  }
  std::uint8_t* reallocate_downward(std::uint8_t* old, std::size_t oldSize, std::size_t newSize,
                                    std::size_t inUseBack, std::size_t inUseFront) override {
    std::vector<std::uint8_t> grown(newSize);
    memcpy_downward(old, oldSize, grown.data(), newSize, inUseBack, inUseFront);
    storage_.swap(grown);
    return storage_.data();
  }

  /// The vector holding `bytes` (a range of it), and where in it they start; the allocator
  /// then holds no memory and the builder must not be used again.
  std::pair<std::vector<std::uint8_t>, std::size_t> Take(std::span<const std::uint8_t> bytes) {
    const auto offset = static_cast<std::size_t>(bytes.data() - storage_.data());
    storage_.resize(offset + bytes.size());
    return {std::exchange(storage_, {}), offset};
  }

 private:
  std::vector<std::uint8_t> storage_;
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
  explicit ProjectEncoder(std::size_t maxBytes)
      : builder(1024, &allocator_, false, 8), maxBytes_(maxBytes) {}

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

  /// The finished buffer in the memory it was built in, moved out of the builder; the encoder
  /// is done with.
  EncodedBytes TakeBuffer() {
    auto [storage, offset] =
        allocator_.Take(std::span<const std::uint8_t>(builder.GetBufferPointer(), builder.GetSize()));
    return EncodedBytes(std::move(storage), offset);
  }

 private:
  // Before the builder, which allocates from it and gives its memory back when destroyed.
  VectorAllocator allocator_;

 public:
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
