// The project file format: the generated tables of our schema, the container's constants,
// structural verification and the two value rules shared by writer and reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "document/plen_generated.h"
#include "model/Camera.h"

namespace document {

/// The four identifier bytes at file offsets 8 to 11.
inline constexpr char kProjectIdentifier[] = "PLEN";
/// The only format version written and read.
inline constexpr std::uint32_t kProjectVersion = 1;
/// Smallest and largest project file in bytes (size prefix, root offset, identifier; every
/// offset is 32 bits and signed offsets must stay positive).
inline constexpr std::size_t kMinProjectBytes = 12;
inline constexpr std::size_t kMaxProjectBytes = 0x7FFFFFFE;
/// Verification depth: every table reached through another counts one level.
inline constexpr std::uint32_t kMaxVerifiedDepth = 64;
/// Tables verified in a file of `fileBytes`: one per 4 bytes (no table is smaller), never
/// fewer than 1,000,000. The count still bounds a forged file whose offsets share one table.
[[nodiscard]] std::uint32_t MaxVerifiedTables(std::size_t fileBytes);

/// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF. The
/// empty string is valid.
[[nodiscard]] bool IsValidUtf8(const char* data, std::size_t size);

/// Every coordinate finite; view direction and up each of squared length above 1e-20 (and
/// finite); up not parallel to the view (|d × up|² > 1e-20 |d|² |up|²); a finite field of
/// view strictly between 0 and 180 degrees.
[[nodiscard]] bool IsValidProjectCamera(const model::Camera& camera);

namespace format {

/// The root table and everything reachable from it, with `verifier` bounding the walk.
[[nodiscard]] bool VerifyProject(const Project& project, flatbuffers::Verifier& verifier);

/// The whole buffer: size prefix (equal to the size minus 4), identifier, root offset and
/// the root table, with depth 64, alignment checked and MaxVerifiedTables(bytes.size());
/// then the elements of every vector of 8-byte values start on 8 bytes. `bytes` must hold
/// fewer than 0x7FFFFFFF bytes and start on 8 bytes in memory.
[[nodiscard]] bool VerifyProjectBuffer(std::span<const std::uint8_t> bytes);

}  // namespace format
}  // namespace document
