// Display texts of the wind errors.
#include "analysis/wind/wind_error.hpp"

#include "text/format.hpp"

namespace vlx_analysis::wind {

// Which payload fields are read depends on the kind alone, so whoever raises an error must fill
// the fields its case prints; one left unset shows as 0 or as an empty text. The switch has no
// default and each case returns, which lets a compiler warn when a new kind has no text here.
std::string WindError::message() const {
  using vlx_text::format;
  switch (kind) {
    // The parameter's name travels in text and can carry its own bound, as in "z_min (must exceed
    // z0)" from the profile check.
    case Kind::ProfileParameter:
      return format("wind: profile parameter '{}' is non-physical (got {}); it must be finite and positive", text, x);
    case Kind::AirDensity:
      return format("wind: air density rho must be finite and > 0 (got {}); q = 1/2 rho v^2 is otherwise meaningless",
                    x);
    // x holds the norm of the direction, not one of its components: the vector (0, 0, 0) reports
    // 0. WindField::validate refuses a norm below 1e-12 or one that is not finite.
    case Kind::DegenerateDirection:
      return format("wind: mean-wind direction vector is degenerate (norm {}); supply a non-zero direction", x);
    case Kind::TurbulenceModel:
      return "wind: turbulence-intensity model invalid - " + text;
    // For a bar's own section, WindField::validate puts "bar {id}: " before the inner error's
    // text. It takes that text and not its message(), so the "wind: " heading appears once.
    case Kind::AeroSectionInvalid:
      return "wind: aerodynamic section invalid - " + text;
    case Kind::BarWithoutSection:
      return format(
          "wind: bar {} has no aerodynamic section and no default was provided - its wind force is undefined "
          "(assign an AeroSection or set default_aero)",
          id);
    // Filled by height_outside: x is the height and y the bound it must exceed, so swapping them
    // would reverse the advice.
    case Kind::HeightOutsideProfile:
      return format(
          "wind: node {} height z = {} is out of the profile's valid range (must exceed {}); the mean-velocity "
          "profile cannot be evaluated there",
          id, x, y);
    // id is the bar and id2 the node it refers to, as missing_node sets them.
    case Kind::MissingNode:
      return format("wind: bar {} references missing node {}", id, id2);
    case Kind::ZeroLengthBar:
      return format("wind: bar {} has zero length - no wind incidence can be formed", id);
    case Kind::LengthScale:
      return "wind: turbulence integral length scale invalid - " + text;
    case Kind::FrequencyGridInvalid:
      return "wind: spectral frequency grid invalid - " + text;
    case Kind::CoherenceCoefficient:
      return "wind: Davenport coherence coefficient invalid - " + text;
    case Kind::WindPointInconsistent:
      if (!what.empty()) return "wind: " + what + " station inconsistent - " + text;
      return "wind: spectral wind point inconsistent - " + text;
    case Kind::MatrixDimensions:
      return "wind: spectral matrix dimensions mismatched - " + text;
    case Kind::NotSixDof:
      return format(
          "wind: {} needs a 6-DOF (SPATIALE) model so the aerodynamic moment maps onto rotational DOFs (got {} "
          "DOFs/node)",
          what.empty() ? "spectral buffeting" : what, count);
    case Kind::ModalBasisMismatch:
      return "wind: modal basis does not match the model - " + text;
    // wind_stations raises this kind with what empty, which gives the second text; the first needs
    // what to name the analysis.
    case Kind::NoAeroSection:
      if (!what.empty())
        return "wind: no bar carries an aerodynamic section - there are no self-excited forces to couple the modes "
               "in " + what + " (assign an AeroSection or set default_aero)";
      return "wind: no bar carries an aerodynamic section - there is no buffeting excitation to project onto the "
             "modes (assign an AeroSection or set default_aero)";
    case Kind::BuffetingParameter:
      return "wind: spectral-buffeting parameter invalid - " + text;
    // The parentheses are needed because + binds tighter than ?:. Without them the heading plus
    // the bool would become the condition, and both the heading and the detail would drop out of
    // the text.
    case Kind::ModelNotValidated:
      return "wind: model could not be validated for " + (what.empty() ? std::string("spectral buffeting") : what) +
             " - " + text;
    case Kind::MeanSolveFailed:
      return "wind: mean-wind static solve (for r_mean) failed - " + text;
    case Kind::SynthesisGrid:
      return "wind: temporal-synthesis grid invalid - " + text;
    case Kind::IntegrationFailed:
      return "wind: temporal-wind Newmark integration failed - " + text;
    // Two payloads are needed here: count for the mode and x for its total damping ratio.
    case Kind::AeroDampingNonPositive:
      return format(
          "wind: quasi-steady aerodynamic damping drove mode {}'s total damping ratio to {} "
          "(non-positive/non-finite) - the boundary of the derivative-only quasi-steady self-excited damping (the "
          "full Den Hartog galloping criterion (C_L'+C_D) arrives with W-D part b); the buffeting response is "
          "unbounded there",
          count, x);
    case Kind::DerivativeTable:
      return "wind: Scanlan flutter-derivative table invalid - " + text;
    case Kind::SweepInvalid:
      return "wind: flutter wind-speed sweep invalid - " + text;
    // x and y are the lower and upper speeds of the sweep, in that order.
    case Kind::NoFlutterCrossing:
      return format(
          "wind: no flutter (no modal-damping zero-crossing) in the swept range [{}, {}] m/s - the structure is "
          "stable across the whole sweep; widen the sweep / raise u_max to bracket a crossing if a flutter speed "
          "is expected",
          x, y);
    case Kind::UnstableAtLowerBound:
      return format(
          "wind: the structure is already aeroelastically unstable at the sweep lower bound u_min = {} m/s - no "
          "stable->unstable crossing can be bracketed from below; lower u_min so the sweep starts in the stable "
          "regime",
          x);
    case Kind::BranchesNotFollowed:
      return format(
          "wind: the flutter branches could not be followed between {} and {} m/s - a root's damping jumps there "
          "instead of crossing zero, however fine the steps; refine the sweep (more intervals, or u_min and u_max "
          "about that range)",
          x, y);
    case Kind::FlutterParameter:
      return "wind: flutter parameter invalid - " + text;
    // The detail stands in the middle of the sentence, so it has to be a clause without a closing
    // full stop.
    case Kind::StationsCannotMove:
      return "wind: flutter needs the heave and the twist of the bars the wind reaches - " + text +
             ", so no flutter can be found or ruled out; build the model with option 'spatiale'";
    // Raised by WindField::check_bars for the first override, in ascending id order, that matches
    // no bar: with bars 1 to 3, an override on 0 ends here.
    case Kind::UnknownAeroBar:
      return format(
          "wind: set_bar_aero gave an aerodynamic section to bar {}, which is not a bar of the model - no bar would "
          "take it; use the ids add_bar returned (they count from 1)",
          id);
    // Chosen when z_min does not read in the unit of z0_ii either. With z0 = 300, z0_ii = 0.05 and
    // z_min = 5000 the ratio is 6000 and z_min exceeds 4000 * 0.05 = 200, so z0_ii is the length
    // to change. The division is defined because validate has already required z0_ii to be
    // positive.
    case Kind::RoughnessRatio:
      return format(
          "wind: EN 1991-1-4 profile with z0 = {} and z0_ii = {}: their ratio {} lies outside the 0.06 to 20 of the "
          "code's terrain categories (z0 from 0.003 m to 1.0 m against z0_ii = 0.05 m), which only lengths in two "
          "units give; scale z0_ii with the model's length unit (0.05 m is 50 in mm)",
          x, y, x / y);
    // Chosen when z_min fits z0_ii and z0 alone stands out. With z0 = 0.3, z0_ii = 50 and z_min =
    // 5000 the ratio is 0.006, while z_min lies between 20 * 50 = 1000 and 4000 * 50 = 200000. The
    // arguments follow the sentence and not the field order: z0, the ratio, z0_ii, z_min.
    case Kind::RoughnessLengthUnit:
      return format(
          "wind: EN 1991-1-4 profile with z0 = {}: {} times z0_ii = {} lies outside the 0.06 to 20 of the code's "
          "terrain categories (z0 from 0.003 m to 1.0 m against z0_ii = 0.05 m), while z_min = {} reads in the unit "
          "of z0_ii; give z0 in the model's length unit, that of z0_ii and z_min (0.3 m is 300 in mm)",
          x, x / y, y, z);
    // Here x is z_min, not z0 as in the two kinds above, and y is z0_ii. The limit is worked out
    // again from y, so its factor 4000 must stay equal to the one in validate: z0_ii = 0.05 gives
    // 200, and a z_min of 5000 is refused.
    case Kind::MinHeightAboveRange:
      return format(
          "wind: EN 1991-1-4 profile with z_min = {} above the profile's range: the code's profile holds up to "
          "z_max = 200 m, 4000 times z0_ii = 0.05 m, here {} with z0_ii = {}; give z_min in the model's length "
          "unit, that of z0 and z0_ii (5 m is 5000 in mm)",
          x, 4000.0 * y, y);
  }
  // Reached only if kind holds a value outside the enumerators, for instance one cast from an
  // integer.
  return "wind: unknown error";
}

}  // namespace vlx_analysis::wind
