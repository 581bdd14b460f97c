// The 3D view's right-click menu: opened once per request number of the session's record,
// showing only the commands that apply, and telling the session when it closes unused.
#pragma once

#include <cstdint>
#include <functional>

#include "application/PresentationState.h"
#include "gui/MenuEntry.h"

namespace gui {

/// The Properties panel's window name, by which its window (or tab) takes the focus.
inline constexpr const char* kPropertiesWindowId = "###Properties";

class ViewportContextMenu {
 public:
  /// `propertiesOpen` is the Properties panel's open flag; the three callables open the 3D
  /// Text dialog on the selected text, the Divide dialog and the Soften Edges panel (each may
  /// be empty, which hides its item).
  void Draw(const application::PresentationState& state, bool& propertiesOpen, RequestList& requests,
            const std::function<void()>& editText3d, const std::function<void()>& divide,
            const std::function<void()>& soften);
  static void DrawTexturePositionOptions(const application::PresentationState& state, bool fixedPins,
                                         RequestList& requests);

  [[nodiscard]] bool IsOpen() const { return open_; }

 private:
  std::uint64_t lastRequest_ = 0;
  bool open_ = false;
  bool focusProperties_ = false;
};

}  // namespace gui
