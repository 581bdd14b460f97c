// The Create Component and Divide dialogs: modal popups that finish an edit command, each
// offering a preview of its result while open.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "application/AppRequest.h"
#include "application/PresentationState.h"

namespace model {
class Model;
}  // namespace model

namespace gui {

class ImCreateComponentDialog {
 public:
  static constexpr const char* kTitle = "Create Component";

  /// Shown while the session holds a pending component name; `anchor` is the 3D view's
  /// top-left corner.
  void Draw(const application::PresentationState& state, const model::Model& model, std::vector<AppRequest>& requests,
            const std::optional<ImVec2>& anchor);
  /// The component preview while the dialog is open over a usable selection.
  [[nodiscard]] std::optional<application::DialogPreview> TakeResult() const;

  [[nodiscard]] const std::string& Name() const { return name_; }
  /// How many times the definition names were read from a model (for tests and benchmarks).
  [[nodiscard]] std::uint64_t NameReads() const { return nameReads_; }

 private:
  [[nodiscard]] bool NameTaken(const model::Model& model, const std::string& name);

  bool wasShown_ = false;
  bool previewing_ = false;
  std::string name_;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> namesOf_;  ///< model id and revision
  std::unordered_set<std::string> names_;
  std::uint64_t nameReads_ = 0;
};

class ImDivideDialog {
 public:
  static constexpr const char* kTitle = "Divide";

  bool openRequested = false;

  void Draw(const application::PresentationState& state, std::vector<AppRequest>& requests,
            const std::optional<ImVec2>& anchor);
  /// The division preview with the segment count while open.
  [[nodiscard]] std::optional<application::DialogPreview> TakeResult() const;

  /// Kept from one use to the next, always within 2 to 1000.
  [[nodiscard]] int Segments() const { return segments_; }

 private:
  bool previewing_ = false;
  int segments_ = 2;
  int typed_ = 2;  ///< the field's text as a number while it is edited
  bool fieldActive_ = false;
};

/// Whether two previews show the same thing (kind and contents).
[[nodiscard]] bool SamePreview(const std::optional<application::DialogPreview>& a,
                               const std::optional<application::DialogPreview>& b);

}  // namespace gui
