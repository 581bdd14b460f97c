// Reading, parsing and converting one ".skp" file, every failure as one ImportError.
#include <exception>

#include "../FileRead.h"
#include "skpfile/Import.h"
#include "skpfile/Parse.h"

namespace skpimport {
namespace {

// The least bytes one entity of the model data takes: a record tag and its length.
constexpr std::uint64_t kSmallestRecordBytes = 8;

// u8string() yields char8_t text, which does not convert to std::string, so its UTF-8 bytes are
// copied across.
std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

// The prefix must end in an opening quote, which is closed here after the path: "failed to read
// 'a.skp': " and then the reason.
ImportError Failure(ImportError::Kind kind, std::string_view prefix, const std::filesystem::path& path,
                    const char* what) {
  return {kind, std::string(prefix) + PathText(path) + "': " + what};
}

std::expected<ImportedModel, ImportError> ParseAndConvert(const std::vector<std::uint8_t>& bytes) {
  std::expected<skpfile::SkpModel, skpfile::SkpParseError> parsed = skpfile::parse(bytes, {});
  // Thrown rather than returned, so that the last handler in LoadSkpFile adds the path to it, as
  // it does for an exception out of ConvertModel.
  if (!parsed) throw std::move(parsed.error());
  // An upper bound on the entities these bytes can hold: 800 bytes give 100, and a file under 8
  // bytes still gives 1.
  const std::uint64_t capacity = std::max<std::uint64_t>(bytes.size() / kSmallestRecordBytes, 1);
  return ConvertModel(*parsed, capacity);
}

}  // namespace

std::expected<ImportedModel, ImportError> LoadSkpFile(const std::filesystem::path& path) {
  constexpr std::string_view kReadFailed = "failed to read '";
  constexpr std::string_view kParseFailed = "failed to parse '";
  std::vector<std::uint8_t> bytes;
  try {
    bytes = skpfile::read_skp_file(path);
  } catch (const skpfile::NotAFileError& error) {
    // This text goes out as it is, without the prefix and path that the other handlers add.
    return std::unexpected(ImportError{ImportError::Kind::Read, error.what()});
  } catch (const skpfile::SkpParseError& error) {
    return std::unexpected(Failure(ImportError::Kind::Parse, kParseFailed, path, error.what()));
  } catch (const std::exception& error) {
    return std::unexpected(Failure(ImportError::Kind::Read, kReadFailed, path, error.what()));
  }
  try {
    return ParseAndConvert(bytes);
  } catch (const std::exception& error) {
    return std::unexpected(Failure(ImportError::Kind::Parse, kParseFailed, path, error.what()));
  }
}

}  // namespace skpimport
