// The loads a tendon puts on its bar, the concrete stress at its level and
// the rigidities of a bar's section in force: the shared arithmetic of
// tensioning, redistribution, deferred losses and the later tendon events.
#pragma once
#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "analysis/phasing/hereditary_state.hpp"
#include "analysis/phasing/phase_hinge.hpp"
#include "analysis/phasing/phasing_error.hpp"
#include "analysis/phasing/phasing_records.hpp"
#include "analysis/phasing/phasing_reasons.hpp"
#include "analysis/statics/static_results.hpp"
#include "base/result.hpp"
#include "model/index.hpp"
#include "model/model.hpp"
#include "model/prestress_pretension_bond.hpp"
#include "model/prestress_tendon.hpp"

namespace vlx_analysis::phasing {

class PhasingCtx;

// The first fault of a bond law over a transmission length (l_bt finite and
// positive; a bilinear breakpoint inside (0, l_bt) and ratio in [0, 1]), or
// nothing.
std::optional<std::string> bond_law_fault(const vlx_model::prestress::BondLaw& law, double l_bt);

// The equivalent loads of a transferred strand that ramps up from a free
// end, in the bar's local axes, exactly as its bond law develops its force
// P f(xi): at each end node (fx, fy, mz); along each piece of the bar where
// f and the strand's eccentricity e are one polynomial, the linear axial
// bond flow (P f)' and transverse load (P f e)'' (per unit length, at lo and
// hi); and a transverse point force where the slope of P f e jumps (the
// relative abscissa, fy).  The bar's sections then carry N = -P f and
// Mz = P f e wherever they are read.  A parabolic law on a curved strand,
// whose transverse load would be a parabola over part of the bar, is
// refused.
struct BondRampLoads {
  struct Piece {
    double lo = 0.0, hi = 1.0;
    std::array<double, 2> wx{}, wy{};
  };
  std::array<double, 3> origin{}, extremity{};
  std::vector<Piece> pieces;
  std::vector<std::pair<double, double>> kinks;
};
vlx_base::Result<BondRampLoads, PhasingError> bond_ramp_loads(const vlx_model::prestress::Tendon& tendon,
                                                              const vlx_model::prestress::PretensionBond& bond,
                                                              double length);

// The two anchor forces of a constant-force tendon (global axes), origin
// first; empty when the bar is not in the model.  Where the bar's end is
// released about its local z (a model release, or an open row of `hinges`),
// the couple the tendon holds off the axis there is a load on the bar at
// that end, inside the release; elsewhere it acts at the node with the force.
vlx_base::Result<std::vector<vlx_model::Load>, PhasingError> tendon_anchor_loads(
    const PhasingCtx& ctx, const vlx_model::prestress::Tendon& tendon, std::span<const PhaseHinge> hinges = {});

// The equivalent loads of a tendon at its force on a bar of the given
// length: the balancing line load and anchor forces of a post-tensioned (or
// fully bonded pre-tensioned) tendon, the bond-ramp set of a transferred
// strand with a free end, nothing for a strand still on the bench.  A
// post-tensioned tendon with a force `profile` (`LiveTendon::profile`, two
// knots or more) carries `tendon.force` + dP(xi) along the bar instead (a
// removal passes the negated knots), exactly for the piecewise linear
// profile; a strand with a profile carries f(xi) (`tendon.force` + dP(xi)),
// f its developed fraction.  An invalid bond profile is refused.  `hinges`: as for the anchor
// loads.
vlx_base::Result<std::vector<vlx_model::Load>, PhasingError> tendon_full_load_set(
    const PhasingCtx& ctx, const vlx_model::prestress::Tendon& tendon,
    const std::optional<vlx_model::prestress::PretensionBond>& pretension, double length,
    std::span<const ForceKnot> profile = {}, std::span<const PhaseHinge> hinges = {});

// The unbonded post-tensioned tendons over several bars among `tendons`:
// for each live tendon, the index of the first unbonded piece of the
// tendon it is a piece of (its pieces are consecutive, each later one
// `goes_on`), or `kNoUnbondedTendon` for a tendon of one piece, a bonded
// one or a strand.  An unbonded tendon slides in its duct: its force
// changes alike all along it, by the mean strain of the concrete at its
// level over its free length.
inline constexpr size_t kNoUnbondedTendon = static_cast<size_t>(-1);
std::vector<size_t> unbonded_tendon_heads(std::span<const LiveTendon> tendons);

// Whether a tendon (`head` its entry of `unbonded_tendon_heads`) changes
// force by the mean over its bar of what acts at its level and of its
// relaxation, read between the knots where the forces along the bar kink:
// a piece of an unbonded tendon over several bars, and an unbonded
// post-tensioned tendon of one piece whose force friction and draw-in make
// vary along its bar, which slides alike in its duct.
bool unbonded_mean_along(const LiveTendon& tendon, size_t head);

// Each value of a piece of such a tendon (`heads` as above) replaced by the
// mean of the values of the tendon's pieces that `counted` marks, weighted
// by the lengths of their bars; the others are left as they are.  Whether
// any was replaced.
bool unbonded_tendon_means(std::span<const size_t> heads, std::span<const double> lengths,
                           const std::vector<bool>& counted, std::span<double> values);

// Where the forces along bar `bar` kink inside it: the inner knots of the
// force profiles of the post-tensioned tendons on it, ascending, once each.
std::vector<double> force_profile_breaks(std::span<const LiveTendon> tendons, int64_t bar);

// Concrete stress at the tendon's level (tension positive) from the forces
// of the bar at position `pos` of case `c`, what acts along it included (a
// strand's bond ramp, partial and point loads): at mid-span for a bonded
// tendon, the 3-point Gauss mean over the bar for an unbonded one.  A bar the
// case knows at its ends only is read from its record.  `rig` holds the
// mid-length rigidities (EA, EIy, EIz); on a bar whose section varies
// (`varying`) they follow its area and inertias along the bar.  The level is
// the tendon's eccentricity along its direction: y = e cy, z = e cz, with
// sigma = E (N / EA - y Mz / EIz + z My / EIy).  `breaks`
// (`force_profile_breaks`): where the forces kink inside the bar, the mean
// then read piece by piece between them.
double tendon_level_stress_coupled(const statics::CaseResult& c, size_t pos, const vlx_model::prestress::Tendon& tendon,
                                   bool bonded, double modulus, const std::array<double, 3>& rig,
                                   const vlx_model::SectionKind* varying = nullptr,
                                   std::span<const double> breaks = {});

// The concrete stress at a bonded tendon's level at relative abscissa `xi`
// of its bar, read as `tendon_level_stress_coupled` reads it at mid-span.
double tendon_level_stress_at(const statics::CaseResult& c, size_t pos, const vlx_model::prestress::Tendon& tendon,
                              double xi, double modulus, const std::array<double, 3>& rig,
                              const vlx_model::SectionKind* varying = nullptr);

// The same at each of `xis`, the bar's forces read in one pass.
std::vector<double> tendon_level_stresses_at(const statics::CaseResult& c, size_t pos,
                                             const vlx_model::prestress::Tendon& tendon, std::span<const double> xis,
                                             double modulus, const std::array<double, 3>& rig,
                                             const vlx_model::SectionKind* varying = nullptr);

// The concrete stress at a tendon's level from actions of its bar held as a
// creep history holds them (stations, point parts and, on a bar whose section
// varies, shape amplitudes): at `xi` as `tendon_level_stresses_at` reads a
// state, or with a NaN `xi` as `tendon_level_stress_coupled` does (middle of
// a bonded tendon, Gauss mean of an unbonded one).  The force flows on the
// bar (`flows`) add what the parabola through the stations leaves out of
// their actions, so that a read inside a strand's transmission zone is what
// the bar carried there.  Linear in the actions: it reads a record's change,
// or a Kelvin unit's state, as well as a total.
double tendon_level_stress_of_actions(const vlx_model::prestress::Tendon& tendon, bool bonded, double xi,
                                      double length, const StationActions& s, const PointParts& points,
                                      const ShapeAmplitudes& shape, double modulus, const std::array<double, 3>& rig,
                                      const vlx_model::SectionKind* varying = nullptr,
                                      std::span<const FlowPart> flows = {},
                                      std::span<const double> breaks = {});

// The concrete stress at a tendon's level at `xi` (not NaN) per unit N, My
// and Mz of its bar there, as `tendon_level_stress_of_actions` reads them.
std::array<double, 3> tendon_level_per_action(const vlx_model::prestress::Tendon& tendon, double xi, double length,
                                              double modulus, const std::array<double, 3>& rig,
                                              const vlx_model::SectionKind* varying = nullptr);

// Lowers a live tendon's force by a loss that varies along its bar, linear
// between the bar's ends and its middle (`loss` at xi = 0, 0.5, 1): the
// middle's loss moves `tendon.force`, the rest the tendon's profile.  The
// loads of the change (a negative force with its profile) are appended to
// `loads`.  Refused as `lose_tendon_force` refuses, and where the force
// would end without prestress anywhere along the bar.
vlx_base::Status<PhasingError> lose_tendon_force_along(const PhasingCtx& ctx, LiveTendon& live, size_t index,
                                                       const std::array<double, 3>& loss, double length,
                                                       TendonForceCause cause, std::vector<vlx_model::Load>& loads,
                                                       std::span<const PhaseHinge> hinges = {});

// The same with the loss given at knots (xi, loss) running from xi = 0 to
// xi = 1, linear between them.
vlx_base::Status<PhasingError> lose_tendon_force_along(const PhasingCtx& ctx, LiveTendon& live, size_t index,
                                                       std::span<const ForceKnot> loss, double length,
                                                       TendonForceCause cause, std::vector<vlx_model::Load>& loads,
                                                       std::span<const PhaseHinge> hinges = {});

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

// The value at xi of knots (xi, value) ascending in xi, linear between them
// and held beyond the first and last; one knot is a constant, none is 0.
// `at` is where the knot found last lies: the places are read in ascending
// order as a rule, and a sweep of them so reads the knots once.
double knot_value_at(const std::vector<ForceKnot>& knots, double xi, size_t& at);

// Whether live tendon `t` is a pre-tensioned strand without free ends placed
// along the chain of its pieces (`LiveTendon::along`, its tendon length the
// chain's): its force runs all along it, and its losses are read as a
// bonded post-tensioned tendon's of one force.
bool strand_along_its_chain(const LiveTendon& t);

// Where live tendon `k`, bonded, reads its losses along its bar of the given
// length: a strand at its `strand_loss_knots` (one `strand_along_its_chain`
// as a post-tensioned tendon of one force); a post-tensioned tendon at
// knots no further apart than the tendon's length over 256, the bar's ends
// and middle among them, that follow its profile as tensioned where friction
// and draw-in make its force vary along the bar (evenly spread where one
// force runs all along it, at the multiples of that step from the jack where
// the bar is placed along its tendon); a post-tensioned tendon also at the loss knots
// of every strand bonded into the same bar (ascending, each once).
std::vector<double> bonded_loss_knots(std::span<const LiveTendon> tendons, size_t k, double length);

// Whether live tendon `t`, on its bar of the given length, is a bonded
// tendon of one force placed along its tendon, whose losses
// `settle_tendon_losses` settles.
bool settles_along_tendon(const LiveTendon& t, double length);

// What acts at the joints of a member in the state a tendon's losses are
// read on, besides what the model puts there (supports, bars, offsets) and
// the tendons anchored there: nothing (`None`, the increment of a tendon, a
// support, a cable), the loads of `state` (`Of`: a jump of its forces at a
// joint marks a load there), or not known (`Unknown`: every joint is read as
// a place).
// `anchors`: the nodes where the tendons tensioned in the increment are
// anchored, those of their calls still to come among them (a tendon
// tensioned call by call anchors at its far end only with its last call;
// every call's increment must read that joint as a place alike, or the
// increments would not add up there).
struct JointLoads {
  enum class Kind { None, Of, Unknown };
  Kind kind = Kind::Unknown;
  const statics::CaseResult* state = nullptr;
  std::span<const int64_t> anchors = {};
};

// The losses of `tendons` read at their `bonded_loss_knots` (xi, loss),
// ascending from xi = 0 to 1 (`knots`, empty where none were read; `lengths`,
// their bars'), made the same however a tendon is cut into bars.  A bonded
// tendon of one force placed along its tendon, all of whose pieces are among
// `tendons` and were read, reads its loss at its places: the grid measured
// from the jack, its profile points, and the bar ends where it stops or
// turns (its pieces head apart there) or where the concrete's stress at its
// level may turn, a joint some drawing needs (a support, another bar, an
// offset, a change of section, a tendon anchored there among `all`, the live
// tendons, or `loads` there).  A bar's end or middle off those places takes
// the loss of the line through the places around it.  Other tendons, and
// tendons one of whose bars shares the concrete with strands, keep their
// losses as read.
void settle_tendon_losses(const PhasingCtx& ctx, const JointLoads& loads,
                          const std::map<int64_t, int64_t>& section_overrides, std::span<const LiveTendon> tendons,
                          std::span<const LiveTendon> all, std::span<const double> lengths,
                          std::span<std::vector<ForceKnot>> knots);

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

// Lowers the force of live tendon `index` by `loss` (raises it for a
// negative loss).  Refused, the tendon unchanged: a change that would leave
// it no prestress, or take its steel beyond fpk * ap when both are given,
// a tendon no later event and no resume of a save point could take.
vlx_base::Status<PhasingError> lose_tendon_force(LiveTendon& live, size_t index, double loss, TendonForceCause cause);

// (EA, EIy, EIz) of the bar at `pos`: its rebound section at mid-length when
// the bar has a section override, else the model section's.
std::array<double, 3> effective_rig(const vlx_model::Model& model, const vlx_model::Index& index,
                                    const std::vector<double>& bar_e,
                                    const std::vector<std::array<double, 3>>& rigidities,
                                    const std::map<int64_t, int64_t>& section_overrides, size_t pos);

}  // namespace vlx_analysis::phasing
