// Page cameras of a ".skp" file: conversion to metres and the eye of a parallel view.
#pragma once

#include <optional>

#include "model/Camera.h"
#include "skpfile/SkpModel.h"

namespace skpimport {

struct PageCamera {
  model::Camera camera;  ///< eye and target in metres, up as stored
  double height = 0.0;   ///< view height of a parallel projection in metres; 0 otherwise
};

/// Nothing when the page has no usable camera.
[[nodiscard]] std::optional<PageCamera> ConvertPageCamera(const skpfile::SkpPage& page);

/// A perspective camera unchanged; a parallel one with its eye moved along the view so that
/// the field of view shows the view height at the target.
[[nodiscard]] model::Camera FitCameraEye(const PageCamera& camera);

}  // namespace skpimport
