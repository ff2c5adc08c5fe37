// The table methods of `Results`: argument conversion, the choice of the
// RESU or LISTER builder, and the wrapping of the table record.  The fibre
// table, as long as bars times fibres, runs without the interpreter lock.
#include "py/statics/results_tables.hpp"

#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "py/binding/error.hpp"
#include "py/binding/options.hpp"
#include "py/binding/unlocked.hpp"
#include "py/model/parsers.hpp"
#include "py/statics/resu_table.hpp"
#include "py/statics/statics_options.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace resu = vlx_analysis::resu;

// The word is lowered before it is compared, so "OR", "Or" and "or" all give Origin. The message
// prints the lowered word too: an input of "Left" is reported as 'left'. An empty text matches
// neither group and raises.
resu::BarEnd parse_end(std::string_view text) {
  std::string w = ascii_lower(text);
  if (w == "o" || w == "or" || w == "origin") return resu::BarEnd::Origin;
  if (w == "e" || w == "ex" || w == "extremity") return resu::BarEnd::Extremity;
  raise_value_error(vlx_text::format("end must be 'origin' or 'extremity' (got '{}')", w));
}

namespace {

// The error is tested first because value() may be taken only from a result that holds a table.
// The result comes in by value so that its table can be moved into the new PyResuTable without a
// copy.
PyObject* wrap_table(resu::TableResult r) {
  if (!r) verr(r.error());
  return wrap(PyResuTable{std::move(r).value()});
}

}  // namespace

// A given `nodes` or `bars` list selects the LISTER builder and None the RESU one. The test is on
// presence, so an empty list still goes to the LISTER builder. `nodes` is read only for "depla"
// and "press", `bars` only for "contr".
PyObject* results_table(const PyResults& self, Args& a) {
  std::string family = a.get<std::string>(0);
  const auto o = options_from(a, statics_options::table);
  const uint64_t case_index = o.case_index.value;
  const auto& nodes = o.nodes;
  const auto& bars = o.bars;
  // The end is parsed before the family is looked at, so a bad word raises even for "depla" and
  // "press", which have no use for it.
  resu::BarEnd end = parse_end(o.end);
  std::string fam = ascii_lower(family);
  const auto& res = self.results;
  if (fam == "depla")
    return wrap_table(nodes ? resu::lister_nodes(res, case_index, resu::ResuKeyword::Depla, *nodes)
                            : resu::resu_depla(res, case_index));
  if (fam == "press")
    return wrap_table(nodes ? resu::lister_nodes(res, case_index, resu::ResuKeyword::Press, *nodes)
                            : resu::resu_press(res, case_index));
  if (fam == "contr")
    return wrap_table(bars ? resu::lister_bars(res, case_index, resu::ResuKeyword::Contr, end, *bars)
                           : resu::resu_contr(res, case_index, end));
  raise_value_error(vlx_text::format(
      "table: unknown RESU family '{}' (use 'depla', 'contr', 'press', or contrg_table for fibre stresses)", fam));
}

PyObject* results_contrg_table(const PyResults& self, Args& a) {
  auto fibre_items = a.get<std::vector<std::tuple<std::string, double, double>>>(0);
  auto props_items = a.get<std::map<int64_t, std::tuple<double, double, double>>>(1);
  const auto o = options_from(a, statics_options::contrg_table);
  const uint64_t case_index = o.case_index.value;
  resu::BarEnd end = parse_end(o.end);
  std::vector<resu::FibrePoint> fibres;
  fibres.reserve(fibre_items.size());
  // The labels are moved out of fibre_items, which must not be read for them afterwards.
  for (auto& [label, y, z] : fibre_items) fibres.push_back(resu::FibrePoint{std::move(label), y, z});
  std::map<int64_t, resu::StressProps> props;
  for (const auto& [bar, p] : props_items) props[bar] = {std::get<0>(p), std::get<1>(p), std::get<2>(p)};
  const auto& cases = self.results.cases;
  // Every argument is already a plain C++ value here, because the lambda must not touch Python
  // objects while the lock is released. It borrows these locals by reference, and the table is
  // wrapped only once the lock is held again.
  auto table = without_gil(
      [&](vlx_base::StopCheck& stop) { return resu::resu_contrg(cases, case_index, fibres, props, end, stop); });
  return wrap_table(std::move(table));
}

}  // namespace vantelorix
