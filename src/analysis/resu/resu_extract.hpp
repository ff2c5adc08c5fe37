// Extraction of RESU tables (every entity) and LISTER tables (listed
// entities) of displacements, bar end internal forces, reactions and fibre
// stresses from static results.  N is tension-positive in every table.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "analysis/resu/resu_error.hpp"
#include "analysis/resu/resu_table.hpp"
#include "analysis/statics/static_results.hpp"
#include "base/result.hpp"
#include "base/stop.hpp"

namespace vlx_analysis::resu {

enum class BarEnd : uint8_t { Origin, Extremity };

using TableResult = vlx_base::Result<ResuTable, ResuError>;

// Every node id of the results, ascending.
std::vector<int64_t> ordered_node_ids(const statics::StaticResults& results);
// The bar ids of one case's bar-force list, ascending.
std::vector<int64_t> ordered_bar_ids(const statics::CaseResult& c);

TableResult resu_depla(const statics::StaticResults& results, uint64_t case_index);
TableResult resu_press(const statics::StaticResults& results, uint64_t case_index);
TableResult resu_contr(const statics::StaticResults& results, uint64_t case_index, BarEnd end);
// keyword DEPLA or PRESS; the ids in any order, repeats allowed.
TableResult lister_nodes(const statics::StaticResults& results, uint64_t case_index, ResuKeyword keyword,
                         const std::vector<int64_t>& nodes);
// keyword CONTR; the ids in any order, repeats allowed.
TableResult lister_bars(const statics::StaticResults& results, uint64_t case_index, ResuKeyword keyword, BarEnd end,
                        const std::vector<int64_t>& bars);

// A fibre point of a CONTRG table: column label and local section coordinates.
struct FibrePoint {
  std::string label;
  double y = 0.0;
  double z = 0.0;
};
// Area and bending inertias (sx, iy, iz) of a bar's section.
using StressProps = std::array<double, 3>;

// Normal stress N/sx + My*z/iy - Mz*y/iz at each fibre of every bar of the
// case, at the given end; a term whose divisor is exactly zero is left out.
// Every bar of the case needs props.  `stop` is asked between bars.
TableResult resu_contrg(const std::vector<statics::CaseResult>& cases, uint64_t case_index,
                        const std::vector<FibrePoint>& fibres, const std::map<int64_t, StressProps>& props_by_bar,
                        BarEnd end, vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::resu
