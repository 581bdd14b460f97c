// SHA-256 (FIPS 180-4): an incremental hasher and the lower-case hex form of a digest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// libcrypto's digest context (EVP_MD_CTX).
struct evp_md_ctx_st;

namespace util {

/// Computed by libcrypto's EVP digest, which uses the CPU's SHA instructions where present.
/// A value type: a copy continues the same message independently.
class Sha256 {
 public:
  static constexpr std::size_t kDigestSize = 32;
  static constexpr std::size_t kBlockSize = 64;

  Sha256();
  ~Sha256();
  Sha256(const Sha256& other);
  Sha256& operator=(const Sha256& other);
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  /// Starts a new message: the initial hash value, an empty buffer, no bytes counted.
  void Init();

  /// Adds bytes to the message; the two overloads differ only in the argument's type.
  void Update(std::string_view bytes);
  void Update(std::span<const std::uint8_t> bytes);

  /// Pads the message, writes its digest (32 bytes) and resets to the initial state, so the
  /// same object can hash the next message at once.
  void Final(std::span<std::uint8_t, kDigestSize> digest);

 private:
  struct ContextDeleter {
    void operator()(evp_md_ctx_st* context) const noexcept;
  };
  std::unique_ptr<evp_md_ctx_st, ContextDeleter> context_;
};

/// 64 lower-case hex characters, two per byte, high nibble first.
[[nodiscard]] std::string ToHex(std::span<const std::uint8_t, Sha256::kDigestSize> digest);

/// The hex digest of one byte span.
[[nodiscard]] std::string Sha256Hex(std::span<const std::uint8_t> bytes);

}  // namespace util
