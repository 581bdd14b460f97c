// Turning camera-facing component instances toward the viewer, and the moves and bounds that
// stay valid under that turn. Pure functions; none reads a model.
#pragma once

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "model/Camera.h"

namespace model {

/// The rotation Q about the instance's own z axis (through its origin) that points its front,
/// the −y side, toward the viewer; the instance is shown with Q·transform. Both arguments are
/// in the parent's coordinates. The identity when the z axis is zero or not finite, when the
/// x axis is parallel to the z axis, or when no turn is needed.
[[nodiscard]] cgmath::Affine3<double> FacingCameraRotation(const cgmath::Affine3<double>& transform,
                                                           const Camera& camera);

/// The move M′ to store (as M′·transform) when a tool applies `move` to what the user sees;
/// `facing` is the Q of FacingCameraRotation for the current camera. Keeps position, axis,
/// scale and shear of the shown result and leaves the turn toward the camera to the display.
[[nodiscard]] cgmath::Affine3<double> FacingCameraMove(const cgmath::Affine3<double>& move,
                                                       const cgmath::Affine3<double>& facing,
                                                       const cgmath::Affine3<double>& transform);

/// Bounds of every turn of `box` (in the parent's coordinates) about the transformation's z
/// axis through its origin, widened by 1e-12 relative; `box` unchanged when the z axis is zero
/// or not finite.
[[nodiscard]] cgmath::BBox3<double> FacingCameraBounds(const cgmath::Affine3<double>& transform,
                                                       const cgmath::BBox3<double>& box);

}  // namespace model
