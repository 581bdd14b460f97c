// History entries: memory estimates, discarding of undone entries, limits and revision
// bookkeeping.
#include "model/src/state/History.h"

#include <algorithm>
#include <map>
#include <type_traits>

namespace model::detail {
namespace {

// Approximate size of one node of a std::map (three pointers and a colour, then the value).
template <typename Map>
constexpr std::uint64_t MapNodeBytes() {
  return 4 * sizeof(void*) + sizeof(typename Map::value_type);
}

// Uses capacity, not size, because the whole allocated block is held. Memory the elements own
// themselves is not included, so callers whose elements have strings or vectors add it on top.
template <typename T>
std::uint64_t VectorBytes(const std::vector<T>& v) {
  return v.capacity() * sizeof(T);
}

std::uint64_t PluginDataBytes(const PluginDataMap& map) {
  std::uint64_t bytes = 0;
  for (const auto& [pluginId, data] : map) bytes += pluginId.capacity() + data.capacity();
  return bytes;
}

std::uint64_t SceneListBytes(const std::vector<Scene>& scenes) {
  std::uint64_t bytes = VectorBytes(scenes);
  // The Scene objects themselves are already in the vector's block. Only the buffers they own are
  // added here.
  for (const Scene& scene : scenes) {
    bytes += scene.name.capacity();
    if (scene.hidden_layers) bytes += VectorBytes(*scene.hidden_layers);
    if (scene.sections) bytes += VectorBytes(scene.sections->active_planes);
  }
  return bytes;
}

}  // namespace

bool HistoryEntry::HoldsRevision(std::uint64_t r) const {
  // The first revision is not in `amended`, so it is compared separately. The binary search relies
  // on `amended` being ascending.
  return revision == r || std::binary_search(amended.begin(), amended.end(), r);
}

std::uint64_t History::EstimateRecordBytes(ConstRecordRef record) {
  // Two parts are summed: the boxed block of the payload, then what the payload's own strings,
  // vectors and plugin data hold, picked by payload type at compile time.
  return BoxedPayloadBytes(record.Payload()) +
         VisitPayload(
             [](const auto& payload) -> std::uint64_t {
               using T = std::decay_t<decltype(payload)>;
               if constexpr (std::is_same_v<T, TextData> || std::is_same_v<T, DimensionData>) {
                 return payload.text.capacity();
               } else if constexpr (std::is_same_v<T, SectionPlaneData>) {
                 return payload.name.capacity() + payload.symbol.capacity();
               } else if constexpr (std::is_same_v<T, LayerData>) {
                 return payload.name.capacity();
               } else if constexpr (std::is_same_v<T, EdgeData>) {
                 return payload.PluginData() ? PluginDataBytes(*payload.PluginData()) : 0;
               } else if constexpr (std::is_same_v<T, CurveData> || std::is_same_v<T, ArcCurveData>) {
                 return VectorBytes(payload.edges);
               } else if constexpr (std::is_same_v<T, FaceData>) {
                 // The loop list's heap block, if any, is among the boxed bytes.
                 return payload.PluginData() ? PluginDataBytes(*payload.PluginData()) : 0;
               } else if constexpr (std::is_same_v<T, DefinitionData> || std::is_same_v<T, ContainerData>) {
                 return payload.name.capacity() + PluginDataBytes(payload.plugin_data);
               } else if constexpr (std::is_same_v<T, MaterialData>) {
                 return payload.name.capacity() + PluginDataBytes(payload.plugin_data) +
                        (payload.texture ? payload.texture->image.capacity() : 0);
               } else {
                 return 0;  // vertex, guide, edge use, loop (its heap block is boxed bytes), empty payload
               }
             },
             record.Payload());
}

std::uint64_t History::EstimateEntryBytes(const HistoryEntry& entry) {
  const Journal& j = entry.changes;
  // sizeof covers the members stored inline, so the lines below add only what those members hold
  // outside the entry.
  std::uint64_t bytes = sizeof(HistoryEntry) + entry.name.capacity();
  bytes += entry.context_categories.size() * MapNodeBytes<decltype(entry.context_categories)>();
  bytes += VectorBytes(entry.contexts) + VectorBytes(entry.amended) + VectorBytes(j.created_contexts) +
           VectorBytes(j.retired_contexts);
  if (j.scenes) bytes += SceneListBytes(j.scenes->before) + SceneListBytes(j.scenes->after);
  for (const auto& [pluginId, change] : j.plugin_data) {
    bytes += sizeof(std::pair<const std::string, PluginDataChange>) + pluginId.capacity();
    if (change.before) bytes += change.before->capacity();
    if (change.after) bytes += change.after->capacity();
  }
  bytes += j.records.size() * MapNodeBytes<decltype(j.records)>();
  for (const auto& [id, change] : j.records) {
    if (change.before) bytes += EstimateRecordBytes(*change.before);
    if (change.after) bytes += sizeof(EntityRecord) + EstimateRecordBytes(*change.after);
  }
  bytes += j.memberships.size() * MapNodeBytes<decltype(j.memberships)>();
  bytes += VectorBytes(j.created_after);
  for (ConstRecordRef record : j.created_after) bytes += EstimateRecordBytes(record);
  bytes += VectorBytes(j.created_memberships);
  bytes += VectorBytes(j.created_runs);
  return bytes;
}

// Must run after an entry's contents change, to keep `total_bytes` equal to the sum of the
// estimates. The old estimate is taken off before it is overwritten: with a total of 1000, an
// entry going from 300 to 450 gives 1150.
void History::ReestimateEntry(HistoryEntry& entry) {
  total_bytes -= entry.estimated_bytes;
  entry.estimated_bytes = EstimateEntryBytes(entry);
  total_bytes += entry.estimated_bytes;
}

void History::DiscardRedo() {
  // With nothing undone, entries[position] below would be past the end.
  if (position >= entries.size()) return;
  for (std::size_t i = position; i < entries.size(); ++i) total_bytes -= entries[i].estimated_bytes;
  // Earlier ranges starting inside the new one are absorbed, which keeps `discarded` ascending and
  // free of overlaps. Say 3 and 4 were discarded as {3,4} and 5 was committed; if 5 and 2 are then
  // undone and discarded, the range is {2,5} and {3,4} is popped.
  const RevisionRange range{entries[position].revision, entries.back().HighestRevision()};
  while (!discarded.empty() && discarded.back().first >= range.first) discarded.pop_back();
  discarded.push_back(range);
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(position), entries.end());
}

std::uint64_t History::AppliedBytes() const {
  std::uint64_t undone = 0;
  for (std::size_t i = position; i < entries.size(); ++i) undone += entries[i].estimated_bytes;
  return total_bytes - undone;
}

void History::EnforceLimits() {
  std::uint64_t bytes = AppliedBytes();
  // A limit of 0 means no limit. The byte limit stops at two applied entries even when they exceed
  // it: with max_bytes 100, applied estimates of 60, 50 and 40 lose the first and end at 90, while
  // three of 80 end at 160.
  while ((limits.max_entries != 0 && position > limits.max_entries) ||
         (limits.max_bytes != 0 && bytes > limits.max_bytes && position >= 3)) {
    // This reference dies with pop_front, so everything needed from the entry is read before it.
    const HistoryEntry& oldest = entries.front();
    total_bytes -= oldest.estimated_bytes;
    bytes -= oldest.estimated_bytes;
    // With the entry gone, position 0 stands for the state it left, which HistoryRevision then
    // reports.
    base_revision = oldest.last_revision;
    dropped_revision = oldest.HighestRevision();
    entries.pop_front();
    // Indices shift down by one, so `position` moves too and still separates the same applied and
    // undone entries.
    --position;
  }
}

bool History::IsRevisionApplied(std::uint64_t r) const {
  // Revisions above `dropped_revision` are looked up in the applied entries. Those at or below it
  // may have no entry left, so they count as applied unless a discarded range holds them. Revision
  // 0 takes the scan, since the range test would report it as applied.
  if (r == 0 || r > dropped_revision) {
    for (std::size_t i = 0; i < position; ++i) {
      if (entries[i].HoldsRevision(r)) return true;
    }
    return false;
  }
  // Finds the first range starting after r; only the one before it can hold r. With {3,4} and
  // {8,9}, r = 4 lands on {3,4} and is not applied, while r = 6 lies past its end and is.
  const auto after =
      std::upper_bound(discarded.begin(), discarded.end(), r,
                       [](std::uint64_t value, const RevisionRange& range) { return value < range.first; });
  if (after == discarded.begin()) return true;
  return r > std::prev(after)->last;
}

std::uint64_t History::HistoryRevision() const {
  // The test for 0 also keeps the unsigned `position - 1` from wrapping.
  return position == 0 ? base_revision : entries[position - 1].last_revision;
}

}  // namespace model::detail
