// The size of the forces a bar's end forces are the rounding of: what tells
// the last bits a solve leaves in a bar from a force it carries.
#pragma once
#include <cstddef>

#include "analysis/statics/bar_results.hpp"

namespace vlx_analysis::phasing {

// The bending forces of bar p of `bars` (a moment): its end moments, its end
// shears times its length, and the bending terms whose sums its end moments
// are (EI/L times its end rotations and its chord rotation, about both
// axes), which a bar turning as a whole makes large while its moments stay
// small.
double bar_moment_scale(const statics::BarResults& bars, size_t p);

// The same with its end axial forces: the scale of the actions its creep
// reads.
double bar_action_scale(const statics::BarResults& bars, size_t p);

}  // namespace vlx_analysis::phasing
