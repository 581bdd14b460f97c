// The legacy walk: the model's start and slot base, the materials, layers, definitions and
// root entities, then the raw records and the pages.
#include "skpfile/src/legacy/LegacyWalk.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "skpfile/src/legacy/EntityLists.h"
#include "skpfile/src/legacy/Header.h"
#include "skpfile/src/legacy/LegacyAssembly.h"
#include "skpfile/src/legacy/LegacyMajor.h"
#include "skpfile/src/legacy/LegacyPages.h"
#include "skpfile/src/legacy/SlotBaseProbe.h"
#include "skpfile/src/legacy/TagProbes.h"

namespace skpfile {
namespace {

using detail::Archive;
using detail::LegacyResult;
using detail::LegacyWalkResult;

constexpr std::uint32_t kMaxLayers = 100000;
// Stands in for the limit when the version stores no layer count. It lies above kMaxLayers, so
// ReadLayers then stops at a tag or at the end of the data, not at the count.
constexpr std::uint32_t kNoLayerCount = 0x40000000;
constexpr std::uint32_t kMaxDefinitions = 1000000;
constexpr std::uint32_t kMaxRootEntities = 5000000;
// Failed walks together may read this many times the file before the search gives up.
constexpr std::uint64_t kWalkBudget = 32;

// Reads exactly `count` references. One that gives no record still uses up a turn, so
// out.materials may end up shorter than `count`.
LegacyResult<> ReadMaterials(Archive& a, std::uint32_t count, LegacyWalkResult& out) {
  for (std::uint32_t i = 0; i < count; ++i) {
    auto material = a.ref(detail::Expect("CMaterial"));
    if (!material) return std::unexpected(std::move(material.error()));
    if (material->object) out.materials.push_back({material->slot, std::move(material->object)});
  }
  return {};
}

// The bytes taken depend on the version: 4 below version 4, 8 from version 4, and 9 from version
// 17, where one more byte precedes the count. Reading the wrong number would shift everything
// behind it.
LegacyResult<std::uint32_t> ReadLayerLimit(Archive& a) {
  if (auto unused = a.read_u32(); !unused) return std::unexpected(unused.error());
  std::uint32_t limit = kNoLayerCount;
  if (a.version >= 4) {
    if (a.version >= 17) {
      if (auto skipped = a.skip(1); !skipped) return std::unexpected(std::move(skipped.error()));
    }
    const auto stored = a.read_u32();
    if (!stored) return std::unexpected(stored.error());
    limit = *stored;
    if (limit > kMaxLayers) return detail::FormatError("invalid layer count");
  }
  return limit;
}

// The limit counts the layers kept, not the references read: null tags are stepped over and add
// nothing to the size. The loop may also end early, and read_layer_list then carries on from the
// same cursor with the same list.
LegacyResult<> ReadLayers(Archive& a, LegacyWalkResult& out) {
  const auto limit = ReadLayerLimit(a);
  if (!limit) return std::unexpected(limit.error());
  while (out.layers.size() < *limit && a.remaining() >= 2) {
    // The loop condition ensures two bytes are left, so the peek has a value to dereference.
    const std::uint16_t tag = *a.peek_u16();
    if (tag == 0) {
      a.cursor += 2;
      continue;
    }
    // A tag with its high bit clear, such as 0x0005, introduces no new object. It was only peeked
    // at, so it is still there for the next reader.
    if (tag < 0x8000 || tag == 0x7FFF) break;
    auto layer = a.ref(detail::Expect("CLayer"));
    if (!layer) return std::unexpected(std::move(layer.error()));
    if (layer->object) out.layers.push_back({layer->slot, std::move(layer->object)});
  }
  return read_layer_list(a, nullptr, &out.layers, detail::LayerProbe::strict);
}

// Looks without moving the cursor. Until the class has a registered slot, only a full declaration
// counts as a definition.
bool DefinitionAt(const Archive& a) {
  if (detail::class_declaration_at(a.bytes, a.cursor, "CComponentDefinition")) return true;
  const auto known = a.classes.find("CComponentDefinition");
  return known != a.classes.end() && detail::is_class_ref_at(a.bytes, a.cursor, known->second);
}

// Moves the archive past the definitions without listing them in the walk result; assemble_legacy
// later gets the archive along with the lists.
LegacyResult<> ReadDefinitions(Archive& a) {
  const std::uint64_t count_at = a.cursor;
  const auto stored = a.read_u32();
  if (!stored) return std::unexpected(stored.error());
  std::uint32_t count = *stored;
  if (count > kMaxDefinitions) {
    const auto found = detail::probe_count(a, count_at, kMaxDefinitions);
    if (!found) return detail::FormatError("invalid definition count");
    count = *found;
    // Without a definition behind the probed count, that word is given back by stepping four bytes
    // back, so that ReadRoot can take its own count from it.
    if (!DefinitionAt(a)) {
      a.cursor -= 4;
      count = 0;
    }
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    auto definition = a.ref(detail::Expect("CComponentDefinition"));
    if (!definition) return std::unexpected(std::move(definition.error()));
  }
  // Definitions beyond the count are read too, for as long as one stands at the cursor. Otherwise
  // ReadRoot would take the start of a definition for its entity count.
  while (a.remaining() >= 2 && DefinitionAt(a)) {
    if (auto definition = a.ref(); !definition) {
      return std::unexpected(std::move(definition.error()));
    }
  }
  return {};
}

// Last step of the walk: the cursor it leaves behind is where the page reading starts. A count of
// exactly kMaxRootEntities is still accepted; only a larger one is probed for, once.
LegacyResult<> ReadRoot(Archive& a, LegacyWalkResult& out) {
  const std::uint64_t count_at = a.cursor;
  const auto stored = a.read_u32();
  if (!stored) return std::unexpected(stored.error());
  std::uint32_t count = *stored;
  if (count > kMaxRootEntities) {
    const auto found = detail::probe_count(a, count_at, kMaxRootEntities);
    if (!found || *found > kMaxRootEntities) {
      return detail::FormatError("implausible root entity count");
    }
    count = *found;
  }
  return read_entity_list(a, out.root, count, detail::EarlyEnd::never);
}

// The order is fixed, as each section starts where the one before it ended. On failure the cursor
// stays in out.archive, where TryCandidates reads how far the walk got.
LegacyResult<> Walk(LegacyWalkResult& out, std::uint32_t materials) {
  Archive& a = out.archive;
  if (auto read = ReadMaterials(a, materials, out); !read) return read;
  if (auto read = ReadLayers(a, out); !read) return read;
  const auto anchor = a.ref();
  if (!anchor) return std::unexpected(anchor.error());
  // Null and unresolvable references carry other class names and fail here too, as does a slot
  // base under which the reference lands on an object of another class.
  if (anchor->class_name != "CLayer") {
    return detail::FormatError("definition anchor is not a layer");
  }
  if (auto read = ReadDefinitions(a); !read) return read;
  return ReadRoot(a, out);
}

// Builds a fresh archive per candidate, so slots and classes registered by a failed walk do not
// leak into the next. The next slot, the premodel limit and the slot table must all share the one
// base.
Archive WalkArchive(std::span<const std::uint8_t> bytes, std::int32_t major, std::uint64_t start, std::uint64_t base) {
  Archive a(bytes, major);
  a.cursor = start;
  a.next_slot = base;
  a.premodel_limit = base;
  a.slots.set_base(base);
  if (major >= 17) a.entity_flags = detail::EntityFlags::present;
  return a;
}

// Each candidate walks the file once; the walk that got furthest gives the error.
LegacyResult<LegacyWalkResult> TryCandidates(std::span<const std::uint8_t> bytes, std::int32_t major,
                                             const detail::WalkStart& start) {
  // With an empty list turned away here, the loop runs at least once, so `furthest` holds an error
  // by the time it is dereferenced at the end.
  if (start.candidates.empty()) return detail::FormatError("no viable slot base candidate");
  std::optional<detail::LegacyError> furthest;
  std::uint64_t furthest_at = 0;
  std::uint64_t spent = 0;
  const std::uint64_t budget = kWalkBudget * std::max<std::uint64_t>(bytes.size(), 1);
  for (const std::uint64_t base : start.candidates) {
    LegacyWalkResult walk{WalkArchive(bytes, major, start.position, base), {}, {}, {}};
    auto walked = Walk(walk, start.material_count);
    if (walked) return walk;
    const std::uint64_t at = walk.archive.cursor;
    // On a tie the error of the earlier candidate stays.
    if (!furthest || at > furthest_at) {
      furthest = std::move(walked.error());
      furthest_at = at;
    }
    // The extra 1 makes a walk that fails at once cost something too. For a 1000-byte file the
    // budget is 32000; walks failing 8000 bytes in cost 8001 each, so the fourth brings the sum to
    // 32004 and ends the search.
    spent += (at > start.position ? at - start.position : 0) + 1;
    if (spent >= budget) break;
  }
  return std::unexpected(std::move(*furthest));
}

/// The refusal names what could not be read: the text of the walk's own failure, which is
/// also its cause. The text ends at a NUL (a class name read from the file may hold one), as
/// the cause's own text does.
SkpParseError WalkFailed(const detail::LegacyError& failure) {
  std::string message = "legacy .skp parse failed";
  const std::string_view reason = failure.message.c_str();
  // An empty reason adds nothing, which avoids a message ending in a bare colon.
  if (!reason.empty()) message += std::string(": ") + std::string(reason);
  return SkpParseError(std::move(message), ParseStage::legacy_walk, std::nullopt, std::nullopt, std::nullopt,
                       std::nullopt, std::nullopt, detail::legacy_exception(failure));
}

}  // namespace

// Failures of the version, start and candidate steps all leave through WalkFailed. Pages cannot
// fail the parse, since their reader returns a plain list.
std::expected<RawParsed, SkpParseError> read_legacy(std::span<const std::uint8_t> bytes, const ParseOptions& options) {
  log(options, LogLevel::info, "Parsing legacy MFC container (" + std::to_string(bytes.size()) + " bytes)");
  RawParsed result;
  result.version = read_version_string(bytes);
  const auto major = detail::legacy_major(bytes);
  if (!major) return std::unexpected(WalkFailed(major.error()));
  const auto start = detail::probe_walk_start(bytes, *major);
  if (!start) return std::unexpected(WalkFailed(start.error()));
  auto walk = TryCandidates(bytes, *major, *start);
  if (!walk) return std::unexpected(WalkFailed(walk.error()));
  detail::assemble_legacy(*walk, result);
  // The end position is passed by value, so it stays fixed while the page reader moves the
  // archive's cursor.
  result.pages = detail::read_legacy_pages(walk->archive, walk->archive.cursor);
  const std::uint64_t n = result.definitions.size();
  report_progress(options, ParseStage::legacy_defs, n, n);
  log(options, LogLevel::info, "Parse complete: " + std::to_string(n) + " defs");
  return result;
}

RawParsed parse_legacy(std::span<const std::uint8_t> bytes, const ParseOptions& options) {
  auto parsed = read_legacy(bytes, options);
  if (!parsed) throw std::move(parsed.error());
  return std::move(*parsed);
}

}  // namespace skpfile
