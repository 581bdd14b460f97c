// The frame of command bodies: one named model operation around an edit, model errors as
// code 5 with the model's message.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

#include "application/src/commands/CommandRefusal.h"
#include "document/DocumentError.h"
#include "document/ProjectFormat.h"
#include "model/Model.h"
#include "model/ModelOperation.h"

namespace application::detail {

/// Begins `name`, runs `edit` with the operation and commits, passing on what `edit` gives;
/// an operation not committed is abandoned when it goes out of scope.
template <typename Edit>
[[nodiscard]] auto RunInOperation(model::Model& model, std::string_view name, Edit&& edit)
    -> std::expected<typename std::invoke_result_t<Edit, model::ModelOperation&>::value_type,
                     document::DocumentError> {
  auto operation = model.BeginOperation(std::string(name));
  if (!operation) return Refuse(operation.error());
  auto result = edit(*operation);
  if (!result) return Refuse(result.error());
  if (auto committed = operation->Commit(); !committed) return Refuse(committed.error());
  if constexpr (std::is_void_v<typename decltype(result)::value_type>) {
    return {};
  } else {
    return *std::move(result);
  }
}

/// Names and symbols the project writer would refuse: "<what> must be valid UTF-8" (code 5).
[[nodiscard]] inline std::expected<void, document::DocumentError> CheckUtf8(std::string_view text,
                                                                           std::string_view what) {
  if (document::IsValidUtf8(text.data(), text.size())) return {};
  return Refuse(std::string(what) + " must be valid UTF-8");
}

}  // namespace application::detail
