// The material-nonlinear static solve: up-front checks, the fixed tangent
// pattern, the substepped full Newton iteration and its watch, and the
// recovery of displacements, reactions, basic forces and station states.
#include "fiber/matnl.hpp"

#include <Eigen/Core>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "analysis/loose_motion.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/load_vectors.hpp"
#include "assembly/node_rotations.hpp"
#include "assembly/sparse_build.hpp"
#include "base/panic.hpp"
#include "model/validate.hpp"
#include "pool/pool.hpp"
#include "solver/reusable_ldlt.hpp"
#include "text/format.hpp"

namespace vlx_fiber::matnl {

using vlx_base::Err;
using Error = MaterialNlError;
using Kind = MaterialNlError::Kind;

namespace {

Error make(Kind k, std::string text = {}, int64_t id = 0, uint64_t count = 0) {
  Error e;
  e.kind = k;
  e.text = std::move(text);
  e.id = id;
  e.count = count;
  return e;
}

// The wrapped error goes into a vector, and message() reads its front element.
Error analysis(vlx_analysis::AnalysisError a) {
  Error e;
  e.kind = Kind::Analysis;
  e.analysis.push_back(std::move(a));
  return e;
}

Error element(int64_t bar, frame::FrameElemError fe) {
  Error e;
  e.kind = Kind::Element;
  e.id = bar;
  e.element = std::move(fe);
  return e;
}

// Returns the first fault found, in a fixed order. It runs before the model is validated, so it
// reads the raw records and looks ids up itself. The count of load cases has to be checked before
// the load loops below, which index load_cases[0] without a test.
std::optional<Error> check_up_front(const vlx_model::Model& model, const std::vector<FiberBarSpec>& specs,
                                    const MatNlOptions& o) {
  if (o.max_iterations < 1) return make(Kind::BadOptions, "max_iterations must be >= 1");
  if (o.substeps < 1) return make(Kind::BadOptions, "substeps must be >= 1");
  if (o.max_backtracks < 1) return make(Kind::BadOptions, "max_backtracks must be >= 1");
  if (!(std::isfinite(o.tol_rel) && o.tol_rel > 0.0)) return make(Kind::BadOptions, "tol_rel must be finite and > 0");
  if (!(std::isfinite(o.tol_abs) && o.tol_abs >= 0.0))
    return make(Kind::BadOptions, "tol_abs must be finite and >= 0");
  if (o.corotational) return make(Kind::Corotational);
  if (o.phasing) return make(Kind::Phasing);
  if (model.load_cases.size() != 1) return make(Kind::CaseCount, {}, 0, model.load_cases.size());
  if (!model.cable_elements.empty()) return make(Kind::Cables);

  std::unordered_set<int64_t> bar_ids, seen;
  for (const auto& b : model.bars) bar_ids.insert(b.id);
  for (const auto& s : specs) {
    if (!bar_ids.count(s.bar)) return make(Kind::UnknownBar, {}, s.bar);
    if (!seen.insert(s.bar).second) return make(Kind::TwoSpecs, {}, s.bar);
  }
  // seen now holds exactly the bars that carry a fibre spec. Bars without one are skipped, so
  // releases, offsets, soil and variable sections stay allowed on linear bars.
  for (const auto& b : model.bars) {
    if (!seen.count(b.id)) continue;
    const auto& r = b.releases;
    const auto feature = [&](const char* f) { return make(Kind::UnsupportedBarFeature, f, b.id); };
    if (r.ry_or || r.rz_or || r.ry_ex || r.rz_ex) return feature("ART end releases");
    if (b.ecc_or || b.ecc_ex) return feature("EXC eccentric offsets");
    if (b.soil || !b.soil_zones.empty()) return feature("Winkler soil");
    for (const auto& s : model.sections)
      if (s.id == b.section) {
        if (!std::holds_alternative<vlx_model::SectionConstant>(s.kind)) return feature("variable (VAR) section");
        break;
      }
  }
  for (const auto& s : model.supports) {
    const auto reject = [&](const char* k) { return make(Kind::NonRigidSupport, k, s.node); };
    if (std::holds_alternative<vlx_model::SupportElasticDiag>(s.kind)) return reject("elastic (diagonal) support");
    if (std::holds_alternative<vlx_model::SupportUnilateral>(s.kind)) return reject("DECOL unilateral support");
    if (std::holds_alternative<vlx_model::SupportElasticFull>(s.kind)) return reject("coupled elastic support");
    // Written as a negated equality so that a NaN angle is refused too; an angle of exactly 0
    // passes as no rotation.
    if (s.rot_alpha && !(*s.rot_alpha == 0.0)) return reject("ROT support frame (rot_alpha)");
  }
  for (const auto& l : model.load_cases[0].loads)
    if (!std::holds_alternative<vlx_model::NodalForce>(l))
      return make(Kind::LoadClass, std::string(vlx_model::load_class_name(l)));
  // A load that is not a number would only show as a residual that never
  // falls.
  const auto& loads = model.load_cases[0].loads;
  // std::get cannot throw here, because the loop above has already refused every load that is not
  // a nodal force. The error carries the load's index in count and the offending component in
  // text.
  for (size_t i = 0; i < loads.size(); ++i) {
    const auto& f = std::get<vlx_model::NodalForce>(loads[i]);
    const double v[6] = {f.fx, f.fy, f.fz, f.mx, f.my, f.mz};
    const char* names[6] = {"fx", "fy", "fz", "mx", "my", "mz"};
    for (int c = 0; c < 6; ++c)
      if (!std::isfinite(v[c]))
        return make(Kind::NonFiniteLoad, vlx_text::format("{} = {}", names[c], v[c]), f.node, i);
  }
  return std::nullopt;
}

Mat3 to_mat3(const vlx_elements::Mat3& m) {
  Mat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i * 3 + j] = m(i, j);
  return r;
}

// Ties one entry (i, j) of a bar's 12x12 global stiffness to the triplet that carries it, so the
// triplet values can be rewritten at each iteration without renumbering.
struct Slot {
  size_t triplet;
  int i, j;
};

// One bar in one of two forms. With fiber set, r and l turn its displacements into basic
// deformations and its stiffness comes from the current state; without it, only k_linear is used,
// and r and l keep their zero defaults. Code that divides by l must therefore be reached by fibre
// bars only.
struct Bar {
  int64_t id = 0;
  size_t n1 = 0, n2 = 0;
  std::optional<frame::FiberFrameElement> fiber;
  Mat3 r{};
  double l = 0.0;
  Mat12 k_linear{};  // global, linear bars only
  std::vector<Slot> slots;
};

// The tangent's compressed pattern, fixed for the whole solve: found once
// by the sparse builder, then every later tangent is written straight into
// it.  Each place takes the first triplet that lands there and adds the
// others in triplet order, as the builder sums them, so the matrix is the
// builder's bit for bit.
struct FixedPattern {
  uint64_t n = 0;
  std::vector<uint64_t> col_ptr, row_idx;
  std::vector<size_t> place;  // per triplet
  std::vector<char> opens;    // per triplet: the first at its place

  // Finds each triplet's place by a binary search in its column, so the row indices of a column
  // must be ascending and must contain every triplet's row. The places are tied to triplet
  // positions: the list may change its values later, but not its length, order or coordinates.
  FixedPattern(const vlx_solver::CscMatrix& a, const std::vector<vlx_solver::Triplet>& triplets)
      : n(a.rows()), col_ptr(a.col_ptr()), row_idx(a.row_idx()) {
    place.reserve(triplets.size());
    opens.reserve(triplets.size());
    std::vector<char> taken(row_idx.size(), 0);
    for (const auto& t : triplets) {
      const auto first = row_idx.begin() + static_cast<std::ptrdiff_t>(col_ptr[t.col]);
      const auto last = row_idx.begin() + static_cast<std::ptrdiff_t>(col_ptr[t.col + 1]);
      const size_t at = static_cast<size_t>(std::lower_bound(first, last, t.row) - row_idx.begin());
      place.push_back(at);
      opens.push_back(taken[at] ? 0 : 1);
      taken[at] = 1;
    }
  }

  vlx_solver::CscMatrix matrix(const std::vector<vlx_solver::Triplet>& triplets) const {
    std::vector<double> values(row_idx.size());
    for (size_t k = 0; k < triplets.size(); ++k) {
      // The first triplet assigns instead of adding to the initial zero, which also keeps a
      // negative zero as it is. Values 3 and 4 landing on the same place give 3, then 7.
      if (opens[k]) values[place[k]] = triplets[k].value;
      else values[place[k]] += triplets[k].value;
    }
    return vlx_solver::CscMatrix::from_parts(n, n, col_ptr, row_idx, std::move(values));
  }
};

// The twelve global end displacements of a bar from the full vector.
std::array<double, 12> end_values(const std::vector<double>& full, const Bar& b) {
  std::array<double, 12> d{};
  for (int k = 0; k < 6; ++k) {
    d[k] = full[6 * b.n1 + k];
    d[6 + k] = full[6 * b.n2 + k];
  }
  return d;
}

// v = Gamma (R d) per 3-vector.
frame::Vec6 basic_deformations(const Bar& b, const std::array<double, 12>& dg) {
  // Each block of three components (translations and rotations of either end) is turned to the bar
  // axes by r before the differences are taken.
  std::array<double, 12> d{};
  for (int blk = 0; blk < 4; ++blk)
    for (int i = 0; i < 3; ++i) {
      double s = 0.0;
      for (int j = 0; j < 3; ++j) s += b.r[i * 3 + j] * dg[3 * blk + j];
      d[3 * blk + i] = s;
    }
  // The terms divided by l take the chord's rotation out of the end rotations, so a rigid motion
  // gives no deformation. With l = 2 and a rigid turn of 0.01 about z, d[5] = d[11] = 0.01 and
  // d[7] = 0.02, and both z entries are 0.01 - 0.02 / 2 = 0.
  const double l = b.l;
  return {d[6] - d[0],
          d[9] - d[3],
          d[5] + (d[1] - d[7]) / l,
          d[11] + (d[1] - d[7]) / l,
          d[4] + (d[8] - d[2]) / l,
          d[10] + (d[8] - d[2]) / l};
}

// Global end forces R^T (Gamma^T q).
std::array<double, 12> end_forces(const Bar& b, const frame::Vec6& q) {
  // These are the transposed relations of basic_deformations; a sign changed in one must change in
  // the other, or forces and deformations stop being work-conjugate. The shears follow from
  // equilibrium: end moments 6 and 2 on l = 2 give p[1] = 4 and p[7] = -4.
  const double l = b.l;
  std::array<double, 12> p{};
  p[0] = -q[0];
  p[6] = q[0];
  p[3] = -q[1];
  p[9] = q[1];
  p[5] = q[2];
  p[11] = q[3];
  p[1] = (q[2] + q[3]) / l;
  p[7] = -(q[2] + q[3]) / l;
  p[4] = q[4];
  p[10] = q[5];
  p[2] = -(q[4] + q[5]) / l;
  p[8] = (q[4] + q[5]) / l;
  std::array<double, 12> g{};
  for (int blk = 0; blk < 4; ++blk)
    for (int j = 0; j < 3; ++j) {
      double s = 0.0;
      for (int i = 0; i < 3; ++i) s += b.r[i * 3 + j] * p[3 * blk + i];
      g[3 * blk + j] = s;
    }
  return g;
}

// An entry stays empty for a linear bar; for a fibre bar it must be filled before forces or
// tangents are asked for, otherwise a Panic is raised.
struct State {
  std::vector<std::optional<frame::FrameEval>> evals;  // per bar
};

// Evaluates the structure at a given displacement vector without changing anything it refers to.
// It holds references, so the bars, the map and the options must outlive it. Trial states are
// returned by value, which lets the Newton loop drop a rejected one.
struct Solver {
  const std::vector<Bar>& bars;
  const vlx_assembly::DofMap& map;
  const MatNlOptions& o;

  // Components without an equation stay at zero, which is how the rigid supports enter the element
  // deformations.
  std::vector<double> scatter(const std::vector<double>& u) const {
    std::vector<double> full(map.n_full(), 0.0);
    for (size_t i = 0; i < full.size(); ++i)
      if (const auto e = map.equation(i)) full[i] = u[*e];
    return full;
  }

  // Element states at u, warm-started from `warm`; the failure of the first
  // bar in order gives (bar id, error).  The bars are evaluated on the pool,
  // each into its own slot.
  vlx_base::Result<State, std::pair<int64_t, frame::FrameElemError>> determine(const std::vector<double>& u,
                                                                              const State* warm) const {
    const auto full = scatter(u);
    State s;
    s.evals.resize(bars.size());
    std::vector<std::optional<frame::FrameElemError>> failed(bars.size());
    vlx_pool::parallel_for(bars.size(), [&](size_t k) {
      const auto& b = bars[k];
      if (!b.fiber) return;
      const auto v = basic_deformations(b, end_values(full, b));
      const frame::FrameEval* prev = (warm && warm->evals[k]) ? &*warm->evals[k] : nullptr;
      auto ev = b.fiber->eval(v, prev, o.frame);
      if (ev) s.evals[k] = std::move(ev).value();
      else failed[k] = std::move(ev).error();
    });
    // Scanning in bar order after the parallel loop makes the reported bar independent of which
    // thread failed first.
    for (size_t k = 0; k < bars.size(); ++k)
      if (failed[k]) return Err{std::pair{bars[k].id, std::move(*failed[k])}};
    return s;
  }

  // Sums the end forces of all bars into the full vector, supports included: the residual uses the
  // free part, and the reactions need the rest. Fibre bars take their forces from the given state,
  // linear bars from the displacements, so full and s must belong to the same trial.
  std::vector<double> internal_full(const std::vector<double>& full, const State& s) const {
    std::vector<double> f(map.n_full(), 0.0);
    for (size_t k = 0; k < bars.size(); ++k) {
      const auto& b = bars[k];
      std::array<double, 12> g{};
      if (b.fiber) {
        if (!s.evals[k]) throw vlx_base::Panic("fiber elem has an eval");
        g = end_forces(b, s.evals[k]->q);
      } else {
        const auto d = end_values(full, b);
        for (int i = 0; i < 12; ++i) {
          double acc = 0.0;
          for (int j = 0; j < 12; ++j) acc += b.k_linear[i * 12 + j] * d[j];
          g[i] = acc;
        }
      }
      for (int i = 0; i < 6; ++i) {
        f[6 * b.n1 + i] += g[i];
        f[6 * b.n2 + i] += g[6 + i];
      }
    }
    return f;
  }

  // (res, tol, r) at u with free load fk.
  struct Residual {
    double res = 0.0, tol = 0.0;
    std::vector<double> r;
  };
  // Unbalance of the free equations, applied minus internal force. Its tolerance scales with the
  // larger of the applied and internal forces at this same state, so it can change from one step
  // to the next and is stored beside the residual.
  Residual residual(const std::vector<double>& u, const State& s, const std::vector<double>& fk) const {
    const auto f = internal_full(scatter(u), s);
    Residual out;
    out.r.assign(map.n_free, 0.0);
    double fmax = 0.0, imax = 0.0;
    for (size_t i = 0; i < f.size(); ++i) {
      const auto e = map.equation(i);
      if (!e) continue;
      out.r[*e] = fk[*e] - f[i];
      // A non-finite entry makes the whole residual infinite (max() would
      // pass over a NaN).
      out.res = std::isfinite(out.r[*e]) ? std::max(out.res, std::fabs(out.r[*e]))
                                         : std::numeric_limits<double>::infinity();
      fmax = std::max(fmax, std::fabs(fk[*e]));
      imax = std::max(imax, std::fabs(f[i]));
    }
    // With tol_rel = 1e-6, a largest load of 1000 and a largest internal force of 2000, the
    // relative part is 0.002; tol_abs takes over where it is larger. The smallest normal double
    // keeps the scale above zero on an unloaded frame.
    out.tol = std::max(o.tol_rel * std::max({fmax, imax, std::numeric_limits<double>::min()}), o.tol_abs);
    return out;
  }
};

// The lowest-residual state of a substep since its first step.
struct Best {
  // The three members describe the same point and have to be saved and restored together: the next
  // tangent comes from state, the right-hand side from cur, and the next trial starts at u.
  std::vector<double> u;
  State state;
  Solver::Residual cur;
};

// The watch over one substep's full Newton steps.  A step is not judged by
// its residual: where fibres yield or unload, a full step can raise the
// largest residual and the next ones still fall fast.  A real divergence is
// a Newton energy |du . r| ten times above both previous ones (from the
// third correction on), or kWatchIterations accepted steps in a row without
// a residual below the lowest one since the substep's first step.
inline constexpr uint64_t kWatchIterations = 3;
inline constexpr double kEnergyGrowth = 10.0;

// Used in a fixed order in each iteration: correction() after the solve, then accepted() once a
// step is taken, with diverged() asked after each. A new one is made for every substep, because
// energies and residuals of different load levels do not compare.
class Watch {
 public:
  Watch() = default;
  // The comparison comes before the shift, so energy_ still holds the two previous values.
  // Energies 1, 2, 25 trip it, since 25 exceeds 10 * 2; 1, 2, 15 do not. Once set, blown_ stays
  // set.
  void correction(double energy) {
    ++corrections_;
    if (corrections_ >= 3 && energy > kEnergyGrowth * std::max(energy_[0], energy_[1])) blown_ = true;
    energy_[1] = energy_[0];
    energy_[0] = energy;
  }
  // True on a new lowest residual.
  bool accepted(double res) {
    // Strictly lower: an equal residual counts as no progress. The first finite residual always
    // becomes the best, as best_ starts at infinity. The sequence 5, 7, 6, 5 ends with three steps
    // without a new best, and diverged() turns true.
    if (res < best_) {
      best_ = res;
      since_best_ = 0;
      return true;
    }
    ++since_best_;
    return false;
  }
  bool diverged() const { return blown_ || since_best_ >= kWatchIterations; }

 private:
  double best_ = std::numeric_limits<double>::infinity();
  uint64_t since_best_ = 0, corrections_ = 0;
  double energy_[2] = {0.0, 0.0};
  bool blown_ = false;
};

}  // namespace

// Since T is block diagonal, each entry needs a sum of three terms instead of twelve. For column j
// = 7 the block starts at bj = 6 and the column within r is cj = 1. Here r turns global components
// into local ones, so a local k comes out in global axes.
Mat12 congruence12(const Mat3& r, const Mat12& k) {
  // T = blockdiag(R, R, R, R); M = K T, then T^T M.
  Mat12 m{};
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j) {
      const int bj = j / 3 * 3, cj = j % 3;
      double s = 0.0;
      for (int a = 0; a < 3; ++a) s += k[i * 12 + bj + a] * r[a * 3 + cj];
      m[i * 12 + j] = s;
    }
  Mat12 out{};
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j) {
      const int bi = i / 3 * 3, ci = i % 3;
      double s = 0.0;
      for (int a = 0; a < 3; ++a) s += r[a * 3 + ci] * m[(bi + a) * 12 + j];
      out[i * 12 + j] = s;
    }
  return out;
}

// Works in phases: checks, numbering and load assembly, then one Bar and its triplets per member,
// then Newton iterations in each load substep, and last the recovery of results. Displacements and
// element states pass from one substep to the next, and so do the pattern and the factor object.
// Any failure returns an error with no partial results; a non-converged solve carries the residual
// history in its error.
vlx_base::Result<MaterialNlResults, MaterialNlError> solve_material_nl(const vlx_model::Model& model,
                                                                      const std::vector<FiberBarSpec>& specs,
                                                                      const MatNlOptions& o, vlx_base::StopCheck& stop) {
  if (auto e = check_up_front(model, specs, o)) return Err{std::move(*e)};
  auto index = vlx_model::validate(model);
  if (!index) return Err{analysis(vlx_analysis::AnalysisError(std::move(index).error()))};
  const auto& idx = index.value();

  auto map_r = vlx_assembly::DofMap::build(model, idx);
  if (!map_r) return Err{analysis(std::move(map_r).error())};
  const auto map = std::move(map_r).value();
  const auto rotations = vlx_assembly::node_rotations(model, idx);
  auto kin_r = vlx_assembly::bar_kinematics(model, idx, rotations);
  if (!kin_r) return Err{analysis(std::move(kin_r).error())};
  const auto kin = std::move(kin_r).value();
  auto loads_r = vlx_assembly::assemble_loads(model.load_cases[0], idx, kin, map, rotations);
  if (!loads_r) return Err{analysis(std::move(loads_r).error())};
  const auto loads = std::move(loads_r).value();

  // Points into specs, with one entry per bar because repeated specs were refused above.
  std::unordered_map<int64_t, const FiberBarSpec*> spec_of;
  for (const auto& s : specs) spec_of[s.bar] = &s;

  std::vector<Bar> bars;
  bars.reserve(kin.size());
  std::vector<vlx_solver::Triplet> triplets;
  for (const auto& k : kin) {
    Bar b;
    b.id = model.bars[k.bar].id;
    b.n1 = k.n1;
    b.n2 = k.n2;
    if (const auto it = spec_of.find(b.id); it != spec_of.end()) {
      const auto& s = *it->second;
      std::optional<double> gasy, gasz;
      // Without a shear area the optional stays empty, so the element is told that no shear
      // rigidity is given in that direction instead of being handed a zero.
      if (k.shear_area_y) gasy = k.g * *k.shear_area_y;
      if (k.shear_area_z) gasz = k.g * *k.shear_area_z;
      // A plane analysis has no twist: its torsional rigidity only fills the
      // element's torsion term, which meets no equation, so a section given
      // without ix (validation asks for it only in the other analyses)
      // takes a unit stand-in there.
      double gj = k.g * k.ix;
      if (model.option == vlx_model::AnalysisOption::Plane && !(std::isfinite(gj) && gj > 0.0)) gj = 1.0;
      auto el = frame::FiberFrameElement::create(k.length, s.fibers, s.laws, s.rule, gj, gasy, gasz);
      if (!el) return Err{element(b.id, std::move(el).error())};
      b.fiber = std::move(el).value();
      b.r = to_mat3(k.frame);
      b.l = k.length;
    } else {
      const auto kg = k.global_stiffness();
      for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) b.k_linear[i * 12 + j] = kg(i, j);
    }
    // Only pairs in which both components have an equation make a triplet, so supports drop out of
    // the tangent here. The values start at zero and are filled in each iteration through the
    // slots. The order of creation matters, since FixedPattern addresses triplets by position.
    for (int i = 0; i < 12; ++i) {
      const auto ei = map.equation(6 * (i < 6 ? b.n1 : b.n2) + i % 6);
      if (!ei) continue;
      for (int j = 0; j < 12; ++j) {
        const auto ej = map.equation(6 * (j < 6 ? b.n1 : b.n2) + j % 6);
        if (!ej) continue;
        b.slots.push_back({triplets.size(), i, j});
        triplets.push_back({*ei, *ej, 0.0});
      }
    }
    bars.push_back(std::move(b));
  }

  {
    // A free component at a node without bars would have no stiffness at all and leave an empty
    // row in the tangent. It is reported here by node and component (0 to 5) instead of as a
    // singular matrix later.
    std::vector<char> marked(map.n_full(), 0);
    for (const auto& b : bars)
      for (size_t c = 0; c < 6; ++c) marked[6 * b.n1 + c] = marked[6 * b.n2 + c] = 1;
    for (size_t i = 0; i < map.n_full(); ++i)
      if (map.is_free(i) && !marked[i]) return Err{make(Kind::FreeNode, {}, model.nodes[i / 6].id, i % 6)};
  }

  const Solver solver{bars, map, o};
  std::vector<double> u(map.n_free, 0.0);
  std::vector<double> history;
  uint64_t total = 0;
  std::optional<FixedPattern> pattern;
  // The supernodal Cholesky factor first; the LDLT factor only where a
  // pivot is not positive (softening fibres, near a mechanism).  A tangent
  // is positive definite as long as no fibre softens and no mechanism forms:
  // the usual case.
  vlx_solver::ReusableLdlt factor(vlx_solver::ReusableLdlt::Method::CholeskyFirst);

  // The states at zero displacement are needed first: the initial residual and the first tangent
  // are both built from them.
  auto st0 = solver.determine(u, nullptr);
  if (!st0) {
    auto [bar, fe] = std::move(st0).error();
    return Err{element(bar, std::move(fe))};
  }
  State state = std::move(st0).value();
  // Until a step has been accepted, trials are determined from a cold start; afterwards they start
  // from the last accepted state.
  bool accepted_once = false;

  const auto interrupted = [] { return analysis(vlx_analysis::AnalysisError::interrupted()); };
  for (uint64_t k = 1; k <= o.substeps; ++k) {
    if (stop.requested()) return Err{interrupted()};
    std::vector<double> fk(map.n_free);
    // The load grows in equal parts: with 4 substeps the factors are 0.25, 0.5, 0.75 and 1. The
    // last is exactly 1, so the final state balances the full load.
    const double factor_k = static_cast<double>(k) / static_cast<double>(o.substeps);
    for (size_t i = 0; i < fk.size(); ++i) fk[i] = factor_k * loads.rhs[i];
    auto cur = solver.residual(u, state, fk);
    // The history gets the starting residual of every substep and one entry for each iteration
    // that goes on, so it is longer than the iteration count by the number of substeps.
    history.push_back(cur.res);
    // Full Newton steps while the substep converges; once the watch sees a
    // divergence the substep returns to its lowest residual and from there
    // takes only steps that lower it.
    Watch watch;
    bool careful = false;
    std::optional<Best> best;
    // careful stays on for the rest of the substep, even when no best state is held. The best is
    // moved out, not copied, which is fine because it is no longer recorded or read once careful
    // is set.
    const auto back_to_best = [&] {
      careful = true;
      if (!best) return;
      u = std::move(best->u);
      state = std::move(best->state);
      cur = std::move(best->cur);
      best.reset();
    };
    // The header does not advance it; the count rises after each linear solve, so a correction
    // that is thrown away still uses up an iteration. A substep already in balance is skipped
    // without a solve.
    for (uint64_t it = 0; cur.res > cur.tol;) {
      const auto not_converged = [&](uint64_t iters) {
        Error e;
        e.kind = Kind::NotConverged;
        e.history = history;
        e.substep = k;
        e.substeps = o.substeps;
        e.iterations = iters;
        e.residual = cur.res;
        e.tol = cur.tol;
        return e;
      };
      if (it == o.max_iterations) return Err{not_converged(o.max_iterations)};
      if (stop.requested()) return Err{interrupted()};
      // Each bar writes only its own triplets.
      for (size_t bi = 0; bi < bars.size(); ++bi)
        if (bars[bi].fiber && !state.evals[bi]) throw vlx_base::Panic("fiber elem has an eval");
      vlx_pool::parallel_for(bars.size(), [&](size_t bi) {
        const auto& b = bars[bi];
        const Mat12 kg =
            b.fiber ? congruence12(b.r, frame::local_stiffness_from_basic(state.evals[bi]->k, b.l)) : b.k_linear;
        // Averaging the two mirrored entries makes the matrix exactly symmetric despite rounding,
        // as a symmetric factorisation expects: 4.0 and 4.2 both become 4.1. Slots of different
        // bars never share a triplet, so the parallel writes do not collide.
        for (const auto& s : b.slots) triplets[s.triplet].value = (kg[s.i * 12 + s.j] + kg[s.j * 12 + s.i]) / 2;
      });
      // Built in the first iteration of the whole solve and reused in all later substeps, which is
      // valid because the triplet coordinates never change.
      if (!pattern) {
        auto a = vlx_assembly::build_square(map.n_free, triplets);
        if (!a) return Err{analysis(std::move(a).error())};
        pattern.emplace(a.value(), triplets);
      }
      const auto a = pattern->matrix(triplets);
      // du starts as a copy of the residual and is overwritten with the correction by the in-place
      // solve; cur.r has to survive for the energy below.
      Eigen::VectorXd du = Eigen::Map<const Eigen::VectorXd>(cur.r.data(), static_cast<Eigen::Index>(cur.r.size()));
      if (auto st = factor.update(a); !st) {
        // A singular tangent before any step is the unloaded frame's: a
        // mechanism, named by what it leaves loose.
        vlx_solver::SolveError e = std::move(st).error();
        if (total == 0 && e.kind == vlx_solver::SolveErrorKind::SingularMatrix)
          if (auto what = vlx_analysis::loose_motion(model, idx.nodes, map, a)) e.context += "; " + *what;
        return Err{analysis(std::move(e))};
      }
      factor.solve_in_place(std::span<double>(du.data(), static_cast<size_t>(du.size())));
      ++it;
      ++total;
      double energy = 0.0;
      // The product of the full correction with the residual it was solved from, before any step
      // length is applied.
      for (size_t i = 0; i < cur.r.size(); ++i) energy += du[static_cast<Eigen::Index>(i)] * cur.r[i];
      watch.correction(std::fabs(energy));
      // The correction belongs to the state being abandoned, so it is dropped and the loop starts
      // again with a tangent at the restored state.
      if (!careful && watch.diverged()) {
        back_to_best();
        history.push_back(cur.res);
        continue;
      }
      double s = 1.0;
      bool accepted = false;
      // The step is halved after each refused trial: with max_backtracks = 4 the factors are 1,
      // 0.5, 0.25 and 0.125. The direction du stays the same.
      for (uint64_t trial = 0; trial < o.max_backtracks; ++trial, s *= 0.5) {
        if (stop.requested()) return Err{interrupted()};
        std::vector<double> ut(u.size());
        for (size_t i = 0; i < u.size(); ++i) ut[i] = u[i] + s * du[static_cast<Eigen::Index>(i)];
        auto stt = solver.determine(ut, accepted_once ? &state : nullptr);
        // An element that finds no state at this trial does not end the solve; a shorter step may
        // still work. The same goes for a residual that is not finite.
        if (!stt) continue;
        auto trial_state = std::move(stt).value();
        auto res = solver.residual(ut, trial_state, fk);
        if (!std::isfinite(res.res)) continue;
        // In normal mode the first computable trial is taken, even if the residual rises, because
        // the watch judges progress. In careful mode it must lower the residual or already meet
        // its own tolerance.
        if (!careful || res.res < cur.res || res.res <= res.tol) {
          u = std::move(ut);
          state = std::move(trial_state);
          cur = std::move(res);
          accepted = true;
          accepted_once = true;
          break;
        }
      }
      // Every trial failed or was refused, and another iteration would start from the same state
      // and repeat the same trials.
      if (!accepted) return Err{not_converged(it)};
      if (!careful) {
        // The copy is taken while u, state and cur agree, and before the divergence test, which
        // may move the stored best back into them.
        if (watch.accepted(cur.res)) best.emplace(Best{u, state, cur});
        if (watch.diverged()) back_to_best();
      }
      history.push_back(cur.res);
    }
  }

  MaterialNlResults out;
  out.u_full = solver.scatter(u);
  const auto f_int = solver.internal_full(out.u_full, state);
  out.reactions.resize(f_int.size());
  // Internal minus applied force is what a support has to supply: an internal force of 10 with a
  // load of 4 put directly on the support gives a reaction of 6.
  for (size_t i = 0; i < f_int.size(); ++i) out.reactions[i] = f_int[i] - loads.full[i];
  for (size_t i = 0; i < f_int.size(); ++i)
    if (!std::isfinite(out.u_full[i]) || !std::isfinite(out.reactions[i]))
      return Err{analysis(vlx_solver::SolveError::non_finite_solution("material-NL converged state"))};
  for (size_t bi = 0; bi < bars.size(); ++bi) {
    const auto& b = bars[bi];
    if (!b.fiber) continue;
    const auto& ev = *state.evals[bi];
    out.basic_forces.push_back({b.id, ev.q});
    std::vector<StationState> stations;
    // Positions and solved stations are paired by index, so both must keep the order of the
    // element's station rule; the loop stops at the shorter list.
    const auto xis = b.fiber->station_xis();
    for (size_t j = 0; j < xis.size() && j < ev.stations.size(); ++j)
      stations.push_back({xis[j], ev.stations[j].plane, ev.stations[j].s});
    out.section_states.push_back({b.id, std::move(stations)});
  }
  for (const auto& n : model.nodes) out.node_ids.push_back(n.id);
  out.residual_history = std::move(history);
  out.iterations = total;
  return out;
}

// The meaning of the shared fields depends on kind: count is the number of load cases, the index
// of a load or a displacement component, and id is a bar or a node. Both indices are printed
// counting from 0.
std::string MaterialNlError::message() const {
  using vlx_text::f64_exp;
  switch (kind) {
    case Kind::BadOptions:
      return "bad material-NL options: " + text;
    case Kind::CaseCount:
      return "material-NL analysis is nonlinear: exactly one load case is required (got " + std::to_string(count) +
             "; no superposition)";
    case Kind::Cables:
      return "model carries cable elements, which the material-nonlinear solve does not take: cables are analysed "
             "by solve_cable_static";
    case Kind::Corotational:
      return "the material-nonlinear solve does not compose with the co-rotational analysis: its force-based element "
             "is small-displacement";
    case Kind::Phasing:
      return "material NL on a phasing/staged working state is rejected: the holonomic (deformation-theory) element "
             "would discard the accumulated stage history";
    case Kind::UnknownBar:
      return "fiber spec references unknown bar " + std::to_string(id);
    case Kind::TwoSpecs:
      return "bar " + std::to_string(id) + " carries two fiber specs (one per bar)";
    case Kind::UnsupportedBarFeature:
      return "fiber bar " + std::to_string(id) + ": " + text +
             " is not taken by the force-based fibre element (keep the bar linear)";
    case Kind::NonRigidSupport:
      return "support at node " + std::to_string(id) + ": " + text +
             " \u2014 the material-nonlinear solve takes rigid supports only (yielding supports are "
             "solve_uplift_plastic's)";
    case Kind::LoadClass:
      return "load class " + text + " is not supported by the material-nonlinear solve (nodal forces only)";
    case Kind::NonFiniteLoad:
      return "nodal force " + std::to_string(count) + " of the load case (node " + std::to_string(id) +
             ") is not finite: " + text;
    case Kind::FreeNode:
      return "node " + std::to_string(id) + " component " + std::to_string(count) +
             " is free but no bar attaches to it \u2014 block it with a support";
    case Kind::Element:
      return "fiber bar " + std::to_string(id) + ": " + element.message();
    case Kind::Analysis:
      return "analysis layer failed: " + (analysis.empty() ? std::string() : analysis.front().message());
    case Kind::NotConverged:
      return "material-NL Newton: no convergence in substep " + std::to_string(substep) + "/" +
             std::to_string(substeps) + " after " + std::to_string(iterations) + " iterations (residual " +
             f64_exp(residual, 3) + " > tol " + f64_exp(tol, 3) + "); the load may exceed the collapse mechanism "
             "\u2014 try more substeps";
  }
  // Reached only if kind holds a value outside the enumeration, since each case returns.
  return {};
}

}  // namespace vlx_fiber::matnl
