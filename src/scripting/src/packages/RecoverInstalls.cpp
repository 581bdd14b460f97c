// Start-up recovery of installs that were cut off: finish those with a readable journal,
// discard superseded attempts and leftovers whose install has ended.
#include <algorithm>
#include <map>
#include <string>
#include <system_error>
#include <utility>

#include "platform/PathText.h"
#include "scripting/PluginInstall.h"
#include "scripting/src/packages/InstallSteps.h"

namespace scripting {
namespace packages {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kJournalSuffix = ".journal";

/// Whether the name certainly is not there: absent by a status query following links. A
/// query that fails for another reason tells nothing, and the caller keeps what depends on it.
bool CertainlyAbsent(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (status.type() == fs::file_type::not_found) return true;
  return error == std::errc::no_such_file_or_directory;
}

/// The journal name of a staging or backup folder: its name cut at its last ".".
fs::path JournalOfTemporary(const fs::path& temporary) {
  const std::string name = temporary.filename().native();
  const std::size_t dot = name.rfind('.');
  return temporary.parent_path() /
         ((dot == std::string::npos ? name : name.substr(0, dot)) + std::string(kJournalSuffix));
}

struct Winner {
  std::uint64_t sequence = 0;
  fs::path journal;
};

}  // namespace

std::vector<std::string> RecoverInstallJournals(const fs::path& pluginsFolder, InstallSystem& system) {
  std::vector<std::string> messages;
  try {
    std::error_code error;
    if (!fs::is_directory(pluginsFolder, error) || error) return messages;
    const std::optional<platform::FileLock> lock = LockInstalls(pluginsFolder, system);
    if (!lock) {
      messages.push_back("Could not lock " + platform::ToUtf8(pluginsFolder) +
                         ", so installs that were cut off are left as they are");
      return messages;
    }

    std::vector<fs::path> journals;
    std::vector<fs::path> temporaries;
    for (fs::directory_iterator entry(pluginsFolder, error), end; !error && entry != end; entry.increment(error)) {
      const fs::path path = entry->path();
      const std::string name = path.filename().native();
      if (!name.starts_with('.') || name.size() < 8) continue;
      if (name.ends_with(kJournalSuffix)) {
        journals.push_back(path);
      } else if ((name.size() >= 11 && name.ends_with(".installing")) ||
                 (name.size() >= 9 && name.ends_with(".replaced"))) {
        temporaries.push_back(path);
      }
    }
    std::sort(journals.begin(), journals.end());

    std::vector<std::pair<fs::path, fs::path>> readable;  // journal, directory
    std::map<fs::path, Winner> winners;
    for (const fs::path& journal : journals) {
      const std::optional<InstallJournal> read = ReadInstallJournal(journal);
      if (!read) {
        messages.push_back("An install journal is unreadable, so its install was left as it is: " +
                           platform::ToUtf8(journal.filename()));
        continue;
      }
      readable.emplace_back(journal, read->directory);
      const auto found = winners.find(read->directory);
      if (found == winners.end() || read->sequence >= found->second.sequence) {
        winners[read->directory] = Winner{read->sequence, journal};
      }
    }

    // A journal whose name is not on the disk yet must not outlive the renames it allows.
    const bool journalsFlushed = readable.empty() || system.FlushFolder(pluginsFolder);
    for (const auto& [journal, directory] : readable) {
      if (winners.at(directory).journal != journal) {
        CleanInstallTemporaries(journal, system);
        continue;
      }
      const std::string base = BaseOf(journal.filename().native(), kJournalSuffix.size());
      const fs::path staging = pluginsFolder / (base + ".installing");
      const fs::path backup = pluginsFolder / (base + ".replaced");
      if (!IsPresent(staging)) {
        system.RemoveAll(journal);
        continue;
      }
      if (!journalsFlushed) {
        messages.push_back("Could not finish installing " + platform::ToUtf8(directory) + ": Could not write " +
                           platform::ToUtf8(journal));
        continue;
      }
      auto replaced = ReplacePluginFolder(staging, backup, pluginsFolder / directory, system, {});
      if (replaced) {
        messages.push_back("Finished installing " + platform::ToUtf8(directory) + ", which was cut off");
        system.RemoveAll(journal);
      } else {
        messages.push_back("Could not finish installing " + platform::ToUtf8(directory) + ": " + replaced.error());
      }
    }

    for (const fs::path& temporary : temporaries) {
      if (CertainlyAbsent(JournalOfTemporary(temporary))) system.RemoveAll(temporary);
    }
  } catch (const std::exception&) {
    // What is left is found again at the next start.
  }
  return messages;
}

}  // namespace packages

std::vector<std::string> RecoverInstallJournals(const std::filesystem::path& pluginsFolder) {
  return packages::RecoverInstallJournals(pluginsFolder, packages::SystemInstallCalls());
}

}  // namespace scripting
