// The co-rotational system: build with its rejects, element evaluation,
// residual and tangent assembly through the fixed triplet template.
#include "analysis/corot/corot_system.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <unordered_map>

#include "assembly/node_rotations.hpp"
#include "assembly/sparse_build.hpp"
#include "model/validate.hpp"
#include "pool/pool.hpp"

namespace vlx_analysis::corot {
namespace {

using vlx_base::Err;

// Lower limit of a residual scale: it keeps the scale positive when a kind of DOF carries neither
// load nor element force.
constexpr double kMinNormal = std::numeric_limits<double>::min();
// Elements evaluated per pool task.
constexpr size_t kEvalChunk = 32;

// Indexed by the support variant's index(), so the entries must stay in the order of its
// alternatives. Entry 0 is empty because check_surface accepts index 0 before any lookup.
const char* const kSupportKindText[] = {"", "elastic (diagonal) support", "DECOL unilateral support",
                                        "coupled elastic support"};

// Larger of m and |x|, a NaN x leaving m.
double max_abs(double m, double x) {
  const double a = std::fabs(x);
  return a > m ? a : m;
}

// Runs before validation, so it must cope with a model whose references are unchecked: a bar with
// an unknown section id passes here without an error. The load case count comes first because the
// loop over the loads calls front(), which needs a non-empty list.
vlx_base::Status<NonlinearError> check_surface(const vlx_model::Model& model) {
  if (model.load_cases.size() != 1) return Err{NonlinearError::case_count(model.load_cases.size())};
  if (!model.cable_elements.empty()) return Err{NonlinearError::cables()};
  std::unordered_map<vlx_model::Id, size_t> sections;
  for (size_t k = 0; k < model.sections.size(); ++k) sections.emplace(model.sections[k].id, k);
  for (const vlx_model::Bar& bar : model.bars) {
    const auto it = sections.find(bar.section);
    if (it != sections.end() && model.sections[it->second].kind.index() != 0)
      return Err{NonlinearError::var_section(bar.id)};
  }
  for (const vlx_model::Support& s : model.supports) {
    if (s.kind.index() != 0) return Err{NonlinearError::non_rigid_support(s.node, kSupportKindText[s.kind.index()])};
    // Written as a negated equality so that a NaN angle is refused as well.
    if (s.rot_alpha && !(*s.rot_alpha == 0.0))
      return Err{NonlinearError::non_rigid_support(s.node, "ROT support frame (rot_alpha)")};
  }
  for (const vlx_model::Load& load : model.load_cases.front().loads)
    if (!std::holds_alternative<vlx_model::NodalForce>(load))
      return Err{NonlinearError::load_class(std::string(vlx_model::load_class_name(load)))};
  return vlx_base::Unit{};
}

NonlinearError assembly(vlx_assembly::AssemblyError e) { return NonlinearError::analysis(AnalysisError(std::move(e))); }

}  // namespace

// Each stage feeds the next: the index from validation numbers the DOFs, the kinematics serve both
// the loads and the elements, and the numbering must exist before the triplets can be listed. The
// first stage that fails ends the build with its error, so no partly built system is returned.
vlx_base::Result<CorotSystem, NonlinearError> CorotSystem::build(const vlx_model::Model& model) {
  if (auto s = check_surface(model); !s) return Err{std::move(s).error()};
  auto index = vlx_model::validate(model);
  if (!index) return Err{NonlinearError::analysis(AnalysisError(std::move(index).error()))};
  auto dofs = vlx_assembly::DofMap::build(model, *index);
  if (!dofs) return Err{assembly(std::move(dofs).error())};
  const vlx_assembly::NodeRotations rotations = vlx_assembly::node_rotations(model, *index);
  auto kin = vlx_assembly::bar_kinematics(model, *index, rotations);
  if (!kin) return Err{assembly(std::move(kin).error())};
  auto loads = vlx_assembly::assemble_loads(model.load_cases.front(), *index, *kin, *dofs, rotations);
  if (!loads) return Err{assembly(std::move(loads).error())};

  CorotSystem sys;
  sys.dofs_ = std::move(dofs).value();
  sys.loads_ = std::move(loads).value();
  sys.n_free_ = sys.dofs_.n_free;
  sys.n_full_ = sys.dofs_.n_full();
  sys.rotational_.assign(sys.n_free_, 0);
  // A node owns six consecutive full DOFs, three translations and then three rotations. Full DOF
  // 10, for example, is component 4 of node 1 and marks its equation as a rotation.
  for (size_t i = 0; i < sys.n_full_; ++i)
    if (auto e = sys.dofs_.equation(i); e && *e < sys.n_free_) sys.rotational_[*e] = i % 6 >= 3 ? 1 : 0;
  sys.elements_.reserve(model.bars.size());
  sys.slots_.reserve(model.bars.size());
  for (size_t b = 0; b < model.bars.size(); ++b) {
    auto el = build_element(model, model.bars[b], (*kin)[b]);
    if (!el) return Err{assembly(std::move(el).error())};
    std::vector<TangentSlot> slots;
    const size_t base[2] = {6 * el->node_i, 6 * el->node_j};
    // Local DOF a belongs to end a / 6 and component a % 6, so a = 8 is component 2 of the
    // extremity node. Rows and columns without an equation are left out, which gives a bar with a
    // fully fixed end at most 36 triplets instead of 144.
    for (size_t a = 0; a < 12; ++a) {
      const auto ra = sys.dofs_.equation(base[a / 6] + a % 6);
      if (!ra) continue;
      for (size_t k = 0; k < 12; ++k) {
        const auto ck = sys.dofs_.equation(base[k / 6] + k % 6);
        if (!ck) continue;
        // The slot number is read before the push, so it equals the index of the triplet added on
        // the next line. tangent() depends on this pairing to find where each element entry goes.
        slots.push_back({sys.pattern_.size(), a, k});
        sys.pattern_.push_back({*ra, *ck, 0.0});
      }
    }
    sys.elements_.push_back(std::move(el).value());
    sys.slots_.push_back(std::move(slots));
  }

  // A free DOF that no bar touches would get no stiffness entry and leave an empty row in the
  // tangent, so it is reported here by node and component.
  std::vector<char> reached(sys.n_full_, 0);
  for (const CorotElement& el : sys.elements_)
    for (size_t c = 0; c < 6; ++c) reached[6 * el.node_i + c] = reached[6 * el.node_j + c] = 1;
  for (size_t i = 0; i < sys.n_full_; ++i)
    if (sys.dofs_.is_free(i) && !reached[i]) return Err{NonlinearError::free_node(model.nodes[i / 6].id, i % 6)};

  auto shape = vlx_assembly::build_square(sys.n_free_, sys.pattern_);
  if (!shape) return Err{assembly(std::move(shape).error())};
  sys.shape_ = std::move(shape).value();
  const auto& ptr = sys.shape_.col_ptr();
  const auto& rows = sys.shape_.row_idx();
  sys.value_at_.resize(sys.pattern_.size());
  // Finds each triplet's place in the compressed matrix by binary search within its column. This
  // relies on ascending row indices in every column and on the zero-valued triplets being kept as
  // entries, since a miss is not detected here.
  for (size_t s = 0; s < sys.pattern_.size(); ++s) {
    const vlx_solver::Triplet& t = sys.pattern_[s];
    const auto first = rows.begin() + static_cast<std::ptrdiff_t>(ptr[t.col]);
    const auto last = rows.begin() + static_cast<std::ptrdiff_t>(ptr[t.col + 1]);
    sys.value_at_[s] = static_cast<size_t>(std::lower_bound(first, last, t.row) - rows.begin());
  }
  return sys;
}

// The caller supplies u_full with n_full entries and u_free with one value per free equation. A
// failing element does not stop the others; the failures are looked at only after all chunks have
// run.
EvalAllResult CorotSystem::eval_all(std::span<const double> u_free, std::vector<double>& u_full) const {
  for (size_t i = 0; i < n_full_; ++i) {
    const auto e = dofs_.equation(i);
    u_full[i] = e ? u_free[*e] : 0.0;
  }
  const size_t n = elements_.size();
  std::vector<CorotEval> out(n);
  // Each element writes its own slot; the first failure in bar order wins.
  std::vector<std::optional<CorotInvalid>> failed(n);
  // A model of one chunk is evaluated on the caller's thread: a pool
  // dispatch costs more than its few elements.
  const size_t chunks = (n + kEvalChunk - 1) / kEvalChunk;
  // Chunks cover disjoint index ranges: 70 elements make 3 chunks, 0 to 31, 32 to 63 and 64 to 69.
  // Tasks share only read access to u_full and write separate entries of out and failed, so no
  // lock is needed.
  const auto run_chunk = [&](size_t chunk) {
    const size_t end = std::min(n, (chunk + 1) * kEvalChunk);
    for (size_t k = chunk * kEvalChunk; k < end; ++k) {
      const CorotElement& el = elements_[k];
      Vec12 q;
      for (int c = 0; c < 6; ++c) {
        q(c) = u_full[6 * el.node_i + c];
        q(6 + c) = u_full[6 * el.node_j + c];
      }
      auto r = el.eval(q);
      if (r) {
        out[k] = std::move(r).value();
      } else {
        failed[k] = r.error();
      }
    }
  };
  if (chunks <= 1) {
    if (chunks == 1) run_chunk(0);
  } else {
    vlx_pool::parallel_for(chunks, run_chunk);
  }
  // Scanning serially in bar order makes the reported failure independent of the order in which
  // the pool ran the chunks.
  for (size_t k = 0; k < n; ++k)
    if (failed[k]) return Err{ElementFailure{elements_[k].bar, *failed[k]}};
  return out;
}

void CorotSystem::internal_forces(const std::vector<CorotEval>& records, std::vector<double>& f_int_full) const {
  // The vector is reused between evaluations and the loop below only adds, so it has to be cleared
  // first.
  std::fill(f_int_full.begin(), f_int_full.end(), 0.0);
  const size_t n = std::min(elements_.size(), records.size());
  for (size_t k = 0; k < n; ++k) {
    const CorotElement& el = elements_[k];
    for (int c = 0; c < 6; ++c) {
      f_int_full[6 * el.node_i + c] += records[k].f(c);
      f_int_full[6 * el.node_j + c] += records[k].f(6 + c);
    }
  }
}

ResidualNorms CorotSystem::residual(const std::vector<CorotEval>& records, std::span<const double> f_ext,
                                   std::vector<double>& f_int_full, std::span<double> r) const {
  internal_forces(records, f_int_full);
  // The size of what each free entry sums: the rounding of a residual entry
  // is relative to its element contributions, not to their balance (the
  // moments along a long member are many times its tip load), and to the
  // magnitudes inside the elements (the axial stiffness of a stiff member
  // times its end displacements).
  std::vector<double> summed(n_full_, 0.0), rounded(n_full_, 0.0);
  const size_t count = std::min(elements_.size(), records.size());
  for (size_t k = 0; k < count; ++k) {
    const CorotElement& el = elements_[k];
    for (int c = 0; c < 6; ++c) {
      summed[6 * el.node_i + c] += std::fabs(records[k].f(c));
      summed[6 * el.node_j + c] += std::fabs(records[k].f(6 + c));
      rounded[6 * el.node_i + c] += records[k].rounding(c);
      rounded[6 * el.node_j + c] += records[k].rounding(6 + c);
    }
  }
  // r starts as the external load and has the internal forces subtracted equation by equation
  // below. Full DOFs without an equation are skipped, so the forces at fixed DOFs never enter the
  // norms.
  std::copy(f_ext.begin(), f_ext.end(), r.begin());
  ResidualNorms out;
  std::array<double, 2> f_max{0.0, 0.0};
  constexpr double eps = std::numeric_limits<double>::epsilon();
  for (size_t i = 0; i < n_full_; ++i) {
    const auto e = dofs_.equation(i);
    if (!e) continue;
    const int kind = i % 6 >= 3 ? 1 : 0;
    r[*e] -= f_int_full[i];
    f_max[kind] = max_abs(f_max[kind], summed[i]);
    // The entry's floor: the rounding of the element forces it sums and of
    // its own load, nothing of the other entries.
    double fl = kRoundingUlps * (rounded[i] + eps * std::fabs(f_ext[*e]));
    // A floor that overflowed or is NaN becomes zero; otherwise an infinite floor would hide any
    // finite residual of its entry.
    if (!std::isfinite(fl)) fl = 0.0;
    out.floor[kind] = max_abs(out.floor[kind], fl);
    const double a = std::fabs(r[*e]);
    out.r_inf = max_abs(out.r_inf, a);
    out.r_kind[kind] = max_abs(out.r_kind[kind], a);
    // An entry at or below its own floor counts as balanced and adds nothing; one above it counts
    // in full, not just by the excess. With a floor of 1e-8, a residual of 3e-9 is ignored and one
    // of 2e-8 enters as 2e-8.
    if (!(a <= fl)) out.resolved[kind] = max_abs(out.resolved[kind], a);
  }
  const std::array<double, 2> ext = max_per_kind(f_ext);
  for (int kind = 0; kind < 2; ++kind) {
    double scale = ext[kind] > f_max[kind] ? ext[kind] : f_max[kind];
    if (!(scale >= kMinNormal)) scale = kMinNormal;
    out.scale[kind] = scale;
  }
  // A NaN entry of r shows as a NaN maximum, so that no test passes on it.
  for (double x : r)
    if (std::isnan(x)) out.r_inf = out.r_kind[0] = out.resolved[0] = x;
  return out;
}

std::array<double, 2> CorotSystem::max_per_kind(std::span<const double> v) const {
  std::array<double, 2> m{0.0, 0.0};
  const size_t n = std::min(v.size(), rotational_.size());
  // Takes v in free-equation numbering, unlike the full vectors indexed by node, so the kind comes
  // from rotational_ and not from the index modulo 6.
  for (size_t e = 0; e < n; ++e) {
    const int kind = rotational_[e] ? 1 : 0;
    m[kind] = max_abs(m[kind], v[e]);
  }
  return m;
}

vlx_base::Result<vlx_solver::CscMatrix, NonlinearError> CorotSystem::tangent(
    const std::vector<CorotEval>& records) const {
  try {
    std::vector<double> values(shape_.nnz(), 0.0);
    const size_t n = std::min(elements_.size(), records.size());
    for (size_t k = 0; k < n; ++k) {
      const Mat12& kk = records[k].k;
      for (const TangentSlot& s : slots_[k]) {
        const int a = static_cast<int>(s.row), b = static_cast<int>(s.col);
        // Both mirrored entries receive the same mean, so the assembled matrix is symmetric up to
        // rounding: 10.0 and 10.2 both become 10.1. The sum is needed because bars meeting at a
        // node share places in the values.
        values[value_at_[s.slot]] += (kk(a, b) + kk(b, a)) / 2.0;
      }
    }
    // The structure is taken unchanged from shape_ and entries that sum to zero are kept, so the
    // pattern does not depend on the state.
    return vlx_solver::CscMatrix::from_parts(n_free_, n_free_, shape_.col_ptr(), shape_.row_idx(), std::move(values));
  } catch (const std::bad_alloc& e) {
    // Running out of memory is returned as an assembly error instead of leaving this method as an
    // exception.
    return Err{assembly(vlx_assembly::AssemblyError::sparse_build_failed(e.what()))};
  } catch (const std::length_error& e) {
    return Err{assembly(vlx_assembly::AssemblyError::sparse_build_failed(e.what()))};
  }
}

}  // namespace vlx_analysis::corot
