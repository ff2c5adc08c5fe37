// What a Date event computes with, for those outside it: the creep strain
// of a bar (creep_strain.hpp), the creep kernels' phi (creep_kernel.hpp) and
// the relaxation of a tendon's steel (tendon_relaxation.hpp).
#pragma once

#include "analysis/phasing/creep_kernel.hpp"
#include "analysis/phasing/creep_strain.hpp"
#include "analysis/phasing/tendon_relaxation.hpp"
