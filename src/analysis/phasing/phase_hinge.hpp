// One row of the phasing hinge ledger: a moment release placed on one end of
// a bar during a timeline, open until it is closed (clavage).  Open rows add
// their releases to the active working model; closed rows add nothing.
#pragma once
#include <cstdint>

#include "analysis/phasing/phasing_reasons.hpp"

namespace vlx_analysis::phasing {

struct PhaseHinge {
  int64_t bar = 0;
  bool ry = false;  // rotation about local y released at that end
  bool rz = false;  // rotation about local z released at that end
  BarEnd end = BarEnd::Origin;
  bool closed = false;
  bool operator==(const PhaseHinge&) const = default;
};

}  // namespace vlx_analysis::phasing
