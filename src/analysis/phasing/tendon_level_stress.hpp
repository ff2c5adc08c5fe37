// The concrete stress at a tendon's level, read from a bar's forces or from
// the actions a creep history holds, the one change of force of an unbonded
// tendon over several bars, and the rigidities of a bar's section in force.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "analysis/phasing/hereditary_state.hpp"
#include "analysis/phasing/phasing_records.hpp"
#include "analysis/statics/static_results.hpp"
#include "model/index.hpp"
#include "model/model.hpp"
#include "model/prestress_tendon.hpp"

namespace vlx_analysis::phasing {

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

// (EA, EIy, EIz) of the bar at `pos`: its rebound section at mid-length when
// the bar has a section override, else the model section's.
std::array<double, 3> effective_rig(const vlx_model::Model& model, const vlx_model::Index& index,
                                    const std::vector<double>& bar_e,
                                    const std::vector<std::array<double, 3>>& rigidities,
                                    const std::map<int64_t, int64_t>& section_overrides, size_t pos);

}  // namespace vlx_analysis::phasing
