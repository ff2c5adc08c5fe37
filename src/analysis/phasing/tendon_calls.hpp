// The calls of the tensioning events as the grouping of tendons and strands
// reads them (`tendon_groups`): shared by the friction profile a tendon's
// calls share, the chain of a strand's pieces and the order of the calls of
// one stressing operation.
#pragma once
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "analysis/phasing/phase_event.hpp"
#include "analysis/phasing/tendon_groups.hpp"
#include "analysis/phasing/tendon_lengths.hpp"
#include "model/prestress_tendon.hpp"
#include "model/prestress_tendon_losses.hpp"

namespace vlx_analysis::phasing::tendon_calls {

namespace ps = vlx_model::prestress;

// One (tendon, losses) pair of a PrestressLosses event: its event and place
// in it, and its jacking force.
struct Call {
  size_t event, pair;
  const ps::Tendon* tendon;
  const ps::TendonLosses* losses;
  double p0;
};

inline bool finite_non_negative(double v) { return std::isfinite(v) && v >= 0.0; }
inline bool finite_positive(double v) { return std::isfinite(v) && v > 0.0; }

// A call that can be part of a tendon of several calls.
bool joinable(const Call& c);
// The same inputs and the same jack.
bool same_inputs(const Call& a, const Call& b);
// The same tendon goes on at another s, on the side its calls run
// (`direction`, 0 for either).
bool same_tendon(const Call& a, const Call& b, int direction);
// The model's length tolerance the bar lookup carries (0 without one).
double lookup_tol(const TendonBarLookup& bars, int64_t bar);
// Bars `covered` long fall short of the tendon's length, beyond the model's
// length tolerance `model_tol` (`AlongTol`).
bool falls_short(double covered, double tendon_length, double model_tol);
// Whether a tendon whose bars run `covered` along it, the first `first`
// long, goes on into a bar beyond them.
bool goes_on_past(double first, double covered, double tendon_length, double model_tol);

// A call along a tendon: its s, its bar and that bar's length.
struct ChainCall {
  double s;
  int64_t bar;
  double length;
};
// Whether calls along a tendon can be one tendon where their bars run past
// its length (each bar between its end bars wholly on it).
bool bars_between_hold(const std::vector<ChainCall>& chain, double tendon_length, double model_tol);
// +1 the calls' s grow, -1 they shrink, 0 a single call.
int direction_of(const std::vector<Call>& calls);

// Where a call's tendon lies at a node of its bar, in global coordinates.
std::array<double, 3> strand_offset(const Call& c, const TendonBar& bar, int64_t node);
// Whether post-tensioned call c on `bar` passes, at the node its bar shares
// with bar x of call a, the point a's tendon passes there.
bool passes_alike(const Call& a, const TendonBar& x, const Call& c, const TendonBar& bar);

// What refuses a call on `bar` that goes on with the tendon `o` a run before
// this one left open.
std::string open_tendon_refusal(int64_t bar, const OpenTendon& o);
// The same for a strand piece on `bar` going on with the strand `o` at its
// end on bar `end`.
std::string open_strand_refusal(int64_t bar, const OpenStrand& o, int64_t end);

// The first call of event k (a PrestressLosses event).
Call call_of(std::span<const PhaseEvent> events, size_t k);
// An Etat or a Sauver.
bool is_marker(const PhaseEvent& e);
// The call after call j of event i, states and save points aside.
std::optional<Call> call_after(std::span<const PhaseEvent> events, size_t i, size_t j);
// Whether call c begins the next tendon: the call after it turns back.
bool next_turns_back(const Call& c, const std::optional<Call>& next, int direction);
// Whether the s of call c lies nearer than half the bar of `last` to that
// call's s.
bool nearer_than_half(const Call& last, double last_length, const Call& c, double model_tol);

// One stressing operation, from a PrestressLosses event: the PrestressLosses
// events with nothing but states and save points between them.  `end`: one
// past its last PrestressLosses event; `stop`: the first event after it that
// is none of these (or the end of the events); `single`: each of its events
// holds one call, so that its calls are gathered whatever their order.
struct Operation {
  size_t end, stop;
  bool single;
};
Operation operation_at(std::span<const PhaseEvent> events, size_t i);

// The friction profile and draw-in the calls of one tendon (ascending s)
// share, written into their shares (`tendon_profile_shares`).
void share_out(std::vector<Call> calls, std::vector<std::vector<TendonShare>>& out, const TendonBarLookup& bars);
// Every call no tendon of several calls took, alone on its bar.
void alone_out(std::span<const PhaseEvent> events, const TendonBarLookup& bars,
               std::vector<std::vector<TendonShare>>& out);

// Whether strand call c on `bar` goes on with the piece `a` on bar x
// (`strand_pieces`); `joint`: the node they share.
bool strand_goes_on(const Call& a, const TendonBar& x, int64_t used, const Call& c, const TendonBar& bar,
                    int64_t& joint);
// The pieces of the pre-tensioned strands drawn bar by bar, written into
// their shares; the strand the events leave open.
std::optional<OpenStrand> strand_pieces(std::span<const PhaseEvent> events, const TendonBarLookup& bars,
                                        const std::optional<OpenStrand>& before,
                                        std::vector<std::vector<TendonShare>>& out,
                                        std::vector<std::pair<size_t, OpenStrand>>& at_saves);

// The calls of one stressing operation gathered into what they stress, in
// the run's order (`tendon_call_order`); a refusal names the event it stops.
std::optional<std::pair<size_t, std::string>> operation_order(std::span<const PhaseEvent> events, size_t lo,
                                                              size_t hi, const TendonBarLookup& bars,
                                                              std::vector<size_t>& order,
                                                              std::span<const OpenTendon> open,
                                                              const std::optional<OpenStrand>& open_strand);

}  // namespace vlx_analysis::phasing::tendon_calls
