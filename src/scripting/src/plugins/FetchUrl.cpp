// The address check of plugin requests: scheme, authority, host and port taken apart by hand
// and the address rebuilt from the checked pieces.
#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "scripting/PluginNetwork.h"

namespace scripting {
namespace {

// Checks the address a plugin wants to fetch and builds a normalized URL and host from the parts
// that passed. CheckFetchUrl splits off the scheme, then the authority, then the path and query,
// and each step relies on the one before. Scheme and host are lower-cased before they are
// compared, since the character tests accept lower case only. A separate query counts the requests
// a plugin has in flight for one generation.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

/// Dot-separated labels of lower-case letters, digits and inner hyphens.
bool IsHostName(std::string_view host) {
  if (host.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = host.find('.', start);
    const std::string_view label = host.substr(start, dot == std::string_view::npos ? host.npos : dot - start);
    if (label.empty() || !IsLetterOrDigit(label.front()) || !IsLetterOrDigit(label.back())) return false;
    if (!std::ranges::all_of(label, [](char c) { return IsLetterOrDigit(c) || c == '-'; })) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

std::expected<FetchUrl, std::string> CheckFetchUrl(std::string_view address) {
  std::string scheme(address.substr(0, 8));
  std::ranges::transform(scheme, scheme.begin(), Lower);
  bool secure = false;
  std::string_view rest;
  if (scheme.starts_with("https://")) {
    secure = true;
    rest = address.substr(8);
  } else if (scheme.starts_with("http://")) {
    rest = address.substr(7);
  } else {
    return std::unexpected("Plugins fetch only http:// and https:// URLs");
  }

  // The clamp matters when no delimiter is found: npos as a start position would make the second
  // substr throw.
  const std::size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
  const std::string_view authority = rest.substr(0, authorityEnd);
  std::string_view tail = rest.substr(authorityEnd);
  // The fragment is dropped here, so it is neither checked nor part of the rebuilt URL.
  tail = tail.substr(0, tail.find('#'));
  if (!authority.empty() && authority.find_first_of("@\\[]") != std::string_view::npos) {
    return std::unexpected("URLs with user names, passwords or IP version 6 addresses can't be fetched");
  }
  const bool badTail = std::ranges::any_of(tail, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x21 || byte == 0x7F || c == '\\';
  });
  if (badTail) return std::unexpected("URLs can't hold spaces, control characters or backslashes; encode them");

  // Splitting at the last colon leaves any earlier one in the host, where IsHostName refuses it:
  // "a:b:80" gives the host "a:b".
  const std::size_t colon = authority.rfind(':');
  std::string host(authority.substr(0, colon));
  std::ranges::transform(host, host.begin(), Lower);
  if (!IsHostName(host)) return std::unexpected(fmt::format("'{}' is not a host name", authority));

  if (colon != std::string_view::npos) {
    const std::string_view portText = authority.substr(colon + 1);
    // Five digits at most keep the sum below 100000, so it can't overflow before the range check.
    const bool digits = !portText.empty() && portText.size() <= 5 &&
                        std::ranges::all_of(portText, [](char c) { return c >= '0' && c <= '9'; });
    std::uint32_t port = 0;
    if (digits) {
      for (const char c : portText) port = port * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (!digits || port < 1 || port > 65535) return std::unexpected(fmt::format("'{}' is not a port", portText));
    if (port != (secure ? 443u : 80u)) host += ":" + std::to_string(port);
  }

  FetchUrl checked;
  checked.url = std::string(secure ? "https://" : "http://") + host;
  if (!tail.starts_with('/')) checked.url += '/';
  checked.url += tail;
  checked.host = std::move(host);
  return checked;
}

std::uint64_t PluginNetwork::InFlight(std::string_view pluginId, std::uint64_t generation) const {
  return static_cast<std::uint64_t>(std::ranges::count_if(requestsInFlight, [&](const auto& entry) {
    return entry.second.pluginId == pluginId && entry.second.generation == generation;
  }));
}

}  // namespace scripting
