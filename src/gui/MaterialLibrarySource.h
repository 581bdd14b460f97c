// Where a material library's files come from: a folder on this machine or an HTTP address,
// read by relative path and handed back later under a request id.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "http/Fetch.h"

namespace gui {

/// Most bytes one library file may hold (33 MiB), over HTTP and from a folder or the cache.
inline constexpr std::uint64_t kMaxLibraryFileBytes = 34'603'008;

/// One finished request: the file's bytes or a message for the user.
struct LibraryFetchResult {
  std::uint64_t id = 0;
  std::expected<std::vector<std::uint8_t>, std::string> outcome;
};

/// Used from the GUI thread only.
class MaterialLibrarySource {
 public:
  virtual ~MaterialLibrarySource() = default;
  /// Starts reading `path` (UTF-8, '/' between segments, no leading '/'); its id, unique
  /// within this source. Never fails: failures arrive as results.
  virtual std::uint64_t Fetch(std::string path) = 0;
  /// Every request finished since the previous call, in the order they finished.
  virtual std::vector<LibraryFetchResult> TakeResults() = 0;
};

/// GET base + "/" + path through `fetcher` (trailing '/' of `base` removed), at most
/// kMaxLibraryFileBytes: a status other than 200 gives "The library answered with status N",
/// a transport failure the fetcher's message.
[[nodiscard]] std::unique_ptr<MaterialLibrarySource> MakeHttpLibrarySource(std::unique_ptr<http::Fetcher> fetcher,
                                                                          std::string base);

/// Reads root / path at once, regular files only and at most kMaxLibraryFileBytes, without
/// blocking on a pipe or a device: "The library has no PATH", or "The library's PATH is
/// larger than 33 MB". Ids count from 1; the result is ready for the next TakeResults.
[[nodiscard]] std::unique_ptr<MaterialLibrarySource> MakeFolderLibrarySource(std::filesystem::path root);

}  // namespace gui
