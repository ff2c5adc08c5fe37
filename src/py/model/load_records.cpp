// Load records from Python load-method arguments.
#include "py/model/load_records.hpp"

#include "py/binding/options.hpp"
#include "py/model/load_options.hpp"

namespace vantelorix {

using namespace vlx_model;
using vlx_py::Args;

namespace {

// The two frame flags, `projected` winning over `local`.
LoadFrame frame(const Args& a) {
  // One table serves all the bar loads, although it is named for `bar_uniform`. The flags are
  // found by keyword, not by position: they are arguments 4 and 5 of `bar_uniform`, but 7 and 8 of
  // `bar_linear`.
  const auto f = options_from(a, load_options::bar_uniform_frame);
  return frame_from_flags(f.local, f.projected);
}

}  // namespace

// The pattern of most makers: required arguments by position, then `apply_given` overwrites only
// the fields whose options were passed, leaving the record's defaults elsewhere.
Load make_nodal_force(const Args& a) {
  NodalForce r;
  r.node = a.get<int64_t>(0);
  apply_given(a, r, load_options::nodal_force);
  return r;
}

Load make_bar_uniform(const Args& a) {
  BarUniform r;
  r.bar = a.get<int64_t>(0);
  apply_given(a, r, load_options::bar_uniform);
  r.frame = frame(a);
  return r;
}

Load make_thermal(const Args& a) {
  Thermal r;
  r.bar = a.get<int64_t>(0);
  apply_given(a, r, load_options::thermal);
  return r;
}

Load make_self_weight(const Args& a) {
  // Nothing is required here, as the load covers all bars; the record comes straight from the
  // options.
  SelfWeight r = options_from(a, load_options::self_weight);
  // Argument 2 follows `gx` and `gy`. When omitted, the value comes from a fresh record, so the
  // default is kept in one place.
  r.gz = a.get_or<double>(2, SelfWeight{}.gz);
  return r;
}

Load make_bar_concentrated(const Args& a) {
  BarConcentrated r;
  r.bar = a.get<int64_t>(0);
  r.at = a.get<double>(1);
  apply_given(a, r, load_options::bar_concentrated);
  r.frame = frame(a);
  return r;
}

Load make_bar_linear(const Args& a) {
  BarLinear r;
  r.bar = a.get<int64_t>(0);
  apply_given(a, r, load_options::bar_linear);
  r.frame = frame(a);
  return r;
}

Load make_bar_parabolic(const Args& a) {
  BarParabolic r;
  r.bar = a.get<int64_t>(0);
  apply_given(a, r, load_options::bar_parabolic);
  r.frame = frame(a);
  return r;
}

Load make_imposed_strain(const Args& a) {
  ImposedStrain r;
  r.bar = a.get<int64_t>(0);
  apply_given(a, r, load_options::imposed_strain);
  return r;
}

// All five arguments are required, so each is read by position.
Load make_imposed_strain_linear(const Args& a) {
  ImposedStrainLinear r;
  r.bar = a.get<int64_t>(0);
  r.x1 = a.get<double>(1);
  r.x2 = a.get<double>(2);
  r.e1 = a.get<Strain4>(3);
  r.e2 = a.get<Strain4>(4);
  return r;
}

Load make_imposed_strain_parabolic(const Args& a) {
  ImposedStrainParabolic r;
  r.bar = a.get<int64_t>(0);
  // A strain is given as four numbers in the order εx, κx, κy, κz.
  r.e0 = a.get<Strain4>(1);
  r.emid = a.get<Strain4>(2);
  r.e1 = a.get<Strain4>(3);
  return r;
}

Load make_dislocation(const Args& a) {
  Dislocation r;
  r.bar = a.get<int64_t>(0);
  r.at = a.get<double>(1);
  r.jump = a.get<Strain4>(2);
  return r;
}

Load make_shear_dislocation(const Args& a) {
  ShearDislocation r;
  r.bar = a.get<int64_t>(0);
  r.at = a.get<double>(1);
  apply_given(a, r, load_options::shear_dislocation);
  return r;
}

Load make_support_disp(const Args& a) {
  SupportDisp r;
  r.node = a.get<int64_t>(0);
  // Arguments 1 to 6 fill d[0] to d[5], so `dz`, argument 3, lands in d[2]. None leaves the entry
  // empty, which differs from 0.0, a displacement prescribed as zero.
  for (size_t k = 0; k < 6; ++k) r.d[k] = a.get<std::optional<double>>(1 + k);
  return r;
}

}  // namespace vantelorix
