// A project file holding one box, written by our own builder and writer.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "document/ProjectFile.h"
#include "document/ProjectWriter.h"
#include "model/ModelBuilder.h"
#include "model/TextStyle.h"

namespace app_testing {

/// Boxes [lo, hi] (metres), each as six faces sharing their twelve edges, all painted `color`.
inline model::Model BoxesModel(const std::vector<std::array<cgmath::Point3<double>, 2>>& boxes,
                               const model::Color& color) {
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 1, 0, {});
  const model::Entities root = b.RootContext();
  const model::Material paint = b.AddMaterial("Paint", color, std::nullopt);
  // Faces by corner index, counter-clockwise seen from outside.
  const std::array<std::array<int, 4>, 6> faces{
      {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}};
  for (const auto& [lo, hi] : boxes) {
    std::vector<model::Vertex> v;
    for (int i = 0; i < 8; ++i) {
      v.push_back(b.AddVertex(root, {i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z}));
    }
    std::vector<std::pair<std::pair<int, int>, model::Edge>> edges;
    const auto edgeOf = [&](int a, int c) -> std::pair<model::Edge, model::UseDirection> {
      for (const auto& [ends, edge] : edges) {
        if (ends == std::pair{a, c}) return {edge, model::UseDirection::Forward};
        if (ends == std::pair{c, a}) return {edge, model::UseDirection::Reversed};
      }
      edges.push_back({{a, c}, b.AddEdge(root, v[a], v[c], std::nullopt, {})});
      return {edges.back().second, model::UseDirection::Forward};
    };
    for (const auto& face : faces) {
      std::vector<model::EdgeUse> uses;
      for (int i = 0; i < 4; ++i) {
        const auto [edge, direction] = edgeOf(face[i], face[(i + 1) % 4]);
        uses.push_back(b.AddEdgeUse(root, edge, direction));
      }
      const model::Loop loop = b.AddLoop(root, uses);
      b.AddFace(root, std::span<const model::Loop>(&loop, 1), paint, model::Visibility::Visible, std::nullopt);
    }
  }
  auto built = b.Finish();
  if (!built) ADD_FAILURE() << built.error().message;
  return std::move(*built);
}

/// The box [lo, hi] (metres) as six faces sharing their twelve edges, painted `color`.
inline model::Model BoxModel(const cgmath::Point3<double>& lo, const cgmath::Point3<double>& hi,
                             const model::Color& color) {
  return BoxesModel({{lo, hi}}, color);
}

/// Where the annotated project's elements lie (metres): every label above the ground, the
/// section planes facing −y, the guide line below the horizon.
struct AnnotationLayout {
  cgmath::Point3<double> leaderPoint{-3.0, 0.0, 1.5};
  cgmath::Vector3<double> leader{0.0, 0.0, 0.5};
  std::string leaderText = "Leader";
  cgmath::Point2<double> screenPosition{0.1, 0.1};
  std::string screenText = "Screen";
  cgmath::Point3<double> dimensionStart{1.0, 0.0, 1.5};
  cgmath::Point3<double> dimensionEnd{3.0, 0.0, 1.5};
  cgmath::Vector3<double> dimensionOffset{0.0, 0.0, 0.5};
  std::string dimensionText = "Span";
  cgmath::Point3<double> activePlane{-2.0, 0.0, -0.5};
  cgmath::Point3<double> inactivePlane{2.0, 0.0, -0.5};
  cgmath::Point3<double> guideLinePoint{0.0, 0.0, -1.75};
  cgmath::Point3<double> guidePoint{0.0, 0.0, 3.0};
  cgmath::Point3<double> hiddenPoint{0.0, 0.0, 1.0};
  cgmath::Vector3<double> hiddenLeader{0.0, 0.0, 0.5};
  std::string hiddenText = "Hidden";
};

/// A project of annotations only: a text with a leader, a screen text, an offset dimension,
/// an active and an inactive section plane, a guide line along x and a guide point, and a
/// text on a hidden layer.
inline model::Model AnnotatedModel(const AnnotationLayout& layout) {
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  const model::Entities root = b.RootContext();
  const model::TextStyle ink{"", 14.0, {0.0f, 0.0f, 0.0f, 1.0f}};
  b.AddText(root, layout.leaderText, layout.leaderPoint, layout.leader, std::nullopt, model::Visibility::Visible, ink);
  b.AddText(root, layout.screenText, {0, 0, 0}, {0, 0, 0}, layout.screenPosition, model::Visibility::Visible, ink);
  b.AddLinearDimension(root, layout.dimensionStart, layout.dimensionEnd, layout.dimensionOffset, layout.dimensionText,
                       model::Visibility::Visible);
  b.AddSectionPlane(root, {layout.activePlane, {0, -1, 0}}, "Active", "A", model::SectionActivity::Active,
                    model::Visibility::Visible);
  b.AddSectionPlane(root, {layout.inactivePlane, {0, -1, 0}}, "Inactive", "B", model::SectionActivity::Inactive,
                    model::Visibility::Visible);
  b.AddGuide(root, layout.guideLinePoint, {1, 0, 0}, model::Visibility::Visible);
  b.AddGuide(root, layout.guidePoint, {0, 0, 0}, model::Visibility::Visible);
  const model::Layer off = b.AddLayer("Off", {0.5f, 0.5f, 0.5f, 1.0f}, model::Visibility::Hidden);
  const model::Text hidden = b.AddText(root, layout.hiddenText, layout.hiddenPoint, layout.hiddenLeader, std::nullopt,
                                       model::Visibility::Visible, ink);
  if (auto set = b.SetLayer(hidden, off); !set) ADD_FAILURE() << set.error().message;
  auto built = b.Finish();
  if (!built) ADD_FAILURE() << built.error().message;
  return std::move(*built);
}

/// Writes `model` as a project at `path` with `camera` (none: the default framing applies).
inline void WriteProjectAt(const std::filesystem::path& path, const model::Model& model,
                           const std::optional<model::Camera>& camera) {
  auto bytes = document::WriteProject(model, camera);
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  auto written = document::WriteProjectFile(path, *bytes);
  ASSERT_TRUE(written.has_value()) << written.error();
}

}  // namespace app_testing
