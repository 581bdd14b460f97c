// Font folders on Linux: the configured folders, then the system and per-user font folders.
#include "platform/FontFolders.h"

#include <cstdlib>

namespace platform {
namespace {

// An unset variable and an empty one both give no value. The view points into the environment
// itself rather than at a copy, so it must be used before anything changes the variable.
std::optional<std::string_view> Variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string_view(value);
}

}  // namespace

std::vector<std::filesystem::path> FontFoldersFrom(std::optional<std::string_view> fontDirs,
                                                   std::optional<std::string_view> home) {
  std::vector<std::filesystem::path> folders;
  if (fontDirs) {
    std::string_view rest = *fontDirs;
    while (true) {
      // "a;;b" gives a and b, the empty piece between them being skipped. Without a further ';'
      // the piece is the whole rest, and the break must come before remove_prefix: npos + 1 wraps
      // to 0, which would repeat the last piece forever.
      const auto split = rest.find(';');
      const std::string_view piece = rest.substr(0, split);
      if (!piece.empty()) folders.emplace_back(piece);
      if (split == std::string_view::npos) break;
      rest.remove_prefix(split + 1);
    }
  }
  folders.emplace_back("/usr/share/fonts");
  folders.emplace_back("/usr/local/share/fonts");
  if (home && !home->empty()) {
    const std::filesystem::path base(*home);
    folders.push_back(base / ".local" / "share" / "fonts");
    folders.push_back(base / ".fonts");
  }
  return folders;
}

std::vector<std::filesystem::path> FontFolders() {
  return FontFoldersFrom(Variable("PLENORA_FONT_DIRS"), Variable("HOME"));
}

}  // namespace platform
