// Turning a ".skp" file, or its parsed model, into a finished model.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/Model.h"
#include "skpfile/Attributes.h"
#include "skpfile/ImportError.h"
#include "skpfile/PageCamera.h"
#include "skpfile/SkpModel.h"

namespace skpimport {

struct ImportWarning {
  enum class Kind : std::uint32_t { HolesMerged = 0, ScenesDropped = 1, RecordsSkipped = 2, EmptyLoopsDropped = 3 };
  Kind kind = Kind::HolesMerged;
  std::string message;

  friend bool operator==(const ImportWarning&, const ImportWarning&) = default;
};

struct ImportedModel {
  model::Model model;
  std::vector<ImportWarning> warnings;  ///< at most one of each kind
  /// The first page camera that converts, unfitted; pass it through FitCameraEye to show it.
  std::optional<PageCamera> camera;
};

/// Reservations of the builder never exceed this many ids when the caller gives no bound.
inline constexpr std::uint64_t kUnboundedInput = std::uint64_t{1} << 20;

/// The parsed model (inches) as a validated model (metres). `inputCapacity` bounds every
/// reservation: the most entities the input file can describe.
[[nodiscard]] std::expected<ImportedModel, ImportError> ConvertModel(const skpfile::SkpModel& parsed,
                                                                     std::uint64_t inputCapacity = kUnboundedInput);

/// Reads, parses and converts the file; every failure is one ImportError.
[[nodiscard]] std::expected<ImportedModel, ImportError> LoadSkpFile(const std::filesystem::path& path);

/// Compact JSON of the dictionaries (names in order, invalid UTF-8 replaced); nothing when
/// there are none.
[[nodiscard]] std::optional<std::string> AttributesToJson(const skpfile::AttributeDictionaries& dictionaries);

}  // namespace skpimport
