// The five operations on 13-value placements.
#include "skpfile/Transform.h"

#include <cstddef>

namespace skpfile {

namespace {

// Indices 0 to 8 hold the matrix, 9 to 11 the translation and 12 the scale.
constexpr std::size_t kValues = 13;

Placement PadTo13(const Placement& t) {
  Placement out(kValues, 0.0);
  for (std::size_t i = 0; i < kValues && i < t.size(); ++i) out[i] = t[i];
  // A short placement has no scale of its own; left at the fill value 0, it would make
  // normalize_transform wipe out the matrix and translation.
  if (t.size() < kValues) out[12] = 1.0;
  return out;
}

}  // namespace

Placement normalize_transform(const Placement& transform) {
  if (transform.size() < kValues || transform[12] == 1.0) return transform;
  const double s = transform[12];
  Placement out(transform.begin(), transform.begin() + kValues);
  // The translation is scaled along with the matrix: an offset of 5 with scale 2 becomes 10.
  for (std::size_t i = 0; i < 12; ++i) out[i] *= s;
  out[12] = 1.0;
  return out;
}

Triple transform_point(const Placement& transform, const Triple& p) {
  // Twelve values are enough: they carry no scale, and normalisation hands them back unchanged.
  if (transform.size() < 12) return p;
  const Placement t = normalize_transform(transform);
  return {t[0] * p[0] + t[1] * p[1] + t[2] * p[2] + t[9],
          t[3] * p[0] + t[4] * p[1] + t[5] * p[2] + t[10],
          t[6] * p[0] + t[7] * p[1] + t[8] * p[2] + t[11]};
}

double transform_determinant(const Placement& m) {
  if (m.size() < 9) return 1.0;
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
         m[2] * (m[3] * m[7] - m[4] * m[6]);
}

Triple transform_normal(const Placement& m, const Triple& n) {
  if (m.size() < 9) return n;
  const double d = transform_determinant(m);
  // A singular matrix has no inverse, so the normal goes through the matrix itself.
  if (d == 0.0) {
    return {m[0] * n[0] + m[1] * n[1] + m[2] * n[2], m[3] * n[0] + m[4] * n[1] + m[5] * n[2],
            m[6] * n[0] + m[7] * n[1] + m[8] * n[2]};
  }
  // The cofactor matrix is the determinant times the inverse transpose, so no division is needed.
  // For a stretch of 2 along x, normal (1,1,0) becomes (1,2,0), still perpendicular to the
  // stretched direction (2,-1,0).
  const double k[9] = {m[4] * m[8] - m[5] * m[7], m[5] * m[6] - m[3] * m[8],
                       m[3] * m[7] - m[4] * m[6], m[2] * m[7] - m[1] * m[8],
                       m[0] * m[8] - m[2] * m[6], m[1] * m[6] - m[0] * m[7],
                       m[1] * m[5] - m[2] * m[4], m[2] * m[3] - m[0] * m[5],
                       m[0] * m[4] - m[1] * m[3]};
  // Cancels the determinant's sign within the cofactors, so mirroring x leaves normal (0,0,1) as
  // it is.
  const double sign = d < 0.0 ? -1.0 : 1.0;
  return {sign * (k[0] * n[0] + k[1] * n[1] + k[2] * n[2]),
          sign * (k[3] * n[0] + k[4] * n[1] + k[5] * n[2]),
          sign * (k[6] * n[0] + k[7] * n[1] + k[8] * n[2])};
}

Placement compose_transforms(const Placement& parent, const Placement& child) {
  if (parent.empty()) return child.size() == kValues ? normalize_transform(child) : child;
  if (child.empty()) return parent.size() == kValues ? normalize_transform(parent) : parent;
  const Placement a = normalize_transform(PadTo13(parent));
  const Placement b = normalize_transform(PadTo13(child));
  Placement out(kValues, 0.0);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      out[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
    }
    // The child's offset passes through the parent's matrix first: a doubling parent with offset 3
    // turns a child offset of 5 into 13.
    out[9 + r] = a[r * 3] * b[9] + a[r * 3 + 1] * b[10] + a[r * 3 + 2] * b[11] + a[9 + r];
  }
  out[12] = 1.0;
  return out;
}

}  // namespace skpfile
