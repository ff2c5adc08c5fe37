// Which tensioning calls of a timeline form one tendon over several bars,
// and the draw-in each takes from that tendon's one friction profile.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/phasing/phase_event.hpp"
#include "analysis/phasing/phasing_records.hpp"
#include "model/prestress_tendon.hpp"
#include "model/prestress_tendon_losses.hpp"

namespace vlx_analysis::phasing {

// What one (tendon, losses) pair of a PrestressLosses event takes from its
// tendon: the stress lost to the draw-in at its `s` when it belongs to a
// tendon of several calls (or is a tendon of one call alone on its bar), or
// the reason the tendon is refused (set on the
// tendon's first call, so that none of it is tensioned).
// `earlier_pieces`: how many calls of the same tendon earlier events have
// tensioned (the live tendons just before this event), whose force its
// tensioning must leave alone: one tendon is stressed in one operation.
// `goes_on`: the call is a tendon's second call or a later one.
// `profile`: how the tendon's friction and draw-in make its force vary
// along the call's bar (`LiveTendon::profile`), when the tendon's bars are
// known to lie end to end along it; empty otherwise.
struct TendonShare {
  std::optional<double> draw_in;
  std::optional<std::string> refusal;
  size_t earlier_pieces = 0;
  std::vector<ForceKnot> profile;
  // The call goes on with the tendon of the call the run tensions just
  // before it (`LiveTendon::goes_on`).
  bool goes_on = false;
  // Where the ends of the call's bar lie along the tendon
  // (`LiveTendon::along`), when its bars are known to lie end to end along it.
  std::optional<std::array<double, 2>> along;
  // The nodes where the tendon the call belongs to is anchored (its chain
  // of bars ends there, at the jack or the tendon's length or short of
  // them), when its bars
  // are known to lie end to end along it: a call tensioned in an event
  // before the one of the anchoring call knows where that call will anchor.
  std::vector<int64_t> anchors;
  // A pre-tensioned strand without free ends: the length of the chain of
  // its pieces, which `along` places the call's bar on.
  std::optional<double> strand_length;
};

// A bar as a tendon runs over it: its length and its two nodes; the ends of
// its flexible part (past any rigid offset) and its local y and z axes, in
// global components (zero when unknown), from which a tendon's eccentricity
// at a node is measured.
struct TendonBar {
  double length = 0.0;
  // The model's length tolerance (`AlongTol`); 0 where not known.
  double tol = 0.0;
  int64_t n1 = 0, n2 = 0;
  std::array<double, 3> p1{}, p2{}, y{}, z{};

  bool operator==(const TendonBar&) const = default;
};
using TendonBarLookup = std::function<std::optional<TendonBar>(int64_t)>;

// The last call of a tendon that the events of one run leave open (nothing
// but Etat or Sauver after it): a run that goes on from them (the next
// stage of a chain, a variant's branch) must not start a second half of it.
// `direction`: +1 the calls' s grew, -1 they shrank, 0 a single call.
// `saved_at`: the save point it stood open at, for a run resumed from it;
// empty when the run before left it open.
struct OpenTendon {
  vlx_model::prestress::Tendon tendon;
  vlx_model::prestress::TendonLosses losses;
  double p0 = 0.0;
  int direction = 0;
  std::string saved_at;

  bool operator==(const OpenTendon&) const = default;
};

// The first piece of an open strand of several pieces, from which the
// strand could go on at its other end: its call, its bar (looked up from the
// model on resume) and the node it shares with the second piece.
struct StrandEnd {
  vlx_model::prestress::Tendon tendon;
  vlx_model::prestress::TendonLosses losses;
  double p0 = 0.0;
  TendonBar bar;
  int64_t joint = -1;

  bool operator==(const StrandEnd&) const = default;
};

// The pre-tensioned strand drawn bar by bar that the events of one run
// leave open (nothing but Etat after its last piece): the next run's pieces
// go on with it, as they would in one run.  `last_joint`: the node its last
// two pieces share (-1 for one piece); `pieces`: how many it has;
// `first`: its first piece when it has several (none in a save point
// written before it was kept); `saved_at` as for OpenTendon.
struct OpenStrand {
  vlx_model::prestress::Tendon tendon;
  vlx_model::prestress::TendonLosses losses;
  double p0 = 0.0;
  TendonBar bar;
  int64_t last_joint = -1;
  size_t pieces = 0;
  std::string saved_at;
  std::optional<StrandEnd> first;

  bool operator==(const OpenStrand&) const = default;
};

struct TendonPlan {
  // One list per event, one share per pair of a PrestressLosses event; for
  // a Sauver between the calls of one tendon a single share with its
  // refusal; empty otherwise.
  std::vector<std::vector<TendonShare>> shares;
  // Every tendon the run leaves open, in the run's order: those of its last
  // stressing operation, whose calls the next run's could still go on with.
  std::vector<OpenTendon> open;
  std::optional<OpenStrand> open_strand;
  // The order the run takes the events in (indices into them); empty: as
  // written.
  std::vector<size_t> order;
  // The tendons and the strand that stand open at each Sauver (event index;
  // one entry per tendon), for a run resumed from it: it must not go on with
  // them either.
  std::vector<std::pair<size_t, OpenTendon>> open_at_save;
  std::vector<std::pair<size_t, OpenStrand>> open_strand_at_save;
};

// Consecutive pairs, across PrestressLosses events with nothing but Etat (or
// a refused Sauver) in between, once gathered as below, form one tendon
// when each gives ep, ap > 0
// and a draw-in delta (0 for none on a post-tensioned tendon) on the same
// `tendon_length`, with the same jacking
// force, ap, ep, mu, k and delta, their s all growing (calls written from
// the jack) or all shrinking (written towards it), and, with `bars`, their
// bars together no longer than that length (a call whose bar would carry the
// tendon beyond it starts another tendon).  A post-tensioned tendon
// of one call whose bar is the whole tendon, with `bars`, takes its draw-in
// and force profile from the same builder, jacked at the bar's origin; any
// other keeps the bar-by-bar draw-in (no share).  Refused: a call that would go on
// with a tendon of `before`, those the previous run left open (its last
// one by the first call; any of them, where the run's first stressing
// operation gathers its calls, by the calls gathered into it), and the calls of
// two tendons with the same inputs alternating (a call repeating the one
// before it, bar and s, then going on with it).  With `bars`, a tendon whose
// bars follow one another node to node, each call's s inside its bar, gets
// its force profile along every bar.  With `bars`, the pieces of one
// pre-tensioned strand drawn bar by bar (consecutive calls with the same
// inputs on bars that go on from one another node to node, both placing the
// strand's two free ends alike, neither at the node they share (an end a bar
// leaves unplaced is one its bond does not reach), and the strand at the
// same point there) are one strand released at once: each
// call's `earlier_pieces` counts the pieces before, those of the strand
// `strand_before` the previous run left open included; a Sauver between two
// of its pieces is refused; a piece that would go on with it at its first
// piece is refused.  A tendon or strand `before` / `strand_before`
// that stood open at a save point the run resumes from (`saved_at`) is one
// the run's calls may not go on with: the one run would have refused that
// save point.
// Within one stressing operation (PrestressLosses events of one call each,
// with nothing but Etat or Sauver between) the calls are gathered first,
// whatever their order: a tendon's calls by its inputs and the way its s
// runs, over the bar next to its last one where the bars are known (where
// two tendons with the same inputs could take a call, the one that passes
// where the call does at the node they share, else the tendon of the call
// before, which stands only where the calls keep their order; refused
// otherwise, or where that tendon began as the twin of the other), a
// strand's pieces as the chain they form.  The run then takes each tendon or
// strand at its first call, its calls together (a strand's from the end
// written first), as though they were written so (`order`); an Etat or
// Sauver that would then stand between the calls of one tendon is refused.
// The plan's shares stay in the timeline's order.
TendonPlan tendon_shares(std::span<const PhaseEvent> events, std::span<const OpenTendon> before = {},
                         const TendonBarLookup& bars = {},
                         const std::optional<OpenStrand>& strand_before = std::nullopt);

}  // namespace vlx_analysis::phasing
