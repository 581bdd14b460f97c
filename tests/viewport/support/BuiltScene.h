// A finished model with its query scene, and a one-edge helper, for the scene and inference tests.
#pragma once

#include <gtest/gtest.h>

#include <expected>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "cgmath/Point3.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "viewport/QueryScene.h"

namespace viewport::testing {

struct Built {
  model::Model model;
  std::unique_ptr<detail::QueryScene> scene;
};

/// A model that does not build or a scene that fails ends the test with its message: the
/// exception stops the test body before anything reads the missing value.
inline Built BuildScene(model::ModelBuilder& b) {
  std::expected<model::Model, model::ModelError> model = b.Finish();
  if (!model) {
    ADD_FAILURE() << "the model did not build: " << model.error().message;
    throw std::runtime_error(model.error().message);
  }
  auto scene = detail::BuildQueryScene(*model, nullptr, nullptr);
  if (!scene) {
    ADD_FAILURE() << "the query scene did not build: " << scene.error().message;
    throw std::runtime_error(scene.error().message);
  }
  return Built{std::move(*model), std::move(*scene)};
}

inline model::Edge AddEdge(model::ModelBuilder& b, const model::Entities& context, const cgmath::Point3<double>& s,
                           const cgmath::Point3<double>& e) {
  return b.AddEdge(context, b.AddVertex(context, s), b.AddVertex(context, e), std::nullopt, {});
}

}  // namespace viewport::testing
