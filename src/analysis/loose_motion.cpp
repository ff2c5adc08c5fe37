// The clause naming what moves freely in a stiffness that did not factor.
// Components nothing reaches show as zeros on the diagonal; a mechanism
// through bars is found as the stiffness's null vector, by inverse iteration
// on the stiffness with its diagonal brought to 1 and a shift far below the
// softest deformation of a structure (the shift makes the sum positive
// definite; the null vector then grows by 1/shift at each step, every
// straining motion by far less).
#include "analysis/loose_motion.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <Eigen/Core>

#include "solver/sparse_cholesky.hpp"
#include "text/format.hpp"

namespace vlx_analysis {

namespace {

// A diagonal entry at or below this share of the largest is held by nothing
// (every bar and spring is brought to a largest entry of 1, so a held
// component keeps far more: a bar's bending translation in millimetres
// keeps some 1e-8 of its rotation).
constexpr double kNothing = 1e-13;
// The shifts of the inverse iteration, against a unit diagonal, the smaller
// first: a tall mast or a long girder cut finely keeps straining motions of
// its own far below 1e-10 of its diagonal (some 1e-10 for a 200 m mast in
// 2 m bars, far less in 0.2 m bars), which a larger shift would grow as
// fast as the mechanism and name with it.  The larger one serves where rounding leaves the smaller
// shift a stiffness that does not factor.
constexpr double kShifts[] = {1e-13, 1e-10};
// The steps of the iteration and the residual its vector must end within
// (relative to its largest entry) to be taken as a motion that strains
// nothing.
constexpr int kSteps = 10;
constexpr double kNullResidual = 1e-8;
// The entries of that vector, against its largest, that move.
constexpr double kMoves = 1e-6;
// Nodes named before "and N more".
constexpr size_t kNamed = 8;

std::string components(const std::vector<size_t>& comps) {
  std::string out;
  for (size_t c : comps) {
    if (!out.empty()) out += ", ";
    out += vlx_model::kDofNames[c];
  }
  return out;
}

// "1, 2, 3 and 4 more" of the node ids at the positions given.
std::string node_list(const std::vector<vlx_model::Node>& nodes, const std::vector<size_t>& at) {
  std::string out;
  const size_t shown = std::min(at.size(), kNamed);
  for (size_t i = 0; i < shown; ++i) {
    if (i > 0) out += ", ";
    out += vlx_text::format("{}", nodes[at[i]].id);
  }
  if (at.size() > shown) out += vlx_text::format(" and {} more", at.size() - shown);
  return out;
}

// The moving components of each node, by node position, from a predicate on
// the equations.
template <class Pred>
std::vector<std::pair<size_t, std::vector<size_t>>> by_node(const vlx_assembly::DofMap& map, Pred moves) {
  std::vector<std::pair<size_t, std::vector<size_t>>> out;
  for (size_t full = 0; full < map.n_full(); ++full) {
    const size_t e = map.entries[full];
    if (e == vlx_assembly::DofMap::kFixed || !moves(e)) continue;
    const size_t p = full / map.dofs_per_node, c = full % map.dofs_per_node;
    if (out.empty() || out.back().first != p) out.push_back({p, {}});
    out.back().second.push_back(c);
  }
  return out;
}

// Components no bar, spring or support holds: nodes no bar joins, then the
// components of joined nodes their bars all leave free.
std::string held_by_nothing(const vlx_model::Model& model, const vlx_model::IdMap& node_ids,
                            const std::vector<std::pair<size_t, std::vector<size_t>>>& loose) {
  const std::vector<vlx_model::Node>& nodes = model.nodes;
  std::vector<char> joined(nodes.size(), 0);
  for (const vlx_model::Bar& b : model.bars)
    for (const vlx_model::Id end : {b.n1, b.n2})
      if (const auto p = vlx_model::lookup(node_ids, end); p && *p < joined.size()) joined[*p] = 1;
  std::vector<std::string> clauses;
  for (const bool stray : {true, false})
    for (const auto& [p, comps] : loose) {
      if (static_cast<bool>(joined[p]) == stray) continue;
      clauses.push_back(stray ? vlx_text::format("node {} is joined by no bar and held by nothing in {}",
                                                 nodes[p].id, components(comps))
                              : vlx_text::format("node {} {} {} held by no bar, spring or support", nodes[p].id,
                                                 components(comps), comps.size() == 1 ? "is" : "are"));
    }
  std::string out;
  const size_t shown = std::min(clauses.size(), size_t{4});
  for (size_t i = 0; i < shown; ++i) out += (i ? "; " : "") + clauses[i];
  if (clauses.size() > shown) out += vlx_text::format("; and {} more nodes", clauses.size() - shown);
  return out;
}

}  // namespace

std::optional<std::string> loose_motion(const vlx_model::Model& model, const vlx_model::IdMap& node_ids,
                                        const vlx_assembly::DofMap& map, const vlx_solver::CscMatrix& k) {
  const std::vector<vlx_model::Node>& nodes = model.nodes;
  const size_t n = map.n_free;
  if (n == 0 || k.cols() != n || map.n_nodes > nodes.size()) return std::nullopt;
  const auto& ptr = k.col_ptr();
  const auto& rows = k.row_idx();
  const auto& vals = k.values();
  std::vector<double> d(n, 0.0);
  for (uint64_t j = 0; j < n; ++j)
    for (uint64_t p = ptr[j]; p < ptr[j + 1]; ++p)
      if (rows[p] == j) d[j] += vals[p];
  double top = 0.0;
  for (double v : d) {
    if (!std::isfinite(v)) return std::nullopt;
    top = std::max(top, v);
  }
  // (With nothing on the diagonal at all, every free component is loose.)
  const auto loose = by_node(map, [&](size_t e) { return d[e] <= kNothing * top; });
  if (!loose.empty()) return held_by_nothing(model, node_ids, loose);

  // A = S K S + shift I, S the inverse square roots of K's diagonal.
  std::vector<double> s(n);
  for (size_t i = 0; i < n; ++i) s[i] = 1.0 / std::sqrt(d[i]);
  std::vector<double> a(vals.size());
  double shift = 0.0;
  std::optional<vlx_solver::CholeskyFactor> f;
  for (const double tried : kShifts) {
    shift = tried;
    for (uint64_t j = 0; j < n; ++j)
      for (uint64_t p = ptr[j]; p < ptr[j + 1]; ++p)
        a[p] = vals[p] * s[rows[p]] * s[j] + (rows[p] == j ? shift : 0.0);
    auto factored = vlx_solver::SparseCholesky::factor(vlx_solver::CscMatrix::from_parts(n, n, ptr, rows, a));
    if (factored) {
      f.emplace(std::move(factored).value());
      break;
    }
  }
  if (!f) return std::nullopt;
  // A start with some of every motion in it: fixed pseudo-random entries.
  Eigen::MatrixXd y(static_cast<Eigen::Index>(n), 1);
  uint64_t state = 0x9e3779b97f4a7c15ULL;
  for (Eigen::Index i = 0; i < y.rows(); ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    y(i, 0) = static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5;
  }
  double big = 0.0;
  for (int step = 0; step < kSteps; ++step) {
    vlx_solver::SparseCholesky::solve_in_place(*f, y);
    big = y.cwiseAbs().maxCoeff();
    if (!std::isfinite(big) || !(big > 0.0)) return std::nullopt;
    y /= big;
  }
  // It strains nothing: (A - shift I) y stays at rounding.
  double residual = 0.0;
  for (uint64_t j = 0; j < n; ++j) {
    double sum = -shift * y(static_cast<Eigen::Index>(j), 0);
    for (uint64_t p = ptr[j]; p < ptr[j + 1]; ++p) sum += a[p] * y(static_cast<Eigen::Index>(rows[p]), 0);
    residual = std::max(residual, std::fabs(sum));
  }
  if (!(residual <= kNullResidual)) return std::nullopt;
  const auto moving = by_node(map, [&](size_t e) { return std::fabs(y(static_cast<Eigen::Index>(e), 0)) > kMoves; });
  if (moving.empty()) return std::nullopt;
  std::vector<size_t> at, comps;
  for (const auto& [p, cs] : moving) {
    at.push_back(p);
    for (size_t c : cs)
      if (std::find(comps.begin(), comps.end(), c) == comps.end()) comps.push_back(c);
  }
  std::sort(comps.begin(), comps.end());
  const char* const strains_nothing = "without straining any bar or spring";
  if (at.size() == 1)
    return comps.size() == 1
               ? vlx_text::format("node {} {} moves {}", nodes[at[0]].id, components(comps), strains_nothing)
               : vlx_text::format("node {} moves in {} {}", nodes[at[0]].id, components(comps), strains_nothing);
  // One translation at every node that has it free, and nothing else: the
  // supports leave the whole structure free to slide so.
  if (comps.size() == 1 && comps[0] < 3) {
    size_t with_it = 0;
    for (size_t p = 0; p < map.n_nodes; ++p) with_it += map.is_free(map.full_index(p, comps[0])) ? 1 : 0;
    if (at.size() == with_it)
      return vlx_text::format("every node moves along {} {}: no support holds the structure in {}",
                              components(comps), strains_nothing, components(comps));
  }
  return vlx_text::format("nodes {} move together in {} {}", node_list(nodes, at), components(comps),
                          strains_nothing);
}

}  // namespace vlx_analysis
