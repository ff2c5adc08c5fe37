// Class objects and methods of `BenchState`, `BondLaw` and `PretensionBond`.
// Values are stored untested; `validate` reports a malformed law.
#include "py/phasing/pretension_bond.hpp"

#include <Python.h>

#include "analysis/phasing/tendon_loads.hpp"
#include "py/binding/class_builder.hpp"
#include "py/binding/options.hpp"
#include "py/phasing/phasing_options.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace ps = vlx_model::prestress;

namespace {

// ---- BenchState --------------------------------------------------------------

const char* state_name(ps::BenchState s) { return s == ps::BenchState::OnBench ? "on_bench" : "transferred"; }

// The class spec in `PyBenchState::py_type` names no constructor, so this text sends the caller to
// the two static methods, which are how the code here makes a state from Python.
constexpr Lit kStateDoc =
    "A pre-tensioned strand is first tensioned against the casting **bench** (`OnBench`, contributing zero to\n"
    "the freshly cast member), then released (`Transferred`, bonding the force into the member over the\n"
    "transmission length). Build via `BenchState.on_bench()` or `BenchState.transferred()`.";

// Both factories ignore their argument pack and wrap a new value that holds just the enumerator.
// The force of the strand is not part of the state; the state only says where that force acts.
PyObject* state_on_bench(Args&) { return wrap(PyBenchState{ps::BenchState::OnBench}); }
PyObject* state_transferred(Args&) { return wrap(PyBenchState{ps::BenchState::Transferred}); }
// Shares `state_name` with `state_repr`, so `name()` and the repr always agree: `on_bench` here
// gives `BenchState.on_bench` there. Change a spelling in `state_name` only.
PyObject* state_name_m(const PyBenchState& self) {
  return py_str(state_name(self.state));
}
PyObject* state_is_on_bench(const PyBenchState& self) {
  return py_bool(self.state == ps::BenchState::OnBench);
}
PyObject* state_repr(const PyBenchState& self) { return py_str(std::string("BenchState.") + state_name(self.state)); }

// CPython keeps the pointer to this table and reads it up to the entry with a null name. The array
// therefore needs static storage, and a new row must stand before that last entry.
PyMethodDef state_methods[] = {
    static_method<"on_bench()\n--\n\n"
                  "A strand tensioned against the bench: the member feels zero (legacy TENDRE_BANC).",
                  state_on_bench>(),
    static_method<"transferred()\n--\n\n"
                  "The bench released: the strand force is bonded into the member (legacy RELACHER_BANC).",
                  state_transferred>(),
    method_noargs<"name($self)\n--\n\n\"on_bench\" or \"transferred\".", state_name_m>(),
    method_noargs<"is_on_bench($self)\n--\n\nTrue while the strand is still against the bench.", state_is_on_bench>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---- BondLaw -----------------------------------------------------------------

const char* law_name(const ps::BondLaw& l) {
  // The switch has no default label, so a compiler that checks enum switches can point out a kind
  // added later without a name. The return after it gives a value for a number that matches no
  // enumerator.
  switch (l.kind) {
    case ps::BondLaw::Kind::Lineaire: return "lineaire";
    case ps::BondLaw::Kind::Parabol: return "parabol";
    case ps::BondLaw::Kind::Bilineaire: return "bilineaire";
  }
  return "lineaire";
}

// By the formulas in this text, at the distance s = l_bt/2 the linear law has developed 0.5 of the
// force and the parabolic law 2·0.5 - 0.25 = 0.75. The law holds no transmission length of its
// own, which is why the methods below take `l_bt`.
constexpr Lit kLawDoc =
    "The pretension **bond law** maps the distance s from a free end to the developed fraction f(s) in [0, 1]\n"
    "of the strand force, reaching 1 at `l_bt`. Build via `BondLaw.lineaire()` (f = s/l_bt),\n"
    "`BondLaw.parabol()` (f = 2u - u², u = s/l_bt) or `BondLaw.bilineaire(lg1, alpha)` (reaches `alpha` at\n"
    "`lg1`, then 1).";

PyObject* law_lineaire(Args&) { return wrap(PyBondLaw{ps::BondLaw::lineaire()}); }
PyObject* law_parabol(Args&) { return wrap(PyBondLaw{ps::BondLaw::parabol()}); }
// A breakpoint can only be judged against a transmission length, which is not known at this point.
// `bilineaire(0.4, 0.7)` is therefore built without complaint, and `validate(0.3)` reports it
// later because 0.4 lies outside (0, 0.3).
PyObject* law_bilineaire(Args& a) {
  const double lg1 = a.get<double>(0);
  const double alpha = a.get<double>(1);
  return wrap(PyBondLaw{ps::BondLaw::bilineaire(lg1, alpha)});
}
PyObject* law_name_m(const PyBondLaw& self) {
  return py_str(law_name(self.law));
}
// The engine check returns an empty result for a sound law and otherwise the message of the first
// fault. `raise_value_error` does not return, so `None` is reached only when no fault was found.
PyObject* law_validate(const PyBondLaw& self, Args& a) {
  const double l_bt = a.get<double>(0);
  if (auto f = vlx_analysis::phasing::bond_law_fault(self.law, l_bt)) raise_value_error(*f);
  return py_none();
}
// The distance comes first and the transmission length second. Both are plain numbers, so a call
// with the two swapped is not caught by the conversion; `shear_density` keeps the same order.
PyObject* law_fraction(const PyBondLaw& self, Args& a) {
  const double s = a.get<double>(0), l_bt = a.get<double>(1);
  return py_f64(self.law.developed_fraction(s, l_bt));
}
PyObject* law_density(const PyBondLaw& self, Args& a) {
  const double s = a.get<double>(0), l_bt = a.get<double>(1);
  return py_f64(self.law.shear_density(s, l_bt));
}

PyMethodDef law_methods[] = {
    static_method<"lineaire()\n--\n\nThe linear law f = s/l_bt (legacy LINEAIRE).", law_lineaire>(),
    static_method<"parabol()\n--\n\nThe parabolic law f = 2u - u², u = s/l_bt (legacy PARABOL).", law_parabol>(),
    static_method<"bilineaire(lg1, alpha)\n--\n\n"
                  "The bilinear law reaching the fraction `alpha` at the breakpoint `lg1`, then 1 at l_bt. The values\n"
                  "are stored untested: `alpha` belongs in [0, 1] and `lg1` in (0, l_bt), which `validate` enforces.",
                  law_bilineaire>(),
    method_noargs<"name($self)\n--\n\n\"lineaire\", \"parabol\" or \"bilineaire\".", law_name_m>(),
    method<"validate($self, l_bt)\n--\n\n"
           "None when the law is sound over the transmission length `l_bt`; `ValueError` naming the first fault\n"
           "otherwise (l_bt not strictly positive, bilinear breakpoint outside (0, l_bt), ratio outside [0, 1]).",
           law_validate>(),
    method<"developed_fraction($self, s, l_bt)\n--\n\n"
           "The developed fraction f(s) of the strand force at the distance `s` from the free end.",
           law_fraction>(),
    method<"shear_density($self, s, l_bt)\n--\n\n"
           "df/ds, the bond shear density per unit length; zero outside the open interval (0, l_bt).",
           law_density>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---- PretensionBond ----------------------------------------------------------

constexpr Lit kBondDoc =
    "PretensionBond(law, l_bt, state=None, origin_transfer=False, origin_offset=0.0, extremity_transfer=False, "
    "extremity_offset=0.0)\n--\n\n"
    "The **bond profile** of one pre-tensioned strand on one bar: its bench `state` (default\n"
    "`BenchState.transferred()`), its bond `law`, the transmission length `l_bt`, and which of the bar's ends\n"
    "lie in a transmission zone: `origin_transfer` when the bar's origin side ramps from a free (cut) end,\n"
    "`origin_offset` being the distance of the origin node from that end, and the same for the extremity.\n"
    "A standalone pre-tensioned bar has both ends free (both flags, offsets 0); a bar with neither flag is\n"
    "fully bonded (fraction 1 along its whole length). No value is tested (see `validate`).";

// The positions 0, 1 and 2 count the parameters in the signature at the head of `kBondDoc`: law,
// l_bt, state. A parameter inserted there shifts them, so text and code must change together.
PyPretensionBond bond_new(Args& a) {
  ps::PretensionBond b;
  // The law is copied out of the Python object into the record, so the bond does not depend on the
  // lifetime of the `BondLaw` it was given.
  b.law = a.instance<PyBondLaw>(0)->law;
  b.l_bt = a.get<double>(1);
  // Leaving the argument out and passing `None` have the same effect: the record keeps its own
  // default state. `given` is asked first, so the raw argument is looked at only when one was
  // passed.
  if (a.given(2) && a.raw(2) != Py_None) b.state = a.instance<PyBenchState>(2)->state;
  // The two flags and two offsets go through the option table instead of being read by position
  // here. The record passed in already holds law, length and state.
  apply_given(a, b, phasing_options::pretension_bond);
  return PyPretensionBond{b};
}

// Each read copies the law into a new `PyBondLaw` and wraps that, so the caller gets an equal
// value and not the object once passed to the constructor. `bond_state` works the same way.
PyObject* bond_law(const PyPretensionBond& b) { return wrap(PyBondLaw{b.bond.law}); }
PyObject* bond_state(const PyPretensionBond& b) { return wrap(PyBenchState{b.bond.state}); }
PyObject* bond_l_bt(const PyPretensionBond& b) { return py_f64(b.bond.l_bt); }
PyObject* bond_origin_offset(const PyPretensionBond& b) { return py_f64(b.bond.origin_offset); }
PyObject* bond_extremity_offset(const PyPretensionBond& b) { return py_f64(b.bond.extremity_offset); }
PyObject* bond_origin_transfer(const PyPretensionBond& b) { return py_bool(b.bond.origin_transfer); }
PyObject* bond_extremity_transfer(const PyPretensionBond& b) { return py_bool(b.bond.extremity_transfer); }

// Runs the same engine check as `BondLaw.validate`, with the stored length in place of an
// argument. Only the law and `l_bt` are looked at: the state, the end flags and the offsets do not
// take part, so `None` says nothing about them.
PyObject* bond_validate(const PyPretensionBond& self) {
  if (auto f = vlx_analysis::phasing::bond_law_fault(self.bond.law, self.bond.l_bt)) raise_value_error(*f);
  return py_none();
}
// The bond does not store the bar's length, so the caller passes it, in the same unit as `x`,
// `l_bt` and the offsets. For a linear law with l_bt = 1 and both ends free without offset, x =
// 0.4 on a bar of length 10 gives ramps 0.4 and 1, hence 0.4.
PyObject* bond_fraction_at(const PyPretensionBond& self, Args& a) {
  const double x = a.get<double>(0), length = a.get<double>(1);
  return py_f64(self.bond.fraction_at(x, length));
}
// This is the slope of the profile that `fraction_at` reads. For the same linear bond with l_bt =
// 1 on a bar of length 10, it is +1 at x = 0.4 and -1 at x = 9.6.
PyObject* bond_density_at(const PyPretensionBond& self, Args& a) {
  const double x = a.get<double>(0), length = a.get<double>(1);
  return py_f64(self.bond.shear_density_at(x, length));
}

// The closing entry has five null fields because a CPython getset record holds name, getter,
// setter, doc and closure. Reading stops at its null name.
PyGetSetDef bond_getsets[] = {
    property<PyPretensionBond, bond_law>("law", nullptr),
    property<PyPretensionBond, bond_state>("state", nullptr),
    property<PyPretensionBond, bond_l_bt>("l_bt", nullptr),
    property<PyPretensionBond, bond_origin_transfer>("origin_transfer", nullptr),
    property<PyPretensionBond, bond_origin_offset>("origin_offset", nullptr),
    property<PyPretensionBond, bond_extremity_transfer>("extremity_transfer", nullptr),
    property<PyPretensionBond, bond_extremity_offset>("extremity_offset", nullptr),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef bond_methods[] = {
    method_noargs<"validate($self)\n--\n\n"
                  "None when the law is sound over the stored `l_bt`; `ValueError` naming the first fault otherwise.",
                  bond_validate>(),
    method<"fraction_at($self, x, length)\n--\n\n"
           "The effective developed fraction in [0, 1] at the bar-local abscissa `x` of a bar of length\n"
           "`length`: the smaller of the two end ramps, 1 on a fully bonded plateau.",
           bond_fraction_at>(),
    method<"shear_density_at($self, x, length)\n--\n\n"
           "The net bond-shear density d f_eff/dx at `x`: positive where the origin ramp develops, negative where\n"
           "the extremity ramp sheds, zero on the plateau.",
           bond_density_at>(),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// CPython splits the dotted name at its last dot, so `__module__` reads `builtins` and the class
// name is `BenchState`. The other classes are named in the same way.
PyTypeObject* PyBenchState::py_type() {
  return class_object<PyBenchState>(
      {.name = "builtins.BenchState", .doc = kStateDoc.s, .methods = state_methods,
       .repr = text_slot<PyBenchState, state_repr>});
}

PyTypeObject* PyBondLaw::py_type() {
  return class_object<PyBondLaw>({.name = "builtins.BondLaw", .doc = kLawDoc.s, .methods = law_methods});
}

// `kBondDoc` is used twice: as the class text and as a template argument of the constructor
// wrapper around `bond_new`. This is the one class of the three whose spec names a constructor, so
// a bond is built by calling the class.
PyTypeObject* PyPretensionBond::py_type() {
  return class_object<PyPretensionBond>({.name = "builtins.PretensionBond", .doc = kBondDoc.s, .methods = bond_methods,
                                         .getsets = bond_getsets, .tp_new = constructor<kBondDoc, bond_new>});
}

}  // namespace vantelorix
