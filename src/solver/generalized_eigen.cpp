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
// The steps of that driver's values-only path, and the routines that form
// selected eigenvectors of its tridiagonal form.  The trailing size_t are the
// lengths of the character arguments.
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, size_t);
void dsygst_(const int* itype, const char* uplo, const int* n, double* a, const int* lda, const double* b,
             const int* ldb, int* info, size_t);
double dlansy_(const char* norm, const char* uplo, const int* n, const double* a, const int* lda, double* work, size_t,
               size_t);
double dlamch_(const char* cmach, size_t);
void dlascl_(const char* type, const int* kl, const int* ku, const double* cfrom, const double* cto, const int* m,
             const int* n, double* a, const int* lda, int* info, size_t);
void dsytrd_(const char* uplo, const int* n, double* a, const int* lda, double* d, double* e, double* tau,
             double* work, const int* lwork, int* info, size_t);
void dsterf_(const int* n, double* d, double* e, int* info);
void dstebz_(const char* range, const char* order, const int* n, const double* vl, const double* vu, const int* il,
             const int* iu, const double* abstol, const double* d, const double* e, int* m, int* nsplit, double* w,
             int* iblock, int* isplit, double* work, int* iwork, int* info, size_t, size_t);
void dstein_(const int* n, const double* d, const double* e, const int* m, const double* w, const int* iblock,
             const int* isplit, double* z, const int* ldz, double* work, int* iwork, int* ifail, int* info);
void dormtr_(const char* side, const char* uplo, const char* trans, const int* m, const int* n, const double* a,
             const int* lda, const double* tau, double* c, const int* ldc, double* work, const int* lwork, int* info,
             size_t, size_t, size_t);
void dtrtrs_(const char* uplo, const char* trans, const char* diag, const int* n, const int* nrhs, const double* a,
             const int* lda, double* b, const int* ldb, int* info, size_t, size_t, size_t);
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

namespace {

// The values-only path of dsygvd step by step (Cholesky factor of B, the
// reduction to standard form, the scaling and tridiagonal reduction of
// dsyevd, then the root-free QR of dsterf on copies), with the workspace
// that driver hands on: the tridiagonal reduction runs unblocked, as there,
// and the values keep its bits.  The reflectors and the factor stay in a and
// b.  False where the driver fails.
bool reduce_pair(Eigen::MatrixXd& a, Eigen::MatrixXd& b, std::vector<double>& d, std::vector<double>& e,
                 std::vector<double>& tau, std::vector<double>& w, double& sigma, const std::atomic<bool>* abandoned) {
  if (a.rows() > static_cast<Eigen::Index>(INT32_MAX)) vlx_base::panic("dense eigenproblem too large for LAPACK");
  const int n = static_cast<int>(a.rows());
  const int itype = 1, one_work = 1;
  const char lower = 'L';
  int info = 0;
  auto blas = detail::lock_blas();
  if (abandoned && abandoned->load()) return false;
  dpotrf_(&lower, &n, b.data(), &n, &info, 1);
  if (info != 0) return false;
  dsygst_(&itype, &lower, &n, a.data(), &n, b.data(), &n, &info, 1);
  if (info != 0) return false;
  d.assign(static_cast<size_t>(n), 0.0);
  e.assign(static_cast<size_t>(std::max(n - 1, 1)), 0.0);
  tau.assign(static_cast<size_t>(std::max(n - 1, 1)), 0.0);
  if (n == 1) {
    d[0] = a(0, 0);
    w = d;
    return true;
  }
  const char max_norm = 'M';
  std::vector<double> scratch(static_cast<size_t>(n));
  const double anrm = dlansy_(&max_norm, &lower, &n, a.data(), &n, scratch.data(), 1, 1);
  const double smlnum = dlamch_("S", 1) / dlamch_("P", 1);
  const double rmin = std::sqrt(smlnum), rmax = std::sqrt(1.0 / smlnum);
  sigma = 1.0;
  const bool scaled = (anrm > 0.0 && anrm < rmin) || anrm > rmax;
  if (scaled) {
    sigma = anrm < rmin ? rmin / anrm : rmax / anrm;
    const int zero = 0;
    const double unit = 1.0;
    dlascl_(&lower, &zero, &zero, &unit, &sigma, &n, &n, a.data(), &n, &info, 1);
  }
  double work = 0.0;
  dsytrd_(&lower, &n, a.data(), &n, d.data(), e.data(), tau.data(), &work, &one_work, &info, 1);
  if (info != 0) return false;
  w = d;
  std::vector<double> off = e;
  dsterf_(&n, w.data(), off.data(), &info);
  if (info != 0) return false;
  if (scaled) {
    const double back = 1.0 / sigma;
    for (double& x : w) x *= back;
  }
  return true;
}

}  // namespace

std::optional<ReducedPencil> ReducedPencil::reduce(Eigen::MatrixXd a, Eigen::MatrixXd b, vlx_base::StopCheck& stop) {
  ReducedPencil out;
  if (a.rows() == 0) return out;
  require_shapes(a, b);
  if (!lower_finite(b) || !lower_finite(a)) return std::nullopt;
  const Eigen::Index n = a.rows();
  auto work = [a = std::move(a), b = std::move(b)](const std::atomic<bool>& abandoned) mutable {
    std::optional<ReducedPencil> r(std::in_place);
    if (!reduce_pair(a, b, r->diagonal_, r->off_, r->tau_, r->values_, r->scale_, &abandoned))
      return std::optional<ReducedPencil>{};
    r->reflectors_ = std::move(a);
    r->factor_ = std::move(b);
    return r;
  };
  std::optional<std::optional<ReducedPencil>> solved;
  if (&stop == &vlx_base::StopCheck::never() || n < kThreadedOrder) {
    const std::atomic<bool> kept{false};
    solved.emplace(work(kept));
  } else {
    solved = run_abandonable<std::optional<ReducedPencil>>(stop, std::move(work));
  }
  if (!solved) return std::nullopt;
  return std::move(*solved);
}

std::optional<Eigen::MatrixXd> ReducedPencil::vectors(size_t from, size_t to) const {
  const int n = static_cast<int>(values_.size());
  to = std::min(to, values_.size());
  if (from >= to) return Eigen::MatrixXd(n, 0);
  const int il = static_cast<int>(from) + 1, iu = static_cast<int>(to);
  const double unused = 0.0;
  const double abstol = 2.0 * dlamch_("S", 1);
  int found = 0, nsplit = 0, info = 0;
  std::vector<double> w(static_cast<size_t>(n)), work(static_cast<size_t>(5 * n));
  std::vector<int> iblock(static_cast<size_t>(n)), isplit(static_cast<size_t>(n)), iwork(static_cast<size_t>(3 * n));
  // Where the tridiagonal form does not split (bisection's own test), the
  // inverse iteration starts from the values at hand, in the tridiagonal's
  // scale; where it splits, bisection gives each block's values.
  const double ulp = dlamch_("P", 1), safe_min = dlamch_("S", 1);
  bool splits = false;
  for (int j = 1; j < n && !splits; ++j) {
    const double e2 = off_[static_cast<size_t>(j - 1)] * off_[static_cast<size_t>(j - 1)];
    splits = std::abs(diagonal_[static_cast<size_t>(j)] * diagonal_[static_cast<size_t>(j - 1)]) * ulp * ulp +
                 safe_min > e2;
  }
  auto blas = detail::lock_blas();
  if (splits) {
    dstebz_("I", "B", &n, &unused, &unused, &il, &iu, &abstol, diagonal_.data(), off_.data(), &found, &nsplit,
            w.data(), iblock.data(), isplit.data(), work.data(), iwork.data(), &info, 1, 1);
    if (info != 0 || found != iu - il + 1) return std::nullopt;
  } else {
    found = iu - il + 1;
    for (int j = 0; j < found; ++j) {
      w[static_cast<size_t>(j)] = values_[from + static_cast<size_t>(j)] * scale_;
      iblock[static_cast<size_t>(j)] = 1;
    }
    isplit[0] = n;
  }
  Eigen::MatrixXd z(n, found);
  std::vector<int> ifail(static_cast<size_t>(found));
  dstein_(&n, diagonal_.data(), off_.data(), &found, w.data(), iblock.data(), isplit.data(), z.data(), &n, work.data(),
          iwork.data(), ifail.data(), &info);
  if (info != 0) return std::nullopt;
  // Bisection gives them block by block: ascending, as the values are.
  std::vector<int> order(static_cast<size_t>(found));
  for (int j = 0; j < found; ++j) order[static_cast<size_t>(j)] = j;
  std::stable_sort(order.begin(), order.end(),
                   [&](int x, int y) { return w[static_cast<size_t>(x)] < w[static_cast<size_t>(y)]; });
  Eigen::MatrixXd sorted(n, found);
  for (int j = 0; j < found; ++j) sorted.col(j) = z.col(order[static_cast<size_t>(j)]);
  int lwork = -1;
  double query = 0.0;
  dormtr_("L", "L", "N", &n, &found, reflectors_.data(), &n, tau_.data(), sorted.data(), &n, &query, &lwork, &info, 1,
          1, 1);
  if (info != 0) return std::nullopt;
  lwork = std::max(1, static_cast<int>(query));
  std::vector<double> mwork(static_cast<size_t>(lwork));
  dormtr_("L", "L", "N", &n, &found, reflectors_.data(), &n, tau_.data(), sorted.data(), &n, mwork.data(), &lwork,
          &info, 1, 1, 1);
  if (info != 0) return std::nullopt;
  // x = L^-T y: B-orthonormal where y is orthonormal.
  dtrtrs_("L", "T", "N", &n, &found, factor_.data(), &n, sorted.data(), &n, &info, 1, 1, 1);
  if (info != 0) return std::nullopt;
  return sorted;
}

}  // namespace vlx_solver
