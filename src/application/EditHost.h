// What edit commands and document tasks ask of the session: cancel the tool's operation,
// bring the scenes up to date, start tools, read two display settings.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "cgmath/Affine3.h"
#include "cgmath/Point3.h"
#include "document/DocumentError.h"
#include "model/EntitySnapshot.h"
#include "tools/ToolId.h"

namespace application {

/// Copied content and the transform it is placed with.
struct ClipboardContent {
  std::shared_ptr<const model::EntitySnapshot::Data> payload;
  cgmath::Affine3<double> transform;
};

/// How a paste is started: the content's point (in its own coordinates) that follows the
/// pointer, empty for its box's minimum corner; the undo name; the hint.
struct PasteRequest {
  std::optional<cgmath::Point3<double>> gripPoint;
  std::string operationName;
  std::string hint;
};

struct HiddenShown {
  bool hiddenGeometry = false;
  bool hiddenObjects = false;
};

class EditHost {
 public:
  virtual ~EditHost() = default;
  virtual void CancelToolOperation(tools::CancelReason reason) = 0;
  /// Code 3 with the message line's text when the scenes cannot catch up.
  [[nodiscard]] virtual std::expected<void, document::DocumentError> Synchronize() = 0;
  [[nodiscard]] virtual std::expected<void, document::DocumentError> ActivateTool(tools::ToolId id) = 0;
  [[nodiscard]] virtual std::expected<void, document::DocumentError> BeginPaste(const ClipboardContent& content) = 0;
  [[nodiscard]] virtual std::expected<void, document::DocumentError> BeginPasteAt(
      std::shared_ptr<const model::EntitySnapshot::Data> payload, PasteRequest request) = 0;
  [[nodiscard]] virtual bool ShowsGuides() const = 0;
  [[nodiscard]] virtual HiddenShown HiddenDisplay() const = 0;
};

}  // namespace application
