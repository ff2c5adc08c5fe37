// The wind family's methods of `Model` (signatures and docstrings).
#include "py/wind/model_methods.hpp"

#include "py/binding/methods.hpp"
#include "py/wind/flutter.hpp"
#include "py/wind/wind_buffeting.hpp"
#include "py/wind/wind_mean.hpp"
#include "py/wind/wind_temporal.hpp"

namespace vantelorix {

using namespace vlx_py;

// Lists, for the Python class `Model`, which C++ function answers each wind method and the
// signature and help text that go with it. A call does no work here: it goes straight to the
// function named as the template argument, which picks up its arguments by position. The order of
// the parameters in a signature therefore has to agree with the indices read in that function,
// such as 0 for `modes` and 3 for `zeta` in the buffeting calls.
std::span<const PyMethodDef> wind_load_methods() {
  // Static because the returned span only points at the array; an automatic array would be gone by
  // the time the caller walks it. No null entry closes it, since the span carries the length, so
  // code that looks for a null name must not be used on it.
  static const PyMethodDef methods[] = {
    method<"wind_loadcase($self, field, name=None)\n--\n\n"
           "**Mean wind.** Turn the `WindField` into a new load case of the model (optional `name`): drag,\n"
           "lift and the aerodynamic torque of every bar as loads that follow the velocity pressure along it\n"
           "(uniform on a bar at one height). Returns its `LoadCase` handle; a failure adds no case and\n"
           "consumes no id.",
           model_wind_loadcase>(),
  };
  return methods;
}

// The defaults written in the two buffeting signatures repeat those of `BuffetingRun` in
// wind_options.hpp (600.0 and true); change both places together. These two entries share one
// body, `run` in wind_buffeting.cpp, and differ there by a flag.
std::span<const PyMethodDef> wind_response_methods() {
  static const PyMethodDef methods[] = {
    method<"spectral_buffeting($self, modes, field, aero, zeta, gust_period=600.0)\n--\n\n"
           "**Wind W-B — spectral buffeting.** Frequency-domain gust response from the model, its modal\n"
           "basis, a turbulence field and the mean-wind/aero field. `zeta` is the modal damping ratio. A yawed\n"
           "wind loads each bar with its cross-flow part, as the mean-wind case; cable elements are refused.",
           model_spectral_buffeting>(),
    method<"spectral_buffeting_aeroelastic($self, modes, field, aero, zeta, gust_period=600.0, aeroelastic=True)\n"
           "--\n\n"
           "**Wind W-D — aeroelastic buffeting.** As `spectral_buffeting`, plus motion-induced\n"
           "(self-excited) forces when `aeroelastic=True`.",
           model_spectral_buffeting_aeroelastic>(),
    method<"temporal_wind($self, field, aero, seed, dt, n_steps, opts, nodal_masses=...)\n--\n\n"
           "**Wind W-C — temporal stochastic.** Synthesize wind histories (deterministic given `seed`) and\n"
           "time-step the response with Newmark + Rayleigh damping. A yawed wind loads each bar with its\n"
           "cross-flow part, as the mean-wind case; cable elements are refused. The mass is that of the bars\n"
           "plus `nodal_masses`, as `Model.time_history` takes them (the masses given to `modal_analysis` for\n"
           "the spectral route); DOFs without mass are condensed statically.",
           model_temporal_wind>(),
    method<"flutter_speed($self, modes, aero, derivs, zeta, sweep)\n--\n\n"
           "**Flutter.** The critical flutter wind speed of the deck: every mode of the `ModalResult` `modes`\n"
           "with ω > 1e-9 enters, each bar with an aerodynamic section of the `WindField` `aero` is a station,\n"
           "`derivs` (`AeroDerivatives`) gives the self-excited forces and `zeta` the modal structural damping\n"
           "(>= 0; 0 is the conservative case). Each mode's branch is followed up the speed from still air; the\n"
           "uniform wind speed is swept over `sweep` (`FlutterSweep`) and the first bracket in which a branch\n"
           "loses its damping bisected on that branch, to where its damping ratio crosses zero; returns a\n"
           "`FlutterResult`. Meant for a few to a few tens of elastic modes.",
           model_flutter_speed>(),
  };
  return methods;
}

}  // namespace vantelorix
