// The plugin catalog in the host: its address, the read through the fetcher and its answer,
// and the standings looked up in the entries of the last read that parsed.
#include <utility>

#include "scripting/PluginHost.h"
#include "scripting/PluginNetwork.h"
#include "scripting/src/host/CatalogReads.h"
#include "scripting/src/host/HostImpl.h"

namespace scripting {
namespace {

constexpr std::uint64_t kCatalogMostBytes = 16777216;

/// The index key of an id and a version; the length keeps "a" + "bc" apart from "ab" + "c".
std::string CatalogKey(std::string_view id, std::string_view version) {
  // "a" with "bc" gives "1:abc", while "ab" with "c" gives "2:abc".
  std::string key = std::to_string(id.size());
  key += ':';
  key += id;
  key += version;
  return key;
}

}  // namespace

// The index holds positions in catalogEntries, so both must be replaced together. Entries sharing
// an id and version, with different digests for instance, collect under one key in catalog order.
void PluginHost::Impl::SetCatalogEntries(std::vector<CatalogEntry> entries) {
  catalogEntries = std::move(entries);
  catalogIndex.clear();
  for (std::uint32_t position = 0; position < catalogEntries.size(); ++position) {
    const CatalogEntry& entry = catalogEntries[position];
    catalogIndex[CatalogKey(entry.id, entry.version)].push_back(position);
  }
}

std::uint32_t PluginHost::Impl::CatalogStandingOf(std::string_view id, std::string_view version,
                                                  std::string_view digest) const {
  const auto found = catalogIndex.find(CatalogKey(id, version));
  // NotListed means that no entry has this id and version. When some do but none has the digest,
  // the result is OtherFiles instead.
  if (found == catalogIndex.end()) return static_cast<std::uint32_t>(CatalogVerdict::NotListed);
  for (const std::uint32_t position : found->second) {
    const CatalogEntry& entry = catalogEntries[position];
    // Digests are compared byte for byte, so upper-case and lower-case hex would not match. The
    // first entry with the digest decides the verdict.
    if (entry.sha256 != digest) continue;
    return static_cast<std::uint32_t>(entry.status == CatalogStatus::Reviewed ? CatalogVerdict::Reviewed
                                                                              : CatalogVerdict::Community);
  }
  return static_cast<std::uint32_t>(CatalogVerdict::OtherFiles);
}

void PluginHost::SetCatalogUrl(std::string url) {
  Impl& impl = *impl_;
  // A new address discards the old catalog's entries and host at once, so standings don't mix two
  // sources. The same address keeps them, and the call just reads the catalog again.
  if (url != impl.catalogUrl) {
    impl.catalogUrl = std::move(url);
    impl.SetCatalogEntries({});
    impl.catalogHost.clear();
    (void)SaveState();
  }
  FetchCatalog();
}

void PluginHost::FetchCatalog() {
  Impl& impl = *impl_;
  // Only one catalog read is outstanding. Forgetting the old id also keeps a late completion from
  // being accepted, since TakeCatalogAnswer compares ids.
  if (impl.catalogRequest && impl.ownedFetcher) impl.ownedFetcher->Cancel(*impl.catalogRequest);
  impl.catalogRequest.reset();
  impl.catalogError.reset();
  // An empty address means no catalog, which is not an error. The error returns below leave the
  // entries as they were, so standings still come from the last catalog that parsed.
  if (impl.catalogUrl.empty()) {
    impl.SetCatalogEntries({});
    return;
  }
  const std::expected<FetchUrl, std::string> checked = CheckFetchUrl(impl.catalogUrl);
  if (!checked) {
    impl.catalogError = "The catalog URL is invalid: " + checked.error();
    return;
  }
  // Drops a port: "localhost:8080" becomes "localhost". Without a colon rfind gives npos and the
  // whole host remains.
  const std::string_view hostName = std::string_view(checked->host).substr(0, checked->host.rfind(':'));
  // An address without https passes only when its host is exactly localhost or 127.0.0.1.
  if (!checked->url.starts_with("https://") && hostName != "localhost" && hostName != "127.0.0.1") {
    impl.catalogError = "The catalog URL must use https";
    return;
  }
  if (!impl.ownedFetcher) {
    impl.catalogError = "This build of Plenora can't fetch the plugin catalog";
    return;
  }
  http::FetchRequest request;
  request.method = "GET";
  request.url = checked->url;
  request.timeout = std::chrono::milliseconds(30000);
  request.max_response_bytes = kCatalogMostBytes;
  // This only starts the read. PollRequests later hands the completion to TakeCatalogAnswer, which
  // knows it by this id.
  impl.catalogRequest = impl.ownedFetcher->Start(std::move(request));
}

const std::string& PluginHost::CatalogUrl() const { return impl_->catalogUrl; }

std::optional<std::string> PluginHost::CatalogError() const { return impl_->catalogError; }

const std::string& PluginHost::CatalogHost() const { return impl_->catalogHost; }

std::uint32_t PluginHost::CatalogStanding(std::string_view id, std::string_view version,
                                          std::string_view digest) const {
  return impl_->CatalogStandingOf(id, version, digest);
}

// Pins are nested by id, then version. Either level missing gives nullopt, so a caller can tell an
// absent pin from a stored digest.
std::optional<std::string> PluginHost::PinnedDigest(std::string_view id, std::string_view version) const {
  const auto plugin = impl_->pins.find(std::string(id));
  if (plugin == impl_->pins.end()) return std::nullopt;
  const auto pinned = plugin->second.find(std::string(version));
  if (pinned == plugin->second.end()) return std::nullopt;
  return pinned->second;
}

// The return value tells whether the id was the catalog's, not whether the read worked. A failed
// read also returns true, so PollRequests doesn't look for a plugin request with that id.
bool TakeCatalogAnswer(PluginHost::Impl& impl, std::uint64_t id, http::FetchResult& result) {
  if (!impl.catalogRequest || *impl.catalogRequest != id) return false;
  // Cleared before the outcome is examined, so each path below leaves the host ready for another
  // read.
  impl.catalogRequest.reset();
  if (!result) {
    impl.catalogError = "Could not fetch the plugin catalog: " + result.error();
    return true;
  }
  // Only 200 is accepted; another success code such as 204 is reported as a failure too.
  if (result->status != 200) {
    impl.catalogError = "Could not fetch the plugin catalog: the server answered " + std::to_string(result->status);
    return true;
  }
  const std::string_view body(reinterpret_cast<const char*>(result->body.data()), result->body.size());
  std::expected<std::vector<CatalogEntry>, std::string> entries = ParseCatalog(body);
  if (!entries) {
    impl.catalogError = "The plugin catalog is invalid: " + entries.error();
    return true;
  }
  impl.SetCatalogEntries(std::move(*entries));
  // The host is recorded only once the entries are in place, so CatalogHost names the source of
  // the entries held and not of a read that is pending or failed.
  const std::expected<FetchUrl, std::string> checked = CheckFetchUrl(impl.catalogUrl);
  impl.catalogHost = checked ? checked->host : std::string();
  return true;
}

}  // namespace scripting
