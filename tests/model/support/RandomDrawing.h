// Random drawing through the public calls, with points on, near and just beside existing
// geometry, for the drawing tests and the tests that save what they draw: after every step
// the model is sound and undo restores it exactly (DrawingChecks.h).
// PLENORA_DRAWING_SEEDS=N runs N seeds per surface instead of a suite's own count;
// PLENORA_DRAWING_FIRST_SEED=F starts them at seed F and PLENORA_DRAWING_SURFACE=name keeps
// one surface.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "model/FaceOccurrence.h"
#include "model/src/topology/FaceHealing.h"
#include "model/support/DrawingChecks.h"

namespace model::drawing_testing {

using namespace testing;
using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;
using Point2 = cgmath::Point2<double>;

// A plane of the drawing: 2D (x, y) maps to origin + x·X + y·Y, y ≥ 0 only where a fold
// shares its y = 0 line with the next frame.
struct Frame {
  Point origin;
  Vector x, y;
  double scale;  // size of the drawing area
  Point At(const Point2& p) const { return origin + p.x * x + p.y * y; }
  Vector Normal() const { return cgmath::Cross(x, y); }
};

struct Surface {
  const char* name;
  std::vector<Frame> frames;
};

inline std::vector<Surface> Surfaces() {
  const double c = std::cos(0.7), s = std::sin(0.7);
  const double f = std::cos(1.1), g = std::sin(1.1);
  return {
      {"xy plane", {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 10.0}}},
      {"tilted plane", {{{1, -2, 3}, {c, 0, s}, {-s * 0.6, 0.8, c * 0.6}, 10.0}}},
      {"fold", {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 10.0}, {{0, 0, 0}, {1, 0, 0}, {0, f, g}, 10.0}}},
      {"wall", {{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 30.0}}},
      {"far xy plane", {{{9e6, 9e6, 0}, {1, 0, 0}, {0, 1, 0}, 1e6}}},
  };
}

// Plain points lie on the grid, at drawn ends, on drawn segments or anywhere; near points
// also lie 1e-10 to 2e-9 beside drawn ends and segments; off-plane points are near points
// of which those anywhere lie up to 4e-9 off the drawing's plane half the time.
enum class Points { Plain, NearCoincident, OffPlane };

class RandomDrawing {
 public:
  Model& GetModel() { return model_.GetModel(); }
  /// How many steps a commit refused so far.
  int RefusalCount() const { return refusals_; }

  RandomDrawing(unsigned seed, const Surface& surface, Points points)
      : random_(seed), points_(points), frames_(surface.frames), segments_(frames_.size()) {}

  void Run(int steps) {
    const int failures = FailureCount();
    for (int step = 0; step < steps; ++step) {
      const int kind = Uniform(0, 99);
      SCOPED_TRACE(fmt::format("step {} kind {}", step, kind));
      if (kind < 65) {
        DrawSegment();
      } else if (kind < 77) {
        DrawLoop();
      } else if (kind < 85) {
        EraseEdge();
      } else if (kind < 90) {
        MakeAllFaces();
      } else if (kind < 95) {
        IntersectAllFaces();
      } else {
        UndoLast();
      }
      if (FailureCount() > failures) {
        std::string text;
        for (const std::string& line : history_) text += line + "\n";
        ADD_FAILURE() << "steps so far:\n" << text;
        return;
      }
    }
  }

 private:
  int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  double Real(double low, double high) { return std::uniform_real_distribution<double>(low, high)(random_); }

  // 1e-10 to 2e-9, in a random direction of the frame's plane, sometimes with a part off it.
  Vector NearOffset(const Frame& frame) {
    const double length = Real(1e-10, 2e-9);
    const double angle = Real(0.0, 6.283185307179586);
    Vector offset = length * (std::cos(angle) * frame.x + std::sin(angle) * frame.y);
    if (Uniform(0, 4) == 0) offset += Real(-1e-9, 1e-9) * frame.Normal();
    return offset;
  }

  Point2 GridPoint(const Frame& frame) {
    const double step = frame.scale / 8.0;
    return {Uniform(0, 8) * step, Uniform(frames_.size() > 1 ? 0 : 0, 8) * step};
  }

  // A point of one frame: on the grid, at a drawn end, on a drawn segment, near either, or
  // anywhere.
  Point NextPoint(std::size_t k) {
    const Frame& frame = frames_[k];
    const std::vector<std::pair<Point2, Point2>>& drawn = segments_[k];
    const int kind = Uniform(0, 99);
    if (drawn.empty() || kind < 25) return frame.At(GridPoint(frame));
    const auto& [a, b] = drawn[static_cast<std::size_t>(Uniform(0, static_cast<int>(drawn.size()) - 1))];
    if (kind < 45) return frame.At(Uniform(0, 1) ? a : b);
    if (kind < 60) return frame.At(a + (Uniform(1, 3) / 4.0) * (b - a));
    const bool near = points_ != Points::Plain;
    if (kind < 72) return frame.At(Uniform(0, 1) ? a : b) + (near ? NearOffset(frame) : Vector{0, 0, 0});
    if (kind < 84) {
      const Point on = frame.At(a + Real(0.0, 1.0) * (b - a));
      return near ? on + NearOffset(frame) : on;
    }
    const Point anywhere = frame.At({Real(0.0, frame.scale), Real(0.0, frame.scale)});
    if (points_ == Points::OffPlane && Uniform(0, 1) == 0) return anywhere + Real(-4e-9, 4e-9) * frame.Normal();
    return anywhere;
  }

  // Kept in frame coordinates for the next points; near points land on their base.
  void Remember(std::size_t k, const Point& a, const Point& b) {
    const Frame& frame = frames_[k];
    auto flat = [&](const Point& p) {
      const Vector d = p - frame.origin;
      return Point2{cgmath::Dot(d, frame.x), cgmath::Dot(d, frame.y)};
    };
    segments_[k].push_back({flat(a), flat(b)});
  }

  /// Whether `result` is a commit's refusal of the step (the model left as it was, which the
  /// checked model has verified); noted in the steps.
  template <typename Result>
  bool Refused(const Result& result) {
    if (result || !result.error().message.starts_with(kRefusedEdit)) return false;
    history_.back() += " (refused: " + result.error().message + ")";
    ++refusals_;
    return true;
  }

  void Draw(std::size_t k, const std::vector<std::pair<Point, Point>>& segments) {
    SCOPED_TRACE(fmt::format("plane {}", k));
    std::string text;
    for (const auto& [a, b] : segments) {
      text += fmt::format("({:.17g}, {:.17g}, {:.17g})-({:.17g}, {:.17g}, {:.17g}) ", a.x, a.y, a.z, b.x, b.y, b.z);
    }
    SCOPED_TRACE(text);
    history_.push_back(fmt::format("draw plane {}: {}", k, text));
    const bool fill = Uniform(0, 5) != 0;
    if (!fill) history_.back() += "(fill off)";
    const auto drawn = model_.Draw(segments, fill);
    if (Refused(drawn)) return;
    ASSERT_TRUE(drawn.has_value()) << drawn.error().message;
    for (const auto& [a, b] : segments) Remember(k, a, b);
  }

  void DrawSegment() {
    const std::size_t k = static_cast<std::size_t>(Uniform(0, static_cast<int>(frames_.size()) - 1));
    const Frame& frame = frames_[k];
    Point a = NextPoint(k);
    Point b = NextPoint(k);
    if (Uniform(0, 3) == 0 && !segments_[k].empty()) {
      // A line ending on a drawn segment at a shallow angle.
      const auto& [p, q] =
          segments_[k][static_cast<std::size_t>(Uniform(0, static_cast<int>(segments_[k].size()) - 1))];
      const Point2 end = p + Real(0.1, 0.9) * (q - p);
      const cgmath::Vector2<double> along = q - p;
      const double slope = std::pow(10.0, Real(-6.0, -2.0));
      const cgmath::Vector2<double> side{-along.y * slope, along.x * slope};
      const Point2 start = end - Real(0.2, 0.8) * along + (Uniform(0, 1) ? 1.0 : -1.0) * Real(0.2, 0.8) * side;
      a = frame.At(start);
      b = frame.At(end);
    }
    if (!(cgmath::Distance(a, b) > 1e-6 * frame.scale)) return;
    Draw(k, {{a, b}});
  }

  void DrawLoop() {
    const std::size_t k = static_cast<std::size_t>(Uniform(0, static_cast<int>(frames_.size()) - 1));
    const int corners = Uniform(3, 5);
    std::vector<Point> points;
    for (int i = 0; i < corners; ++i) points.push_back(NextPoint(k));
    std::vector<std::pair<Point, Point>> segments;
    for (int i = 0; i < corners; ++i) {
      const Point& a = points[static_cast<std::size_t>(i)];
      const Point& b = points[static_cast<std::size_t>((i + 1) % corners)];
      if (!(cgmath::Distance(a, b) > 1e-6 * frames_[k].scale)) return;
      segments.push_back({a, b});
    }
    Draw(k, segments);
  }

  std::vector<EntityId> LiveEdges() { return LiveListIds(model_.State(), 0, detail::ContextList::Edges); }

  void EraseEdge() {
    const std::vector<EntityId> edges = LiveEdges();
    if (edges.empty()) return;
    const EntityId edge = edges[static_cast<std::size_t>(Uniform(0, static_cast<int>(edges.size()) - 1))];
    SCOPED_TRACE(fmt::format("erasing edge {}", edge.GetValue()));
    const auto& data = model_.State().RecordAt(edge).As<detail::EdgeData>();
    const Point a = VertexPosition(model_.State(), data.start);
    const Point b = VertexPosition(model_.State(), data.end);
    history_.push_back(fmt::format("erase edge {}: ({:.17g}, {:.17g}, {:.17g})-({:.17g}, {:.17g}, {:.17g})",
                                   edge.GetValue(), a.x, a.y, a.z, b.x, b.y, b.z));
    const auto erased = model_.Step([&](ModelOperation& operation) {
      const std::vector<EntityId> list{edge};
      return detail::HealFacesAfterErase(model_.GetModel().State(), 0, operation.Serial(), list);
    });
    if (Refused(erased)) return;
    ASSERT_TRUE(erased.has_value()) << erased.error().message;
  }

  void MakeAllFaces() {
    std::vector<Edge> edges;
    for (EntityId id : LiveEdges()) edges.emplace_back(model_.GetModel().State(), id);
    if (edges.empty()) return;
    SCOPED_TRACE("making faces");
    history_.push_back("make faces");
    const auto made =
        model_.Step([&](ModelOperation& operation) { return model_.Root().MakeFaces(operation, edges); }, Cover::Kept);
    if (Refused(made)) return;
    ASSERT_TRUE(made.has_value()) << made.error().message;
    for (const Face& face : *made) EXPECT_TRUE(face.IsValid()) << "face " << face.Id().GetValue();
  }

  void IntersectAllFaces() {
    std::vector<FaceOccurrence> faces;
    for (EntityId id : LiveListIds(model_.State(), 0, detail::ContextList::Faces)) {
      faces.push_back({Face(model_.GetModel().State(), id), cgmath::Affine3<double>::Identity(), 0});
    }
    if (faces.empty()) return;
    SCOPED_TRACE("intersecting faces");
    history_.push_back("intersect faces");
    const auto edges = model_.Step(
        [&](ModelOperation& operation) { return model_.Root().IntersectFaces(operation, faces, faces); }, Cover::Kept);
    if (Refused(edges)) return;
    ASSERT_TRUE(edges.has_value()) << edges.error().message;
    for (const Edge& edge : *edges) EXPECT_TRUE(edge.IsValid());
  }

  void UndoLast() {
    if (!model_.GetModel().CanUndo()) return;
    SCOPED_TRACE("undo");
    history_.push_back("undo");
    ASSERT_TRUE(model_.GetModel().Undo().has_value());
    ExpectSound(model_.State());
  }

  std::mt19937 random_;
  Points points_;
  std::vector<Frame> frames_;
  std::vector<std::vector<std::pair<Point2, Point2>>> segments_;
  CheckedModel model_;
  std::vector<std::string> history_;
  int refusals_ = 0;
};

inline unsigned SeedCount(unsigned fallback) {
  if (const char* text = std::getenv("PLENORA_DRAWING_SEEDS"))
    return static_cast<unsigned>(std::strtoul(text, nullptr, 10));
  return fallback;
}

inline unsigned FirstSeed() {
  if (const char* text = std::getenv("PLENORA_DRAWING_FIRST_SEED"))
    return static_cast<unsigned>(std::strtoul(text, nullptr, 10));
  return 1;
}

inline bool SurfaceKept(const Surface& surface) {
  const char* name = std::getenv("PLENORA_DRAWING_SURFACE");
  return name == nullptr || std::string(name) == surface.name;
}

}  // namespace model::drawing_testing
