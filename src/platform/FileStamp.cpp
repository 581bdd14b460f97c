// File attributes on Linux: one stat call, the time from st_mtim.
#include "platform/FileStamp.h"

#include <sys/stat.h>

namespace platform {

std::optional<FileStamp> ReadFileStamp(const std::filesystem::path& path) {
  struct stat facts {};
  if (::stat(path.c_str(), &facts) != 0) return std::nullopt;
  FileStamp stamp;
  stamp.regular = S_ISREG(facts.st_mode);
  stamp.size = static_cast<std::uint64_t>(facts.st_size);
  stamp.written = static_cast<std::int64_t>(facts.st_mtim.tv_sec) * 1'000'000'000 + facts.st_mtim.tv_nsec;
  return stamp;
}

}  // namespace platform
