// A finished model with its query scene, and a one-edge helper, for the scene and inference tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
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

inline Built BuildScene(model::ModelBuilder& b) {
  model::Model model = *b.Finish();
  auto scene = detail::BuildQueryScene(model, nullptr, nullptr);
  EXPECT_TRUE(scene.has_value());
  return Built{std::move(model), std::move(*scene)};
}

inline model::Edge AddEdge(model::ModelBuilder& b, const model::Entities& context, const cgmath::Point3<double>& s,
                           const cgmath::Point3<double>& e) {
  return b.AddEdge(context, b.AddVertex(context, s), b.AddVertex(context, e), std::nullopt, {});
}

}  // namespace viewport::testing
