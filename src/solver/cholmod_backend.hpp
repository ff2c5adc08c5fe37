// The CHOLMOD layer under the sparse solvers: a configured, quiet
// cholmod_common per call, non-owning views of our matrices, the backend
// halves of SymbolicStructure and of the factors.  Included by sources only.
#pragma once
#include <cholmod.h>

#include <mutex>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "solver/csc_matrix.hpp"
#include "solver/symbolic_structure.hpp"

namespace vlx_solver {

struct SymbolicStructure::Impl {
  cholmod_factor* factor = nullptr;  // symbolic only: ordering and structure
  uint64_t value_count = 0;
  // Analysed lower-triangle pattern, to hold later matrices to it.
  std::vector<uint64_t> lower_ptr;
  std::vector<uint64_t> lower_rows;
  ~Impl();
};

namespace detail {

// A numeric factor owned by LdltFactor or CholeskyFactor.
struct NumericFactor {
  cholmod_factor* factor = nullptr;
  NumericFactor() = default;
  NumericFactor(const NumericFactor&) = delete;
  NumericFactor& operator=(const NumericFactor&) = delete;
  ~NumericFactor();
};

// One cholmod_common for the duration of one operation on the calling
// thread, with AMD ordering (dense threshold 10, aggressive absorption),
// no regularisation and errors captured instead of printed.
class CholmodSession {
 public:
  explicit CholmodSession(SymbolicStructure::Layout layout);
  ~CholmodSession();
  CholmodSession(const CholmodSession&) = delete;
  CholmodSession& operator=(const CholmodSession&) = delete;

  cholmod_common* get() { return &common_; }
  int status() const { return common_.status; }
  // The library's account of the last failure (status and message).
  std::string failure_text() const;

 private:
  cholmod_common common_;
};

// The serial OpenBLAS keeps its work buffers without locks, so two threads
// inside it at once corrupt each other's results.  Every CHOLMOD call that
// reaches BLAS (the supernodal factorization and solves) holds this lock;
// the simplicial ones do not need it.  A thread with an ambient stop check
// waits for it in short steps and throws vlx_base::StopRequested when a stop
// is requested meanwhile (the lock may be held for long by a dense solve
// abandoned on Ctrl-C).
using BlasLock = std::unique_lock<std::timed_mutex>;
BlasLock lock_blas();

// A view of the matrix that CHOLMOD reads as symmetric, lower triangle only.
// The matrix must outlive the view; CHOLMOD does not write through it.
cholmod_sparse lower_symmetric_view(const CscMatrix& a);

// Lower-triangle pattern of a (diagonal included).
void lower_pattern(const CscMatrix& a, std::vector<uint64_t>& ptr, std::vector<uint64_t>& rows);

// True when the lower pattern of a lies within the analysed one.
bool pattern_within(const SymbolicStructure& s, const CscMatrix& a);

// Diagonal entries of a numeric factor, in elimination order (D for LDL^T,
// diag(L) for LL^T), whatever its layout.
std::vector<double> factor_diagonal(const cholmod_factor* l);

// Symbolic analysis of the lower pattern of the square matrix a in the
// session's layout; null on failure (the session tells why).
SharedStructure analyze(const CscMatrix& a, CholmodSession& session);

// Copies the symbolic structure into a fresh factor ready for numeric work.
// Returns null when the copy runs out of memory (session status says so).
cholmod_factor* copy_structure(const SymbolicStructure& s, CholmodSession& session);

// Overwrites each column of b with the solution of A x = b.
void solve_columns(const cholmod_factor* l, Eigen::Ref<Eigen::MatrixXd> b);
// Overwrites each column of b with L^-1 P b, l an LL^T factor of P A P^T;
// upper_solve_columns takes such columns to P^T L^-T b, the solution.
void lower_solve_columns(const cholmod_factor* l, Eigen::Ref<Eigen::MatrixXd> b);
void upper_solve_columns(const cholmod_factor* l, Eigen::Ref<Eigen::MatrixXd> b);

uint64_t factor_value_count(const cholmod_factor* l);

}  // namespace detail
}  // namespace vlx_solver
