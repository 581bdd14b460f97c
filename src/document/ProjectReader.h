// Reading a project file: the bytes are checked whole, then rebuilt into a model.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/Camera.h"
#include "model/Model.h"

namespace document {

/// What a project file holds: the model and the camera of the view it was saved with.
struct ProjectContents {
  model::Model model;
  /// Empty when the file has none.
  std::optional<model::Camera> camera;
  /// What the reader left out of an otherwise sound file, one sentence each.
  std::vector<std::string> notices;
  /// The reader mended the model (see ReadProject): it differs from the file.
  bool repaired = false;
};

/// The model of a complete project file, or one sentence saying why the file is refused.
/// Nothing is built from bytes that fail a check; a model the builder refuses gives
/// "Invalid project geometry: " and its reason. A model whose only faults are faces whose
/// corners lie at most 1e-7 off one plane, or faces another face in their plane covers,
/// opens with those faces mended (ModelBuilder::MendFaces), the notices of FaceMendNotices
/// ("Repaired N faces that were out of plane") and `repaired` set. Pure: reads nothing else,
/// keeps nothing.
[[nodiscard]] std::expected<ProjectContents, std::string> ReadProject(std::span<const std::uint8_t> bytes);

}  // namespace document
