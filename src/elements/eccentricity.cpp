// Rigid eccentric links at bar ends.
#include "elements/eccentricity.hpp"

namespace vlx_elements {
namespace {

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

}  // namespace vlx_elements
