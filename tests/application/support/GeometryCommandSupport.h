// A document with a root edit context, a recording edit host and the shapes the geometry
// command tests draw through real model operations.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "application/CommandFramework.h"
#include "application/EditHost.h"
#include "application/EditState.h"
#include "document/Document.h"
#include "model/EdgeInsertion.h"
#include "model/Entities.h"
#include "model/InstancePath.h"
#include "model/MeshInput.h"
#include "model/support/SolidMeshes.h"
#include "model/support/TopologySupport.h"

namespace application::testing {

using Point = cgmath::Point3<double>;

/// A group in the root context holding `mesh`, added in one committed operation.
inline model::Group AddSolidGroup(model::Model& model, const model::solid_testing::Mesh& mesh) {
  auto operation = model.BeginOperation("setup");
  EXPECT_TRUE(operation.has_value());
  auto group = model.RootContext().AddGroup(*operation);
  EXPECT_TRUE(group.has_value());
  std::vector<model::MeshPolygon> polygons;
  for (const auto& corners : mesh.polygons) polygons.push_back({corners, std::nullopt});
  EXPECT_TRUE(group->Definition().Entities().AddMesh(*operation, mesh.points, polygons, model::MeshOptions{}));
  EXPECT_TRUE(operation->Commit().has_value());
  return *group;
}

/// Counts what the commands ask of the session; tools are not registered.
struct RecordingHost : EditHost {
  int cancels = 0;
  int syncs = 0;
  std::optional<tools::ToolId> activated;

  void CancelToolOperation(tools::CancelReason) override { ++cancels; }
  std::expected<void, document::DocumentError> Synchronize() override {
    ++syncs;
    return {};
  }
  std::expected<void, document::DocumentError> ActivateTool(tools::ToolId id) override {
    activated = id;
    return std::unexpected(document::DocumentError{document::DocumentErrorCode::kInvalidArgument, "Tool is not registered"});
  }
  std::expected<void, document::DocumentError> BeginPaste(const ClipboardContent&) override { return {}; }
  std::expected<void, document::DocumentError> BeginPasteAt(std::shared_ptr<const model::EntitySnapshot::Data>,
                                                            PasteRequest) override {
    return {};
  }
  bool ShowsGuides() const override { return true; }
  HiddenShown HiddenDisplay() const override { return {}; }
};

class GeometryFixture : public ::testing::Test {
 protected:
  GeometryFixture() : document(model::Model::CreateEmpty(), {}), edit(*model::InstancePath::Root(document.Model())) {}

  model::Model& Model() { return document.Model(); }
  model::Entities Root() { return Model().RootContext(); }
  /// The live model; drawing contexts left empty (those an undone operation made) are left out.
  std::string Dump() {
    std::istringstream lines(model::topology_testing::LiveDump(*Model().State()));
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("list ") && line.ends_with(": ")) continue;
      kept += line + '\n';
    }
    return kept;
  }
  void ExpectValid() { model::topology_testing::ExpectValid(*Model().State()); }

  CommandContext Context() { return CommandContext{&document, &outcome, 0}; }

  /// Straight edges through `points` (closed back to the first when asked), without faces.
  std::vector<model::Edge> AddEdges(const std::vector<Point>& points, bool closed) {
    auto operation = Model().BeginOperation("setup");
    EXPECT_TRUE(operation.has_value());
    std::vector<model::Edge> edges;
    const std::size_t count = closed ? points.size() : points.size() - 1;
    for (std::size_t i = 0; i < count; ++i) {
      auto added = Root().AddEdge(*operation, points[i], points[(i + 1) % points.size()], std::nullopt, model::FaceFill{});
      EXPECT_TRUE(added.has_value()) << added.error().message;
      edges.insert(edges.end(), added->edges.begin(), added->edges.end());
    }
    EXPECT_TRUE(operation->Commit().has_value());
    return edges;
  }

  /// The mesh's faces in the root context, in one committed operation.
  void AddMesh(const model::solid_testing::Mesh& mesh) {
    auto operation = Model().BeginOperation("setup");
    ASSERT_TRUE(operation.has_value());
    std::vector<model::MeshPolygon> polygons;
    for (const auto& corners : mesh.polygons) polygons.push_back({corners, std::nullopt});
    auto faces = Root().AddMesh(*operation, mesh.points, polygons, model::MeshOptions{});
    ASSERT_TRUE(faces.has_value()) << faces.error().message;
    ASSERT_TRUE(operation->Commit().has_value());
  }

  /// A group in the root holding the mesh.
  model::Group AddSolid(const model::solid_testing::Mesh& mesh) { return AddSolidGroup(Model(), mesh); }

  template <typename Element>
  void Select(const std::vector<Element>& elements) {
    ASSERT_TRUE(edit.selection.Apply({elements.begin(), elements.end()}, model::SelectionMode::Replace).has_value());
  }

  std::vector<model::Edge> RootEdges() {
    std::vector<model::Edge> edges;
    for (const model::DrawingElement& element : Root().Elements()) {
      if (element.Kind() == model::EntityKind::Edge) edges.emplace_back(element.State(), element.Id());
    }
    return edges;
  }

  document::Document document;
  document::EditContext edit;
  InputOutcome outcome;
  RecordingHost host;
  EditState state;
};

}  // namespace application::testing
