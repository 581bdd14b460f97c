// One committed model operation for the query-scene tests, returning the change set that the
// next scene build takes; any failure throws, so a broken fixture stops the test.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

#include "model/Model.h"
#include "model/ModelChangeSet.h"
#include "model/ModelOperation.h"

namespace viewport::testing {

inline model::ModelChangeSet Edit(
    model::Model& model, const std::function<std::expected<void, model::ModelError>(model::ModelOperation&)>& edit) {
  auto operation = model.BeginOperation("Edit");
  if (!operation) throw std::runtime_error(operation.error().message);
  if (auto done = edit(*operation); !done) throw std::runtime_error(done.error().message);
  if (auto committed = operation->Commit(); !committed) throw std::runtime_error(committed.error().message);
  std::optional<model::ModelChangeSet> changes = model.TakeChanges();
  if (!changes) throw std::runtime_error("the edit left no changes");
  return std::move(*changes);
}

}  // namespace viewport::testing
