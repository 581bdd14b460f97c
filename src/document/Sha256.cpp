// SHA-256 through libcrypto's EVP digest interface, and hex output.
#include "document/Sha256.h"

#include <openssl/evp.h>

#include <utility>

#include "base/Check.h"

namespace util {
namespace {

// Failures here mean the library is unusable (no memory, no default provider): a bug in the
// installation, not in the input.
EVP_MD_CTX* NewContext() {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  CHECK(context != nullptr, "libcrypto could not allocate a digest context");
  return context;
}

}  // namespace

// Defined here because the header only forward-declares evp_md_ctx_st, while the free function
// needs <openssl/evp.h>.
void Sha256::ContextDeleter::operator()(evp_md_ctx_st* context) const noexcept {
  EVP_MD_CTX_free(context);
}

Sha256::Sha256() : context_(NewContext()) { Init(); }

Sha256::~Sha256() = default;

// The copy call brings over both the algorithm and the running state, so no Init follows; one
// would restart the message that the copy is meant to continue.
Sha256::Sha256(const Sha256& other) : context_(NewContext()) {
  CHECK(EVP_MD_CTX_copy_ex(context_.get(), other.context_.get()) == 1,
        "libcrypto could not copy a SHA-256 context");
}

Sha256& Sha256::operator=(const Sha256& other) {
  if (this != &other) {
    CHECK(EVP_MD_CTX_copy_ex(context_.get(), other.context_.get()) == 1,
          "libcrypto could not copy a SHA-256 context");
  }
  return *this;
}

// A moved-from hasher gets a fresh context, so that it stays usable.
Sha256::Sha256(Sha256&& other) noexcept : context_(std::move(other.context_)) {
  // The move left other.context_ null, and Init passes that pointer to libcrypto, so the new
  // context must be in place before Init runs.
  other.context_.reset(NewContext());
  other.Init();
}

Sha256& Sha256::operator=(Sha256&& other) noexcept {
  // Swapping leaves both objects with a context and allocates nothing. The Init that follows drops
  // this object's former message, which other now holds.
  std::swap(context_, other.context_);
  other.Init();
  return *this;
}

void Sha256::Init() {
  CHECK(EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) == 1,
        "libcrypto could not start a SHA-256 digest");
}

void Sha256::Update(std::string_view bytes) {
  CHECK(EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) == 1,
        "libcrypto could not add bytes to a SHA-256 digest");
}

void Sha256::Update(std::span<const std::uint8_t> bytes) {
  CHECK(EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) == 1,
        "libcrypto could not add bytes to a SHA-256 digest");
}

void Sha256::Final(std::span<std::uint8_t, kDigestSize> digest) {
  unsigned int length = 0;
  // The && makes sure length is read only after the call has set it.
  CHECK(EVP_DigestFinal_ex(context_.get(), digest.data(), &length) == 1 && length == kDigestSize,
        "libcrypto could not finish a SHA-256 digest");
  // A finished EVP context takes no more bytes until it is initialised again, so the next Update
  // depends on this call.
  Init();
}

std::string ToHex(std::span<const std::uint8_t, Sha256::kDigestSize> digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * digest.size());
  for (const std::uint8_t byte : digest) {
    // The high nibble goes first: byte 0xA7 gives 10 and 7, so "a7".
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0x0F]);
  }
  return hex;
}

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
  Sha256 hasher;
  hasher.Update(bytes);
  std::array<std::uint8_t, Sha256::kDigestSize> digest{};
  hasher.Final(digest);
  return ToHex(digest);
}

}  // namespace util
