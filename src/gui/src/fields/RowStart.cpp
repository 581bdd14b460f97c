// The value-only row start.
#include "gui/src/fields/RowStart.h"

#include <imgui.h>

#include "gui/WidgetKit.h"

namespace gui::detail {

// Leaves the id pushed whether or not a table is open, so the caller must call ImGui::PopID after
// its control.
void ValueOnlyRowStart(std::string_view label) {
  ImGui::PushID(label.data(), label.data() + label.size());
  if (InPropertyTable()) {
    ImGui::TableNextRow(0, 0);
    ImGui::TableSetColumnIndex(1);
  }
}

}  // namespace gui::detail
