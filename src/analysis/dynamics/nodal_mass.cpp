// Nodal mass blocks turned into node axes.
#include "analysis/dynamics/nodal_mass.hpp"

namespace vlx_analysis::dynamics {

Block6x6 turn_block(const vlx_assembly::NodeRotation& q, const Block6x6& b) {
  Block6x6 bq{}, out{};
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) {
      double s = 0.0;
      for (int k = 0; k < 6; ++k) s += b[i][k] * q[k * 6 + j];
      bq[i][j] = s;
    }
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) {
      double s = 0.0;
      for (int k = 0; k < 6; ++k) s += q[k * 6 + i] * bq[k][j];
      out[i][j] = s;
    }
  return out;
}

Block6x6 diagonal_block(const std::array<double, 6>& values) {
  Block6x6 d{};
  for (size_t c = 0; c < 6; ++c) d[c][c] = values[c];
  return d;
}

}  // namespace vlx_analysis::dynamics
