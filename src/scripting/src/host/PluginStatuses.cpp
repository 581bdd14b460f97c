// What the user interface reads of the host: copies of the statuses, the statuses in place, and
// the notices.
#include <utility>

#include "base/Check.h"
#include "scripting/PluginHost.h"
#include "scripting/src/host/HostImpl.h"

namespace scripting {

std::vector<PluginStatus> PluginHost::Statuses() const {
  std::vector<PluginStatus> statuses;
  statuses.reserve(impl_->plugins.size());
  for (const std::unique_ptr<PluginRecord>& record : impl_->plugins) {
    statuses.push_back(record->status);
    // The digest of the files read at the latest registration or start, not the one on record.
    const std::string& digest = record->status.filesDigest;
    if (!digest.empty()) {
      const PluginManifest& manifest = record->status.manifest;
      statuses.back().catalogStanding = impl_->CatalogStandingOf(manifest.id, manifest.version, digest);
    }
  }
  return statuses;
}

void PluginHost::ForEachPlugin(const std::function<void(const PluginStatus&)>& visitor) const {
  CHECK(visitor, "ForEachPlugin needs a visitor");
  for (const std::unique_ptr<PluginRecord>& record : impl_->plugins) visitor(record->status);
}

std::vector<std::string> PluginHost::TakeNotices() {
  std::vector<std::string> notices = std::move(impl_->notices);
  impl_->notices.clear();
  return notices;
}

bool PluginHost::HasNotices() const { return !impl_->notices.empty(); }

}  // namespace scripting
