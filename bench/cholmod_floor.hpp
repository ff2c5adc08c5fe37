// CHOLMOD by itself: the floor the solve benchmarks compare against.
#pragma once
#include <cholmod.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <Eigen/Core>

#include "solver/csc_matrix.hpp"

namespace bench {

[[noreturn]] inline void floor_fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::exit(2);
}

inline double floor_seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct FloorTimes {
  double analyze = 0, factorize = 0, solve = 0;
  double total() const { return analyze + factorize + solve; }
};

// CHOLMOD's supernodal factorization opens OpenMP regions of a thread count
// fixed when it was built, whatever OMP_NUM_THREADS says, and its BLAS may be
// a threaded OpenBLAS: on a busy machine their threads spin against each
// other (one run took 34 s instead of 0.19 s).  Our backend runs CHOLMOD and
// its BLAS on the calling thread; the floor does the same, whatever ran
// before it: no active OpenMP level (every region runs on this thread) and
// a serial BLAS.
inline void cap_floor_threads() {
  if (void* handle = dlopen("libgomp.so.1", RTLD_NOW | RTLD_NOLOAD)) {
    using SetLevels = void (*)(int);
    if (auto set = reinterpret_cast<SetLevels>(dlsym(handle, "omp_set_max_active_levels"))) set(0);
    dlclose(handle);
  }
  for (const char* lib : {"libopenblas.so.0", "libblas.so.3"})
    if (void* handle = dlopen(lib, RTLD_NOW | RTLD_NOLOAD)) {
      using SetThreads = void (*)(int);
      if (auto set = reinterpret_cast<SetThreads>(dlsym(handle, "openblas_set_num_threads"))) set(1);
      dlclose(handle);
    }
}

// CHOLMOD by itself on the ready matrix and right-hand sides, with the
// settings of our backend (AMD only, dense rows at 10, aggressive
// absorption, supernodal LL^T, single-threaded BLAS as our backend sets it).
inline Eigen::MatrixXd run_cholmod(const vlx_solver::CscMatrix& k, const Eigen::MatrixXd& rhs, FloorTimes& t) {
  cap_floor_threads();
  cholmod_common c;
  cholmod_l_start(&c);
  c.print = 0;
  c.useGPU = 0;
  c.nmethods = 1;
  c.method[0].ordering = CHOLMOD_AMD;
  c.method[0].prune_dense = 10.0;
  c.method[0].aggressive = 1;
  c.postorder = 1;
  c.supernodal = CHOLMOD_SUPERNODAL;
  c.final_asis = 1;
  c.final_ll = 0;
  c.dbound = 0.0;
  c.quick_return_if_not_posdef = 0;
  cholmod_sparse a;
  std::memset(&a, 0, sizeof a);
  a.nrow = k.rows();
  a.ncol = k.cols();
  a.nzmax = k.nnz();
  a.p = const_cast<uint64_t*>(k.col_ptr().data());
  a.i = const_cast<uint64_t*>(k.row_idx().data());
  a.x = const_cast<double*>(k.values().data());
  a.stype = -1;
  a.itype = CHOLMOD_LONG;
  a.xtype = CHOLMOD_REAL;
  a.dtype = CHOLMOD_DOUBLE;
  a.sorted = 1;
  a.packed = 1;
  cholmod_dense b;
  std::memset(&b, 0, sizeof b);
  b.nrow = static_cast<size_t>(rhs.rows());
  b.ncol = static_cast<size_t>(rhs.cols());
  b.d = b.nrow;
  b.nzmax = b.nrow * b.ncol;
  b.x = const_cast<double*>(rhs.data());
  b.xtype = CHOLMOD_REAL;
  b.dtype = CHOLMOD_DOUBLE;

  auto t0 = std::chrono::steady_clock::now();
  cholmod_factor* l = cholmod_l_analyze(&a, &c);
  t.analyze = floor_seconds_since(t0);
  if (l == nullptr) floor_fail("cholmod_l_analyze failed");
  t0 = std::chrono::steady_clock::now();
  if (!cholmod_l_factorize(&a, l, &c) || c.status != CHOLMOD_OK) floor_fail("cholmod_l_factorize failed");
  t.factorize = floor_seconds_since(t0);
  t0 = std::chrono::steady_clock::now();
  cholmod_dense* x = cholmod_l_solve(CHOLMOD_A, l, &b, &c);
  t.solve = floor_seconds_since(t0);
  if (x == nullptr) floor_fail("cholmod_l_solve failed");
  Eigen::MatrixXd out = Eigen::Map<const Eigen::MatrixXd>(static_cast<const double*>(x->x), rhs.rows(), rhs.cols());
  cholmod_l_free_dense(&x, &c);
  cholmod_l_free_factor(&l, &c);
  cholmod_l_finish(&c);
  return out;
}

}  // namespace bench
