// A small model that places many faces: definition k holds `fanOut` instances of definition
// k + 1, and the last one unit square face; the root holds one instance of the first.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "cgmath/Affine3.h"
#include "model/EdgeInsertion.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"

namespace testing_support {

/// fanOut ^ levels placed faces and four times as many placed edges; the reason on failure.
inline std::expected<model::Model, std::string> MultiplyingModel(int levels, int fanOut) {
  auto built = model::ModelBuilder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{}).Finish();
  if (!built) return std::unexpected(built.error().message);
  model::Model model = std::move(*built);
  auto operation = model.BeginOperation("Multiply");
  if (!operation) return std::unexpected(operation.error().message);
  model::Entities root = model.RootContext();
  model::FaceFill fill;
  fill.fill = true;
  const cgmath::Point3<double> corners[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  for (int i = 0; i < 4; ++i) {
    if (auto added = root.AddEdge(*operation, corners[i], corners[(i + 1) % 4], std::nullopt, fill); !added) {
      return std::unexpected(added.error().message);
    }
  }
  auto instance = root.AddComponent(*operation, root.Elements(), "level " + std::to_string(levels));
  if (!instance) return std::unexpected(instance.error().message);
  for (int level = levels - 1; level >= 0; --level) {
    const model::ComponentDefinition definition = instance->Definition();
    for (int copy = 1; copy < fanOut; ++copy) {
      const auto placement = cgmath::Affine3<double>::Translation({2.0 * copy, 2.0 * (levels - level), 0});
      if (auto added = root.AddInstance(*operation, definition, placement); !added) {
        return std::unexpected(added.error().message);
      }
    }
    instance = root.AddComponent(*operation, root.Elements(), "level " + std::to_string(level));
    if (!instance) return std::unexpected(instance.error().message);
  }
  if (auto committed = operation->Commit(); !committed) return std::unexpected(committed.error().message);
  return model;
}

}  // namespace testing_support
