// Texture placement by pins, and the move, turn-and-scale and quarter-turn/mirror edits of
// a placement.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/ModelError.h"
#include "model/UvTransform.h"

namespace model {

/// Ties a point of a face (in the face's own coordinates) to the raw texture coordinates it
/// must show: metres along the image, that is texture coordinates times the texture size.
struct TexturePin {
  cgmath::Point3<double> point{};
  cgmath::Point2<double> uv{};
};

/// Points are projected onto the plane of `normal` along it (only the frame axes enter);
/// the normal need not be unit length. An absent current placement counts as the identity.
/// Every failure is a ModelError of code 2 without ids; nothing else is touched.

/// The placement under which every pin's point shows its texture position. One pin moves
/// the current placement; two turn, scale and move without mirroring; three give an affine
/// placement; four a perspective one. Fails with "texture placement takes one to four pins",
/// "texture pins must be finite", "texture pins must be distinct and not collinear" or
/// "texture pins fold the texture over itself" (four pins whose projective weight changes
/// sign from one pin to the next).
[[nodiscard]] std::expected<UvTransform, ModelError> TexturePlacementFromPins(
    std::span<const TexturePin> pins, const cgmath::Vector3<double>& normal,
    const std::optional<UvTransform>& current);

/// The current placement moved by the drag from `from` to `to`.
[[nodiscard]] UvTransform DragTexturePlacement(const std::optional<UvTransform>& current,
                                               const cgmath::Vector3<double>& normal,
                                               const cgmath::Point3<double>& from,
                                               const cgmath::Point3<double>& to);

/// The current placement turned and scaled about `pivot` so that `from` goes to `to`.
/// Fails with "texture pins must be distinct and not collinear" when `from` or `to` lies
/// within 1e-9 inch of the pivot. The result is not checked for invertibility.
[[nodiscard]] std::expected<UvTransform, ModelError> TurnTexturePlacement(
    const std::optional<UvTransform>& current, const cgmath::Vector3<double>& normal,
    const cgmath::Point3<double>& pivot, const cgmath::Point3<double>& from,
    const cgmath::Point3<double>& to);

/// Texture positions mirrored across the chosen axes and then turned counter-clockwise by
/// `quarterTurns` (taken modulo 4) about `centre` (raw texture coordinates, metres) before
/// the current placement places them.
[[nodiscard]] UvTransform ReorientTexturePlacement(const std::optional<UvTransform>& current,
                                                   const cgmath::Point2<double>& centre,
                                                   std::uint32_t quarterTurns, bool mirrorU,
                                                   bool mirrorV);

}  // namespace model
