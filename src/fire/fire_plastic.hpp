// The plastic stations of a fire bar: where a station yields, its hinge at
// the capacity of its hot section and the zone of stations beside a hinge
// on the plateau just below it.
#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "fire/fire_station.hpp"
#include "analysis/statics/static_results.hpp"
#include "fire/fire_hinge.hpp"
#include "fire/fire_setup.hpp"

namespace vlx_fire::newton::detail {

// The moment of the bar forces f along a station's ray.
double fire_ray_moment(const detail::HingeRay& ray, const std::array<double, 6>& f);

// The elastic hot section of a bar (its fibres at their initial moduli) and
// its free thermal plane, where the capacity search of its stations starts.
struct ThermalStart {
  sec::CompositeSection cs;
  double theta_y = 0.0, theta_z = 0.0;
};

// The stations of a bar share its section: a capacity found along one
// direction at one axial force serves every station that asks for it
// again (its strain read at the asking station's ray origin).
struct CapacityMemo {
  detail::HingeRay ray;
  double axial = 0.0;
  detail::HingeCapacity cap;
};

// A hinge's fibres on the plane of its section's capacity: its state at the
// bar forces f, the four tests, the secants of that plane as the next
// moduli, and how far the bar moment along the ray exceeds the capacity.
// False when no plane carries the axial force.
bool recover_hinge(const BarSetup& su, Station& st, const std::array<double, 6>& f, const NewtonOptions& o,
                   const ThermalStart& start, std::vector<CapacityMemo>& memo, StationOutcome& out);

// A zone station's fibres on the plane of its ray at the curvature the
// solve gives it (the elastic one under its forces and its turn over its
// length): its state at the bar forces f, the four tests, and how far the
// bar moment exceeds that plane's.  It leaves the zone where its moment
// falls well below the capacity, reaches it away from a peak, or no plane
// carries the axial force, and turns into a hinge where it reaches the
// capacity at a peak; back on the ascending branch where the solve
// strained it past the capacity's plane.
enum class ZoneOutcome { Stays, Leaves, Hinges };

ZoneOutcome recover_zone(const BarSetup& su, Station& st, const std::array<double, 6>& f, const NewtonOptions& o,
                         const ThermalStart& start, std::vector<CapacityMemo>& memo, double length, bool peak,
                         StationOutcome& out);

// A station whose fibres yield: once its section's capacity along a ray of
// the bar moment is known, it turns into a hinge where that moment reaches
// the capacity and peaks among its neighbours along the bar; within a tenth
// below the capacity it joins the zone beside the hinges, where there are
// settled hinges (`beside_hinge`) and the station counts in the bar's
// integrals, or else takes the secants of the plane that carries the
// moment; strained past the capacity's plane it takes that plane's.  Beside
// hinges, steel past its proportional limit counts as yielding for those
// two.
void check_yield(const BarSetup& su, Station& st, const std::array<double, 6>& f, const NewtonOptions& o,
                 const ThermalStart& start, std::vector<CapacityMemo>& memo, double length, bool peak,
                 bool beside_hinge, StationOutcome& out);

}  // namespace vlx_fire::newton::detail
