// Install journals: their text, their reader, and the removal of an install's temporaries.
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

#include "platform/PathText.h"
#include "platform/RegularFile.h"
#include "scripting/PluginInstall.h"
#include "scripting/src/packages/InstallSteps.h"

namespace scripting {
namespace packages {
namespace {

namespace fs = std::filesystem;

/// Journals are a few hundred bytes; a larger file is no journal of ours.
constexpr std::uint64_t kJournalSizeLimit = std::uint64_t{1} << 16;

constexpr std::size_t kJournalSuffixLength = 8;  // ".journal"

/// Whether `name` can be the target folder of an install: one plain component that the
/// installer may write. A leading "." would name the lock file or another install's
/// temporaries, and "" the plugins folder itself.
bool IsPlainFolderName(const std::string& name) {
  return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

std::string FormatInstallJournal(const fs::path& directory, std::uint64_t sequence) {
  const nlohmann::json journal = {{"directory", platform::ToUtf8(directory)}, {"sequence", sequence}};
  return journal.dump();
}

std::optional<InstallJournal> ParseInstallJournal(std::string_view text) {
  const nlohmann::json value = nlohmann::json::parse(text, nullptr, false, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  const auto directory = value.find("directory");
  if (directory == value.end() || !directory->is_string()) return std::nullopt;
  const std::string& name = directory->get_ref<const std::string&>();
  if (!platform::IsValidUtf8(name) || !IsPlainFolderName(name)) return std::nullopt;
  InstallJournal journal;
  try {
    journal.directory = platform::PathFromUtf8(name);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (journal.directory != journal.directory.filename()) return std::nullopt;
  const auto sequence = value.find("sequence");
  if (sequence != value.end() && sequence->is_number_unsigned()) journal.sequence = sequence->get<std::uint64_t>();
  return journal;
}

std::string BaseOf(std::string_view name, std::size_t suffixLength) {
  return std::string(name.size() < suffixLength ? name : name.substr(0, name.size() - suffixLength));
}

void CleanInstallTemporaries(const fs::path& journal, InstallSystem& system) {
  try {
    const fs::path folder = journal.parent_path();
    const std::string base = BaseOf(journal.filename().native(), kJournalSuffixLength);
    system.RemoveAll(folder / (base + ".installing"));
    system.RemoveAll(folder / (base + ".replaced"));
    system.RemoveAll(journal);
  } catch (const std::exception&) {
    // Removals are best effort; the next start finds what is left.
  }
}

}  // namespace packages

std::optional<InstallJournal> ReadInstallJournal(const std::filesystem::path& path) {
  try {
    const auto bytes = platform::ReadRegularFile(path, packages::kJournalSizeLimit + 1);
    if (!bytes) return std::nullopt;
    return packages::ParseInstallJournal(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void CleanInstallTemporaries(const std::filesystem::path& journal) {
  packages::CleanInstallTemporaries(journal, packages::SystemInstallCalls());
}

}  // namespace scripting
