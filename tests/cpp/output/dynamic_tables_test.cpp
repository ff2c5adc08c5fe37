// Tables of the dynamic RESU items over a hand-made modal result, spectral
// response and multipliers: selectors over mode numbers, the ALL row of
// SPECTRE, a rigid-body mode's infinite period, absent inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "analysis/dynamics/modal.hpp"
#include "analysis/dynamics/spectrum.hpp"
#include "output/dynamic.hpp"

namespace {

using namespace vlx_output;
using ir::ResuItem;

ResuItem item(ResuItem::Kind k, std::vector<int64_t> ids) {
  ResuItem it;
  it.kind = k;
  if (!ids.empty()) it.selector = {ir::Selector::Kind::Ids, std::move(ids), {}};
  return it;
}

TEST(DynamicTables, RowsFollowTheSelectedModeNumbers) {
  vlx_analysis::dynamics::ModalResult modal;
  modal.modes.resize(3);
  modal.modes[0].period = std::numeric_limits<double>::infinity();  // a rigid-body mode
  modal.modes[1].frequency = 2.0, modal.modes[1].period = 0.5, modal.modes[1].mass_ratio = {0.7, 0.1, 0.0};
  modal.modes[2].frequency = 4.0, modal.modes[2].period = 0.25;
  vlx_analysis::dynamics::SpectralResponse spectral;
  spectral.modal_base_shears = {3.0, 4.0, 12.0};
  spectral.base_shear = 13.0;
  const std::vector<double> lambdas = {1.5, 2.5};
  const ir::ResuBlock block{ir::ResuSource::Charg, 1,
                            {item(ResuItem::Kind::Spectre, {99}), item(ResuItem::Kind::Noeud, {}),
                             item(ResuItem::Kind::Mode, {2, 1, 2}), item(ResuItem::Kind::Flambement, {}),
                             item(ResuItem::Kind::Spectre, {3, 1})}};
  const auto tables = dynamic::eval_resu_dynamic(block, {&lambdas, &modal, &spectral});
  ASSERT_EQ(tables.size(), 4u);
  EXPECT_EQ(tables[0].render(), "SPECTRE\n  MODE       VBASE\n   ALL    1.3000e1\n");
  EXPECT_EQ(tables[1].render(),
            "MODE\n  MODE        FREQ      PERIOD      MRAT_X      MRAT_Y      MRAT_Z\n"
            "     2    2.0000e0   5.0000e-1   7.0000e-1   1.0000e-1    0.0000e0\n"
            "     1    0.0000e0         inf    0.0000e0    0.0000e0    0.0000e0\n");
  EXPECT_EQ(tables[2].render(), "FLAMBEMENT\n  MODE      LAMBDA\n     1    1.5000e0\n     2    2.5000e0\n");
  EXPECT_EQ(tables[3].render(), "SPECTRE\n  MODE       VBASE\n     3    1.2000e1\n     1    3.0000e0\n   ALL    1.3000e1\n");
  // Without the inputs the items give no table.
  EXPECT_TRUE(dynamic::eval_resu_dynamic(block, {}).empty());
}

}  // namespace
