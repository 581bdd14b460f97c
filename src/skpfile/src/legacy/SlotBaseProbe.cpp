// The raw-byte search for the model's start and the slot base probe.
#include "skpfile/src/legacy/SlotBaseProbe.h"

#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>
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
std::vector<std::uint64_t> ProbeLayers(std::span<const std::uint8_t> bytes, std::int32_t major,
                                      std::uint64_t start, std::uint32_t materials) {
  Archive probe = ProbeArchive(bytes, major, start);
  if (materials != 0) (void)probe.ref(Expect("CMaterial"));
  probe.skip(4);
  std::uint32_t count = 0;
  if (major >= 4) {
    if (major >= 17) probe.skip(1);
    count = probe.read_u32();
    if (count == 0 || count > kMaxProbeLayers) {
      throw std::runtime_error("implausible layer count in base probe");
    }
  }
  std::vector<std::uint64_t> layers;
  for (std::uint32_t i = 0; i < count; ++i) layers.push_back(probe.ref(Expect("CLayer")).slot);
  read_layer_list(probe, &layers, nullptr, LayerProbe::lenient);
  const ObjectRef anchor = probe.ref();
  if (anchor.class_name != "premodel") {
    throw std::runtime_error("base probe: anchor resolved to " + anchor.class_name);
  }
  std::vector<std::uint64_t> candidates;
  for (const std::uint64_t layer : layers) {
    const std::uint64_t base = anchor.slot + kProbeSlotBase - layer;
    if (layer <= anchor.slot + kProbeSlotBase && base >= 1 && base < kProbeSlotBase) {
      candidates.push_back(base);
    }
  }
  return candidates;
}

}  // namespace

WalkStart probe_walk_start(std::span<const std::uint8_t> bytes, std::int32_t major) {
  WalkStart start;
  const auto material = FindDeclaration(bytes, "CMaterial", 15);
  if (material && *material >= 4) {
    start.position = *material;
    start.material_count = read_u32(bytes, *material - 4);
    if (start.material_count > kMaxMaterials) throw std::runtime_error("implausible material count");
    if (start.material_count >= 2) {
      Archive probe = ProbeArchive(bytes, major, *material);
      (void)probe.ref(Expect("CMaterial"));
      const std::uint16_t tag = probe.peek_u16();
      if (tag < 0x8000 || tag == 0xFFFF) throw std::runtime_error("cannot bootstrap the slot base");
      start.candidates = {static_cast<std::uint64_t>(tag & 0x7FFF)};
      return start;
    }
  } else {
    const auto layer = FindDeclaration(bytes, "CLayer", 12);
    if (!layer) throw std::runtime_error("no CMaterial or CLayer class record found");
    const std::uint64_t header = major >= 17 ? 9 : 8;
    if (*layer < header) throw std::out_of_range("legacy archive truncated");
    start.position = *layer - header;
  }
  std::vector<std::uint64_t> found = ProbeLayers(bytes, major, start.position, start.material_count);
  // Each base is walked once, in the order first found.
  std::set<std::uint64_t> seen;
  for (const std::uint64_t base : found) {
    if (seen.insert(base).second) start.candidates.push_back(base);
  }
  return start;
}

}  // namespace skpfile::detail
