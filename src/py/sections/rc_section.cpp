// RC section bindings.  The rectangle grid, the rebar rows, the layout
// properties and the minimum-steel rule live here; the mechanics are the
// rc component's.  A failed call leaves the object as it was.
#include "py/sections/rc_section.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/unlocked.hpp"
#include "py/memory_error.hpp"
#include "rc/capacity.hpp"
#include "rc/state.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace rc = vlx_rc;

namespace {

// Does not return, so callers can go on as if the check had passed and need no return statement
// after it.
[[noreturn]] void rc_err(const rc::RcError& e) { raise_value_error(e.message()); }

// Moves the value out of a result or raises its error. The callers place it around without_gil, so
// the exception is raised once the interpreter lock is held again.
template <class T>
T ok_or_raise(vlx_base::Result<T, rc::RcError> r) {
  if (!r) rc_err(r.error());
  return std::move(r).value();
}

// Takes the Python argument name, not the C++ variable, so the message names what the user typed:
// `c2` below is reported as "eps_c2".
[[noreturn]] void law_param(const char* name) { rc_err(rc::RcError::named(rc::RcError::Kind::LawParameter, name)); }
// True for finite values strictly above zero; NaN, infinities, zero and negatives all fail.
bool fpos(double x) { return std::isfinite(x) && x > 0.0; }

// ---- RcSection ---------------------------------------------------------------

constexpr Lit kRcDoc =
    "RcSection()\n--\n\n"
    "A reinforced-concrete cross-section for ULS justification (`vantelorix.RcSection`): a concrete\n"
    "stress-strain law with the reinforcement modulus, concrete fibres and passive rebars, in the\n"
    "section plane (y, z), tension positive. Answers the strain plane in equilibrium with an action\n"
    "(N, My, Mz), its EN 1992-1-1 ULS capacity, utilization and verdict, and the minimum steel.";

// A new section starts without a concrete law, and section_value turns that state into an error at
// the first query.
PyRcSection rc_new(Args&) { return {}; }

// Joins law, fibres and steel modulus into the form the rc component takes; rebars are passed
// beside it. rc_utilization and rc_verdict also call it for its error alone and drop the result.
rc::ConcreteSection section_value(const PyRcSection& s) {
  if (!s.law) raise_value_error("call set_concrete(...) before computing the section capacity");
  return rc::ConcreteSection{*s.law, s.fibres, s.steel_e};
}

// The order is (N, My, Mz). A braced list is evaluated from left to right, so the arguments are
// converted in signature order; function-call arguments would not guarantee that.
rc::Action action_args(Args& a) { return {a.get<double>(0), a.get<double>(1), a.get<double>(2)}; }

PyObject* rc_set_concrete(PyRcSection& s, Args& a) {
  const double fcd = a.get<double>(0), c2 = a.get<double>(1), cu2 = a.get<double>(2), n = a.get<double>(3);
  const double steel_e = a.get<double>(4);
  // All checks come before the first change to the section, so a refused call keeps the old law
  // together with the remembered capacity that belongs to it. `steel_e` is stored without a check
  // in this function.
  if (!fpos(fcd)) law_param("fcd");
  if (!fpos(c2)) law_param("eps_c2");
  if (!fpos(cu2)) law_param("eps_cu2");
  if (!fpos(n)) law_param("n");
  // Equal strains are accepted and give a curve without a plateau: 0.002 and 0.002 pass, 0.002 and
  // 0.0015 do not. The error names the ultimate strain.
  if (!(cu2 >= c2)) law_param("eps_cu2");
  s.last_capacity.reset();
  s.law = rc::ParabolaRectangle{fcd, c2, cu2, n};
  s.steel_e = steel_e;
  return py_none();
}
PyObject* rc_set_bilinear(PyRcSection& s, Args& a) {
  const double e = a.get<double>(0), fy = a.get<double>(1), steel_e = a.get<double>(2);
  if (!fpos(e)) law_param("e");
  if (!fpos(fy)) law_param("fy");
  s.last_capacity.reset();
  // The section holds one law at a time, so this replaces whichever kind was set before. Fibres
  // and rebars stay.
  s.law = rc::Bilinear{e, fy};
  s.steel_e = steel_e;
  return py_none();
}
PyObject* rc_set_linear(PyRcSection& s, Args& a) {
  const double e = a.get<double>(0), steel_e = a.get<double>(1);
  if (!fpos(e)) law_param("e");
  s.last_capacity.reset();
  s.law = rc::LinearElastic{e};
  s.steel_e = steel_e;
  return py_none();
}
PyObject* rc_set_rectangle(PyRcSection& s, Args& a) {
  const double b = a.get<double>(0), h = a.get<double>(1);
  const uint64_t ny = a.get<uint64_t>(2), nz = a.get<uint64_t>(3);
  // The new mesh is built aside and replaces the old one only when whole: a
  // grid that cannot be held leaves the section as it was.
  decltype(s.fibres) fibres;
  // With ny or nz at 0 no fibre is made and the swap below leaves the section without concrete.
  // The test also keeps the divisions by ny and nz away from zero.
  if (ny > 0 && nz > 0) {
    // Compares by division because the product could wrap: 2^32 x 2^32 is 0 in 64 bits and would
    // pass a test on ny * nz. Past this line the product is exact.
    if (nz > fibres.max_size() / ny)
      raise_value_error(
          vlx_text::format("set_concrete_rectangle: ny x nz = {} x {} is more fibres than a section can hold", ny, nz));
    raising_memory_error([&] {
      try {
        // All the storage is taken here, so the push_back calls below do not allocate and cannot
        // fail halfway.
        fibres.reserve(static_cast<size_t>(ny * nz));
      } catch (const std::bad_alloc&) {
        // Replaces the bare bad_alloc by an error that tells the grid and the bytes needed. The
        // size is multiplied in double, where a huge grid cannot wrap to a small number.
        throw vlx_base::OutOfMemory(vlx_text::format(
            "set_concrete_rectangle: ny x nz = {} x {} fibres do not fit in memory ({} needed)", ny, nz,
            vlx_base::bytes_text(static_cast<double>(ny) * static_cast<double>(nz) *
                                 static_cast<double>(sizeof(fibres[0])))));
      }
    });
    // Fibres sit at cell centres and the grid is centred on the origin. For b = 0.3 and ny = 3, dy
    // = 0.1 and the centres are at y = -0.1, 0 and 0.1. The index along z runs fastest, so cell
    // (i, j) is fibre i x nz + j.
    const double dy = b / static_cast<double>(ny), dz = h / static_cast<double>(nz);
    for (uint64_t i = 0; i < ny; ++i)
      for (uint64_t j = 0; j < nz; ++j)
        fibres.push_back({(static_cast<double>(i) + 0.5) * dy - b / 2.0, (static_cast<double>(j) + 0.5) * dz - h / 2.0,
                          dy * dz});
  }
  s.last_capacity.reset();
  // The swap allocates nothing and cannot fail; the old fibres are freed with the local vector.
  // Rebars are not touched.
  s.fibres.swap(fibres);
  return py_none();
}
PyObject* rc_add_fiber(PyRcSection& s, Args& a) {
  const rc::ConcreteFibre f{a.get<double>(0), a.get<double>(1), a.get<double>(2)};
  // Clearing before the append errs on the harmless side: if the append fails for lack of memory,
  // the section is unchanged and the next query just searches again.
  s.last_capacity.reset();
  s.fibres.push_back(f);
  return py_none();
}
PyObject* rc_add_rebar(PyRcSection& s, Args& a) {
  // All four values are converted before the section is touched, so a bad last argument adds no
  // bar and keeps the remembered capacity.
  const rc::Rebar b{a.get<double>(0), a.get<double>(1), a.get<double>(2), a.get<double>(3)};
  s.last_capacity.reset();
  s.rebars.bars.push_back(b);
  return py_none();
}
PyObject* rc_solve_state(const PyRcSection& s, Args& a) {
  const rc::Action t = action_args(a);
  const rc::ConcreteSection sec = section_value(s);
  const rc::RcState st = ok_or_raise(
      without_gil([&](vlx_base::StopCheck& stop) { return rc::solve_state(sec, s.rebars, t, stop); }));
  // A solve that ends without converging is not raised as an exception when the component returns
  // it as a state: the caller has to test the fourth item before using the plane. Nothing is
  // remembered between calls here, unlike the capacity search.
  return py_tuple(py_f64(st.eps0), py_f64(st.ky), py_f64(st.kz), py_bool(st.converged));
}
// The capacity on the ray of `t`, searched once per action: the same action
// asked again of an unchanged section reuses the last search (the search is
// deterministic, so the answer is the same bit for bit).
rc::Action capacity_of(const PyRcSection& s, const rc::Action& t) {
  // Compares bit patterns, not values, so a reused answer belongs to exactly the same input. 0.0
  // and -0.0 count as different and cost a new search; a NaN with the same bits counts as equal,
  // which == would deny.
  auto same = [](const rc::Action& x, const rc::Action& y) {
    for (size_t i = 0; i < 3; ++i)
      if (std::bit_cast<uint64_t>(x[i]) != std::bit_cast<uint64_t>(y[i])) return false;
    return true;
  };
  // Every setter clears the memo, so a kept one is of this valid section.
  if (s.last_capacity && same(s.last_capacity->action, t)) return s.last_capacity->capacity;
  const rc::ConcreteSection sec = section_value(s);
  const rc::Action c = ok_or_raise(
      without_gil([&](vlx_base::StopCheck& stop) { return rc::ultimate_capacity(sec, s.rebars, t, stop); }));
  // Stored after a successful search, so an error leaves the earlier entry, which is still right
  // for its own action. There is one slot: asking for actions A, B and A again searches three
  // times. The slot is written although the section is taken as const.
  s.last_capacity = PyRcSection::Memo{t, c};
  return c;
}
PyObject* rc_capacity(const PyRcSection& s, Args& a) {
  const rc::Action c = capacity_of(s, action_args(a));
  return py_tuple(py_f64(c[0]), py_f64(c[1]), py_f64(c[2]));
}
PyObject* rc_utilization(const PyRcSection& s, Args& a) {
  const rc::Action t = action_args(a);
  // Called for its error alone. Without it, a zero action on a section with no law would return
  // 0.0 and not ask for set_concrete.
  section_value(s);
  // A zero action has no direction and so no ray to search along; its utilization is 0 by
  // definition here.
  if (rc::is_zero(t)) return py_f64(0.0);
  return py_f64(rc::justification(t, capacity_of(s, t)).value);
}
PyObject* rc_verdict(const PyRcSection& s, Args& a) {
  const rc::Action t = action_args(a);
  section_value(s);
  // A zero action is checked without a capacity (nor a valid section).
  const rc::Justification j = rc::justification(t, rc::is_zero(t) ? rc::Action{0.0, 0.0, 0.0} : capacity_of(s, t));
  // The marker follows the `failed` flag of the justification; the value is not compared with 1 a
  // second time here, so the two cannot disagree through a rule kept in two places.
  return py_tuple(py_str(j.failed ? "NOT OK" : "OK"), py_str(j.quantity), py_f64(j.value), py_str(j.unit),
                  py_f64(j.margin), py_str(j.citation));
}
PyObject* rc_min_steel(const PyRcSection& s, Args& a) {
  const double fctm = a.get<double>(0), fyk = a.get<double>(1);
  // A concrete law is required although the formula uses the fibre areas alone, and its absence is
  // reported before a bad fctm or fyk.
  const rc::ConcreteSection sec = section_value(s);
  if (!fpos(fctm)) law_param("fctm");
  if (!fpos(fyk)) law_param("fyk");
  double ac = 0.0;
  for (size_t i = 0; i < sec.fibres.size(); ++i) {
    // Each area is checked as it is added, so the error can give the index of the first bad fibre.
    // A zero area is allowed and adds nothing.
    const double ar = sec.fibres[i].area;
    if (!std::isfinite(ar) || ar < 0.0) rc_err(rc::RcError::indexed(rc::RcError::Kind::Fibre, i, "negative area"));
    ac += ar;
  }
  // Without any concrete area the answer would be 0, which reads as "no steel needed", so this is
  // an error instead.
  if (sec.fibres.empty() || !(ac > 0.0)) rc_err(rc::RcError::of(rc::RcError::Kind::NoBracket));
  // With fctm = 2.9, fyk = 500 and an area of 0.15, 0.26 x 2.9 / 500 = 0.001508 exceeds 0.0013 and
  // the result is 0.0002262. With fctm = 2.2 the ratio is 0.001144, so the floor of 0.0013
  // governs. Rebars already in the section play no part.
  return py_f64(std::fmax(0.26 * fctm / fyk, 0.0013) * ac);
}

// A method added here that changes the law, fibres, rebars or steel modulus must reset
// `last_capacity` as the setters above do; otherwise capacity_of goes on answering for the old
// section.
PyMethodDef rc_methods[] = {
    method<"set_concrete($self, fcd, eps_c2, eps_cu2, n, steel_e)\n--\n\n"
           "Set the EN 1992-1-1 parabola-rectangle concrete law (design strength `fcd`, strains `eps_c2`,\n"
           "`eps_cu2` as positive numbers, exponent `n`) and the reinforcement modulus `steel_e`.",
           rc_set_concrete>(),
    method<"set_concrete_bilinear($self, e, fy, steel_e)\n--\n\n"
           "Set a bilinear concrete law (modulus `e`, plateau `fy`) and the reinforcement modulus.",
           rc_set_bilinear>(),
    method<"set_concrete_linear_elastic($self, e, steel_e)\n--\n\n"
           "Set a linear-elastic concrete law of modulus `e` and the reinforcement modulus.",
           rc_set_linear>(),
    method<"set_concrete_rectangle($self, b, h, ny, nz)\n--\n\n"
           "Replace the concrete fibres by an `ny` x `nz` grid over the centred `b` x `h` rectangle.",
           rc_set_rectangle>(),
    method<"add_fiber($self, y, z, area)\n--\n\nAppend one concrete fibre.", rc_add_fiber>(),
    method<"add_rebar($self, y, z, area, fyk)\n--\n\nAppend one passive rebar of design plateau stress `fyk`.",
           rc_add_rebar>(),
    method<"solve_state($self, n, my, mz)\n--\n\n"
           "The strain plane `(eps0, ky, kz, converged)` in equilibrium with the action (eps = eps0 + ky z -\n"
           "kz y). The plane is found without strain limits: a converged state may pass eps_cu2 or the steel's\n"
           "limit and proves no capacity; check the action with `capacity`, `utilization` or `verdict`.",
           rc_solve_state>(),
    method<"capacity($self, n, my, mz)\n--\n\n"
           "The ULS capacity point `(N, My, Mz)` on the ray of the action (EN 1992-1-1 §6.1 strain profiles);\n"
           "(0, 0, 0) where no admissible plane carries any part of the ray (plain concrete in tension, or with\n"
           "the load point outside its fibres).",
           rc_capacity>(),
    method<"utilization($self, n, my, mz)\n--\n\n"
           "|action| / |capacity| on the same ray; below 1 the action lies inside the capacity, inf where the\n"
           "ray's capacity is (0, 0, 0). Asked again for the same action, it reuses the capacity found.",
           rc_utilization>(),
    method<"verdict($self, n, my, mz)\n--\n\n"
           "The ULS justification `(marker, quantity, value, unit, margin, citation)`, marker \"OK\" or\n"
           "\"NOT OK\"; the value is the utilization, and the capacity of an action just checked is reused.",
           rc_verdict>(),
    method<"min_steel($self, fctm, fyk)\n--\n\n"
           "EN 1992-1-1 §9.2.1.1 minimum reinforcement max(0.26 fctm / fyk, 0.0013) A_c, A_c the concrete\n"
           "fibre area.",
           rc_min_steel>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---- RebarLayout --------------------------------------------------------------

constexpr Lit kLayoutDoc =
    "RebarLayout()\n--\n\n"
    "A passive rebar cage (`vantelorix.RebarLayout`) built from single bars, evenly spaced rows and\n"
    "mirror images; replay its bars through `RcSection.add_rebar` to justify a section.";

PyRebarLayout layout_new(Args&) { return {}; }

// Stores the bar as given. Finite values and positive area and fyk are checked later, in
// layout_properties.
PyObject* layout_add_bar(PyRebarLayout& s, Args& a) {
  s.layout.bars.push_back({a.get<double>(0), a.get<double>(1), a.get<double>(2), a.get<double>(3)});
  return py_none();
}
PyObject* layout_row(PyRebarLayout& s, Args& a) {
  const uint64_t count = a.get<uint64_t>(0);
  const double y0 = a.get<double>(1), y1 = a.get<double>(2), z = a.get<double>(3), area = a.get<double>(4),
               fyk = a.get<double>(5);
  // The room for the whole row is taken before the first bar goes in, so a
  // refused row leaves the layout as it was.
  auto& bars = s.layout.bars;
  // Subtracting keeps the test from overflowing: bars.size() + count could wrap for a huge count,
  // while max_size() - size() cannot go below zero.
  if (count > bars.max_size() - bars.size())
    raise_value_error(vlx_text::format("row: count {} is more bars than a layout can hold", count));
  raising_memory_error([&] {
    try {
      bars.reserve(bars.size() + static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
      throw vlx_base::OutOfMemory(vlx_text::format("row: {} bars (count) do not fit in memory ({} needed)", count,
                                                   vlx_base::bytes_text(static_cast<double>(count) *
                                                                        static_cast<double>(sizeof(bars[0])))));
    }
  });
  // One bar is a case of its own because the spacing below divides by count - 1. From 0 to 0.3 it
  // sits at 0.15. A count of 0 matches neither branch and adds nothing.
  if (count == 1) {
    s.layout.bars.push_back({(y0 + y1) * 0.5, z, area, fyk});
  } else if (count >= 2) {
    // Four bars from -0.12 to 0.12 have a step of 0.24 / 3 = 0.08 and stand at -0.12, -0.04, 0.04
    // and 0.12. With y1 below y0 the step is negative and the row runs the other way.
    const double step = (y1 - y0) / static_cast<double>(count - 1);
    for (uint64_t i = 0; i < count; ++i) s.layout.bars.push_back({static_cast<double>(i) * step + y0, z, area, fyk});
  }
  return py_none();
}
PyObject* layout_mirror(PyRebarLayout& s, Args& a) {
  const std::string axis = a.get<std::string>(0);
  // The letter names the axis of reflection, and the flag tells whether y is the coordinate that
  // flips. "Y" passes false: a bar at (0.1, 0.2) gains an image at (0.1, -0.2). Images join the
  // same list, so a following "Z" mirrors them too and one bar becomes four.
  if (axis == "Y" || axis == "y")
    s.layout.mirror(false);
  else if (axis == "Z" || axis == "z")
    s.layout.mirror(true);
  else
    raise_value_error("unknown reflection axis '" + axis + "' (use 'Y' to flip z, or 'Z' to flip y)");
  return py_none();
}
PyObject* layout_bar_count(const PyRebarLayout& s) { return py_u64(s.layout.bars.size()); }
PyObject* layout_properties(const PyRebarLayout& s) {
  using K = rc::RcError::Kind;
  const auto& bars = s.layout.bars;
  for (size_t i = 0; i < bars.size(); ++i) {
    const rc::Rebar& b = bars[i];
    const std::pair<const char*, double> fields[4] = {
        {"rebar.y", b.y}, {"rebar.z", b.z}, {"rebar.area", b.area}, {"rebar.fyk", b.fyk}};
    // Finiteness is tested before the signs because NaN <= 0 is false, so a NaN area would slip
    // through the two tests below. This error names the field, while the sign errors give the
    // bar's index.
    for (const auto& [name, v] : fields)
      if (!std::isfinite(v)) rc_err(rc::RcError::named(K::NonFiniteRebar, name));
    if (b.area <= 0.0) rc_err(rc::RcError::indexed(K::RebarArea, i));
    if (b.fyk <= 0.0) rc_err(rc::RcError::indexed(K::RebarFyk, i));
  }
  // An empty layout passes the loop above untouched and has to stop here, since its centroid would
  // be 0 / 0.
  if (bars.empty()) rc_err(rc::RcError::of(K::NoBars));
  PyLayoutProperties p;
  double sy = 0.0, sz = 0.0;
  // Sums the area and its first moments. Areas 2 and 1 at y = 0 and 0.3 give sy = 0.3 and a
  // centroid of 0.3 / 3 = 0.1. fyk does not weight the result.
  for (const rc::Rebar& b : bars) {
    p.total_area += b.area;
    sy += b.area * b.y;
    sz += b.area * b.z;
  }
  // Safe to divide: there is at least one bar and each area was found to be above zero.
  p.centroid_y = sy / p.total_area;
  p.centroid_z = sz / p.total_area;
  p.bar_count = bars.size();
  // The result is a snapshot: bars added to the layout later do not change an object already
  // returned.
  return wrap(std::move(p));
}
PyObject* layout_repr(const PyRebarLayout& s) {
  return py_str(vlx_text::format("RebarLayout(bars={})", s.layout.bars.size()));
}

PyMethodDef layout_methods[] = {
    method<"add_bar($self, y, z, area, fyk)\n--\n\nAppend one bar.", layout_add_bar>(),
    method<"row($self, count, y0, y1, z, area, fyk)\n--\n\n"
           "Append `count` equal bars at `z`, evenly spaced from `y0` to `y1` (both ends included; one bar\n"
           "sits at the middle).",
           layout_row>(),
    method<"mirror($self, axis)\n--\n\n"
           "Append the mirror image of every bar: \"Y\" flips z (a bottom layer pairs with a top one), \"Z\"\n"
           "flips y.",
           layout_mirror>(),
    method_noargs<"bar_count($self)\n--\n\nThe number of bars.", layout_bar_count>(),
    method_noargs<"properties($self)\n--\n\nThe total area, centroid and bar count as `LayoutProperties`.",
                  layout_properties>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---- LayoutProperties ---------------------------------------------------------

PyObject* lp_area(const PyLayoutProperties& s) { return py_f64(s.total_area); }
PyObject* lp_cy(const PyLayoutProperties& s) { return py_f64(s.centroid_y); }
PyObject* lp_cz(const PyLayoutProperties& s) { return py_f64(s.centroid_z); }
PyObject* lp_count(const PyLayoutProperties& s) { return py_u64(s.bar_count); }
// The text shortens the three floating-point values for display; the properties return the full
// doubles.
PyObject* lp_repr(const PyLayoutProperties& s) {
  return py_str(vlx_text::format("LayoutProperties(total_area={:.6}, centroid_y={:.6}, centroid_z={:.6}, bar_count={})",
                                 s.total_area, s.centroid_y, s.centroid_z, s.bar_count));
}

PyGetSetDef lp_getsets[] = {
    property<PyLayoutProperties, lp_area>("total_area", "Total steel area."),
    property<PyLayoutProperties, lp_cy>("centroid_y", "Area-weighted centroid y."),
    property<PyLayoutProperties, lp_cz>("centroid_z", "Area-weighted centroid z."),
    property<PyLayoutProperties, lp_count>("bar_count", "Number of bars."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

PyTypeObject* PyRcSection::py_type() {
  return class_object<PyRcSection>(
      {.name = "builtins.RcSection", .doc = kRcDoc.s, .methods = rc_methods, .tp_new = constructor<kRcDoc, rc_new>});
}
// Unlike LayoutProperties below, this class has a constructor, and the same doc literal is given
// to the class and to that constructor.
PyTypeObject* PyRebarLayout::py_type() {
  return class_object<PyRebarLayout>({.name = "builtins.RebarLayout",
                                      .doc = kLayoutDoc.s,
                                      .methods = layout_methods,
                                      .tp_new = constructor<kLayoutDoc, layout_new>,
                                      .repr = text_slot<PyRebarLayout, layout_repr>});
}
PyTypeObject* PyLayoutProperties::py_type() {
  return class_object<PyLayoutProperties>(
      {.name = "builtins.LayoutProperties",
       .doc = "The properties of a rebar layout (`vantelorix.LayoutProperties`): total area, area-weighted\n"
              "centroid and bar count. Made by `RebarLayout.properties`; read-only.",
       .getsets = lp_getsets,
       .repr = text_slot<PyLayoutProperties, lp_repr>});
}

}  // namespace vantelorix
