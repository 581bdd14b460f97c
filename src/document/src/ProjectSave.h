// A project save that also reports how long each of its steps took.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "model/Camera.h"
#include "model/Model.h"

namespace document::detail {

/// Wall seconds of the steps of one save. The check runs on the calling thread while a second
/// thread writes the bytes and flushes them, so check and write + flush overlap; a step that
/// did not run stays 0.
struct SaveSteps {
  double encode = 0;  ///< the model to bytes
  double check = 0;   ///< the reader's checks of the bytes
  double write = 0;   ///< the bytes into the temporary sibling, a large file flushed meanwhile
  double flush = 0;   ///< waiting until the rest of the sibling is on the disk
  double commit = 0;  ///< the move over the target and the folder's flush
};

/// SaveProjectFile, filling `steps`.
[[nodiscard]] std::expected<void, std::string> SaveProjectFile(const std::filesystem::path& target,
                                                               const model::Model& model,
                                                               const std::optional<model::Camera>& camera,
                                                               SaveSteps& steps);

}  // namespace document::detail
