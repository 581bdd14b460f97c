// The builder of one project buffer, with the numbering of project-wide records and a size
// limit checked before every string, vector and record is added.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <cstring>
#include <utility>
#include <vector>

#include "document/ProjectFormat.h"
#include "document/src/project/TableWriter.h"
#include "model/Id.h"
#include "platform/PageBuffer.h"

namespace document {

/// Where an encoder keeps its buffer: in a byte vector, which the finished bytes can be handed
/// out as, or in pages from the system, which are not zeroed before they are written.
enum class BufferStorage { Vector, Pages };

/// Finished bytes in the memory they were built in, which may hold other bytes before them.
class EncodedBytes {
 public:
  EncodedBytes(std::vector<std::uint8_t> storage, std::size_t offset)
      : storage_(std::move(storage)), offset_(offset), size_(storage_.size() - offset) {}
  EncodedBytes(platform::PageBuffer pages, std::size_t offset, std::size_t size)
      : pages_(std::move(pages)), offset_(offset), size_(size) {}
  [[nodiscard]] std::span<const std::uint8_t> Bytes() const {
    const std::uint8_t* data = pages_.Data() != nullptr ? pages_.Data() : storage_.data();
    return std::span<const std::uint8_t>(data + offset_, size_);
  }
  /// The bytes alone in a vector: moved to the front of the vector they were built in, or
  /// copied out of pages.
  [[nodiscard]] std::vector<std::uint8_t> TakeVector() && {
    leftovers_.clear();
    if (pages_.Data() != nullptr) {
      const std::span<const std::uint8_t> bytes = Bytes();
      std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
      pages_ = platform::PageBuffer();
      return copy;
    }
    std::memmove(storage_.data(), storage_.data() + offset_, size_);
    storage_.resize(size_);
    offset_ = 0;
    size_ = 0;
    return std::exchange(storage_, {});
  }

  /// Memory the encoding was done with, given back together with the bytes' own memory
  /// (when they are destroyed or taken) rather than on the encoding thread.
  void Keep(std::vector<std::shared_ptr<void>> leftovers) { leftovers_ = std::move(leftovers); }

 private:
  std::vector<std::shared_ptr<void>> leftovers_;
  std::vector<std::uint8_t> storage_;
  platform::PageBuffer pages_;
  std::size_t offset_ = 0;
  std::size_t size_ = 0;
};

/// How large an encoder expects its buffer to grow, told to another thread while it encodes:
/// the largest size expected so far, with a wake-up for each larger one.
class SizeForecast {
 public:
  /// `bytes` expected in all; a size not above the forecast so far changes nothing.
  void Expect(std::size_t bytes) {
    {
      const std::lock_guard guard(lock_);
      if (bytes <= bytes_) return;
      bytes_ = bytes;
    }
    changed_.notify_all();
  }
  /// Waits until the forecast passes `seen` or `stop` is requested; the forecast then.
  std::size_t WaitPast(std::size_t seen, std::stop_token stop) {
    std::unique_lock guard(lock_);
    changed_.wait(guard, stop, [&] { return bytes_ > seen; });
    return bytes_;
  }

 private:
  std::mutex lock_;
  std::condition_variable_any changed_;
  std::size_t bytes_ = 0;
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

/// The builder's memory, kept in a byte vector (so that the finished buffer can be handed out
/// as that vector instead of a copy of it) or in pages (so that no zeroing pass runs over it).
/// Large pages are backed by the system on a second thread, from the buffer's end toward its
/// front as the builder writes, so that the builder meets few page faults.
class BufferAllocator : public flatbuffers::Allocator {
 public:
  explicit BufferAllocator(BufferStorage storage) : storage_(storage) {}
  BufferAllocator(const BufferAllocator&) = delete;
  BufferAllocator& operator=(const BufferAllocator&) = delete;
  ~BufferAllocator() override { StopPopulating(); }

  std::uint8_t* allocate(std::size_t size) override {
    if (storage_ == BufferStorage::Pages) {
      StopPopulating();
      pages_ = platform::PageBuffer(size);
      PopulateAhead(0);
      return pages_.Data();
    }
    vector_ = std::vector<std::uint8_t>(size);
    return vector_.data();
  }
  void deallocate(std::uint8_t* p, std::size_t) override {
    if (p == pages_.Data()) {
      StopPopulating();
      pages_ = platform::PageBuffer();
    }
    if (p == vector_.data()) vector_ = {};
  }
  std::uint8_t* reallocate_downward(std::uint8_t* old, std::size_t oldSize, std::size_t newSize,
                                    std::size_t inUseBack, std::size_t inUseFront) override {
    if (storage_ == BufferStorage::Pages) {
      StopPopulating();
      platform::PageBuffer grown(newSize);
      memcpy_downward(old, oldSize, grown.Data(), newSize, inUseBack, inUseFront);
      pages_ = std::move(grown);
      PopulateAhead(inUseBack);
      return pages_.Data();
    }
    std::vector<std::uint8_t> grown(newSize);
    memcpy_downward(old, oldSize, grown.data(), newSize, inUseBack, inUseFront);
    vector_.swap(grown);
    return vector_.data();
  }

  /// The memory holding `bytes` (a range of it), as finished bytes; the allocator then holds
  /// no memory and the builder must not be used again.
  EncodedBytes Take(std::span<const std::uint8_t> bytes) {
    if (storage_ == BufferStorage::Pages) {
      StopPopulating();
      const auto offset = static_cast<std::size_t>(bytes.data() - pages_.Data());
      return EncodedBytes(std::exchange(pages_, platform::PageBuffer()), offset, bytes.size());
    }
    const auto offset = static_cast<std::size_t>(bytes.data() - vector_.data());
    vector_.resize(offset + bytes.size());
    return EncodedBytes(std::exchange(vector_, {}), offset);
  }

 private:
  /// Buffers from this size on are populated ahead of the builder, in steps of kPopulateStep.
  static constexpr std::size_t kPopulateFrom = std::size_t{4} << 20;
  static constexpr std::size_t kPopulateStep = std::size_t{1} << 20;

  /// Starts backing the pages of `pages_` below its last `written` bytes, the end first.
  void PopulateAhead(std::size_t written) {
    if (pages_.Size() < kPopulateFrom || written >= pages_.Size()) return;
    try {
      populating_ = std::jthread([pages = &pages_, top = pages_.Size() - written](std::stop_token stop) {
        for (std::size_t end = top; end > 0 && !stop.stop_requested();) {
          const std::size_t begin = end - std::min(end, kPopulateStep);
          pages->Populate(begin, end);
          end = begin;
        }
      });
    } catch (const std::system_error&) {
      // No second thread: the builder's writes back the pages as they come.
    }
  }
  /// Stops and joins the thread populating `pages_`, before the pages are moved or released.
  void StopPopulating() { populating_ = std::jthread(); }

  BufferStorage storage_;
  std::vector<std::uint8_t> vector_;
  platform::PageBuffer pages_;
  std::jthread populating_;
};

/// The FlatBuffers builder, able to grow its buffer ahead of a large context.
class ProjectBufferBuilder : public flatbuffers::FlatBufferBuilder {
 public:
  using FlatBufferBuilder::FlatBufferBuilder;
  /// Room for `bytes` more in one step (the buffer grows by at least half its size), instead
  /// of growing and copying all that was written many times on the way there.
  void Expect(std::size_t bytes) { buf_.ensure_space(bytes); }

  /// What a vector of 4-byte elements tells the builder of the buffer's alignment.
  void TrackAlign4() { TrackMinAlign(4); }

  /// `bytes` more at the front of the buffer, for the caller to fill.
  std::uint8_t* Space(std::size_t bytes) { return buf_.make_space(bytes); }

  /// What CreateVector or CreateVectorOfStructs writes for elements of 4-byte alignment, in
  /// one copy: padding, the elements, their count.
  template <typename T>
  flatbuffers::uoffset_t PutVector4(const T* values, std::size_t count) {
    static_assert(alignof(T) == 4 && sizeof(T) % 4 == 0);
    TrackMinAlign(4);
    const std::size_t bytes = count * sizeof(T);
    const std::size_t padding = flatbuffers::PaddingBytes(GetSize() + bytes, 4);
    std::uint8_t* front = buf_.make_space(4 + bytes + padding);
    flatbuffers::WriteScalar<flatbuffers::uoffset_t>(front, static_cast<flatbuffers::uoffset_t>(count));
    if (bytes != 0) std::memcpy(front + 4, values, bytes);
    std::memset(front + 4 + bytes, 0, padding);
    return GetSize();
  }

  /// What CreateVector writes for a list of offsets, in one pass.
  template <typename T>
  flatbuffers::uoffset_t PutOffsets(const flatbuffers::Offset<T>* offsets, std::size_t count) {
    TrackMinAlign(4);
    const std::size_t bytes = count * 4;
    const std::size_t padding = flatbuffers::PaddingBytes(GetSize() + bytes, 4);
    // Where the builder would stand after the padding: entry i refers from there plus
    // (count - i) entries.
    const auto base = static_cast<flatbuffers::uoffset_t>(GetSize() + padding);
    std::uint8_t* front = buf_.make_space(4 + bytes + padding);
    flatbuffers::WriteScalar<flatbuffers::uoffset_t>(front, static_cast<flatbuffers::uoffset_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
      const auto at = static_cast<flatbuffers::uoffset_t>(base + (count - i) * 4);
      flatbuffers::WriteScalar<flatbuffers::uoffset_t>(front + 4 + 4 * i, at - offsets[i].o);
    }
    std::memset(front + 4 + bytes, 0, padding);
    return GetSize();
  }
};

template <typename T>
struct IsOffset : std::false_type {};
template <typename T>
struct IsOffset<flatbuffers::Offset<T>> : std::true_type {};

class ProjectEncoder {
 public:
  /// Initial capacity 1024 bytes, alignment 8, defaults left out, equal vtables shared.
  /// `inPlace`: vectors of 4-byte elements and the long lists' tables written straight into
  /// place; else every one through the builder's own calls, which give the same bytes.
  /// `storage`: where the buffer is kept.
  /// `forecast`, when given, hears of every Expect.
  explicit ProjectEncoder(std::size_t maxBytes, bool inPlace = true, BufferStorage storage = BufferStorage::Vector,
                          SizeForecast* forecast = nullptr)
      : allocator_(storage), builder(1024, &allocator_, false, 8), tables(inPlace), maxBytes_(maxBytes),
        inPlace_(inPlace), forecast_(forecast) {}

  /// Grows the buffer for about `bytes` more, up to the size limit; writes nothing.
  void Expect(std::size_t bytes) {
    const std::size_t size = builder.GetSize();
    const std::size_t more = std::min(bytes, maxBytes_ - std::min(maxBytes_, size));
    builder.Expect(more);
    if (forecast_ != nullptr) forecast_->Expect(size + more);
  }

  /// Room below the buffer's front for `bytes` more (up to the size limit), which the builder
  /// then takes with `builder.Space` without growing; writes nothing and tells no forecast.
  void Room(std::size_t bytes) {
    const std::size_t size = builder.GetSize();
    builder.Expect(std::min(bytes, maxBytes_ - std::min(maxBytes_, size)));
  }

  /// Room for `bytes` more, plus one record of any kind and the finish.
  void Reserve(std::size_t bytes) const { ReserveAt(builder.GetSize(), bytes); }
  /// Reserve as it would be once the buffer holds `size` bytes.
  void ReserveAt(std::size_t size, std::size_t bytes) const {
    constexpr std::size_t kRecordRoom = 4096;
    if (bytes > maxBytes_ || size + kRecordRoom > maxBytes_ - bytes) {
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
    if constexpr (IsOffset<T>::value) {
      if (inPlace_) return flatbuffers::Offset<flatbuffers::Vector<T>>(builder.PutOffsets(values.data(), values.size()));
    } else if constexpr (sizeof(T) == 4 && alignof(T) == 4) {
      if (inPlace_) return flatbuffers::Offset<flatbuffers::Vector<T>>(builder.PutVector4(values.data(), values.size()));
    }
    return builder.CreateVector(values.data(), values.size());
  }
  template <typename T>
  flatbuffers::Offset<flatbuffers::Vector<const T*>> Structs(std::span<const T> values) {
    Reserve(values.size_bytes() + 8);
    if constexpr (alignof(T) == 4 && sizeof(T) % 4 == 0) {
      if (inPlace_) {
        return flatbuffers::Offset<flatbuffers::Vector<const T*>>(builder.PutVector4(values.data(), values.size()));
      }
    }
    return builder.CreateVectorOfStructs(values.data(), values.size());
  }

  /// The finished buffer in the memory it was built in, moved out of the builder; the encoder
  /// is done with.
  EncodedBytes TakeBuffer() {
    EncodedBytes bytes =
        allocator_.Take(std::span<const std::uint8_t>(builder.GetBufferPointer(), builder.GetSize()));
    bytes.Keep(std::move(leftovers_));
    return bytes;
  }

  /// Keeps `leftover` until the finished bytes are given back (TakeBuffer), so that a large
  /// part's working memory is not handed back to the system on the encoding thread; without
  /// a TakeBuffer it goes with the encoder.
  void Keep(std::shared_ptr<void> leftover) { leftovers_.push_back(std::move(leftover)); }

 private:
  // Before the builder, which allocates from it and gives its memory back when destroyed.
  BufferAllocator allocator_;

 public:
  ProjectBufferBuilder builder;
  ContextTables tables;

 private:
  std::size_t maxBytes_;
  bool inPlace_;
  SizeForecast* forecast_;
  std::vector<std::shared_ptr<void>> leftovers_;
};

using PluginDataOffset =
    flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<format::PluginDataEntry>>>;

/// The entries in ascending key order (value string, key string, entry each), then the
/// vector; an empty map writes nothing and gives 0. No UTF-8 test here.
[[nodiscard]] PluginDataOffset WritePluginData(ProjectEncoder& encoder,
                                               const std::map<std::string, std::string>& data);

}  // namespace document
