// Reading a user's material file from disk and handing it to the decoder its extension names.
#include "gui/MaterialFileLoading.h"

#include "materialfile/MaterialFormat.h"
#include "materialfile/ModelMaterials.h"
#include "platform/PathText.h"
#include "platform/RegularFile.h"
#include "skpfile/Skm.h"

namespace gui {

// Turns a path into a decoded material or a message a user can read, with each failure worded
// around the file name alone, not the full path. Only the .skm extension picks the other decoder;
// any other extension, or none, goes to ReadMaterialFile. A material that carries no name of its
// own takes the file's stem, so "Oak.plmat" becomes "Oak".
std::expected<materialfile::MaterialFile, std::string> LoadMaterialFileFromPath(const std::filesystem::path& path) {
  const std::string name = platform::ToUtf8(path.filename());
  // The limit is the first size refused, so the added 1 lets a file of exactly
  // kMaxMaterialFileBytes through.
  const auto bytes = platform::ReadRegularFile(path, materialfile::kMaxMaterialFileBytes + 1);
  if (!bytes) {
    switch (bytes.error()) {
      case platform::ReadFileError::TooLarge:
        return std::unexpected(name + " is empty or larger than 64 MB.");
      case platform::ReadFileError::ReadFailed:
        return std::unexpected("Could not read " + name + ".");
      case platform::ReadFileError::CannotOpen:
      case platform::ReadFileError::Folder:
      case platform::ReadFileError::NotRegular:
        return std::unexpected("Could not open " + name + ".");
    }
  }
  if (bytes->empty()) return std::unexpected(name + " is empty or larger than 64 MB.");
  std::string extension = platform::ToUtf8(path.extension());
  // Lowers ASCII letters only, which makes ".SKM" match ".skm".
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  auto decoded = extension == ".skm" ? skm::ReadMaterial(*bytes) : materialfile::ReadMaterialFile(std::move(*bytes));
  if (!decoded) return std::unexpected("Could not read " + name + ": " + decoded.error());
  if (decoded->name.empty()) decoded->name = platform::ToUtf8(path.stem());
  return decoded;
}

}  // namespace gui
