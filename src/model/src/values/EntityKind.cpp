// Display names of entity kinds.
#include "model/EntityKind.h"

#include "model/src/values/KindTable.h"

namespace model {

std::string_view KindName(EntityKind kind) {
  const detail::KindRow* row = detail::FindKindRow(kind);
  // A kind past the table's end has no row and gets the generic name.
  return row != nullptr ? row->name : std::string_view("Entity");
}

bool IsDrawingElementKind(EntityKind kind) {
  const detail::KindRow* row = detail::FindKindRow(kind);
  // The null test must come first; unknown kinds are not drawing elements.
  return row != nullptr && row->drawing_element;
}

}  // namespace model
