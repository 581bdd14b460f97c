// Recovery folders for tests: files made by hand, the folder's names, and a lock held by
// another process the way a classic record lock (Python's fcntl.lockf) holds it.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "document/ExternalTool.h"
#include "support/ChildProcess.h"

namespace recoverytest {

inline void WriteText(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline std::string ReadText(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = testing_support::ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

/// Holds a classic whole-file record lock on `path` from another process until destroyed.
class ForeignLock {
 public:
  explicit ForeignLock(const std::filesystem::path& path)
      : child_("python3",
               {"-c",
                "import fcntl, sys\n"
                "f = open(sys.argv[1], 'a+')\n"
                "fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
                "print('locked', flush=True)\n"
                "sys.stdin.read()\n",
                path.string()}) {
    if (child_.ReadLine() != "locked") throw std::runtime_error("python3 could not lock " + path.string());
  }

  static bool Available() { return testing_support::HasTool("python3"); }

 private:
  testing_support::ChildProcess child_;
};

}  // namespace recoverytest
