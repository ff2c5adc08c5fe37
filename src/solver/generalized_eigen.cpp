// LAPACK's divide-and-conquer driver dsygvd: Cholesky factor of B, reduction
// to the standard problem and back-transformation, all blocked, on the
// serial BLAS the module links (so the same bits for any worker count).
#include "solver/generalized_eigen.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "base/panic.hpp"
#include "solver/cholmod_backend.hpp"
#include "text/format.hpp"

extern "C" {
void dsygvd_(const int* itype, const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* b,
             const int* ldb, double* w, double* work, const int* lwork, int* iwork, const int* liwork, int* info);
}

namespace vlx_solver {
namespace {

void require_shapes(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) {
  const Eigen::Index n = a.rows();
  if (a.cols() != n || b.rows() != n || b.cols() != n) {
    vlx_base::panic(vlx_text::format("generalized eigenproblem of a {} x {} and a {} x {} matrix",
                                     a.rows(), a.cols(), b.rows(), b.cols()));
  }
}

// Whether the lower triangle (the part the driver reads) is finite.
bool lower_finite(const Eigen::MatrixXd& m) {
  for (Eigen::Index j = 0; j < m.cols(); ++j)
    for (Eigen::Index i = j; i < m.rows(); ++i)
      if (!std::isfinite(m(i, j))) return false;
  return true;
}

// Eigenvalues ascending into w; with vectors, a holds them on return (B-
// orthonormal columns).  False when B is not positive definite or the
// decomposition does not converge.
bool sygvd(bool vectors, Eigen::MatrixXd& a, Eigen::MatrixXd& b, std::vector<double>& w,
           const std::atomic<bool>* abandoned = nullptr) {
  if (a.rows() > static_cast<Eigen::Index>(INT32_MAX)) vlx_base::panic("dense eigenproblem too large for LAPACK");
  const int n = static_cast<int>(a.rows());
  const int itype = 1;
  const char jobz = vectors ? 'V' : 'N';
  const char uplo = 'L';
  w.assign(static_cast<size_t>(n), 0.0);
  int info = 0;
  // The serial OpenBLAS under LAPACK is not safe for two threads at once.
  auto blas = detail::lock_blas();
  // A solve abandoned while it waited for the lock has nobody to answer.
  if (abandoned && abandoned->load()) return false;
  int lwork = -1, liwork = -1, iwork_query = 0;
  double work_query = 0.0;
  dsygvd_(&itype, &jobz, &uplo, &n, a.data(), &n, b.data(), &n, w.data(), &work_query, &lwork, &iwork_query, &liwork,
          &info);
  if (info != 0) return false;
  lwork = static_cast<int>(work_query);
  liwork = iwork_query;
  std::vector<double> work(static_cast<size_t>(std::max(lwork, 1)));
  std::vector<int> iwork(static_cast<size_t>(std::max(liwork, 1)));
  dsygvd_(&itype, &jobz, &uplo, &n, a.data(), &n, b.data(), &n, w.data(), work.data(), &lwork, iwork.data(), &liwork,
          &info);
  return info == 0;
}

// Below this order a solve takes well under a second: it runs inline.
constexpr Eigen::Index kThreadedOrder = 256;

// The solves running on threads of their own, abandoned or not.  The process
// waits for them at exit: the BLAS library frees its buffers at exit, under
// a solve still running in them.  Never destroyed, for the same reason.
struct Running {
  std::mutex m;
  std::condition_variable cv;
  size_t n = 0;
  bool hooked = false;
};

Running& running() {
  static Running& r = *new Running;
  return r;
}

void wait_for_running_solves() {
  Running& r = running();
  std::unique_lock<std::mutex> lock(r.m);
  r.cv.wait(lock, [&] { return r.n == 0; });
}

// Runs `work` (which owns its data) on a thread of its own and waits, asking
// `stop` between short waits.  None when a stop was requested: the thread is
// left to finish and drop its result (or to give up, if it still waits for
// the BLAS lock).  An exception of the work (memory) is rethrown here.
template <class T, class Work>
std::optional<T> run_abandonable(vlx_base::StopCheck& stop, Work work) {
  struct Shared {
    std::atomic<bool> abandoned{false};
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::optional<T> result;
    std::exception_ptr error;
  };
  auto shared = std::make_shared<Shared>();
  {
    Running& live = running();
    std::lock_guard<std::mutex> lock(live.m);
    // Registered after the BLAS library's own exit handler, so run before it.
    if (!live.hooked) live.hooked = std::atexit(wait_for_running_solves) == 0;
    ++live.n;
  }
  std::thread([shared, work = std::move(work)]() mutable {
    std::optional<T> r;
    std::exception_ptr e;
    try {
      r.emplace(work(shared->abandoned));
    } catch (...) {
      e = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(shared->m);
      shared->result = std::move(r);
      shared->error = e;
      shared->done = true;
    }
    shared->cv.notify_one();
    Running& live = running();
    {
      std::lock_guard<std::mutex> lock(live.m);
      --live.n;
    }
    live.cv.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(shared->m);
  while (!shared->done) {
    if (shared->cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return shared->done; })) break;
    lock.unlock();
    const bool asked = stop.requested();
    lock.lock();
    if (asked && !shared->done) {
      shared->abandoned.store(true);
      return std::nullopt;
    }
  }
  if (shared->error) std::rethrow_exception(shared->error);
  return std::move(shared->result);
}

// The solve of the pair, inline or abandonable: values, and vectors in `a`.
struct Solved {
  std::vector<double> w;
  Eigen::MatrixXd a;
  bool ok = false;
};

std::optional<Solved> solve_pair(bool vectors, Eigen::MatrixXd a, Eigen::MatrixXd b, vlx_base::StopCheck& stop) {
  const Eigen::Index n = a.rows();
  auto work = [vectors, a = std::move(a), b = std::move(b)](const std::atomic<bool>& abandoned) mutable {
    Solved s;
    s.ok = sygvd(vectors, a, b, s.w, &abandoned);
    b.resize(0, 0);
    if (vectors) s.a = std::move(a);
    return s;
  };
  if (&stop == &vlx_base::StopCheck::never() || n < kThreadedOrder) {
    const std::atomic<bool> kept{false};
    return work(kept);
  }
  return run_abandonable<Solved>(stop, std::move(work));
}

}  // namespace

std::optional<EigenSolution> generalized_eigen_sym(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b,
                                                   vlx_base::StopCheck& stop) {
  auto cols = generalized_eigen_sym_in_place(a, b, stop);
  if (!cols) return std::nullopt;
  EigenSolution sol;
  sol.values = std::move(cols->values);
  const Eigen::MatrixXd& z = cols->vectors;
  const Eigen::Index n = z.rows();
  sol.vectors.reserve(static_cast<size_t>(n));
  for (Eigen::Index k = 0; k < n; ++k) sol.vectors.emplace_back(z.col(k).data(), z.col(k).data() + n);
  return sol;
}

std::optional<EigenColumns> generalized_eigen_sym_in_place(Eigen::MatrixXd a, Eigen::MatrixXd b,
                                                           vlx_base::StopCheck& stop) {
  if (a.rows() == 0) return EigenColumns{};
  require_shapes(a, b);
  if (!lower_finite(b) || !lower_finite(a)) return std::nullopt;
  auto solved = solve_pair(true, std::move(a), std::move(b), stop);
  if (!solved || !solved->ok) return std::nullopt;
  EigenColumns sol;
  sol.values = std::move(solved->w);
  sol.vectors = std::move(solved->a);
  return sol;
}

std::optional<std::vector<double>> generalized_eigenvalues_sym(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b,
                                                               vlx_base::StopCheck& stop) {
  return generalized_eigenvalues_sym_in_place(a, b, stop);
}

std::optional<std::vector<double>> generalized_eigenvalues_sym_in_place(Eigen::MatrixXd a, Eigen::MatrixXd b,
                                                                        vlx_base::StopCheck& stop) {
  if (a.rows() == 0) return std::vector<double>{};
  require_shapes(a, b);
  if (!lower_finite(b) || !lower_finite(a)) return std::nullopt;
  auto solved = solve_pair(false, std::move(a), std::move(b), stop);
  if (!solved || !solved->ok) return std::nullopt;
  return std::move(solved->w);
}

}  // namespace vlx_solver
