// Model checks on top of the shared check reporter.
#include "model/src/state/Check.h"

namespace model::detail {

void CheckFailed(std::string_view prefix, std::string_view file, int line,
                 fmt::format_string<std::uint64_t> format, std::uint64_t value) {
  // The format string was checked against its argument type at the call, so it can be formatted at
  // run time here.
  base::CheckFailed(prefix, file, line, fmt::vformat(static_cast<fmt::string_view>(format), fmt::make_format_args(value)));
}

void CheckEntityResolves(bool valid, EntityId id) {
  if (valid) [[likely]] return;
  // File and line are those of this function, so the id is what tells one failure from another.
  CheckFailed("CHECK FAILED: valid ", __FILE__, __LINE__,
              "entity {} does not resolve as its requested type", id.GetValue());
}

}  // namespace model::detail
