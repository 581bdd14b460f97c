// The Sweep tool: sweeps a profile face along a path of edges, traced edge by edge from the
// profile or taken from the selected edges, a selected face's outer boundary or an edge-only
// group, with a live preview of the faces it would make, as one "Sweep" step.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point3.h"
#include "model/Entity.h"
#include "model/Sweep.h"
#include "tools/ContextStamp.h"
#include "tools/Tool.h"

namespace model {
class Selection;
}  // namespace model

namespace tools {

/// Tool 21. Path points and preview loops are in the active edit context's coordinates.
class SweepTool : public Tool {
 public:
  static constexpr ToolId kId = 21;
  /// The most edges a path may hold.
  static constexpr std::size_t kMaxPathEdges = 4095;

  SweepTool() = default;
  ~SweepTool() override;

  void Deactivate(const ToolContext& context) override;
  /// Forgets the held button; path, profile and preview stay.
  void Suspend(const ToolContext& context) override;
  void Resume(const ToolContext& context) override;
  /// The preview's loops (or the profile's) in blue and the path in red.
  void Draw(const ToolContext& context) override;
  [[nodiscard]] std::string_view StatusText() const override;
  [[nodiscard]] ToolGuidance Guidance() const override;
  void Cancel(const ToolContext& context, CancelReason reason) override;
  /// Code 5 for a failed pick, code 6 for a failed model step.
  ToolAnswer OnLeftButtonDown(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnLeftButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  ToolAnswer OnPointerMove(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) override;
  /// Enter finishes, Backspace drops the last traced edge.
  ToolAnswer OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers modifiers) override;

  /// @name State, for the session's display and for tests
  /// @{
  [[nodiscard]] const std::optional<model::Face>& Profile() const { return profile_; }
  /// The planned faces' loops; null while the path does not plan.
  [[nodiscard]] const std::vector<model::SweepPolygonSet>* Preview() const { return preview_.get(); }
  [[nodiscard]] const std::vector<cgmath::Point3<double>>& PathPoints() const { return pathPoints_; }
  [[nodiscard]] const std::vector<model::Edge>& PathEdges() const { return pathEdges_; }
  [[nodiscard]] const std::vector<model::Vertex>& PathVertices() const { return pathVertices_; }
  [[nodiscard]] const std::string& Message() const { return message_; }
  [[nodiscard]] bool Tracing() const { return tracing_; }
  /// @}

 private:
  /// A point's distance from the profile's plane and from its outer loop's centroid.
  struct Distances {
    double plane = 0.0;
    double centroid = 0.0;
  };
  /// The profile's plane and centroid, read once per use.
  struct ProfileFrame {
    std::optional<cgmath::Vector3<double>> normal;
    cgmath::Point3<double> origin{};
    cgmath::Point3<double> centroid{};
  };
  /// What a hover resolved, and what it depended on.
  struct Resolution {
    ContextStamp stamp;
    const model::Selection* selection = nullptr;
    std::uint64_t selectionRevision = 0;
    /// The selection's element list, so that another selection at the same address differs.
    const void* selectionElements = nullptr;
    std::size_t selectionSize = 0;
    model::EntityId profile{};
    std::vector<cgmath::Point3<double>> pathPoints;
    std::shared_ptr<const std::vector<model::SweepPolygonSet>> preview;
    std::string message;
  };

  // SweepTool.cpp
  void Reset();
  /// False (after a reset) when the stamp is stale or the profile is gone.
  [[nodiscard]] bool EnsureCurrent(const ToolContext& context);
  [[nodiscard]] ToolAnswer Commit(const ToolContext& context);
  static void DrawLoops(viewport::View& view, const cgmath::Affine3<double>& transformation,
                        const model::SweepPolygonSet& loops);

  // SweepTrace.cpp
  [[nodiscard]] std::expected<std::optional<model::DrawingElement>, ToolError> PickAt(const ToolContext& context,
                                                                                      cgmath::Point2<float> point,
                                                                                      bool wantFace) const;
  [[nodiscard]] ProfileFrame FrameOfProfile() const;
  [[nodiscard]] static Distances ProfileDistances(const ProfileFrame& frame, const cgmath::Point3<double>& p);
  [[nodiscard]] static bool Nearer(const Distances& a, const Distances& b);
  void UpdatePreview();
  [[nodiscard]] std::expected<void, ToolError> TraceTo(const ToolContext& context, cgmath::Point2<float> point);
  void SetNotice(std::string_view notice);

  // SweepHover.cpp
  [[nodiscard]] std::expected<void, ToolError> ResolveHover(const ToolContext& context, cgmath::Point2<float> point);
  void ResolveSelection(const ToolContext& context);

  std::optional<model::Face> profile_;
  std::shared_ptr<const std::vector<model::SweepPolygonSet>> preview_;
  std::vector<cgmath::Point3<double>> pathPoints_;
  std::vector<model::Edge> pathEdges_;
  std::vector<model::Vertex> pathVertices_;
  std::string message_;
  cgmath::Point2<float> pressPoint_{};
  bool tracing_ = false;
  bool buttonHeld_ = false;
  bool dragged_ = false;
  /// The pending message is a tracing notice that leaves the preview committable.
  bool notice_ = false;
  /// Profile, path, preview and message are those of `resolved_`, unchanged since.
  bool showingResolved_ = false;
  ContextStamp stamp_;
  std::optional<Resolution> resolved_;
};

}  // namespace tools
