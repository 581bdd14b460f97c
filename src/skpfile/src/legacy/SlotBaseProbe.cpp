// The raw-byte search for the model's start and the slot base probe.
#include "skpfile/src/legacy/SlotBaseProbe.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "skpfile/src/legacy/Archive.h"
#include "skpfile/src/legacy/LayerList.h"
#include "skpfile/src/legacy/TagProbes.h"
#include "skpfile/src/records/BinaryRead.h"

namespace skpfile::detail {
namespace {

constexpr std::uint32_t kMaxMaterials = 100000;
constexpr std::uint32_t kMaxProbeLayers = 100000;

// The first class declaration of `name` with `room` bytes after it.
std::optional<std::uint64_t> FindDeclaration(std::span<const std::uint8_t> bytes,
                                             std::string_view name, std::uint64_t room) {
  for (std::uint64_t p = 0; p + room < bytes.size(); ++p) {
    if (bytes[p] == 0xFF && bytes[p + 1] == 0xFF && class_declaration_at(bytes, p, name)) return p;
  }
  return std::nullopt;
}

Archive ProbeArchive(std::span<const std::uint8_t> bytes, std::int32_t major, std::uint64_t at) {
  Archive probe(bytes, major);
  probe.cursor = at;
  probe.next_slot = kProbeSlotBase;
  probe.premodel_limit = kProbeSlotBase;
  probe.slots.set_base(kProbeSlotBase);
  if (major >= 17) probe.entity_flags = EntityFlags::present;
  return probe;
}

// The anchor after the layers names one of them; each layer it might name gives a base.
LegacyResult<std::vector<std::uint64_t>> ProbeLayers(std::span<const std::uint8_t> bytes,
                                                     std::int32_t major, std::uint64_t start,
                                                     std::uint32_t materials) {
  Archive probe = ProbeArchive(bytes, major, start);
  if (materials != 0) {
    if (auto material = probe.ref(Expect("CMaterial")); !material) {
      return std::unexpected(std::move(material.error()));
    }
  }
  if (auto skipped = probe.skip(4); !skipped) return std::unexpected(std::move(skipped.error()));
  std::uint32_t count = 0;
  if (major >= 4) {
    if (major >= 17) {
      if (auto skipped = probe.skip(1); !skipped) {
        return std::unexpected(std::move(skipped.error()));
      }
    }
    const auto stored = probe.read_u32();
    if (!stored) return std::unexpected(stored.error());
    count = *stored;
    if (count == 0 || count > kMaxProbeLayers) {
      return FormatError("implausible layer count in base probe");
    }
  }
  std::vector<std::uint64_t> layers;
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto layer = probe.ref(Expect("CLayer"));
    if (!layer) return std::unexpected(layer.error());
    layers.push_back(layer->slot);
  }
  if (auto list = read_layer_list(probe, &layers, nullptr, LayerProbe::lenient); !list) {
    return std::unexpected(std::move(list.error()));
  }
  const auto anchor = probe.ref();
  if (!anchor) return std::unexpected(anchor.error());
  if (anchor->class_name != "premodel") {
    return FormatError("base probe: anchor resolved to " + anchor->class_name);
  }
  std::vector<std::uint64_t> candidates;
  for (const std::uint64_t layer : layers) {
    const std::uint64_t base = anchor->slot + kProbeSlotBase - layer;
    if (layer <= anchor->slot + kProbeSlotBase && base >= 1 && base < kProbeSlotBase) {
      candidates.push_back(base);
    }
  }
  return candidates;
}

}  // namespace

LegacyResult<WalkStart> probe_walk_start(std::span<const std::uint8_t> bytes, std::int32_t major) {
  WalkStart start;
  const auto material = FindDeclaration(bytes, "CMaterial", 15);
  if (material && *material >= 4) {
    start.position = *material;
    start.material_count = read_u32(bytes, *material - 4);
    if (start.material_count > kMaxMaterials) return FormatError("implausible material count");
    if (start.material_count >= 2) {
      Archive probe = ProbeArchive(bytes, major, *material);
      if (auto first = probe.ref(Expect("CMaterial")); !first) {
        return std::unexpected(std::move(first.error()));
      }
      const auto tag = probe.peek_u16();
      if (!tag) return std::unexpected(tag.error());
      if (*tag < 0x8000 || *tag == 0xFFFF) return FormatError("cannot bootstrap the slot base");
      start.candidates = {static_cast<std::uint64_t>(*tag & 0x7FFF)};
      return start;
    }
  } else {
    const auto layer = FindDeclaration(bytes, "CLayer", 12);
    if (!layer) return FormatError("no CMaterial or CLayer class record found");
    const std::uint64_t header = major >= 17 ? 9 : 8;
    if (*layer < header) return RangeError("legacy archive truncated");
    start.position = *layer - header;
  }
  const auto found = ProbeLayers(bytes, major, start.position, start.material_count);
  if (!found) return std::unexpected(found.error());
  // Each base is walked once, in the order first found.
  std::set<std::uint64_t> seen;
  for (const std::uint64_t base : *found) {
    if (seen.insert(base).second) start.candidates.push_back(base);
  }
  return start;
}

}  // namespace skpfile::detail
