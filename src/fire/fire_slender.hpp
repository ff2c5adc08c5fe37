// The limit of a first-order fire solve: a frame whose converged axial
// forces reach a tenth of its elastic critical load is refused by name (the
// EN 1993-1-1 5.2.1(3) and EN 1992-1-1 5.8.2(6) bound below which the
// second-order effects stay within a tenth of the first-order ones).  The
// critical load is that of the frame with every fire bar at the elastic
// rigidity of its hot section (the initial moduli of the hot laws at the
// fibre temperatures, the concrete uncracked) under the axial forces of the
// converged state; the rest of the model as it is.
#pragma once
#include <optional>

#include "fire/fire_setup.hpp"

namespace vlx_fire::newton {

// The largest share of the elastic critical load a first-order answer is given at.
inline constexpr double slender_share = 0.1;

}  // namespace vlx_fire::newton

namespace vlx_fire::newton::detail {

// The refusal of a converged solution whose fire bars carry compression
// beyond `slender_share` of the critical load, naming the most compressed
// fire bar; none otherwise (no fire bar in compression, or a frame stiff
// enough).  A stop asked during the buckling analysis ends with the kernel's
// interruption error.
std::optional<FireError> slender_member(const vlx_model::Model& model, const std::vector<BarSetup>& setups,
                                        const FireSolution& solution, vlx_base::StopCheck& stop);

}  // namespace vlx_fire::newton::detail

namespace vlx_fire::newton {

// A failure of the loop at a fire bar without steel fibres read as what it
// is: plain concrete carries no tension, so a moment without enough axial
// compression to hold it fails the member (a singular hot rigidity, a dead
// section, a mechanism at a capacity within rounding of zero, or no strain
// plane for an axial force that is no compression); any other error is
// returned as it is.
FireError plain_concrete_failure(FireError error, const std::vector<FireBar>& bars);

}  // namespace vlx_fire::newton
