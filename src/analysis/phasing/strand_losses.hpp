// Where a pre-tensioned strand bonded into the member reads its losses
// along its bar, and how the losses at a bar's ends and middle off those
// places are laid, so that a strand loses the same however its member is
// cut into bars.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "analysis/phasing/phasing_records.hpp"
#include "model/model.hpp"
#include "model/prestress_pretension_bond.hpp"

namespace vlx_analysis::phasing {

// Where a bonded strand's losses are read along its bar of the given
// length: the bar's ends and middle, the ends of the transmission zones
// (and bilinear breakpoints) inside it, where its developed fraction turns,
// a grid measured from the strand's free ends, and `turns`, where the other
// strands bonded into the bar turn (`BondedStrands::turns_besides`).
std::vector<double> strand_loss_knots(const vlx_model::prestress::PretensionBond& bond, double length,
                                      std::span<const double> turns = {});

// The strands bonded into the member among live tendons, by bar.  The
// concrete's stress bends where any of them turns (a free end, the end of a
// transmission zone, a bilinear breakpoint, where its governing free end
// changes), each measured from its own free ends: a strand sharing its bar
// with others reads and lays its loss at their turns as at its own, so
// that each strand's loss is the same however the member is cut.
class BondedStrands {
 public:
  explicit BondedStrands(std::span<const LiveTendon> all);
  // Where the strands bonded into the bar of `own` other than `own` turn, as
  // relative abscissae of that bar of the given length, inside it or beyond
  // its ends, ascending; none where `own` shares its bar with no strand.
  std::vector<double> turns_besides(const LiveTendon& own, double length) const;

 private:
  std::span<const LiveTendon> all_;
  std::vector<std::pair<vlx_model::Id, size_t>> by_bar_;  // (bar, index in all_), ascending
};

// Whether live tendon `t` is a pre-tensioned strand without free ends placed
// along the chain of its pieces (`LiveTendon::along`, its tendon length the
// chain's): its force runs all along it, and its losses are read as a
// bonded post-tensioned tendon's of one force.
bool strand_along_its_chain(const LiveTendon& t);

// Where a bonded strand reads its loss besides its loss knots (ascending,
// none of them): at the quarters of the stretch between each end of the bar
// that is none of its places and the nearest place inside the bar (the far
// end where it holds none), so that the loss can be carried on past that
// end (`settle_strand_losses`).  Read like the knots, each with its own
// history, never laid on the bar.
std::vector<double> strand_cut_reads(const vlx_model::prestress::PretensionBond& bond, double length,
                                     std::span<const double> knots, std::span<const double> turns = {});

// A cut end of the bar as `settle_strand_losses` laid it (`carried`): on the
// line through the place past it (where the loss was carried on to `past`)
// and the own knot `stop` of the bar, whose weight there is `w`.
struct StrandCutEnd {
  bool carried = false;
  size_t stop = 0;
  double w = 0.0;
  double past = 0.0;
};

// The losses read at those knots (xi, loss), ascending from xi = 0 to 1,
// made the same however the member is cut: at the bar's ends and middle,
// where they are not places measured from the strand's free ends, the loss
// is that of the line through the loss at the places around them (past an
// end of the bar, the place beyond it with the loss carried on from the
// bar's own between that end and the nearest place inside the bar: the
// polynomial through the loss read at the end, at that place and at
// `reads`, the losses read at `strand_cut_reads`).  `ends`, when given,
// receives how each cut end was laid.  `turns`, where the other strands
// bonded into the bar turn, count among the strand's places.
void settle_strand_losses(const vlx_model::prestress::PretensionBond& bond, double length,
                          std::span<ForceKnot> knots, std::span<const ForceKnot> reads = {},
                          std::array<StrandCutEnd, 2>* ends = nullptr, std::span<const double> turns = {});

// A strand's step along its bar made the same however the member is cut at
// a cut middle: on the line through the knots around it (a cut end counts
// where `ends` holds it carried, its step laid on its line already).
void settle_strand_middle(const vlx_model::prestress::PretensionBond& bond, double length,
                          std::span<ForceKnot> steps, const std::array<StrandCutEnd, 2>& ends,
                          std::span<const double> turns = {});

}  // namespace vlx_analysis::phasing
