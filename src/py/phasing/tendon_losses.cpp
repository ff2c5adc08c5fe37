// Class object and methods of `TendonLosses`; the relaxation-class parser.
#include "py/phasing/tendon_losses.hpp"

#include <cmath>

#include "py/binding/class_builder.hpp"
#include "model/prestress_losses.hpp"
#include "py/binding/options.hpp"
#include "py/phasing/phasing_options.hpp"
#include "py/phasing/pretension_bond.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace ps = vlx_model::prestress;

// Works on a copy, so the caller's text keeps its case. `Low_Relaxation` becomes `low_relaxation`
// and gives 2.
uint8_t parse_relax_class(const std::string& text) {
  std::string w = text;
  // Only the bytes A to Z are changed, so the outcome does not depend on the locale and other
  // bytes stay as they are.
  for (char& c : w)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // The words must match in full and blanks are not trimmed: ` 1` with a leading blank ends in the
  // error below.
  if (w == "1" || w == "ordinary" || w == "class1") return 1;
  if (w == "2" || w == "low" || w == "low_relaxation" || w == "class2") return 2;
  if (w == "3" || w == "bars" || w == "class3") return 3;
  // `raise_value_error` does not return, which is why the function can end without a return value
  // here.
  raise_value_error("unknown relaxation class '" + w + "' (expected 1/2/3)");
}

namespace {

constexpr Lit kLossesDoc =
    "TendonLosses(p0=0.0, mu=0.0, alpha=0.0, k=0.0, s=0.0, delta=0.0, ep=0.0, ap=0.0, relaxation=None, "
    "sigma_pi=0.0, fpk=0.0, bonded=True, pretension=None, tendon_length=None)\n--\n\n"
    "The **loss-chain inputs** of a tensioned tendon: the instantaneous chain (jacking force `p0`, friction\n"
    "`mu`/`alpha`/`k`/`s`, anchorage set-back `delta`, elastic shortening `ep`/`ap`), the EC2 relaxation class\n"
    "\"1\"/\"2\"/\"3\" with `sigma_pi`/`fpk`, the `bonded` coupling flag (true: the concrete stress change is read\n"
    "at the mid section; false: the mean over the free length, until a `grout`) and the optional `pretension`\n"
    "bond profile (a `PretensionBond`: the strand is pre-tensioned). Every field defaults to its no-loss value,\n"
    "so `TendonLosses()` reproduces tensioning at constant force. `tendon_length` is the length of the whole\n"
    "tendon when it runs over several bars (one `Tendon` per bar, each with its own `s` and `alpha` from the\n"
    "jack): the draw-in then spreads along the whole tendon, on the one friction profile of the calls that form\n"
    "it (see `Timeline.prestress_losses`), and each bar loses what it gives at its `s`; None takes the bar's own\n"
    "length (a tendon of one call alone on its bar, jacked at the bar's origin, gets that profile from its own\n"
    "`s` and `alpha`). Tension it with `Timeline.prestress_with_losses`; later `date` events accrue its deferred losses.";

// Positions 8 and 12 are `relaxation` and `pretension`, counted from 0 in the signature at the
// head of `kLossesDoc`. These two are read by hand because one needs the word parser and the other
// another Python class; the option table covers the rest.
PyTendonLosses losses_new(Args& a) {
  ps::TendonLosses l = options_from(a, phasing_options::tendon_losses);
  auto relax = a.get_or<std::optional<std::string>>(8, std::nullopt);
  // An omitted argument and `None` both leave the optional bond empty, which marks the tendon as
  // post-tensioned. A given bond is copied into the record.
  if (a.given(12) && a.raw(12) != Py_None) l.pretension = a.instance<PyPretensionBond>(12)->bond;
  // The class word is parsed last, so a `pretension` of the wrong type is reported before an
  // unknown class. Without a word the field stays empty, meaning no relaxation class.
  if (relax) l.relaxation = parse_relax_class(*relax);
  return PyTendonLosses{l};
}

// One getter body serves every plain number of the record, chosen by its member pointer. The flag
// and the optional fields need their own getters below.
template <double ps::TendonLosses::*F>
PyObject* field(const PyTendonLosses& o) {
  return py_f64(o.losses.*F);
}
PyObject* get_bonded(const PyTendonLosses& o) { return py_bool(o.losses.bonded); }
// `None` and a number stay distinct: `None` means that the bar's own length is to be used, not a
// length of zero.
PyObject* get_tendon_length(const PyTendonLosses& o) {
  if (!o.losses.tendon_length) return py_none();
  return py_f64(*o.losses.tendon_length);
}
// Reads back the class number as text, not the word that was given: `low` returns as `2`. The
// parser accepts that text again, so the value can be passed on to a new `TendonLosses`.
PyObject* get_relaxation(const PyTendonLosses& o) {
  if (!o.losses.relaxation) return py_none();
  return py_str(std::to_string(*o.losses.relaxation));
}
PyObject* get_pretension(const PyTendonLosses& o) {
  if (!o.losses.pretension) return py_none();
  return wrap(PyPretensionBond{*o.losses.pretension});
}

// The fallback is converted first, so it must be a valid number even when `p0` is set. A `p0` of
// 0, a negative one and a NaN all fail the test and select the fallback.
PyObject* jacking_force(const PyTendonLosses& self, Args& a) {
  const double fallback = a.get<double>(0);
  return py_f64(self.losses.p0 > 0.0 ? self.losses.p0 : fallback);
}
PyObject* anchor_stress_slope(const PyTendonLosses& self, Args& a) {
  const double sigma0 = a.get<double>(0);
  const auto& l = self.losses;
  // The full namespace path is needed because this wrapper has the same name as the engine
  // function and would be found first. With sigma0 = 1400, k = 0.01, s = 10, alpha = 0.2 and mu =
  // 0.2, the documented formula gives 1400·(0.1 + 0.04)/10 = 19.6.
  return py_f64(vlx_model::prestress::anchor_stress_slope(sigma0, l.mu, l.alpha, l.k, l.s));
}

// The rows follow the order of the constructor's parameters and use the same names, so what was
// passed can be read back under its keyword.
PyGetSetDef losses_getsets[] = {
    property<PyTendonLosses, field<&ps::TendonLosses::p0>>("p0", nullptr),
    property<PyTendonLosses, field<&ps::TendonLosses::mu>>("mu", nullptr),
    property<PyTendonLosses, field<&ps::TendonLosses::alpha>>("alpha", nullptr),
    property<PyTendonLosses, field<&ps::TendonLosses::k>>("k", nullptr),
    property<PyTendonLosses, field<&ps::TendonLosses::s>>("s", nullptr),
    property<PyTendonLosses, field<&ps::TendonLosses::delta>>("delta", nullptr),
    property<PyTendonLosses, field<&ps::TendonLosses::ep>>("ep", nullptr),
    property<PyTendonLosses, field<&ps::TendonLosses::ap>>("ap", nullptr),
    property<PyTendonLosses, get_relaxation>("relaxation", nullptr),
    property<PyTendonLosses, field<&ps::TendonLosses::sigma_pi>>("sigma_pi", nullptr),
    property<PyTendonLosses, field<&ps::TendonLosses::fpk>>("fpk", nullptr),
    property<PyTendonLosses, get_bonded>("bonded", nullptr),
    property<PyTendonLosses, get_pretension>("pretension", nullptr),
    property<PyTendonLosses, get_tendon_length>("tendon_length", nullptr),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef losses_methods[] = {
    method<"jacking_force($self, fallback)\n--\n\n"
           "The jacking force: the explicit `p0` when it is set (> 0), else `fallback`, the tendon's literal force.",
           jacking_force>(),
    method<"anchor_stress_slope($self, sigma0)\n--\n\n"
           "The linearised friction stress slope near the anchor for the jacking stress `sigma0` = P0/Ap:\n"
           "sigma0·(k·s + |alpha|·mu)/s, 0 when s = 0 (the slope the set-back functions take).",
           anchor_stress_slope>(),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// `kLossesDoc` serves both as class text and as the constructor's template argument, so its first
// line must stay in step with the positions used in `losses_new`.
PyTypeObject* PyTendonLosses::py_type() {
  return class_object<PyTendonLosses>({.name = "builtins.TendonLosses", .doc = kLossesDoc.s, .methods = losses_methods,
                                       .getsets = losses_getsets, .tp_new = constructor<kLossesDoc, losses_new>});
}

}  // namespace vantelorix
