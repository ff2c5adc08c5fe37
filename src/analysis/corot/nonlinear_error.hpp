// NonlinearError: why a co-rotational analysis was refused or failed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/analysis_error.hpp"
#include "analysis/corot/corot_invalid.hpp"
#include "model/model.hpp"

namespace vlx_analysis::corot {

class NonlinearError {
 public:
  // Kind order is part of the interface.  Interrupted is the caller's own
  // stop request (an interrupt between Newton iterations), never a fault of
  // the model.
  enum class Kind : uint8_t {
    BadOptions,
    CaseCount,
    VarSection,
    Cables,
    NonRigidSupport,
    LoadClass,
    FreeNode,
    Element,
    Analysis,
    NotConverged,
    Interrupted,
  };

  static NonlinearError bad_options(std::string text);
  static NonlinearError case_count(uint64_t count);
  static NonlinearError var_section(vlx_model::Id bar);
  static NonlinearError cables();
  static NonlinearError non_rigid_support(vlx_model::Id node, std::string kind_text);
  static NonlinearError load_class(std::string class_text);
  static NonlinearError free_node(vlx_model::Id node, uint64_t component);
  static NonlinearError element(vlx_model::Id bar, CorotInvalid failure);
  static NonlinearError analysis(AnalysisError error);
  // The residual test failed: its value and bound.
  static NonlinearError not_converged(std::vector<double> trace, uint64_t substep, uint64_t substeps,
                                     uint64_t iterations, double residual, double tol);
  // The residual met its bound but the Newton energy |du . r| did not.
  static NonlinearError energy_not_converged(std::vector<double> trace, uint64_t substep, uint64_t substeps,
                                            uint64_t iterations, double residual, double tol, double energy,
                                            double energy_tol);
  static NonlinearError interrupted();

  Kind kind() const { return kind_; }
  // The residual trace collected up to a NotConverged failure; empty otherwise.
  const std::vector<double>& trace() const { return trace_; }
  const AnalysisError* analysis_error() const { return analysis_.empty() ? nullptr : &analysis_.front(); }

  // The display text (the trace is not printed).
  std::string message() const;

 private:
  explicit NonlinearError(Kind k) : kind_(k) {}

  Kind kind_;
  int64_t id_ = 0;
  uint64_t u0_ = 0, u1_ = 0, u2_ = 0;
  double x0_ = 0.0, x1_ = 0.0, x2_ = 0.0, x3_ = 0.0;
  bool energy_ = false;  // NotConverged: the energy test failed, not the residual one
  std::string text_;
  CorotInvalid invalid_;
  std::vector<AnalysisError> analysis_;  // one entry for kind Analysis
  std::vector<double> trace_;
};

}  // namespace vlx_analysis::corot
