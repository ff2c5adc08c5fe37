// `WindProfile`, `Turbulence`, `AeroSection`, `WindField`, their factories,
// `wind_frame` and `Model.wind_loadcase`.  Records are copied in, never
// shared, so later changes of a Python object reach no earlier copy.
#include "py/wind/wind_mean.hpp"

#include <cmath>
#include <string_view>
#include <tuple>

#include "analysis/wind/mean_wind.hpp"
#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/options.hpp"
#include "py/model/load_case.hpp"
#include "py/wind/wind_options.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace wind = vlx_analysis::wind;

// Turns Python arguments into the engine's mean-wind records and, from them, into load cases of a
// model. The factories build a profile, a turbulence model or an aerodynamic section, have the
// engine validate it and wrap it; the `WindField` constructor gathers copies of these into one
// field and validates the whole. `model_wind_loadcase` finally takes a field, lets the engine
// compute the case and appends it to the model. An engine error passes through `wind_err`, which
// raises and does not return, so the code after a check can rely on the record.
void wind_err(const wind::WindError& e) { raise_value_error(e.message()); }

// Refuses NaN as well as both infinities. Returning `v` lets a caller wrap the argument where it
// is used. In the query methods this keeps None for heights that cannot be evaluated, while a
// non-finite height is an error.
double finite_arg(std::string_view what, double v) {
  if (!std::isfinite(v)) raise_value_error(vlx_text::format("{} must be finite (got {})", what, v));
  return v;
}

namespace {

// Returns only for a good status, so callers go on without testing anything themselves.
void check_or_raise(const wind::WindStatus& s) {
  if (!s) wind_err(s.error());
}

// The test is on the optional and not on the number: a speed of 0.0, as a power profile has at z =
// 0, comes back as 0.0, and only an empty optional becomes None.
PyObject* opt_f64(std::optional<double> v) { return v ? py_f64(*v) : py_none(); }

PyObject* py_vec3(const wind::Vec3& v) { return py_tuple(py_f64(v[0]), py_f64(v[1]), py_f64(v[2])); }

wind::Vec3 vec3_arg(Args& a, size_t i) {
  const auto [x, y, z] = a.get<std::tuple<double, double, double>>(i);
  return {x, y, z};
}

// ---- WindProfile ---------------------------------------------------------

PyObject* profile_mean_velocity(const PyWindProfile& s, Args& a) {
  return opt_f64(wind::mean_velocity(s.profile, finite_arg("mean_velocity: z", a.get<double>(0))));
}
PyObject* profile_min_height(const PyWindProfile& s) { return py_f64(wind::min_height(s.profile)); }

PyMethodDef profile_methods[] = {
    method<"mean_velocity($self, z)\n--\n\n"
           "Mean wind speed U(z) (m/s) at the height `z` (m), or None where the profile cannot be evaluated.",
           profile_mean_velocity>(),
    method_noargs<"min_height($self)\n--\n\n"
                  "The lowest evaluable height: z0, exclusive (logarithmic); 0.0, inclusive (power, U(0) = 0);\n"
                  "minus infinity (EN 1991-1-4, held at its z_min value below z_min).",
                  profile_min_height>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---- Turbulence ------------------------------------------------------------

PyObject* turbulence_intensity(const PyTurbulence& s, Args& a) {
  return opt_f64(wind::intensity(s.model, finite_arg("intensity: z", a.get<double>(0))));
}

PyMethodDef turbulence_methods[] = {
    method<"intensity($self, z)\n--\n\n"
           "Turbulence intensity I_v(z) at the height `z` (m), or None where it is undefined.",
           turbulence_intensity>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---- AeroSection -----------------------------------------------------------

PyObject* aero_coeffs_at(const PyAeroSection& s, Args& a) {
  // The result has the order of an `aero_section_table` row without its leading alpha, which is
  // also the order `BuffetingStation` expects for its `coeffs`. Changing it here would silently
  // swap coefficients there.
  const wind::AeroCoeffs c = s.section.coeffs_at(finite_arg("coeffs_at: alpha", a.get<double>(0)));
  return py_tuple(py_f64(c.cd), py_f64(c.cl), py_f64(c.cm), py_f64(c.cd_slope), py_f64(c.cl_slope),
                  py_f64(c.cm_slope));
}
PyObject* aero_b_ref(const PyAeroSection& s) { return py_f64(s.section.b_ref); }

PyMethodDef aero_methods[] = {
    method<"coeffs_at($self, alpha)\n--\n\n"
           "The tuple `(cd, cl, cm, cd_slope, cl_slope, cm_slope)` at the incidence `alpha` (rad): linear\n"
           "between the bracketing rows, the end rows held outside the table.",
           aero_coeffs_at>(),
    {nullptr, nullptr, 0, nullptr},
};
PyGetSetDef aero_getsets[] = {
    property<PyAeroSection, aero_b_ref>("b_ref", "Reference width B (m)."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- WindField -------------------------------------------------------------

constexpr Lit kWindFieldDoc =
    "WindField(profile, direction, rho=1.225, peak=False, turbulence=None, default_aero=None)\n--\n\n"
    "The mean wind over a model (`vantelorix.WindField`): a mean-velocity `profile`, the wind\n"
    "`direction` (global, any non-zero length), the air density `rho`, an optional `default_aero`\n"
    "section for every bar without its own, and, with `peak=True`, the `turbulence` model that turns\n"
    "mean velocity pressures into EN 1991-1-4 peak pressures q_p = (1 + 7 I_v) q.";

// Returns the record by value, so nothing refers to the Python object once the call is over.
wind::WindProfile profile_arg(Args& a, size_t i) { return a.instance<PyWindProfile>(i)->profile; }

template <class R>
bool given_object(Args& a, size_t i) {
  // An argument left out and an explicit None count alike as absent. `given` is asked first, so
  // `raw` is looked at only for an argument that was passed.
  return a.given(i) && a.raw(i) != Py_None;
}

// Positions follow the signature: profile 0, direction 1, rho 2, peak 3, turbulence 4,
// default_aero 5. `rho` and `peak` are read through option tables by keyword, the others by index,
// so a new parameter in the middle shifts the indices below.
PyWindField wind_field_new(Args& a) {
  wind::WindField f;
  f.profile = profile_arg(a, 0);
  f.direction = vec3_arg(a, 1);
  apply_given(a, f, wind_options::field_);
  // `peak` is no member of the engine's field, so it has its own small table. In the field itself,
  // peak pressure is expressed by the presence of a turbulence model.
  const bool peak = options_from(a, wind_options::field_peak).peak;
  // The turbulence model is held aside first, because storing it would by itself turn mean
  // pressures into peak ones. With `peak=False` a model that was passed is still checked for its
  // type but then dropped. For rho = 1.225, U = 20 and an intensity of 0.12, q is 245 Pa; only
  // with `peak=True` does the factor 1 + 7 * 0.12 = 1.84 make it 450.8 Pa.
  std::optional<wind::Turbulence> turb;
  if (given_object<PyTurbulence>(a, 4)) turb = a.instance<PyTurbulence>(4)->model;
  if (given_object<PyAeroSection>(a, 5)) f.default_aero = a.instance<PyAeroSection>(5)->section;
  if (peak) {
    if (!turb) raise_value_error("peak velocity pressure (peak=True) requires a turbulence model (pass turbulence=...)");
    f.turbulence = std::move(turb);
  }
  // Comes last so that the engine sees the complete field: profile, direction, density and
  // whichever of turbulence and default section were stored. Checked earlier, a later assignment
  // would escape it.
  check_or_raise(f.validate());
  return PyWindField{std::move(f)};
}

// Takes the object wrapper and not a const record, as the other field methods do, because it
// changes the field and needs the write guard.
PyObject* field_set_bar_aero(Obj<PyWindField>& self, Args& a) {
  const int64_t bar = a.get<int64_t>(0);
  // Both arguments are converted and the section copied before the guard is taken, so a bad
  // argument leaves the field as it was and the guarded part is a single assignment.
  wind::AeroSection sec = a.instance<PyAeroSection>(1)->section;
  auto g = self.write();
  // Inserts or overwrites the entry of this bar. A field belongs to no model, so the id is not
  // compared with existing bars here. Load cases already made from the field do not change, as
  // `model_wind_loadcase` works on a copy and stores the finished case.
  self.value.field.bar_aero[bar] = std::move(sec);
  return py_none();
}
PyObject* field_mean_velocity(const PyWindField& s, Args& a) {
  return opt_f64(s.field.mean_velocity(finite_arg("mean_velocity: z", a.get<double>(0))));
}
PyObject* field_velocity_pressure(const PyWindField& s, Args& a) {
  return opt_f64(s.field.velocity_pressure(finite_arg("velocity_pressure: z", a.get<double>(0))));
}

PyMethodDef field_methods[] = {
    method<"set_bar_aero($self, bar_id, aero)\n--\n\n"
           "Give the bar `bar_id` its own aerodynamic section `aero` (a copy), replacing an earlier one.",
           field_set_bar_aero>(),
    method<"mean_velocity($self, z)\n--\n\n"
           "Mean wind speed U(z) (m/s) of the field's profile, or None where it cannot be evaluated.",
           field_mean_velocity>(),
    method<"velocity_pressure($self, z)\n--\n\n"
           "Velocity pressure q(z) = rho/2 U^2 (Pa), the peak value (1 + 7 I_v) q when the field holds a\n"
           "turbulence model; None where the profile or the intensity cannot be evaluated.",
           field_velocity_pressure>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---- factories -----------------------------------------------------------

PyObject* make_profile(wind::WindProfile p) {
  // Validation comes before wrapping, so no Python object appears for a refused profile. The three
  // profile factories pass their own record type, which converts to `WindProfile` on the call.
  check_or_raise(wind::validate(p));
  return wrap(PyWindProfile{std::move(p)});
}
PyObject* make_turbulence(wind::Turbulence t) {
  check_or_raise(wind::validate(t));
  return wrap(PyTurbulence{std::move(t)});
}
PyObject* make_section(wind::AeroSection s) {
  check_or_raise(s.validate());
  return wrap(PyAeroSection{std::move(s)});
}

PyObject* wind_profile_log_fn(Args& a) {
  wind::LogProfile p;
  p.u_star = a.get<double>(0);
  p.z0 = a.get<double>(1);
  // `kappa` is the only optional argument; it overrides the value the record was constructed with.
  // By the documented formula, u_star = 0.4, kappa = 0.40 and z0 = 0.05 give U(10) = ln(200),
  // about 5.3.
  apply_given(a, p, wind_options::profile_log);
  return make_profile(p);
}
PyObject* wind_profile_power_fn(Args& a) {
  wind::PowerProfile p;
  p.u_ref = a.get<double>(0);
  p.z_ref = a.get<double>(1);
  p.alpha = a.get<double>(2);
  // The numbers are passed on unchecked, as `make_profile` has the engine judge them. With u_ref =
  // 10, z_ref = 10 and alpha = 0.5 the profile gives U(40) = 10 * 4^0.5 = 20.
  return make_profile(p);
}
PyObject* wind_profile_en1991_fn(Args& a) {
  wind::En1991Profile p;
  p.v_b = a.get<double>(0);
  p.z0 = a.get<double>(1);
  p.z_min = a.get<double>(2);
  // Brings in `c_o` and `z0_ii`, and has to run before validation, which measures the other
  // lengths against `z0_ii`. In a millimetre model z0 = 300 with the default 0.05 is a ratio of
  // 6000, far above the limit of 20; with z0_ii = 50 the ratio is 6 and the profile is accepted.
  apply_given(a, p, wind_options::profile_en1991);
  return make_profile(p);
}
PyObject* turbulence_constant_fn(Args& a) { return make_turbulence(wind::ConstantTurbulence{a.get<double>(0)}); }
PyObject* turbulence_en1991_fn(Args& a) {
  wind::En1991Turbulence t;
  t.k_i = a.get<double>(0);
  t.c_o = a.get<double>(1);
  t.z0 = a.get<double>(2);
  t.z_min = a.get<double>(3);
  // `z0_ii` is not stored in the turbulence record: it only tells the check below which unit the
  // lengths are in.
  const double z0_ii = options_from(a, wind_options::turbulence_en1991).z0_ii;
  // This factory does not use `make_turbulence`, because its check needs `z0_ii` as a second
  // input. The documented limit for z_min is 4000 times that value: 200 for 0.05 in metres, 200000
  // for 50 in millimetres.
  check_or_raise(wind::validate_en1991_intensity(t, z0_ii));
  return wrap(PyTurbulence{wind::Turbulence{t}});
}
PyObject* aero_section_constant_fn(Args& a) {
  wind::AeroSection s;
  s.b_ref = a.get<double>(0);
  const double cd = a.get<double>(1), cl = a.get<double>(2), cm = a.get<double>(3);
  // One row at alpha = 0 with zero slopes is enough for a constant section, since the end rows are
  // held outside the table. With cd = 1.2, cl = 0.1 and cm = 0.02, `coeffs_at(0.3)` gives (1.2,
  // 0.1, 0.02, 0, 0, 0).
  s.rows.push_back({0.0, cd, cl, cm, 0.0, 0.0, 0.0});
  return make_section(std::move(s));
}
PyObject* aero_section_table_fn(Args& a) {
  wind::AeroSection s;
  s.b_ref = a.get<double>(0);
  using Row = std::tuple<double, double, double, double, double, double, double>;
  // The converted vector is a temporary that the loop keeps alive until it ends. Rows are stored
  // in the order given and are not sorted here, so ascending incidence is up to the caller.
  for (const auto& r : a.get<std::vector<Row>>(1)) {
    const auto& [al, cd, cl, cm, sd, sl, sm] = r;
    s.rows.push_back({al, cd, cl, cm, sd, sl, sm});
  }
  // An empty `rows` list gets this far as a section without rows; it is the engine's `validate`
  // that decides on it, as on the order of the incidences.
  return make_section(std::move(s));
}
PyObject* wind_frame_fn(Args& a) {
  const wind::Vec3 ex = vec3_arg(a, 0), oy = vec3_arg(a, 1), oz = vec3_arg(a, 2), d = vec3_arg(a, 3);
  // Pairs each vector with its name so that the error can point at one component: a NaN in the
  // third entry of the second argument reads "wind_frame: oy[2] must be finite". The fourth
  // argument, `wind_dir` in the signature, is called `d` in that text.
  const std::pair<const char*, const wind::Vec3*> args[] = {{"ex", &ex}, {"oy", &oy}, {"oz", &oz}, {"d", &d}};
  for (const auto& [name, v] : args)
    for (size_t c = 0; c < 3; ++c) finite_arg(vlx_text::format("wind_frame: {}[{}]", name, c), (*v)[c]);
  // An empty result is an answer and not an error: a wind along the bar has no cross-flow part
  // from which to build a frame. Non-finite input has been refused above, so it cannot end up as
  // this None.
  const auto f = wind::wind_frame(ex, oy, oz, d);
  if (!f) return py_none();
  return py_tuple(py_f64(f->alpha), py_f64(f->yaw_factor), py_vec3(f->drag_dir), py_vec3(f->lift_dir),
                  py_vec3(f->axis));
}

PyMethodDef wind_profile_log_method = function<
    "wind_profile_log(u_star, z0, kappa=0.40)\n--\n\n"
    "Logarithmic mean-wind profile U(z) = (u_star / kappa) ln(z / z0), defined above the roughness\n"
    "length `z0`. Returns a `WindProfile`.",
    wind_profile_log_fn>();
PyMethodDef wind_profile_power_method = function<
    "wind_profile_power(u_ref, z_ref, alpha)\n--\n\n"
    "Power-law mean-wind profile U(z) = u_ref (z / z_ref)^alpha, defined from z = 0 up (U(0) = 0, a\n"
    "node on the ground); `alpha` >= 0 (0 gives a uniform speed). Returns a `WindProfile`.",
    wind_profile_power_fn>();
PyMethodDef wind_profile_en1991_method = function<
    "wind_profile_en1991(v_b, z0, z_min, c_o=1.0, z0_ii=0.05)\n--\n\n"
    "EN 1991-1-4 mean wind v_m(z) = c_r(z) c_o v_b with c_r = 0.19 (z0 / z0_ii)^0.07 ln(z / z0), held\n"
    "at its z_min value below `z_min`. Every length in the model's unit, `z0_ii` too (0.05 m is 50 in\n"
    "mm): `z0` from 0.06 to 20 times `z0_ii` (0.003 m to 1.0 m), `z_min` up to 4000 times it (z_max =\n"
    "200 m); a length in another unit is refused, naming it. Returns a `WindProfile`.",
    wind_profile_en1991_fn>();
PyMethodDef turbulence_constant_method = function<
    "turbulence_constant(iv)\n--\n\nA turbulence intensity `iv` at every height, a fraction from 0 to 1 (0.12, not 12).\n"
    "Returns a `Turbulence`.",
    turbulence_constant_fn>();
PyMethodDef turbulence_en1991_method = function<
    "turbulence_en1991(k_i, c_o, z0, z_min, z0_ii=0.05)\n--\n\n"
    "EN 1991-1-4 turbulence intensity I_v(z) = k_i / (c_o ln(z / z0)) (eq. 4.7), held at its z_min\n"
    "value below `z_min`. Every length in the model's unit, `z0_ii` too (0.05 m is 50 in mm): `z_min`\n"
    "up to 4000 times `z0_ii` (z_max = 200 m). Beside a profile its z0 and z_min must be the profile's\n"
    "(one terrain, one unit). Returns a `Turbulence`.",
    turbulence_en1991_fn>();
PyMethodDef aero_section_constant_method = finite_function<
    "aero_section_constant(b_ref, cd, cl, cm)\n--\n\n"
    "An aerodynamic section of reference width `b_ref` (m) whose drag, lift and moment coefficients do\n"
    "not depend on the incidence. Returns an `AeroSection`.",
    aero_section_constant_fn>();
PyMethodDef aero_section_table_method = function<
    "aero_section_table(b_ref, rows)\n--\n\n"
    "An aerodynamic section of reference width `b_ref` (m) from `rows` of tuples\n"
    "`(alpha, cd, cl, cm, cd_slope, cl_slope, cm_slope)`, strictly ascending in the incidence alpha\n"
    "(rad). Returns an `AeroSection`.",
    aero_section_table_fn>();
PyMethodDef wind_frame_method = function<
    "wind_frame(ex, oy, oz, wind_dir)\n--\n\n"
    "The wind frame of a bar of local axes `ex`, `oy`, `oz` under the wind `wind_dir` (3-tuples):\n"
    "`(alpha, yaw_factor, drag_dir, lift_dir, axis)`, or None when the wind runs along the bar. The section\n"
    "is read from the side the wind comes from: when the wind blows towards -oy, `axis` is -ex (and oy is\n"
    "reversed), so alpha = atan2(d.oz, |d.oy|), the lift (axis x drag_dir) points to the oz side and the\n"
    "pitching moment acts about `axis`, whatever the order of the bar's nodes.",
    wind_frame_fn>();

}  // namespace

// Works in three steps: compute the case under a read guard, warn with no guard held, then append
// under a write guard. Until the last step the model is unchanged, so a failing computation leaves
// neither a case nor a used id behind. It takes the object wrapper, not the bare model, so that it
// can choose the guards itself.
PyObject* model_wind_loadcase(ModelObj& self, Args& a) {
  auto field = a.instance<PyWindField>(0);
  std::optional<std::string> name = a.get<std::optional<std::string>>(1);
  // The case name is set on a copy; written into the caller's field it would reappear in each
  // later case made from it.
  wind::WindField clone = field->field;
  clone.case_name = std::move(name);
  size_t position = 0;
  std::string left_out;
  // Declared outside the block so that the finished case outlives the read guard, which ends with
  // the block. The guard must be gone before the warning, since issuing one can run Python code
  // that uses this same model.
  std::optional<vlx_model::LoadCase> lc;
  {
    auto g = self.read();
    auto made = wind::mean_wind_loadcase(self.value.model, clone, &left_out);
    if (!made) wind_err(made.error());
    lc = std::move(made).value();
  }
  // What a plane frame or a grillage cannot carry is named before the case
  // is added, so that a warning turned into an error leaves the model as it
  // was.
  if (!left_out.empty() && PyErr_WarnEx(PyExc_UserWarning, left_out.c_str(), 1) < 0) throw PyErrSet{};
  {
    // Id and position are taken only now, under the guard that also covers the append. Python code
    // run by the warning may have added cases in the meantime, and values read earlier could then
    // be out of date.
    auto g = self.write(OnConflict::Panic);
    PyModel& m = self.value;
    // With next_case = 4 and three cases in the model, the new case gets id 4, next_case becomes 5
    // and position is 3. Id and position are separate numbers and must not be exchanged.
    lc->id = static_cast<vlx_model::Id>(m.next_case);
    ++m.next_case;
    // Read before `push_back`, when the size equals the index the new case is about to get.
    position = m.model.load_cases.size();
    m.model.load_cases.push_back(std::move(*lc));
  }
  // The handle is given the model object and an index, not a pointer into the vector, whose
  // elements move when it grows. It is created after the write guard has ended.
  return new_load_case_handle(self, position);
}

// No `tp_new` is given here, nor for `Turbulence` and `AeroSection`: their objects come from the
// factories above, which validate before they wrap.
PyTypeObject* PyWindProfile::py_type() {
  return class_object<PyWindProfile>(
      {.name = "builtins.WindProfile",
       .doc = "A mean-wind velocity profile U(z) (`vantelorix.WindProfile`): logarithmic, power law or\n"
              "EN 1991-1-4. Made by `wind_profile_log`, `wind_profile_power` and `wind_profile_en1991`;\n"
              "read-only.",
       .methods = profile_methods});
}
PyTypeObject* PyTurbulence::py_type() {
  return class_object<PyTurbulence>(
      {.name = "builtins.Turbulence",
       .doc = "A turbulence-intensity model I_v(z) (`vantelorix.Turbulence`): constant or EN 1991-1-4. Made\n"
              "by `turbulence_constant` and `turbulence_en1991`; read-only.",
       .methods = turbulence_methods});
}
PyTypeObject* PyAeroSection::py_type() {
  return class_object<PyAeroSection>(
      {.name = "builtins.AeroSection",
       .doc = "The aerodynamic coefficients of a bar cross-section against incidence\n"
              "(`vantelorix.AeroSection`): drag, lift and moment with their slopes, and the reference width.\n"
              "Made by `aero_section_constant` and `aero_section_table`; read-only.",
       .methods = aero_methods,
       .getsets = aero_getsets});
}
// Unlike the three classes above, this one has a constructor of its own, `wind_field_new`, and
// `set_bar_aero` can change it afterwards. The docstring is passed twice: to the class and to the
// constructor template.
PyTypeObject* PyWindField::py_type() {
  return class_object<PyWindField>({.name = "builtins.WindField",
                                    .doc = kWindFieldDoc.s,
                                    .methods = field_methods,
                                    .tp_new = constructor<kWindFieldDoc, wind_field_new>});
}

// These accessors let other files register the functions although the tables sit in the unnamed
// namespace. They hand out pointers to objects of static lifetime, which matters because a CPython
// function object keeps pointing at its `PyMethodDef`.
PyMethodDef* wind_profile_log_def() { return &wind_profile_log_method; }
PyMethodDef* wind_profile_power_def() { return &wind_profile_power_method; }
PyMethodDef* wind_profile_en1991_def() { return &wind_profile_en1991_method; }
PyMethodDef* turbulence_constant_def() { return &turbulence_constant_method; }
PyMethodDef* turbulence_en1991_def() { return &turbulence_en1991_method; }
PyMethodDef* aero_section_constant_def() { return &aero_section_constant_method; }
PyMethodDef* aero_section_table_def() { return &aero_section_table_method; }
PyMethodDef* wind_frame_def() { return &wind_frame_method; }

}  // namespace vantelorix
