// A document session for tests: a recording presenter, render and query scene builders that
// count their calls and fail on demand, and helpers that edit, save and wait for loads.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "application/DocumentSession.h"
#include "application/support/RecordingPresenter.h"
#include "cgmath/Point3.h"
#include "document/ProjectFile.h"
#include "document/ProjectWriter.h"
#include "model/EdgeInsertion.h"
#include "model/ModelOperation.h"
#include "scene/RenderSceneBuilder.h"

namespace application {

/// The scene builder with a call counter and an injected failure.
struct InjectableBuilder {
  int calls = 0;
  std::optional<std::string> failure;
  /// The meshes built ahead that the last call was given, by drawing-context index.
  drawing::PreparedMeshes lastPrepared;

  SceneBuilder Builder() {
    return [this](const model::Model& model, const drawing::RenderScene* previous,
                  const model::ModelChangeSet* changes,
                  const drawing::PreparedMeshes* prepared) -> std::expected<drawing::RenderScene, scene::SceneError> {
      ++calls;
      lastPrepared = prepared != nullptr ? *prepared : drawing::PreparedMeshes{};
      if (failure) return std::unexpected(scene::SceneError{scene::SceneErrorCode::kInvalidInput, *failure});
      return scene::BuildRenderScene(model, previous, changes, prepared);
    };
  }
};

/// The query scene builder with a call counter and an injected failure.
struct InjectableQueryBuilder {
  int calls = 0;
  std::optional<viewport::ViewportError> failure;

  QuerySceneBuilder Builder() {
    return [this, fallback = DefaultQuerySceneBuilder()](
               const model::Model& model, const viewport::View& view, const model::ModelChangeSet* changes)
               -> std::expected<std::unique_ptr<viewport::detail::QueryScene>, viewport::ViewportError> {
      ++calls;
      if (failure) return std::unexpected(*failure);
      return fallback(model, view, changes);
    };
  }
};

class SessionFixture : public ::testing::Test {
 protected:
  static constexpr std::int32_t kWidth = 800;
  static constexpr std::int32_t kHeight = 600;

  void SetUp() override {
    ASSERT_TRUE(session.Initialize().has_value());
    session.Update(kWidth, kHeight, 1.0f);
  }

  void Frame() { session.Update(kWidth, kHeight, 1.0f); }

  /// Frames until the load has been taken; false when it never ends.
  bool FinishLoad() {
    for (int i = 0; i < 60000 && session.IsLoading(); ++i) {
      Frame();
      if (session.IsLoading()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return !session.IsLoading();
  }

  /// One committed line in the open model's root.
  void AddEdge(cgmath::Point3<double> a, cgmath::Point3<double> b, std::string name = "Line") {
    model::Model& model = session.GetModel();
    auto op = model.BeginOperation(std::move(name));
    ASSERT_TRUE(op.has_value());
    ASSERT_TRUE(model.RootContext().AddEdge(*op, a, b, std::nullopt, model::FaceFill{}).has_value());
    ASSERT_TRUE(op->Commit().has_value());
  }

  RecordingPresenter presenter;
  InjectableBuilder builder;
  InjectableQueryBuilder queries;
  DocumentSession session{presenter, builder.Builder(), queries.Builder()};
};

/// Writes `model` with `camera` as a project file at `path`.
inline void WriteProjectAt(const std::filesystem::path& path, const model::Model& model,
                           const std::optional<model::Camera>& camera) {
  auto bytes = document::WriteProject(model, camera);
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  ASSERT_TRUE(document::WriteProjectFile(path, *bytes).has_value());
}

}  // namespace application
