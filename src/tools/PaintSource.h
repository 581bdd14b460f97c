// What the Paint tool paints with: the session's current colour, material and texture record.
#pragma once

#include <array>
#include <optional>

#include "model/Entity.h"
#include "model/TextureCarry.h"

namespace tools {

/// Red, green, blue and alpha, each meant to lie in 0..1.
using PaintColor = std::array<float, 4>;

/// The texture placement of the face a material was picked from, in model space.
using PaintRecord = model::TextureSample;

/// The session's paint settings as the Paint tool reads them; the tool never writes them.
class PaintSource {
 public:
  virtual ~PaintSource() = default;

  /// The colour to paint with when there is no material (none: unset); while the stored
  /// material still resolves, that material's colour.
  [[nodiscard]] virtual std::optional<PaintColor> CurrentPaint() const = 0;
  /// The stored material while it still resolves in the model.
  [[nodiscard]] virtual std::optional<model::Material> CurrentMaterial() const = 0;
  /// The stored record while the stored material still resolves.
  [[nodiscard]] virtual std::optional<PaintRecord> CurrentPaintRecord() const = 0;
};

}  // namespace tools
