// SHA-256 (FIPS 180-4): an incremental hasher and the lower-case hex form of a digest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace util {

class Sha256 {
 public:
  static constexpr std::size_t kDigestSize = 32;
  static constexpr std::size_t kBlockSize = 64;

  Sha256() { Init(); }

  /// Starts a new message: the initial hash value, an empty buffer, no bytes counted.
  void Init();

  /// Adds bytes to the message; the two overloads differ only in the argument's type.
  void Update(std::string_view bytes);
  void Update(std::span<const std::uint8_t> bytes);

  /// Pads the message, writes its digest (32 bytes) and resets to the initial state, so the
  /// same object can hash the next message at once.
  void Final(std::span<std::uint8_t, kDigestSize> digest);

 private:
  void Compress(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_{};
  std::array<std::uint8_t, kBlockSize> buffer_{};
  std::size_t buffered_ = 0;      // bytes waiting in buffer_, 0 to 63
  std::uint64_t totalBytes_ = 0;  // bytes hashed since Init
};

/// 64 lower-case hex characters, two per byte, high nibble first.
[[nodiscard]] std::string ToHex(std::span<const std::uint8_t, Sha256::kDigestSize> digest);

/// The hex digest of one byte span.
[[nodiscard]] std::string Sha256Hex(std::span<const std::uint8_t> bytes);

}  // namespace util
