// Plugin-data merging of edges and faces.
#include "model/src/topology/PluginDataMerge.h"

#include <memory>

namespace model::detail {

// Tests the cases that one input already answers before copying the kept map.
SharedPluginData MergePluginData(const SharedPluginData& kept, const SharedPluginData& other) {
  if (!other || other->empty() || kept == other) return kept;
  if (!kept) return other;
  if (kept->size() == other->size() && *kept == *other) return kept;
  if (kept->empty()) return other;
  PluginDataMap merged = *kept;
  bool grew = false;
  for (const auto& [key, value] : *other) {
    // try_emplace leaves a present key's value alone; it stands left of || so that it still runs
    // once grew is true.
    grew = merged.try_emplace(key, value).second || grew;
  }
  if (!grew) return kept;
  return std::make_shared<const PluginDataMap>(std::move(merged));
}

}  // namespace model::detail
