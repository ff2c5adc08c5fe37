// Module functions of the prestress losses in closed form: each converts its
// arguments, the class or ends word, and calls the model's loss laws.  The
// only value failures are an unknown class or ends word and a draw-in on a
// tendon without length.
#include "py/phasing/prestress_losses.hpp"

#include <cstdio>
#include <optional>

#include "model/prestress_anchor_set.hpp"
#include "model/prestress_losses.hpp"
#include "py/binding/error.hpp"
#include "py/binding/methods.hpp"
#include "py/phasing/tendon_losses.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace ps = vlx_model::prestress;

// Exposes closed-form prestress loss laws as Python module functions and provides a quoting helper
// for error messages. A wrapper reads its arguments by position, in the order of its signature
// text, calls one model law and packs the result as a float or tuple; no state is kept between
// calls. Words are translated before the law runs: a relaxation class becomes a zero-based index,
// a tensioning-ends word an enum value. The two bounded draw-in laws return a result that may hold
// an error, which is raised before any field is read. Accessors at the end hand out the method
// definitions.
std::string escaped_quoted(std::string_view s) {
  std::string out = "\"";
  auto hex = [&](unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u{%x}", v);
    out += buf;
  };
  // Runs over bytes up to the view's size, not to a terminator, so an embedded NUL is escaped like
  // other characters and does not cut the word short.
  for (size_t k = 0; k < s.size(); ++k) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative, pass the
    // test for control characters and miss the comparison with 0xc2.
    const auto c = static_cast<unsigned char>(s[k]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\0': out += "\\0"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        // Catches the control characters without a short escape above, and DEL.
        if (c < 0x20 || c == 0x7f) {
          hex(c);
        } else if (c == 0xc2 && k + 1 < s.size() && static_cast<unsigned char>(s[k + 1]) >= 0x80 &&
                   static_cast<unsigned char>(s[k + 1]) <= 0x9f) {
          hex(static_cast<unsigned char>(s[++k]));  // a C1 control character
        } else {
          // Other bytes are copied unchanged, so a multi-byte character such as é passes through
          // whole over successive iterations.
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

namespace {

// Relaxation class index 0, 1, 2 of a class word.
size_t relax_index(const std::string& word) { return static_cast<size_t>(parse_relax_class(word) - 1); }

PyObject* ec2_relaxation(Args& a) {
  const std::string cls = a.get<std::string>(0);
  const double t_hours = a.get<double>(1);
  const double sigma_pi = a.get<double>(2);
  const double fpk = a.get<double>(3);
  // The class word is parsed here, after all four arguments have been converted, so a wrongly
  // typed number is reported before an unknown class. Class "2" reaches the law as index 1.
  return py_f64(ps::relaxation_loss(relax_index(cls), t_hours, sigma_pi, fpk));
}

PyObject* friction_force(Args& a) {
  const double p0 = a.get<double>(0);
  const double mu = a.get<double>(1);
  const double alpha = a.get<double>(2);
  const double k = a.get<double>(3);
  const double s = a.get<double>(4);
  // For p0 = 1000, mu = 0.2, alpha = 0.5, k = 0.001 and s = 20 the exponent is -(0.02 + 0.1) =
  // -0.12 and the force about 886.9. Since k is not multiplied by mu, a wobble coefficient given
  // per unit of mu must be converted by the caller.
  return py_f64(ps::friction_force(p0, mu, alpha, k, s));
}

PyObject* anchorage_setback(Args& a) {
  const double ep = a.get<double>(0);
  const double delta = a.get<double>(1);
  const double p_slope = a.get<double>(2);
  // With ep = 200000, delta = 0.005 and p_slope = 10, omega is sqrt(1000 / 10) = 10 m and the
  // anchor loss 2 · 10 · 10 = 200 MPa. No tendon length enters, so the caller has to compare omega
  // with it.
  const ps::Wedge w = ps::wedge_draw_in(ep, delta, p_slope);
  return py_tuple(py_f64(w.omega), py_f64(w.dsigma_anchor));
}

PyObject* anchorage_setback_bounded(Args& a) {
  const double ep = a.get<double>(0);
  const double delta = a.get<double>(1);
  const double p_slope = a.get<double>(2);
  const double l = a.get<double>(3);
  // Using the same numbers as above, l = 20 keeps the wedge (10, 200), while l = 8 is shorter than
  // omega and gives 10 · 8 + 1000 / 8 = 205 MPa over the full length. At l = 10 both forms give
  // 200, so the loss does not jump between them.
  auto d = ps::bounded_draw_in(ep, delta, p_slope, l);
  if (!d) verr(d.error());
  // The leading word tells the caller how to read the second value: a slipped length inside the
  // tendon, or the tendon's whole length.
  return py_tuple(py_str(d->full_length ? "full_length" : "wedge"), py_f64(d->omega), py_f64(d->dsigma_anchor));
}

PyObject* anchorage_setback_double_end(Args& a) {
  const double ep = a.get<double>(0);
  const double delta = a.get<double>(1);
  const double p_slope = a.get<double>(2);
  const double l = a.get<double>(3);
  const std::string word = a.get<std::string>(4);
  // Left unset on purpose: the four matching branches assign it and the last one raises, so the
  // call below sees a chosen value. A new word needs its own branch and a place in the message.
  ps::AnchorEnds ends;
  if (word == "or")
    ends = ps::AnchorEnds::Or;
  else if (word == "ex")
    ends = ps::AnchorEnds::Ex;
  else if (word == "or_ex")
    ends = ps::AnchorEnds::OrEx;
  else if (word == "ex_or")
    ends = ps::AnchorEnds::ExOr;
  else
    raise_value_error("unknown tensioning ends " + escaped_quoted(word) +
                      " (expected one of \"or\", \"ex\", \"or_ex\", \"ex_or\")");
  // The enum carries the lock-off order as well as the ends, so "or_ex" and "ex_or" must stay
  // distinct even though both stress the two ends.
  auto r = ps::checked_double_end_anchor_set(ends, ep, delta, p_slope, l);
  if (!r) verr(r.error());
  // The origin pair comes first whichever end was locked off first, so callers can unpack the
  // tuple without looking at the word.
  return py_tuple(py_f64(r->dsigma_origin), py_f64(r->omega_origin), py_f64(r->dsigma_extremity),
                  py_f64(r->omega_extremity), py_bool(r->overlap));
}

PyObject* elastic_shortening_loss(Args& a) {
  const double ep = a.get<double>(0);
  const double ec = a.get<double>(1);
  const double sigma_c = a.get<double>(2);
  // The modular ratio scales the concrete stress: 195000 / 32500 = 6, so 10 MPa of compression
  // costs the tendon 60 MPa.
  return py_f64(ps::elastic_shortening_loss(ep, ec, sigma_c));
}

PyObject* deferred_loss(Args& a) {
  const double ep = a.get<double>(0);
  const double ec = a.get<double>(1);
  const double eps_shrinkage = a.get<double>(2);
  const double phi_creep = a.get<double>(3);
  const double sigma_c = a.get<double>(4);
  const double relaxation = a.get<double>(5);
  const double cf = a.get<double>(6);
  // Three terms add up. With ep = 200000, ec = 40000, shrinkage 0.0003, phi 2, sigma_c 8,
  // relaxation 60 and cf 5/6 they are 50 + 60 + 80 = 190 MPa. Relaxation is passed in already
  // computed, so the caller must not apply cf to it beforehand.
  return py_f64(ps::deferred_loss(ep, ec, eps_shrinkage, phi_creep, sigma_c, relaxation, cf));
}

PyObject* thermal_prestress_loss(Args& a) {
  const double ep = a.get<double>(0);
  const double alpha_b = a.get<double>(1);
  const double dtheta = a.get<double>(2);
  const double lambda = a.get<double>(3);
  // With ep = 200000, alpha_b = 1e-5 and dtheta = 40 the full loss is 80 MPa; lambda = 0.25 leaves
  // 60, and lambda = 1 cancels it.
  return py_f64(ps::thermal_prestress_loss(ep, alpha_b, dtheta, lambda));
}

PyObject* relaxation_increment(Args& a) {
  const std::string cls = a.get<std::string>(0);
  const double sigma_pi = a.get<double>(1);
  const double fpk = a.get<double>(2);
  const double cum_loss = a.get<double>(3);
  const double dt = a.get<double>(4);
  // Kept optional because None and a non-positive number select different caps on the law's time:
  // 1e9 hours against 500000.
  const auto seuil = a.get<std::optional<double>>(5);
  // The result is the added loss, not the total; a caller stepping through time adds it to
  // cum_loss before the next call.
  return py_f64(ps::relaxation_increment(relax_index(cls), sigma_pi, fpk, cum_loss, dt, seuil));
}

// These definitions have static storage because CPython function objects keep a pointer to their
// PyMethodDef and do not copy it.
PyMethodDef ec2_relaxation_method =
    finite_function<"ec2_relaxation(relax_class, t_hours, sigma_pi, fpk)\n--\n\n"
             "EN 1992-1-1 3.3.2 relaxation stress loss (MPa) of prestressing steel of class `relax_class` (\"1\"\n"
             "ordinary, \"2\" low relaxation, \"3\" bars) after `t_hours` hours, from the initial stress `sigma_pi`\n"
             "and the characteristic strength `fpk` (MPa); 0 when a time or stress is not positive.",
             ec2_relaxation>();
PyMethodDef friction_force_method =
    finite_function<"friction_force(p0, mu, alpha, k, s)\n--\n\n"
             "Tendon force after friction, P(s) = p0 exp(-(k s + mu |alpha|)): `mu` the curvature friction per\n"
             "rad, `alpha` the cumulative angular deviation (rad, its sign does not matter), `k` the wobble per m\n"
             "(not multiplied by `mu`), `s` the curvilinear distance from the anchor (m; negative counts as 0).",
             friction_force>();
PyMethodDef anchorage_setback_method =
    finite_function<"anchorage_setback(ep, delta, p_slope)\n--\n\n"
             "Anchorage set-back, unbounded wedge form: (omega, dsigma_anchor) with omega = sqrt(ep delta /\n"
             "p_slope) the length the draw-in `delta` (m) affects and dsigma_anchor = 2 p_slope omega the stress\n"
             "loss at the anchor (`ep` MPa, `p_slope` MPa/m). It holds only while omega is shorter than the\n"
             "tendon; frictionless input returns (0, 0). See `anchorage_setback_bounded`.",
             anchorage_setback>();
PyMethodDef anchorage_setback_bounded_method =
    finite_function<"anchorage_setback_bounded(ep, delta, p_slope, l)\n--\n\n"
             "Anchorage set-back bounded by the tendon length `l` (m): (\"wedge\", omega, dsigma_anchor) when the\n"
             "draw-in dies out inside the tendon, else (\"full_length\", l, p_slope l + ep delta / l). A draw-in\n"
             "on a tendon of non-positive length raises `ValueError`.",
             anchorage_setback_bounded>();
PyMethodDef anchorage_setback_double_end_method =
    finite_function<"anchorage_setback_double_end(ep, delta, p_slope, l, ends)\n--\n\n"
             "Anchorage set-back of a tendon stressed from one or both ends: `ends` is \"or\" (origin), \"ex\"\n"
             "(extremity), \"or_ex\" (both, origin locked off first) or \"ex_or\". Returns (dsigma_origin,\n"
             "omega_origin, dsigma_extremity, omega_extremity, overlap); the lock-off order matters only when\n"
             "the slipped zones of a short tendon overlap.",
             anchorage_setback_double_end>();
PyMethodDef elastic_shortening_loss_method =
    finite_function<"elastic_shortening_loss(ep, ec, sigma_c)\n--\n\n"
             "Elastic-shortening loss (ep / ec) sigma_c (MPa), `sigma_c` the concrete stress at the tendon level,\n"
             "compression positive; 0 when ec <= 0.",
             elastic_shortening_loss>();
PyMethodDef deferred_loss_method =
    finite_function<"deferred_loss(ep, ec, eps_shrinkage, phi_creep, sigma_c, relaxation, cf)\n--\n\n"
             "Combined deferred loss of the BPEL 91 rules (MPa): relaxation x cf + eps_shrinkage x ep + (ep / ec)\n"
             "phi_creep sigma_c (the creep term is dropped when ec <= 0). `cf` (5/6 when shrinkage and creep act\n"
             "with relaxation, else 1) scales only the relaxation; `sigma_c` is compression positive.",
             deferred_loss>();
PyMethodDef thermal_prestress_loss_method =
    finite_function<"thermal_prestress_loss(ep, alpha_b, dtheta, lambda)\n--\n\n"
             "Thermal prestress loss dsigma = (1 - lambda) E_p alpha_b dtheta.",
             thermal_prestress_loss>();
PyMethodDef relaxation_increment_method =
    finite_function<"relaxation_increment(relax_class, sigma_pi, fpk, cum_loss, dt, seuil_relax=None)\n--\n\n"
             "EC2 relaxation loss (MPa) added over `dt` hours by a tendon that has already lost `cum_loss` to\n"
             "relaxation: the law is continued from the equivalent time at which it reaches `cum_loss`, as a\n"
             "phasing run does after a reset. `seuil_relax` (hours) caps the law's time (500000 when not\n"
             "positive, 1e9 when None); a negative `dt` counts as 0.",
             relaxation_increment>();

}  // namespace

// The definitions have internal linkage, so other sources reach them through these accessors. The
// pointer refers to the single static object and must not be freed.
PyMethodDef* ec2_relaxation_def() { return &ec2_relaxation_method; }
PyMethodDef* friction_force_def() { return &friction_force_method; }
PyMethodDef* anchorage_setback_def() { return &anchorage_setback_method; }
PyMethodDef* anchorage_setback_bounded_def() { return &anchorage_setback_bounded_method; }
PyMethodDef* anchorage_setback_double_end_def() { return &anchorage_setback_double_end_method; }
PyMethodDef* elastic_shortening_loss_def() { return &elastic_shortening_loss_method; }
PyMethodDef* deferred_loss_def() { return &deferred_loss_method; }
PyMethodDef* thermal_prestress_loss_def() { return &thermal_prestress_loss_method; }
PyMethodDef* relaxation_increment_def() { return &relaxation_increment_method; }

}  // namespace vantelorix
