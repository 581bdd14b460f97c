// The value-only row start of the check box and the switch: the label cell stays empty and
// the control's own text is the label.
#pragma once

#include <string_view>

namespace gui::detail {

/// Pushes the whole label as an id; in a property table starts a row at the value column.
void ValueOnlyRowStart(std::string_view label);

}  // namespace gui::detail
