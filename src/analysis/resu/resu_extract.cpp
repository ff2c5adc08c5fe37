// RESU / LISTER extraction.  Bars are looked up through an id index built
// once per call, so a table over n bars costs O(n log n), not O(n^2).
#include "analysis/resu/resu_extract.hpp"

#include <algorithm>
#include <unordered_map>

#include "analysis/statics/end_internal_forces.hpp"
#include "text/format.hpp"

namespace vlx_analysis::resu {

namespace {

// Builds tables of displacements, reactions, bar end forces or fibre stresses from static results,
// for every entity or for listed ids. Each table function checks the case index before it touches
// the case, then checks keyword and ids where it takes them, and then fills rows in ascending id.
// Bar forces are stored by position, so bar ids pass through the index of bar_positions first. A
// failure returns a ResuError in place of the table, never a partly filled one.
const std::vector<std::string> kDofColumns = {"dx", "dy", "dz", "rx", "ry", "rz"};
const std::vector<std::string> kForceColumns = {"N", "Ty", "Tz", "Mx", "My", "Mz"};

// Lets a caller name just the failed alternative; it is wrapped in a ResuError and then in the Err
// that converts to a TableResult.
vlx_base::Err<ResuError> fail(auto kind) { return vlx_base::Err{ResuError{std::move(kind)}}; }

// Position of each bar id in a case's bar-force list; the first wins, as a
// scan from the front would find it.
std::unordered_map<int64_t, size_t> bar_positions(const statics::CaseResult& c) {
  std::unordered_map<int64_t, size_t> pos;
  pos.reserve(c.bar_forces.size());
  // emplace leaves an existing key alone: ids 7, 9, 7 map 7 to position 0.
  for (size_t k = 0; k < c.bar_forces.size(); ++k) pos.emplace(c.bar_forces.bar(k), k);
  return pos;
}

size_t end_index(BarEnd end) { return end == BarEnd::Origin ? 0 : 1; }

std::string node_label(int64_t id) { return vlx_text::format("node {}", id); }
std::string bar_label(int64_t id) { return vlx_text::format("bar {}", id); }

// std::unique drops only neighbouring repeats, so the sort must come first: 5, 3, 5 becomes 3, 5.
void sort_unique(std::vector<int64_t>& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// Indexes the case directly, so callers run check_case first.
ResuTable node_table(const statics::StaticResults& results, uint64_t case_index, ResuKeyword keyword) {
  const statics::CaseResult& c = results.cases[case_index];
  // Any keyword other than Press reads the displacements.
  const std::vector<double>& src = keyword == ResuKeyword::Press ? c.reactions : c.u_full;
  ResuTable t{keyword, case_index, kDofColumns, {}};
  for (int64_t id : ordered_node_ids(results)) {
    // Six consecutive slots per node: the node at index 2 owns slots 12 to 17.
    size_t base = results.node_index.at(id) * 6;
    // Slots beyond the end of the source vector keep this 0, so a short or empty vector is not
    // read out of range.
    std::vector<double> v(6, 0.0);
    for (size_t k = 0; k < 6; ++k)
      if (base + k < src.size()) v[k] = src[base + k];
    t.rows.push_back(ResuRow{node_label(id), std::move(v)});
  }
  return t;
}

// CONTR rows for ids known to be bars of the case.
ResuTable bar_table(const statics::CaseResult& c, uint64_t case_index, BarEnd end, const std::vector<int64_t>& ids,
                    const std::unordered_map<int64_t, size_t>& pos) {
  ResuTable t{ResuKeyword::Contr, case_index, kForceColumns, {}};
  t.rows.reserve(ids.size());
  for (int64_t id : ids) {
    // pos.at throws on an unknown id; callers pass ids taken from this case or already checked
    // against pos.
    auto f = statics::end_internal_forces(c.bar_forces.f_local(pos.at(id)), end_index(end));
    t.rows.push_back(ResuRow{bar_label(id), std::vector<double>(f.begin(), f.end())});
  }
  return t;
}

// Empty when the index is valid: with two cases, 0 and 1 pass and 2 is refused.
std::optional<ResuError> check_case(size_t n_cases, uint64_t case_index) {
  if (case_index < n_cases) return std::nullopt;
  return ResuError{ResuError::CaseOutOfRange{case_index, n_cases}};
}

}  // namespace

std::vector<int64_t> ordered_node_ids(const statics::StaticResults& results) {
  std::vector<int64_t> ids;
  ids.reserve(results.node_index.size());
  for (const auto& [id, pos] : results.node_index) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::vector<int64_t> ordered_bar_ids(const statics::CaseResult& c) {
  std::vector<int64_t> ids;
  ids.reserve(c.bar_forces.size());
  for (size_t k = 0; k < c.bar_forces.size(); ++k) ids.push_back(c.bar_forces.bar(k));
  std::sort(ids.begin(), ids.end());
  return ids;
}

TableResult resu_depla(const statics::StaticResults& results, uint64_t case_index) {
  if (auto e = check_case(results.cases.size(), case_index)) return vlx_base::Err{std::move(*e)};
  return node_table(results, case_index, ResuKeyword::Depla);
}

TableResult resu_press(const statics::StaticResults& results, uint64_t case_index) {
  if (auto e = check_case(results.cases.size(), case_index)) return vlx_base::Err{std::move(*e)};
  return node_table(results, case_index, ResuKeyword::Press);
}

TableResult resu_contr(const statics::StaticResults& results, uint64_t case_index, BarEnd end) {
  if (auto e = check_case(results.cases.size(), case_index)) return vlx_base::Err{std::move(*e)};
  const statics::CaseResult& c = results.cases[case_index];
  return bar_table(c, case_index, end, ordered_bar_ids(c), bar_positions(c));
}

TableResult lister_nodes(const statics::StaticResults& results, uint64_t case_index, ResuKeyword keyword,
                         const std::vector<int64_t>& nodes) {
  if (auto e = check_case(results.cases.size(), case_index)) return vlx_base::Err{std::move(*e)};
  if (keyword == ResuKeyword::Contr || keyword == ResuKeyword::Contrg)
    return fail(ResuError::UnknownSelector{
        vlx_text::format("{} is a bar family \xe2\x80\x94 use lister_bars", keyword_word(keyword))});
  // Checking runs in the caller's order before the sort, so the error names the first unknown id
  // as the caller listed them.
  for (int64_t id : nodes)
    if (!results.node_index.contains(id)) return fail(ResuError::UnknownNode{id});
  std::vector<int64_t> ids = nodes;
  sort_unique(ids);
  ResuTable t{keyword, case_index, kDofColumns, {}};
  t.rows.reserve(ids.size());
  for (int64_t id : ids) {
    std::vector<double> v(6, 0.0);
    for (size_t k = 0; k < 6; ++k) {
      auto x = keyword == ResuKeyword::Press ? results.reaction(case_index, id, k)
                                             : results.node_disp(case_index, id, k);
      // A component the results hold no value for is shown as 0.
      v[k] = x.value_or(0.0);
    }
    t.rows.push_back(ResuRow{node_label(id), std::move(v)});
  }
  return t;
}

TableResult lister_bars(const statics::StaticResults& results, uint64_t case_index, ResuKeyword keyword, BarEnd end,
                        const std::vector<int64_t>& bars) {
  if (auto e = check_case(results.cases.size(), case_index)) return vlx_base::Err{std::move(*e)};
  // CONTRG is refused too, since it needs fibres and section properties that this function does
  // not take.
  if (keyword != ResuKeyword::Contr)
    return fail(ResuError::UnknownSelector{vlx_text::format(
        "{} is not a per-bar end-force family \xe2\x80\x94 use lister_nodes / resu_contrg", keyword_word(keyword))});
  const statics::CaseResult& c = results.cases[case_index];
  auto pos = bar_positions(c);
  // This check is what keeps pos.at in bar_table from throwing.
  for (int64_t id : bars)
    if (!pos.contains(id)) return fail(ResuError::UnknownBar{id});
  std::vector<int64_t> ids = bars;
  sort_unique(ids);
  return bar_table(c, case_index, end, ids, pos);
}

TableResult resu_contrg(const std::vector<statics::CaseResult>& cases, uint64_t case_index,
                        const std::vector<FibrePoint>& fibres, const std::map<int64_t, StressProps>& props_by_bar,
                        BarEnd end, vlx_base::StopCheck& stop) {
  if (auto e = check_case(cases.size(), case_index)) return vlx_base::Err{std::move(*e)};
  const statics::CaseResult& c = cases[case_index];
  ResuTable t{ResuKeyword::Contrg, case_index, {}, {}};
  // Columns follow the fibre order, the same order in which each row's stresses are pushed below.
  for (const auto& f : fibres) t.columns.push_back(f.label);
  auto pos = bar_positions(c);
  for (int64_t id : ordered_bar_ids(c)) {
    // A stop discards the rows built so far.
    if (stop.requested()) return fail(ResuError::Interrupted{});
    auto p = props_by_bar.find(id);
    // One bar without properties refuses the whole table.
    if (p == props_by_bar.end()) return fail(ResuError::UnknownBar{id});
    const auto [sx, iy, iz] = p->second;
    auto f = statics::end_internal_forces(c.bar_forces.f_local(pos.at(id)), end_index(end));
    // Positions follow kForceColumns: N is 0, My is 4, Mz is 5.
    const double n = f[0], my = f[4], mz = f[5];
    if (c.envelope_extreme)
      for (const auto& fp : fibres) {
        // Counts the force terms that reach this fibre. With all three divisors non-zero, a fibre
        // at y = 0, z = 0 sees N alone and is allowed; at y = 0, z = 100 it mixes N and My and is
        // refused, because the two extremes need not occur together.
        const int terms = (sx != 0.0) + (iy != 0.0 && fp.z != 0.0) + (iz != 0.0 && fp.y != 0.0);
        if (terms > 1) return fail(ResuError::EnvelopeFibreStress{id});
      }
    std::vector<double> v;
    v.reserve(fibres.size());
    // The order of the operations matches the section stress recovery, so
    // both give the same bits.
    for (const auto& fp : fibres) {
      // Adding 0.0 turns a negative zero into a positive one. Worked example: N = 1000 and sx = 50
      // give 20; My = 600, z = 10, iy = 300 add 20; Mz = 400, y = 5, iz = 200 take off 10, leaving
      // 30.
      double s = sx != 0.0 ? n / sx + 0.0 : +0.0;
      if (iy != 0.0) s = (my * fp.z) / iy + s;
      if (iz != 0.0) s = s - (mz * fp.y) / iz;
      v.push_back(s);
    }
    t.rows.push_back(ResuRow{bar_label(id), std::move(v)});
  }
  return t;
}

}  // namespace vlx_analysis::resu
