// Which tensioning calls of a timeline form one tendon over several bars,
// and the draw-in each takes from that tendon's one friction profile.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/phasing/phase_event.hpp"

namespace vlx_analysis::phasing {

// What one (tendon, losses) pair of a PrestressLosses event takes from its
// tendon: the stress lost to the draw-in at its `s` when it belongs to a
// tendon of several calls, or the reason the tendon is refused (set on the
// tendon's first call, so that none of it is tensioned).
struct TendonShare {
  std::optional<double> draw_in;
  std::optional<std::string> refusal;
};

// One list per event, one share per pair of a PrestressLosses event; for a
// Sauver between the calls of one tendon a single share with its refusal;
// empty otherwise.  Consecutive pairs, across PrestressLosses events with
// nothing but Etat (or a refused Sauver) in between, form one tendon when
// each gives a draw-in (delta, ep, ap > 0) on the same `tendon_length`,
// with the same jacking force, ap, ep, mu, k and delta, at an s beyond the
// previous one's.  A tendon of one call keeps the bar-by-bar draw-in (no
// share).
std::vector<std::vector<TendonShare>> tendon_shares(std::span<const PhaseEvent> events);

}  // namespace vlx_analysis::phasing
