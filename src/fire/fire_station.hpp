// The stations along a fire bar: their fibre moduli and hot sections, the
// strain plane about the bar's axis under the bar forces, the recovery of
// their fibre states with the loop's tests, where they stand along the bar
// and where its moments peak.
#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "analysis/statics/static_results.hpp"
#include "fire/fire_hinge.hpp"
#include "fire/fire_setup.hpp"

namespace vlx_fire::newton::detail {

namespace sec = vlx_fiber::section;
namespace vm = vlx_model;

FireError bar_error(FireError::Kind kind, int64_t bar);

bool rigid(const sec::CompositeSection& cs);

// One section along a fire bar with its own fibre moduli.  A fibre's linear
// stress in the next solve is e (eps - free) + c: after a secant update free
// is the thermal strain and c = 0; after a tangent update (e, free, c) is the
// hot law linearised at the fibre's strain, a fibre without tangent stiffness
// carrying its stress c as a constant.
struct Station {
  double xi = 0.0;
  double weight = 0.0;  // in the integrals along the bar, relative to its length; 0 for a check alone
  int peak = -1;  // -1: a fixed abscissa; 0/1: the largest/smallest Mz along the bar, 2/3: My
  bool tangent = false, tangent_next = false;
  double mismatch = INFINITY;  // of the last recovery: how far its fibres were from balancing the forces
  bool secant_only = false;    // linearised updates stopped helping
  int setbacks = 0;            // periodic secant updates that left it farther from balance
  // Whether its next moduli are the secants of the plane that carries the
  // bar moment, how many such updates in a row left it farther from
  // balance, and whether it takes them no more (in a member whose moments
  // follow its stiffness a flat response turns that update into an
  // overshoot).
  bool moment_plane = false, moment_plane_off = false;
  int moment_plane_setbacks = 0;
  std::vector<double> e, free, c;
  std::vector<double> e_next, free_next, c_next;
  std::vector<double> secant;  // the secants of the last recovery, if a tangent state is unusable
  sec::CompositeSection cs;
  std::optional<std::array<double, 6>> forces;  // of the last linear solve
  // A plastic hinge: where the bar moment has reached the capacity of the
  // section along `ray`, its fibres stay on the plane of that capacity; the
  // bar takes the station with its elastic hot section and turns there by
  // `phi`, the hinge rotation.
  bool hinge = false;
  double phi = 0.0;
  double excess = 0.0;  // of the last recovery: the bar moment along the ray less the capacity
  bool has_ray = false;
  detail::HingeRay ray;
  detail::HingeCapacity cap;
  double cap_axial = NAN;  // the axial force `cap` was found at
  // A station of the plastic zone beside a hinge (on the plateau just below
  // its capacity, where its moment hardly grows with its curvature): its
  // fibres lie on the plane of the ray at curvature `s_zone`; the bar takes
  // it with its elastic hot section, turning there by `psi` (the part of
  // its curvature along the ray beyond the elastic one, times its length
  // along the bar) and strained by `zone_free` (axial strain at the elastic
  // centroid, plane slopes along z and y across the ray: what else its plane
  // differs from the elastic one by, at the forces of the last solve).
  // `psi` is found by Newton with the hinge rotations; `excess` is then the
  // bar moment `moment` less the moment of that plane, `flex` how the
  // elastic section's curvature along the ray follows the moment.
  bool zone = false;
  double psi = 0.0;
  double s_zone = 0.0, eps0_zone = 0.0;
  std::array<double, 3> zone_free{};
  double moment = 0.0, flex = 0.0;
};

// A secant state of a station's fibres: the moduli given, the thermal
// strains as free strains, no constant stresses.
void secant_state(const BarSetup& su, const std::vector<double>& moduli, std::vector<double>& e,
                  std::vector<double>& free, std::vector<double>& c);

// The strain-plane rotations (theta_z, theta_y) of a hot section under the
// bar moments My and Mz, its thermal moments included.
std::array<double, 2> plane_rotations(const sec::CompositeSection& cs, double My, double Mz);

// The strain plane of a hot section under the bar forces, taken about the
// bar's axis (the origin of the section frame), where the frame's nodes and
// moments lie: the axis strain and the slopes (theta_z, theta_y).  The hot
// centroid (yc, zc) stands off the axis, so the section's moments about it
// are the bar's plus the couple of the axial force: sum F (y - yc) = -(Mz +
// N yc), sum F (z - zc) = My - N zc; and the axis strain is the centroid's
// less the plane's rise from the axis to the centroid.
struct AxisPlane {
  double eps = 0.0, theta_z = 0.0, theta_y = 0.0;
};

AxisPlane axis_plane(const sec::CompositeSection& cs, double N, double My, double Mz);

// The plane slopes (theta_z, theta_y) the bar moments alone give, without
// the thermal moments.
std::array<double, 2> moment_rotations(const sec::CompositeSection& cs, double My, double Mz);

// The axial flexibility of a hot section about the bar's axis at constant
// bar moments: 1/ES, plus the strain the couple of a unit axial force about
// the hot centroid gives at the axis.
double axis_axial_flexibility(const sec::CompositeSection& cs);

struct StationOutcome {
  FireBarState state;
  bool converged = false;
  bool no_plane = false;  // no strain plane of the section carries the axial force
};

// Strains from the internal forces, fibre stresses and secants, the four
// tests, the next moduli of one station.
StationOutcome recover_station(const BarSetup& su, Station& st, const std::array<double, 6>& f, bool use_tangent,
                               const NewtonOptions& o);

// The hot section of a station at its moduli: the E-weighted integrals, the
// free strains in place of the thermal ones, the constant stresses added.
vlx_base::Result<sec::CompositeSection, sec::SectionError> station_section(const Station& st,
                                                                           std::vector<sec::CompositeFiber>& fibers);

// Integration stations along a bar: Simpson's rule on each of kPieces
// equal pieces of its flexible part (both ends, the middle and every
// sixteenth between).  A cracked or yielding section makes the flexibility a
// kinked function of the abscissa, which many low-order pieces integrate far
// better than one high-order rule; and a hinge forms where the moment is
// largest, often at a bar end, which the rule must see.
constexpr int kPieces = 8;

// The stations of a fire bar: the recovery abscissa first (its reported
// state), both ends, when loads act along the bar the abscissae of the
// extreme moments, and last the integration stations.
std::vector<Station> stations_of(const BarSetup& su, const vm::LoadCase& lc, double recovery_xi);

// The abscissa of the largest (sign +1) or smallest (-1) moment component
// (4 = My, 5 = Mz) along a bar: the best of kPeakSamples + 1 samples,
// refined by golden sections between its neighbours, where these find more
// than the rounding of the bar's moments (`scale`) above the best sample (a
// peak at a bar end stays there).  The station stays at `previous` unless
// the peak found exceeds the moment there by more than that rounding: a
// flat diagram must not move it about.
std::optional<double> moment_peak(const vlx_analysis::statics::CaseResult& c, size_t position, size_t component,
                                  double sign, double previous, double scale);

// The largest moment magnitude of a bar over the samples of the peak search.
std::optional<double> moment_scale(const vlx_analysis::statics::CaseResult& c, size_t position);

}  // namespace vlx_fire::newton::detail
