// The catalog read's answer, taken by PollRequests.
#pragma once

#include <cstdint>

#include "http/Fetch.h"
#include "scripting/src/host/HostImpl.h"

namespace scripting {

/// When `id` is the catalog read in flight: takes its answer into the catalog's entries or its
/// error and returns true; else changes nothing and returns false.
bool TakeCatalogAnswer(PluginHost::Impl& impl, std::uint64_t id, http::FetchResult& result);

}  // namespace scripting
