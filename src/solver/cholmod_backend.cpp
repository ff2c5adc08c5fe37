// CHOLMOD sessions, matrix views and factor plumbing shared by the sparse
// solvers.
#include "solver/cholmod_backend.hpp"

#include <algorithm>
#include <dlfcn.h>
#include <sys/mman.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "base/panic.hpp"
#include "base/stop.hpp"
#include "text/format.hpp"

namespace vlx_solver {
namespace {

// CHOLMOD reports through a handler without a user pointer; each operation
// runs on one thread, so the thread's own slot collects its first message
// (CHOLMOD passes string literals).  The slots live in the thread's static
// block: a thread that first touches them when memory has run out must not
// need an allocation the C library cannot refuse without aborting.
__attribute__((tls_model("initial-exec"))) thread_local const char* tl_first_message = nullptr;

void quiet_handler(int /*status*/, const char* /*file*/, int /*line*/, const char* message) {
  if (tl_first_message == nullptr && message != nullptr) tl_first_message = message;
}

// The supernodal factor and its solves run through BLAS.  A threaded
// OpenBLAS would split that work over its own threads; the engine wants
// every factorisation on the calling thread, so its thread count is set to
// one before the first use.  Only this engine uses the system OpenBLAS in the
// process (numpy ships its own, under other symbol names).
void make_blas_sequential() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const char* lib : {"libopenblas.so.0", "libblas.so.3"}) {
      void* handle = dlopen(lib, RTLD_NOW | RTLD_NOLOAD);
      if (handle == nullptr) continue;
      using SetThreads = void (*)(int);
      if (auto set = reinterpret_cast<SetThreads>(dlsym(handle, "openblas_set_num_threads"))) {
        set(1);
      }
      dlclose(handle);
    }
  });
}

// CHOLMOD's supernodal numeric factorization opens OpenMP parallel regions
// of a fixed thread count: their threads would stay in the process and spin
// against the pool's workers.  Allowing no active parallel level makes every
// region run on the thread that opens it; the setting belongs to the thread,
// so each thread that opens a session sets its own (once), and other users of
// OpenMP in the process keep theirs.
void make_openmp_sequential() {
  using SetLevels = void (*)(int);
  static const SetLevels set = [] {
    SetLevels f = nullptr;
    if (void* handle = dlopen("libgomp.so.1", RTLD_NOW | RTLD_NOLOAD)) {
      f = reinterpret_cast<SetLevels>(dlsym(handle, "omp_set_max_active_levels"));
      dlclose(handle);  // still loaded: CHOLMOD needs it
    }
    return f;
  }();
  __attribute__((tls_model("initial-exec"))) static thread_local bool done = false;
  if (done) return;
  done = true;
  if (set) set(0);
}

const char* status_text(int status) {
  switch (status) {
    case CHOLMOD_NOT_INSTALLED: return "method not installed";
    case CHOLMOD_OUT_OF_MEMORY: return "out of memory";
    case CHOLMOD_TOO_LARGE: return "index overflow, problem too large";
    case CHOLMOD_INVALID: return "invalid input";
    case CHOLMOD_GPU_PROBLEM: return "GPU failure";
    case CHOLMOD_NOT_POSDEF: return "matrix not positive definite";
    case CHOLMOD_DSMALL: return "diagonal entry tiny";
    default: return "unknown failure";
  }
}

// Non-null pointer for empty arrays, which CHOLMOD rejects as missing.
SuiteSparse_long g_empty_index[1] = {0};
double g_empty_value[1] = {0.0};

void free_factor(cholmod_factor*& f) {
  if (f == nullptr) return;
  cholmod_common c;
  cholmod_l_start(&c);
  c.print = 0;
  cholmod_l_free_factor(&f, &c);
  cholmod_l_finish(&c);
}

}  // namespace

SymbolicStructure::Impl::~Impl() { free_factor(factor); }

namespace detail {

NumericFactor::~NumericFactor() { free_factor(factor); }

CholmodSession::CholmodSession(SymbolicStructure::Layout layout) {
  make_blas_sequential();
  make_openmp_sequential();
  tl_first_message = nullptr;
  cholmod_l_start(&common_);
  common_.print = 0;
  common_.try_catch = 0;
  common_.error_handler = quiet_handler;
  common_.useGPU = 0;
  common_.nmethods = 1;
  common_.method[0].ordering = CHOLMOD_AMD;
  common_.method[0].prune_dense = 10.0;
  common_.method[0].aggressive = 1;
  common_.postorder = 1;
  common_.supernodal =
      layout == SymbolicStructure::Layout::Supernodal ? CHOLMOD_SUPERNODAL : CHOLMOD_SIMPLICIAL;
  common_.final_asis = 1;
  common_.final_ll = 0;
  common_.dbound = 0.0;
  common_.quick_return_if_not_posdef = 0;
  // Columns of a simplicial factor get exactly their analysed length, so
  // the value count of a numeric factor is that of its structure.
  common_.grow2 = 0;
}

CholmodSession::~CholmodSession() { cholmod_l_finish(&common_); }

namespace {

// OpenBLAS takes its work buffer (about 128 MiB of address space) on the
// first call that needs one and keeps it for later calls; when that
// allocation fails it retries forever, so a solve near the memory limit
// would hang instead of failing.  The buffer is therefore taken here, by a
// 1x1 Cholesky through LAPACK, after checking that the address space for it
// is there (std::bad_alloc, a MemoryError in Python, when it is not).
// Called with the BLAS lock held; done once.
void reserve_blas_buffer() {
  static bool done = false;
  if (done) return;
  constexpr size_t kProbe = size_t(192) << 20;
  void* p = mmap(nullptr, kProbe, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  munmap(p, kProbe);
  using Potrf = void (*)(const char*, const int*, double*, const int*, int*);
  Potrf potrf = nullptr;
  for (const char* lib : {"liblapack.so.3", "libopenblas.so.0"}) {
    if (void* handle = dlopen(lib, RTLD_NOW | RTLD_NOLOAD)) {
      potrf = reinterpret_cast<Potrf>(dlsym(handle, "dpotrf_"));
      dlclose(handle);  // still loaded: CHOLMOD needs it
    }
    if (potrf) break;
  }
  if (potrf) {
    const int n = 1, lda = 1;
    int info = 0;
    double a = 4.0;
    potrf("L", &n, &a, &lda, &info);
  }
  done = true;
}

}  // namespace

BlasLock lock_blas() {
  // Never destroyed: an abandoned dense solve may still hold it at exit.
  static std::timed_mutex& m = *new std::timed_mutex;
  BlasLock lock(m, std::defer_lock);
  if (vlx_base::StopCheck* stop = vlx_base::ambient_stop_check) {
    while (!lock.try_lock_for(std::chrono::milliseconds(20)))
      if (stop->requested()) throw vlx_base::StopRequested{};
  } else {
    lock.lock();
  }
  reserve_blas_buffer();
  return lock;
}

std::string CholmodSession::failure_text() const {
  if (tl_first_message == nullptr) return status_text(common_.status);
  return vlx_text::format("{}: {}", status_text(common_.status), tl_first_message);
}

cholmod_sparse lower_symmetric_view(const CscMatrix& a) {
  cholmod_sparse v;
  std::memset(&v, 0, sizeof v);
  v.nrow = a.rows();
  v.ncol = a.cols();
  v.nzmax = a.nnz();
  // CHOLMOD's index type is signed; indices below 2^63 read the same.
  v.p = const_cast<uint64_t*>(a.col_ptr().data());
  v.i = a.nnz() > 0 ? static_cast<void*>(const_cast<uint64_t*>(a.row_idx().data()))
                    : static_cast<void*>(g_empty_index);
  v.x = a.nnz() > 0 ? static_cast<void*>(const_cast<double*>(a.values().data()))
                    : static_cast<void*>(g_empty_value);
  v.nz = nullptr;
  v.z = nullptr;
  v.stype = -1;
  v.itype = CHOLMOD_LONG;
  v.xtype = CHOLMOD_REAL;
  v.dtype = CHOLMOD_DOUBLE;
  v.sorted = 1;
  v.packed = 1;
  return v;
}

void lower_pattern(const CscMatrix& a, std::vector<uint64_t>& ptr, std::vector<uint64_t>& rows) {
  ptr.assign(a.cols() + 1, 0);
  rows.clear();
  for (uint64_t j = 0; j < a.cols(); ++j) {
    for (uint64_t p = a.col_ptr()[j]; p < a.col_ptr()[j + 1]; ++p) {
      if (a.row_idx()[p] >= j) rows.push_back(a.row_idx()[p]);
    }
    ptr[j + 1] = rows.size();
  }
}

bool pattern_within(const SymbolicStructure& s, const CscMatrix& a) {
  const auto& sp = s.impl().lower_ptr;
  const auto& sr = s.impl().lower_rows;
  if (a.cols() + 1 != sp.size()) return false;
  for (uint64_t j = 0; j < a.cols(); ++j) {
    uint64_t q = sp[j];
    for (uint64_t p = a.col_ptr()[j]; p < a.col_ptr()[j + 1]; ++p) {
      const uint64_t r = a.row_idx()[p];
      if (r < j) continue;
      while (q < sp[j + 1] && sr[q] < r) ++q;
      if (q == sp[j + 1] || sr[q] != r) return false;
    }
  }
  return true;
}

std::vector<double> factor_diagonal(const cholmod_factor* l) {
  const auto n = static_cast<size_t>(l->n);
  std::vector<double> d(n, 0.0);
  if (l->xtype == CHOLMOD_PATTERN) vlx_base::panic("diagonal of a symbolic factor");
  const auto* x = static_cast<const double*>(l->x);
  if (l->is_super) {
    const auto* super = static_cast<const SuiteSparse_long*>(l->super);
    const auto* pi = static_cast<const SuiteSparse_long*>(l->pi);
    const auto* px = static_cast<const SuiteSparse_long*>(l->px);
    for (size_t s = 0; s < l->nsuper; ++s) {
      const SuiteSparse_long k1 = super[s];
      const SuiteSparse_long k2 = super[s + 1];
      const SuiteSparse_long nsrow = pi[s + 1] - pi[s];
      for (SuiteSparse_long jj = 0; jj < k2 - k1; ++jj) {
        d[static_cast<size_t>(k1 + jj)] = x[px[s] + jj * nsrow + jj];
      }
    }
  } else {
    const auto* lp = static_cast<const SuiteSparse_long*>(l->p);
    for (size_t j = 0; j < n; ++j) d[j] = x[lp[j]];
  }
  return d;
}

SharedStructure analyze(const CscMatrix& a, CholmodSession& session) {
  cholmod_sparse view = lower_symmetric_view(a);
  auto impl = std::make_unique<SymbolicStructure::Impl>();
  impl->factor = cholmod_l_analyze(&view, session.get());
  if (impl->factor == nullptr && session.status() == CHOLMOD_OUT_OF_MEMORY) throw std::bad_alloc();
  if (impl->factor == nullptr) return nullptr;
  impl->value_count = factor_value_count(impl->factor);
  lower_pattern(a, impl->lower_ptr, impl->lower_rows);
  return std::make_shared<const SymbolicStructure>(std::move(impl));
}

cholmod_factor* copy_structure(const SymbolicStructure& s, CholmodSession& session) {
  return cholmod_l_copy_factor(s.impl().factor, session.get());
}

uint64_t factor_value_count(const cholmod_factor* l) {
  if (l->is_super) return l->xsize;
  if (l->xtype != CHOLMOD_PATTERN) return l->nzmax;
  const auto* cc = static_cast<const SuiteSparse_long*>(l->ColCount);
  uint64_t total = 0;
  for (size_t j = 0; j < l->n; ++j) total += static_cast<uint64_t>(cc[j]);
  return total;
}

namespace {

void check_rows(const cholmod_factor* l, const Eigen::Ref<Eigen::MatrixXd>& b) {
  if (static_cast<uint64_t>(b.rows()) != l->n) {
    vlx_base::panic(vlx_text::format("right-hand sides have {} rows, the factor {}", b.rows(),
                                     static_cast<uint64_t>(l->n)));
  }
}

// The columns go through in chunks of at most this many.
constexpr Eigen::Index kChunk = 256;

// CHOLMOD's view of `cols` columns of `rows` doubles, `stride` apart, at x.
cholmod_dense dense_view(double* x, size_t rows, size_t cols, size_t stride) {
  cholmod_dense view;
  std::memset(&view, 0, sizeof view);
  view.nrow = rows;
  view.ncol = cols;
  view.d = stride;
  view.nzmax = stride * cols;
  view.x = x;
  view.xtype = CHOLMOD_REAL;
  view.dtype = CHOLMOD_DOUBLE;
  return view;
}

// A simplicial factor: each column of b replaced by the solution of A x = b
// through cholmod_solve2, with one reused solution and workspace: CHOLMOD's
// solution and its workspace each take the size of the block they are
// given, which for a sweep of thousands of unit loads would be two more
// copies of the whole block.
void solve_simplicial(const cholmod_factor* l, Eigen::Ref<Eigen::MatrixXd> b) {
  CholmodSession session(SymbolicStructure::Layout::Simplicial);
  cholmod_dense* x = nullptr;
  cholmod_dense* y = nullptr;
  cholmod_dense* e = nullptr;
  auto release = [&] {
    cholmod_l_free_dense(&x, session.get());
    cholmod_l_free_dense(&y, session.get());
    cholmod_l_free_dense(&e, session.get());
  };
  for (Eigen::Index j0 = 0; j0 < b.cols(); j0 += kChunk) {
    const Eigen::Index cols = std::min<Eigen::Index>(kChunk, b.cols() - j0);
    cholmod_dense view = dense_view(b.col(j0).data(), static_cast<size_t>(b.rows()), static_cast<size_t>(cols),
                                    static_cast<size_t>(b.outerStride()));
    const int ok = cholmod_l_solve2(CHOLMOD_A, const_cast<cholmod_factor*>(l), &view, nullptr, &x, nullptr, &y, &e,
                                    session.get());
    if (!ok || x == nullptr) {
      const bool out_of_memory = session.status() == CHOLMOD_OUT_OF_MEMORY;
      release();
      if (out_of_memory) throw std::bad_alloc();
      vlx_base::panic(vlx_text::format("sparse triangular solve failed: {}", session.failure_text()));
    }
    const auto* xv = static_cast<const double*>(x->x);
    for (Eigen::Index j = 0; j < cols; ++j) {
      for (Eigen::Index i = 0; i < b.rows(); ++i) {
        b(i, j0 + j) = xv[static_cast<size_t>(j) * x->d + static_cast<size_t>(i)];
      }
    }
  }
  release();
}

// Which steps of a supernodal solve to take.
enum class Halves { Both, Lower, Upper };

// A supernodal L L^T factor: the columns of b solved where they stand, the
// steps cholmod_solve2 takes (put in elimination order, L\, L^T\, put back)
// without its copies of the block; the lower half alone leaves the columns
// in elimination order, the upper half alone takes them so.
void solve_supernodal(const cholmod_factor* l, Eigen::Ref<Eigen::MatrixXd> b, Halves halves) {
  CholmodSession session(SymbolicStructure::Layout::Simplicial);
  const size_t n = static_cast<size_t>(b.rows());
  const auto* perm = static_cast<const SuiteSparse_long*>(l->Perm);
  std::vector<double> column(perm ? n : 0);
  std::vector<double> work;
  for (Eigen::Index j0 = 0; j0 < b.cols(); j0 += kChunk) {
    const Eigen::Index cols = std::min<Eigen::Index>(kChunk, b.cols() - j0);
    if (perm && halves != Halves::Upper)
      for (Eigen::Index j = 0; j < cols; ++j) {
        double* c = b.col(j0 + j).data();
        for (size_t k = 0; k < n; ++k) column[k] = c[perm[k]];
        std::copy(column.begin(), column.end(), c);
      }
    cholmod_dense view =
        dense_view(b.col(j0).data(), n, static_cast<size_t>(cols), static_cast<size_t>(b.outerStride()));
    work.assign(static_cast<size_t>(cols) * std::max<size_t>(1, l->maxesize), 0.0);
    cholmod_dense e = dense_view(work.data(), work.size(), 1, work.size());
    auto* f = const_cast<cholmod_factor*>(l);
    int ok = 1;
    {
      BlasLock blas = lock_blas();
      if (halves != Halves::Upper) ok = cholmod_l_super_lsolve(f, &view, &e, session.get());
      if (ok && halves != Halves::Lower) ok = cholmod_l_super_ltsolve(f, &view, &e, session.get());
    }
    if (!ok) vlx_base::panic(vlx_text::format("sparse triangular solve failed: {}", session.failure_text()));
    if (perm && halves != Halves::Lower)
      for (Eigen::Index j = 0; j < cols; ++j) {
        double* c = b.col(j0 + j).data();
        for (size_t k = 0; k < n; ++k) column[perm[k]] = c[k];
        std::copy(column.begin(), column.end(), c);
      }
  }
}

}  // namespace

void solve_columns(const cholmod_factor* l, Eigen::Ref<Eigen::MatrixXd> b) {
  check_rows(l, b);
  if (b.rows() == 0 || b.cols() == 0) return;
  if (l->is_super)
    solve_supernodal(l, b, Halves::Both);
  else
    solve_simplicial(l, b);
}

void lower_solve_columns(const cholmod_factor* l, Eigen::Ref<Eigen::MatrixXd> b) {
  check_rows(l, b);
  if (!l->is_super || !l->is_ll) vlx_base::panic("half a solve needs a supernodal L L^T factor");
  if (b.rows() == 0 || b.cols() == 0) return;
  solve_supernodal(l, b, Halves::Lower);
}

void upper_solve_columns(const cholmod_factor* l, Eigen::Ref<Eigen::MatrixXd> b) {
  check_rows(l, b);
  if (!l->is_super || !l->is_ll) vlx_base::panic("half a solve needs a supernodal L L^T factor");
  if (b.rows() == 0 || b.cols() == 0) return;
  solve_supernodal(l, b, Halves::Upper);
}

}  // namespace detail

}  // namespace vlx_solver
