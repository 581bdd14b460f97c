// Entity lists of the legacy archive and the count probe that finds a list's count when the
// stored one is implausible.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "skpfile/src/legacy/LegacyError.h"
#include "skpfile/src/legacy/LegacyRecord.h"

namespace skpfile::detail {

class Archive;

/// Whether an entity list may end early at a definition's trailer after a resync.
enum class EarlyEnd : std::uint8_t { allowed, never };

/// Reads up to `count` objects (null ones included) in file order. Nothing is reserved from
/// the count: the file's bytes bound the list.
[[nodiscard]] LegacyResult<> read_entity_list(Archive& archive, std::vector<ObjectRef>& out,
                                              std::uint32_t count, EarlyEnd early_end);

/// Looks behind an empty string record near `position` for a count from 1 to `limit` that is
/// followed by a tag that can begin an object. Found: the cursor is set behind the count.
[[nodiscard]] std::optional<std::uint32_t> probe_count(Archive& archive, std::uint64_t position,
                                                       std::uint32_t limit);

/// A back-reference written as a raw tag (empty for a null tag); a new object there fails
/// with "entity ref is a new object".
[[nodiscard]] LegacyResult<std::optional<std::uint64_t>> read_entity_ref(Archive& archive);

}  // namespace skpfile::detail
