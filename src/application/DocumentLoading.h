// Reading a document file on the load task: project files and ".skp" files become a model
// with its render scene; and the kind name of an opened or imported file.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "application/PlacementBudget.h"
#include "application/SessionDocument.h"

namespace application {

/// A project file (".plen" in any case) or else a ".skp" file, with its render scene, camera
/// (a ".skp" camera fitted) and as notices what a project reader left out or, for ".skp",
/// the conversion warnings. Never
/// restored. The reader's, importer's or scene builder's message unchanged on failure, and
/// CheckPlacementBudget's refusal of a model that places more than this machine's budget,
/// before any scene is built. Touches nothing but the file: any thread.
[[nodiscard]] std::expected<PendingDocument, std::string> LoadDocumentFile(const std::filesystem::path& path);
/// The same against `budget`.
[[nodiscard]] std::expected<PendingDocument, std::string> LoadDocumentFile(const std::filesystem::path& path,
                                                                           const PlacementBudget& budget);

/// The extension lower-cased without its dot when it is 1 to 8 characters of 0-9 and a-z;
/// "other" for anything else (none, too long, other characters).
[[nodiscard]] std::string FileKind(const std::filesystem::path& path);

}  // namespace application
