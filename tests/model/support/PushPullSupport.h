// Shared scenes of the push/pull tests, written inside TopologyModel::Setup: boxes with
// outward faces, squares, and a box split in two by a partition wall.
#pragma once

#include "model/support/TopologySupport.h"

namespace model::topology_testing {

/// Whether a box gets its bottom face.
enum class BoxBottom { Closed, Open };

struct BoxFaces {
  EntityId bottom, top, front, back, left, right;
};

/// The axis-aligned box [a, b] with outward faces (an open one has no bottom).
inline BoxFaces AddBoxFaces(TopologyModel& m, Point a, Point b, BoxBottom bottom = BoxBottom::Closed) {
  BoxFaces f;
  if (bottom == BoxBottom::Closed) {
    f.bottom = m.Face({{P(a.x, a.y, a.z), P(a.x, b.y, a.z), P(b.x, b.y, a.z), P(b.x, a.y, a.z)}});
  }
  f.top = m.Face({{P(a.x, a.y, b.z), P(b.x, a.y, b.z), P(b.x, b.y, b.z), P(a.x, b.y, b.z)}});
  f.front = m.Face({{P(a.x, a.y, a.z), P(b.x, a.y, a.z), P(b.x, a.y, b.z), P(a.x, a.y, b.z)}});
  f.back = m.Face({{P(a.x, b.y, a.z), P(a.x, b.y, b.z), P(b.x, b.y, b.z), P(b.x, b.y, a.z)}});
  f.left = m.Face({{P(a.x, a.y, a.z), P(a.x, a.y, b.z), P(a.x, b.y, b.z), P(a.x, b.y, a.z)}});
  f.right = m.Face({{P(b.x, a.y, a.z), P(b.x, b.y, a.z), P(b.x, b.y, b.z), P(b.x, a.y, b.z)}});
  return f;
}

/// The square [x0, x1] × [y0, y1] at height z, facing +z.
inline EntityId AddSquare(TopologyModel& m, double x0, double y0, double x1, double y1, double z) {
  return m.Face({{P(x0, y0, z), P(x1, y0, z), P(x1, y1, z), P(x0, y1, z)}});
}

/// A 2×1×1 box split at x = 1 by a wall through every face it meets: tops f1 and f2.
struct PartitionedBox {
  EntityId f1, f2, wall;
};

inline PartitionedBox AddPartitionedBox(TopologyModel& m, BoxBottom bottom) {
  PartitionedBox b;
  for (double x0 : {0.0, 1.0}) {
    const double x1 = x0 + 1.0;
    if (bottom == BoxBottom::Closed) m.Face({{P(x0, 0, 0), P(x0, 1, 0), P(x1, 1, 0), P(x1, 0, 0)}});
    (x0 == 0.0 ? b.f1 : b.f2) = AddSquare(m, x0, 0, x1, 1, 1);
    m.Face({{P(x0, 0, 0), P(x1, 0, 0), P(x1, 0, 1), P(x0, 0, 1)}});
    m.Face({{P(x0, 1, 0), P(x0, 1, 1), P(x1, 1, 1), P(x1, 1, 0)}});
  }
  m.Face({{P(0, 0, 0), P(0, 0, 1), P(0, 1, 1), P(0, 1, 0)}});
  m.Face({{P(2, 0, 0), P(2, 1, 0), P(2, 1, 1), P(2, 0, 1)}});
  b.wall = m.Face({{P(1, 0, 0), P(1, 1, 0), P(1, 1, 1), P(1, 0, 1)}});
  return b;
}

}  // namespace model::topology_testing
