/*
 * Builds one table per dynamic item of a RESU block from results computed elsewhere. Each item's
 * selector is resolved against the numbers 1..count of its result list, and the numbers it yields
 * both label the rows and, less one, index that list. The inputs are only read, and each may be
 * null independently of the others.
 */
#include "output/dynamic.hpp"

#include "analysis/dynamics/modal.hpp"
#include "analysis/dynamics/spectrum.hpp"

namespace vlx_output::dynamic {

namespace {

using render::Cell;
using render::Table;

// The selected numbers among 1..count.
std::vector<int64_t> selected(const ir::Selector& s, size_t count) {
  // The list has no ids of its own, so its 1-based positions serve as the known ids. Resolving
  // drops numbers outside 1..count, which keeps the k - 1 indexing below in range: with 3 modes,
  // the ids 3, 5, 1 give rows 3 and 1.
  std::vector<int64_t> known(count);
  for (size_t k = 0; k < count; ++k) known[k] = static_cast<int64_t>(k + 1);
  return s.resolve(known);
}

Cell num(double x) { return Cell::num(x); }

}  // namespace

std::vector<Table> eval_resu_dynamic(const ir::ResuBlock& block, const DynamicInputs& in) {
  std::vector<Table> out;
  for (const ir::ResuItem& item : block.items) {
    switch (item.kind) {
      case ir::ResuItem::Kind::Mode: {
        // This break leaves the switch, not the loop, so later items still get their tables.
        if (!in.modal) break;
        Table t{"MODE",
                {render::id_column("MODE"), render::value_column("FREQ"), render::value_column("PERIOD"),
                 render::value_column("MRAT_X"), render::value_column("MRAT_Y"), render::value_column("MRAT_Z")},
                {}};
        const auto& modes = in.modal->modes;
        for (int64_t k : selected(item.selector, modes.size())) {
          const auto& m = modes[static_cast<size_t>(k - 1)];
          t.rows.push_back({num(static_cast<double>(k)), num(m.frequency), num(m.period), num(m.mass_ratio[0]),
                            num(m.mass_ratio[1]), num(m.mass_ratio[2])});
        }
        out.push_back(std::move(t));
        break;
      }
      case ir::ResuItem::Kind::Spectre: {
        if (!in.spectral) break;
        Table t{"SPECTRE", {render::id_column("MODE"), render::value_column("VBASE")}, {}};
        const auto& shears = in.spectral->modal_base_shears;
        for (int64_t k : selected(item.selector, shears.size()))
          t.rows.push_back({num(static_cast<double>(k)), num(shears[static_cast<size_t>(k - 1)])});
        // The combined shear closes the table whatever the selector chose, even when it matched no
        // mode.
        t.rows.push_back({Cell::txt("ALL"), num(in.spectral->base_shear)});
        out.push_back(std::move(t));
        break;
      }
      case ir::ResuItem::Kind::Flambement: {
        if (!in.buckling) break;
        Table t{"FLAMBEMENT", {render::id_column("MODE"), render::value_column("LAMBDA")}, {}};
        for (int64_t k : selected(item.selector, in.buckling->size()))
          t.rows.push_back({num(static_cast<double>(k)), num((*in.buckling)[static_cast<size_t>(k - 1)])});
        out.push_back(std::move(t));
        break;
      }
      default: break;
    }
  }
  return out;
}

}  // namespace vlx_output::dynamic
