/*
 * Gives Python the load patterns of road vehicles, taken from literals here, from the analysis
 * catalogue or from the caller's own numbers. Most handlers fill a `ConvoyPattern` of point axles
 * and distributed blocks and pass it to `pattern_to_python`; the wheel functions skip it and
 * return a list of triples, because a pattern has no transverse position. Each handler is bound to
 * its signature and help text in a static `PyMethodDef`, and the accessors at the end hand out the
 * addresses of those records. The handlers share no changing state, so they can be called in any
 * order.
 */
#include "py/traffic/vehicle_functions.hpp"

#include <cmath>
#include <string_view>
#include <tuple>
#include <vector>

#include "analysis/traffic/catalogue.hpp"
#include "py/binding/error.hpp"
#include "py/binding/options.hpp"
#include "py/binding/methods.hpp"
#include "py/traffic/railway.hpp"
#include "py/traffic/traffic_parsers.hpp"
#include "py/traffic/traffic_options.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace tr = vlx_analysis::traffic;
using vlx_analysis::ConvoyPattern;

namespace {

// Fills the first member of the aggregate and leaves the blocks empty; `blocks_only` does the
// reverse. Both depend on `ConvoyPattern` declaring axles before segments.
PyObject* axles_only(std::vector<std::pair<double, double>> axles) {
  return pattern_to_python(ConvoyPattern{std::move(axles), {}});
}
PyObject* blocks_only(std::vector<vlx_analysis::LoadBlock> blocks) { return pattern_to_python(ConvoyPattern{{}, std::move(blocks)}); }
// Each triple is (dx, dy, load): along the vehicle, across it, then the load of that one wheel.
PyObject* wheels(const std::vector<std::tuple<double, double, double>>& w) {
  return py_list(w, [](const std::tuple<double, double, double>& t) {
    return py_tuple(py_f64(std::get<0>(t)), py_f64(std::get<1>(t)), py_f64(std::get<2>(t)));
  });
}

// Every number finite and every block length >= 0, each refused by name.
PyObject* custom_convoi_fn(Args& a) {
  const auto axles = a.get<std::vector<std::tuple<double, double>>>(0);
  const auto blocks = a.get<std::vector<std::tuple<double, double, double>>>(1);
  ConvoyPattern p;
  // Axles are checked before blocks, so when both hold a bad number the axle is the one reported.
  // Empty lists pass both checks and give an empty pattern.
  p.axles = finite_axles("axles", axles);
  p.segments = finite_blocks("blocks", blocks);
  return pattern_to_python(p);
}
PyObject* bc_truck_fn() { return axles_only({{0.0, 6.0}, {4.5, 12.0}, {6.0, 12.0}}); }
// A distance below one truck's footprint is raised to 10.5 m; a negative
// or undefined one is a typo and refused.
PyObject* bc_convoy_fn(Args& a) {
  const double d = options_from(a, traffic_options::bc_convoy).front_axle_distance;
  // `isfinite` is needed beside the sign test because NaN < 0 is false. Zero is accepted: the
  // minimum spacing is applied by `tr::bc_convoy`, not here.
  if (!std::isfinite(d) || d < 0.0)
    raise_value_error(vlx_text::format("front_axle_distance must be finite and >= 0 (got {})", d));
  return pattern_to_python(tr::bc_convoy(d));
}
// Must stay in step with `bc_truck_fn`: each axle appears as two wheels of half its load, 6 t as 3
// + 3 and 12 t as 6 + 6, so both forms total 30 t.
PyObject* bc_truck_wheels_fn() {
  return wheels({{0.0, -1.0, 3.0}, {0.0, 1.0, 3.0}, {4.5, -1.0, 6.0}, {4.5, 1.0, 6.0}, {6.0, -1.0, 6.0},
                 {6.0, 1.0, 6.0}});
}
PyObject* br_wheel_fn() { return axles_only({{0.0, 10.0}}); }
PyObject* bt_tandem_fn() { return axles_only({{0.0, 16.0}, {1.35, 16.0}}); }
// The same tandem as `bt_tandem_fn`, wheel by wheel: 4 × 8 t equals 2 × 16 t. A change to one has
// to be made in the other.
PyObject* bt_tandem_wheels_fn() {
  return wheels({{0.0, -1.0, 8.0}, {0.0, 1.0, 8.0}, {1.35, -1.0, 8.0}, {1.35, 1.0, 8.0}});
}
// A block is (start, length, total load), not load per metre: 72 t over 4.9 m is about 14.7 t/m.
PyObject* mc80_fn() { return blocks_only({{0.0, 4.9, 72.0}}); }
PyObject* mc120_fn() { return blocks_only({{0.0, 6.1, 110.0}}); }
PyObject* me80_fn() { return axles_only({{0.0, 22.0}, {1.5, 22.0}}); }
PyObject* me120_fn() { return axles_only({{0.0, 33.0}, {1.8, 33.0}}); }
// The second number of a block is its length, not its end. Here the first block ends at 11 m and
// the second starts at 19 m, leaving 8 m unloaded; in convoy E the gap is 33 - 15 = 18 m.
PyObject* convoi_d_fn() { return blocks_only({{0.0, 11.0, 140.0}, {19.0, 11.0, 140.0}}); }
PyObject* convoi_e_fn() { return blocks_only({{0.0, 15.0, 200.0}, {33.0, 15.0, 200.0}}); }

PyObject* convoi_type_fn(Args& a) {
  const std::string text = a.get<std::string>(0);
  // Only full stops are dropped here, so "d2.f1" is read as D2F1, but spaces and underscores stay
  // and make the name unknown, unlike in `special_vehicle`. C1 and the VS 48 crane are not among
  // the names below either.
  std::string w;
  for (char ch : text) {
    const char up = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
    if (up != '.') w.push_back(up);
  }
  if (w == "C2") return pattern_to_python(tr::cv_c2());
  if (w == "D2F1") return pattern_to_python(tr::special_vehicle_pattern(tr::SpecialVehicle::D2F1));
  if (w == "D3F1") return pattern_to_python(tr::cv_d3f1());
  if (w == "D3F2") return pattern_to_python(tr::cv_d3f2());
  if (w == "E2F1") return pattern_to_python(tr::cv_e2f1());
  if (w == "E3F1") return pattern_to_python(tr::cv_e3f1());
  if (w == "E3F2") return pattern_to_python(tr::cv_e3f2());
  raise_value_error(vlx_text::format("unknown convoy-type '{}' (expected C2/D2F1/D3F1/D3F2/E2F1/E3F1/E3F2)", w));
}

PyObject* special_vehicle_pattern_fn(Args& a) {
  const ConvoyPattern p = tr::special_vehicle_pattern(special_vehicle(a.get<std::string>(0)));
  // The total is summed from the pattern itself, point axles plus block totals, so it follows the
  // catalogue's loads with no second table to maintain.
  double axles = 0.0, blocks = 0.0;
  for (const auto& ax : p.axles) axles += ax.second;
  for (const vlx_analysis::LoadBlock& b : p.segments) blocks += b.total;
  // `PyTuple_GET_ITEM` tests nothing, so the conversion goes through `checked` first. It also
  // returns borrowed references: `Py_NewRef` gives the new tuple its own, which keep the two lists
  // alive once `pat` releases the old tuple.
  Ref pat = checked(pattern_to_python(p));
  return py_tuple(Py_NewRef(PyTuple_GET_ITEM(pat.get(), 0)), Py_NewRef(PyTuple_GET_ITEM(pat.get(), 1)),
                  py_f64(axles + blocks));
}

// The text up to `--` is the signature CPython exposes to `help` and `inspect`. Its parameter
// order has to match the indices the handler reads: axles at 0, blocks at 1.
PyMethodDef custom_convoi_m = function<
    "custom_convoi(axles, blocks)\n--\n\n"
    "A convoy pattern from the caller's axles `[(offset, load), ...]` and blocks `[(start, length, total), ...]`,\n"
    "values unchanged; every value must be finite and every block length >= 0.",
    custom_convoi_fn>();
PyMethodDef bc_truck_m = function_noargs<
    "bc_truck()\n--\n\nOne Fascicule 61 Bc truck in tonnes: axles of 6, 12, 12 t at 0, 4.5, 6 m.", bc_truck_fn>();
// The default 10.5 shown here is part of the visible signature and must agree with the one the
// handler gets when the argument is omitted.
PyMethodDef bc_convoy_m = function<
    "bc_convoy(front_axle_distance=10.5)\n--\n\n"
    "Two Bc trucks in tonnes, the second at max(`front_axle_distance`, 10.5) m (finite and >= 0).",
    bc_convoy_fn>();
PyMethodDef bc_truck_wheels_m = function_noargs<
    "bc_truck_wheels()\n--\n\n"
    "The wheels `(dx, dy, load)` of one Bc truck: half of each axle load at dy = -1 and +1 m.",
    bc_truck_wheels_fn>();
PyMethodDef br_wheel_m = function_noargs<"br_wheel()\n--\n\nThe Br wheel: one 10 t load.", br_wheel_fn>();
PyMethodDef bt_tandem_m = function_noargs<
    "bt_tandem()\n--\n\nThe Bt tandem in tonnes: two axles of 16 t, 1.35 m apart.", bt_tandem_fn>();
PyMethodDef bt_tandem_wheels_m = function_noargs<
    "bt_tandem_wheels()\n--\n\n"
    "The wheels `(dx, dy, load)` of the Bt tandem: 8 t at dy = -1 and +1 m on each axle.",
    bt_tandem_wheels_fn>();
PyMethodDef mc80_m = function_noargs<"mc80()\n--\n\nThe Mc 80 tracked vehicle: 72 t over 4.9 m.", mc80_fn>();
PyMethodDef mc120_m = function_noargs<"mc120()\n--\n\nThe Mc 120 tracked vehicle: 110 t over 6.1 m.", mc120_fn>();
PyMethodDef me80_m = function_noargs<"me80()\n--\n\nThe Me 80 axle pair: 2 × 22 t, 1.5 m apart.", me80_fn>();
PyMethodDef me120_m = function_noargs<"me120()\n--\n\nThe Me 120 axle pair: 2 × 33 t, 1.8 m apart.", me120_fn>();
PyMethodDef convoi_d_m = function_noargs<
    "convoi_d()\n--\n\nThe exceptional convoy D: two blocks of 140 t over 11 m, the second starting 19 m after the first.",
    convoi_d_fn>();
PyMethodDef convoi_e_m = function_noargs<
    "convoi_e()\n--\n\nThe exceptional convoy E: two blocks of 200 t over 15 m, the second starting 33 m after the first.",
    convoi_e_fn>();
PyMethodDef convoi_type_m = function<
    "convoi_type(name)\n--\n\n"
    "The Setra convoy type `name` (C2, D2F1, D3F1, D3F2, E2F1, E3F1, E3F2; any letter case, full stops ignored)\n"
    "at its nominal loads in tonnes; the characteristic value is nominal × `EXCEPTIONAL_CONVOY_FACTOR`.",
    convoi_type_fn>();
PyMethodDef special_vehicle_pattern_m = function<
    "special_vehicle_pattern(name)\n--\n\n"
    "`(axles, segments, total)` of the LM3 special vehicle `name` (C1 ... E3F2, VS_48_GRUE) in tonnes.",
    special_vehicle_pattern_fn>();

}  // namespace

// CPython keeps a pointer to the method record instead of copying it, so these return addresses of
// objects with static lifetime; a record built locally would leave the Python function dangling.
PyMethodDef* custom_convoi_def() { return &custom_convoi_m; }
PyMethodDef* bc_truck_def() { return &bc_truck_m; }
PyMethodDef* bc_convoy_def() { return &bc_convoy_m; }
PyMethodDef* bc_truck_wheels_def() { return &bc_truck_wheels_m; }
PyMethodDef* br_wheel_def() { return &br_wheel_m; }
PyMethodDef* bt_tandem_def() { return &bt_tandem_m; }
PyMethodDef* bt_tandem_wheels_def() { return &bt_tandem_wheels_m; }
PyMethodDef* mc80_def() { return &mc80_m; }
PyMethodDef* mc120_def() { return &mc120_m; }
PyMethodDef* me80_def() { return &me80_m; }
PyMethodDef* me120_def() { return &me120_m; }
PyMethodDef* convoi_d_def() { return &convoi_d_m; }
PyMethodDef* convoi_e_def() { return &convoi_e_m; }
PyMethodDef* convoi_type_def() { return &convoi_type_m; }
PyMethodDef* special_vehicle_pattern_def() { return &special_vehicle_pattern_m; }

}  // namespace vantelorix
