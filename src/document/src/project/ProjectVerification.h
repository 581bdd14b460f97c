// The structural verification of a project buffer: the root table's and the root context's
// own fields on the calling thread, the root context's lists of tables in parallel ranges,
// each range with a verifier of its own over the same bytes.
#pragma once

#include <cstdint>
#include <span>

#include "document/ProjectFormat.h"

namespace document::format {

/// The fields of the root table and of a drawing context that the parallel walk checks one
/// by one: a field added to either table in the schema must be added to that walk too.
inline constexpr int kRootFieldsWalked = 12;
inline constexpr int kContextFieldsWalked = 10;

/// VerifyProjectBuffer's answer from the generated verifier's walk of the whole buffer on one
/// thread, with `maxTables` as its table limit: the reference that the parallel walk agrees
/// with on every buffer.
[[nodiscard]] bool VerifyProjectBufferSerially(std::span<const std::uint8_t> bytes, std::uint32_t maxTables);

/// VerifyProjectBuffer with `maxTables` as the table limit: the tables walked by every range
/// and by the calling thread together stay within it, as the one verifier's count would.
[[nodiscard]] bool VerifyProjectBufferInRanges(std::span<const std::uint8_t> bytes, std::uint32_t maxTables);

}  // namespace document::format
