// Shared pieces of the sweep and offset tests: regular polygons in any plane, face handles,
// and loops compared as shapes whatever point they start at.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "cgmath/Point3.h"
#include "model/Entity.h"
#include "model/support/TopologySupport.h"

namespace model::sweep_testing {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;
using Loop = std::vector<Point>;
using Loops = std::vector<Loop>;

/// `n` points on the circle about `centre` of `radius` in the plane of the unit axes `u`, `v`,
/// counter-clockwise about u × v, the first on `u`.
inline Loop RegularPolygon(const Point& centre, double radius, int n, const Vector& u, const Vector& v) {
  Loop points;
  for (int i = 0; i < n; ++i) {
    const double a = 2.0 * std::numbers::pi * i / n;
    points.push_back(centre + u * (radius * std::cos(a)) + v * (radius * std::sin(a)));
  }
  return points;
}

inline Face FaceOf(topology_testing::TopologyModel& m, EntityId id) { return Face(m.GetModel().State(), id); }

/// Area of a regular n-gon of circumradius r.
inline double RegularPolygonArea(double radius, int n) {
  return 0.5 * n * radius * radius * std::sin(2.0 * std::numbers::pi / n);
}

/// The two loops hold the same points in the same cyclic order, within `tolerance`.
inline bool SameLoop(const Loop& a, const Loop& b, double tolerance = 1e-9) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  for (std::size_t shift = 0; shift < b.size(); ++shift) {
    bool same = true;
    for (std::size_t i = 0; same && i < a.size(); ++i) {
      same = cgmath::Distance(a[i], b[(i + shift) % b.size()]) <= tolerance;
    }
    if (same) return true;
  }
  return false;
}

inline bool SameLoops(const Loops& a, const Loops& b, double tolerance = 1e-9) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!SameLoop(a[i], b[i], tolerance)) return false;
  }
  return true;
}

}  // namespace model::sweep_testing
