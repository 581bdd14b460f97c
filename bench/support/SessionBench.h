// What the session benchmarks share: opening a file in a session and the model of a large grid
// with a small component beside it (and the presenter that takes every scene).
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "AcceptingPresenter.h"
#include "FaceGrid.h"
#include "application/DocumentSession.h"
#include "document/ProjectFile.h"
#include "document/ProjectWriter.h"
#include "model/Entities.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"

namespace benchsupport {

/// Writes `model` as "model.plen" in `folder`; its path.
inline std::filesystem::path WriteModelFile(const std::filesystem::path& folder, const model::Model& model) {
  const std::filesystem::path path = folder / "model.plen";
  auto bytes = document::WriteProject(model, std::nullopt);
  if (!bytes || !document::WriteProjectFile(path, *bytes)) throw std::runtime_error("cannot write the model");
  return path;
}

/// Initialises `session` and opens `path` in it, framing until the load is installed.
inline void OpenInSession(application::DocumentSession& session, const std::filesystem::path& path) {
  if (!session.Initialize()) throw std::runtime_error("the session does not start");
  if (!session.Open(path)) throw std::runtime_error("the file does not open");
  while (session.IsLoading()) {
    session.Update(1280, 800, 1.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (session.LoadStatus() != application::LoadStatus::Installed) throw std::runtime_error(session.Message());
}

/// A grid of about `entities` entities in the root and beside it one instance of a 2 x 2 grid
/// definition, the part the user edits.
inline model::Model GridWithSmallDefinition(std::int64_t entities) {
  const auto side = static_cast<std::uint32_t>(std::lround(std::sqrt(double(entities) / 9.0)));
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  AddFaceGrid(b, b.RootContext(), side);
  const model::ComponentDefinition definition = b.AddDefinition("Tile", {});
  AddFaceGrid(b, definition.Entities(), 2);
  b.AddComponentInstance(b.RootContext(), "Tile", definition, cgmath::Affine3<double>::Translation({-10.0, -10.0, 0.0}),
                         std::nullopt, model::Visibility::Visible);
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return std::move(*built);
}

/// Per iteration: a line from `from` to `to` drawn in `context` (untimed), the session's
/// synchronisation (timed), `check` (untimed; an error text stops the run) and the undo
/// with its synchronisation (untimed).
template <typename Check>
void TimeSynchronizeAfterLine(benchmark::State& state, application::DocumentSession& session, model::Entities& context,
                              const cgmath::Point3<double>& from, const cgmath::Point3<double>& to,
                              const Check& check) {
  model::Model& model = session.GetModel();
  for (auto _ : state) {
    state.PauseTiming();
    {
      auto op = model.BeginOperation("Line");
      if (!op || !context.AddEdge(*op, from, to, std::nullopt, model::FaceFill{}) || !op->Commit()) {
        state.SkipWithError("the edit failed");
        break;
      }
    }
    state.ResumeTiming();
    if (!session.Host().Synchronize()) state.SkipWithError(session.Message().c_str());
    state.PauseTiming();
    if (const char* failed = check()) state.SkipWithError(failed);
    if (!model.Undo() || !session.Host().Synchronize()) state.SkipWithError("the undo failed");
    state.ResumeTiming();
  }
}

}  // namespace benchsupport
