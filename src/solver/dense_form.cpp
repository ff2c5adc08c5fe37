// Scatter of a compressed-column matrix into a zeroed dense one.
#include "solver/dense_form.hpp"

#include <cstdint>

namespace vlx_solver {

Eigen::MatrixXd dense_of(const CscMatrix& m) {
  Eigen::MatrixXd d = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(m.rows()), static_cast<Eigen::Index>(m.cols()));
  const auto& ptr = m.col_ptr();
  const auto& rows = m.row_idx();
  const auto& vals = m.values();
  for (uint64_t j = 0; j < m.cols(); ++j)
    for (uint64_t p = ptr[j]; p < ptr[j + 1]; ++p)
      d(static_cast<Eigen::Index>(rows[p]), static_cast<Eigen::Index>(j)) += vals[p];
  return d;
}

}  // namespace vlx_solver
