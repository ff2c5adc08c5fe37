// Rigid eccentric links at bar ends.
#include "elements/eccentricity.hpp"

namespace vlx_elements {
namespace {

// Builds T from the identity by writing theta x e into the block coupling an end's translations to
// its node's rotations; exc_offset reads e back from those entries for the geometric term, so
// their signs must change together.
void fill_link(Mat12& t, int base, const vlx_model::Vec3& e) {
  // theta x e written as a matrix acting on theta.
  const int r = base, c = base + 3;
  t(r + 0, c + 1) = e.z;
  t(r + 0, c + 2) = -e.y;
  t(r + 1, c + 0) = -e.z;
  t(r + 1, c + 2) = e.x;
  t(r + 2, c + 0) = e.y;
  t(r + 2, c + 1) = -e.x;
}

}  // namespace

Mat12 exc_transform(const std::optional<vlx_model::Vec3>& ecc_or,
                    const std::optional<vlx_model::Vec3>& ecc_ex) {
  Mat12 t = Mat12::Identity();
  if (ecc_or) fill_link(t, 0, *ecc_or);
  if (ecc_ex) fill_link(t, 6, *ecc_ex);
  return t;
}

// An absent offset reads back as zero, the identity's value in these entries.
Vec3d exc_offset(const Mat12& t, int end) {
  const int r = 6 * end, c = r + 3;
  return Vec3d(t(r + 1, c + 2), -t(r + 0, c + 2), t(r + 0, c + 1));
}

void add_arm_geometric(Mat12& k, const Mat12& t, const Vec3d& f_origin, const Vec3d& f_extremity) {
  for (int end = 0; end < 2; ++end) {
    const Vec3d e = exc_offset(t, end);
    if (e.isZero(0.0)) continue;
    const Vec3d& f = end == 0 ? f_origin : f_extremity;
    const double fe = f.dot(e);
    const int o = 6 * end + 3;
    // Symmetric in i and j, added to what k holds: e = (2, 0, 0) with f = (-10, 0, 0), tension at
    // the origin, gives fe = -20, hence 0 about x and +20 about y and z.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) k(o + i, o + j) += 0.5 * (f(i) * e(j) + e(i) * f(j)) - (i == j ? fe : 0.0);
  }
}

}  // namespace vlx_elements
