// Test matrices for the sparse solvers: frame-like stiffness patterns with
// seeded random values, and their dense copies for reference solutions.
#pragma once
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <Eigen/Dense>

#include "solver/csc_matrix.hpp"

namespace vlx_solver::testing {

struct Sparse {
  std::vector<Triplet> triplets;  // both triangles
  uint64_t n = 0;
  CscMatrix csc() const { return CscMatrix::from_triplets(n, n, triplets); }
  Eigen::MatrixXd dense() const {
    Eigen::MatrixXd d = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(n),
                                              static_cast<Eigen::Index>(n));
    for (const Triplet& t : triplets) {
      d(static_cast<Eigen::Index>(t.row), static_cast<Eigen::Index>(t.col)) += t.value;
    }
    return d;
  }
  void add_diagonal(double shift) {
    for (uint64_t i = 0; i < n; ++i) triplets.push_back({i, i, shift});
  }
};

// A grid of nx x ny nodes with `dofs` DOFs each; every grid edge adds a
// random positive semi-definite element block G G^T coupling its two nodes,
// and `diag` is added on the diagonal, so the result is SPD for diag > 0.
inline Sparse frame_like(int nx, int ny, int dofs, double diag, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Sparse s;
  s.n = static_cast<uint64_t>(nx * ny * dofs);
  auto add_edge = [&](int a, int b) {
    const int m = 2 * dofs;
    Eigen::MatrixXd g(m, m);
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < m; ++j) g(i, j) = u(rng);
    const Eigen::MatrixXd e = g * g.transpose();
    for (int i = 0; i < m; ++i) {
      for (int j = 0; j < m; ++j) {
        const uint64_t r = static_cast<uint64_t>((i < dofs ? a : b) * dofs + i % dofs);
        const uint64_t c = static_cast<uint64_t>((j < dofs ? a : b) * dofs + j % dofs);
        s.triplets.push_back({r, c, e(i, j)});
      }
    }
  };
  for (int y = 0; y < ny; ++y) {
    for (int x = 0; x < nx; ++x) {
      const int node = y * nx + x;
      if (x + 1 < nx) add_edge(node, node + 1);
      if (y + 1 < ny) add_edge(node, node + nx);
    }
  }
  s.add_diagonal(diag);
  return s;
}

// Keeps only the entries on or below the diagonal.
inline Sparse lower_only(const Sparse& s) {
  Sparse l;
  l.n = s.n;
  for (const Triplet& t : s.triplets)
    if (t.row >= t.col) l.triplets.push_back(t);
  return l;
}

inline Eigen::MatrixXd random_rhs(uint64_t n, int k, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Eigen::MatrixXd b(static_cast<Eigen::Index>(n), k);
  for (Eigen::Index j = 0; j < k; ++j)
    for (Eigen::Index i = 0; i < b.rows(); ++i) b(i, j) = u(rng);
  return b;
}

inline Sparse from_dense(const Eigen::MatrixXd& d) {
  Sparse s;
  s.n = static_cast<uint64_t>(d.rows());
  for (Eigen::Index j = 0; j < d.cols(); ++j)
    for (Eigen::Index i = 0; i < d.rows(); ++i)
      if (d(i, j) != 0.0 || i == j)
        s.triplets.push_back({static_cast<uint64_t>(i), static_cast<uint64_t>(j), d(i, j)});
  return s;
}

// Bitwise equality of two matrices (NaN payloads and signed zeros included).
inline bool same_bits(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) {
  if (a.rows() != b.rows() || a.cols() != b.cols()) return false;
  return std::memcmp(a.data(), b.data(), sizeof(double) * static_cast<size_t>(a.size())) == 0;
}

}  // namespace vlx_solver::testing
