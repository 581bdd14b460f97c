// The container's verification and the UTF-8 and project camera rules.
#include "document/ProjectFormat.h"

#include <algorithm>
#include <cmath>

#include "document/src/project/ProjectVerification.h"

namespace document {

// Sets the limits a project's bytes and values must meet: how many tables a verifier may walk,
// which byte strings count as UTF-8 and which cameras are usable. VerifyProjectBuffer derives the
// table limit from the buffer's size and hands both to the verifier that works in ranges. The
// functions share no state, so they need no order of calls.
std::uint32_t MaxVerifiedTables(std::size_t fileBytes) {
  constexpr std::size_t kFloor = 1'000'000;
  // A buffer of 4,000,000 bytes or less gets the floor; one of 8,000,000 bytes gets 2,000,000.
  return static_cast<std::uint32_t>(std::max(kFloor, fileBytes / 4));
}

bool IsValidUtf8(const char* data, std::size_t size) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  std::size_t i = 0;
  while (i < size) {
    const unsigned lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      value = lead & 0x1F;
      least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      value = lead & 0x0F;
      least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      value = lead & 0x07;
      least = 0x10000;
    } else {
      return false;
    }
    // Comparing what is left refuses a sequence cut off by the end before its missing bytes are
    // read.
    if (size - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned continuation = bytes[i + k];
      if ((continuation & 0xC0) != 0x80) return false;
      value = (value << 6) | (continuation & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past the last code point: E0 80 80 decodes to
    // 0, below the 0x800 that three bytes must reach.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

bool IsValidProjectCamera(const model::Camera& camera) {
  const auto& eye = camera.GetEye();
  const auto& target = camera.GetTarget();
  const auto& up = camera.GetUp();
  for (const double v : {eye.x, eye.y, eye.z, target.x, target.y, target.z, up.x, up.y, up.z}) {
    if (!std::isfinite(v)) return false;
  }
  const double dx = target.x - eye.x;
  const double dy = target.y - eye.y;
  const double dz = target.z - eye.z;
  const double upSquared = up.x * up.x + up.y * up.y + up.z * up.z;
  const double viewSquared = dx * dx + dy * dy + dz * dz;
  if (!std::isfinite(upSquared) || !std::isfinite(viewSquared)) return false;
  if (!(upSquared > 1e-20) || !(viewSquared > 1e-20)) return false;
  const double cx = dy * up.z - dz * up.y;
  const double cy = dz * up.x - dx * up.z;
  const double cz = dx * up.y - dy * up.x;
  const double crossSquared = cx * cx + cy * cy + cz * cz;
  // The squared cross product equals viewSquared * upSquared * the squared sine of their angle, so
  // a sine of 1e-10 or less is refused whatever the lengths.
  if (!std::isfinite(crossSquared) || !(crossSquared > 1e-20 * viewSquared * upSquared)) {
    return false;
  }
  const double fieldOfView = camera.GetFieldOfView();
  return std::isfinite(fieldOfView) && fieldOfView > 0.0 && fieldOfView < 180.0;
}

namespace format {

bool VerifyProject(const Project& project, flatbuffers::Verifier& verifier) {
  return project.Verify(verifier);
}

bool VerifyProjectBuffer(std::span<const std::uint8_t> bytes) {
  return VerifyProjectBufferInRanges(bytes, MaxVerifiedTables(bytes.size()));
}

}  // namespace format
}  // namespace document
