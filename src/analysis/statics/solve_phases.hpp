// Wall-clock seconds of each stage of one static solve, filled when a
// caller asks for them (the benchmarks); the solve itself never reads them.
#pragma once
#include <chrono>

namespace vlx_analysis::statics {

struct SolvePhases {
  double validation = 0.0;
  double dof_map = 0.0;
  double bar_records = 0.0;  // node rotations, bar records, support springs
  double assembly = 0.0;     // the sparse stiffness
  double ordering = 0.0;     // fill-reducing ordering and symbolic analysis
  double factor = 0.0;       // numeric factorisation
  double condition = 0.0;    // whether K's condition may cost the solutions digits
  double loads = 0.0;        // every case's right-hand side
  double solve = 0.0;        // the multi-column solve
  double residual_gate = 0.0;
  double recovery = 0.0;     // full displacements, bar end forces, reactions
  double result_store = 0.0; // the results record and its indexes

  double total() const {
    return validation + dof_map + bar_records + assembly + ordering + factor + condition + loads + solve +
           residual_gate + recovery + result_store;
  }
};

// Adds the time since the last mark to a phase; does nothing without a record.
class PhaseClock {
 public:
  explicit PhaseClock(SolvePhases* phases) : phases_(phases) {
    if (phases_) last_ = std::chrono::steady_clock::now();
  }
  void mark(double SolvePhases::*phase) {
    if (!phases_) return;
    const auto now = std::chrono::steady_clock::now();
    phases_->*phase += std::chrono::duration<double>(now - last_).count();
    last_ = now;
  }

 private:
  SolvePhases* phases_;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace vlx_analysis::statics
