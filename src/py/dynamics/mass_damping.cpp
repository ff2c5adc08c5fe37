// Mass and damping functions: each checks its arguments and calls its rule
// in the engine.
#include "py/dynamics/mass_damping.hpp"

#include <string>
#include <tuple>

#include "analysis/dynamics/mass_damping.hpp"
#include "py/binding/error.hpp"
#include "py/binding/methods.hpp"
#include "py/binding/options.hpp"
#include "py/dynamics/dynamics_options.hpp"
#include "py/number_checks.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace dyn = vlx_analysis::dynamics;

namespace {

// Reads a law word and its parameters into an engine law. It checks the word and the parameter
// count but not the values, so callers still have to test those for NaN and infinity before using
// the law.
dyn::LineMassLaw line_mass_from(const std::string& kind, const std::vector<double>& p) {
  std::string k = kind;
  // Folds ASCII letters only, without the locale, so "LIN" and "Lin" both select the linear law.
  for (char& c : k)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // Serves twice: it is the number of parameters the law takes, and below it tells which law was
  // chosen. A new law with an already used count would need another selector.
  size_t need = 0;
  if (k == "uni")
    need = 1;
  else if (k == "lin")
    need = 2;
  else if (k == "parabol")
    need = 3;
  else
    raise_value_error(vlx_text::format("unknown line-mass law '{}' (expected uni/lin/parabol)", k));
  // The count must match exactly, which keeps the indexing below within p. Extra parameters are
  // refused too, rather than ignored.
  if (p.size() != need)
    raise_value_error(vlx_text::format("line mass '{}' needs {} parameter(s), got {}", kind, need, p.size()));
  if (need == 1) return dyn::LineMassLaw::uniform(p[0]);
  if (need == 2) return dyn::LineMassLaw::linear(p[0], p[1]);
  return dyn::LineMassLaw::parabolic(p[0], p[1], p[2]);
}

template <size_t N>
PyObject* rows_of(const std::array<std::array<double, N>, N>& b) {
  // The new list has empty slots until the loop fills them. Should a row fail, Ref drops the
  // partial list, which CPython can free with slots still empty.
  Ref out = checked(PyList_New(N));
  // PyList_SET_ITEM takes over the reference to the row, so the row must not be released here as
  // well.
  for (size_t i = 0; i < N; ++i) PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), check(py_f64_list(b[i])));
  return out.release();
}

PyObject* line_mass_lumped_fn(Args& a) {
  const std::string kind = a.get<std::string>(0);
  const auto params = a.get<std::vector<double>>(1);
  const double l = a.get<double>(2);
  // The law is made before the finite checks, so an unknown word or a wrong count is reported
  // ahead of a NaN. The law is not evaluated until those checks have passed.
  const dyn::LineMassLaw law = line_mass_from(kind, params);
  require_finite("line_mass_lumped", "params", params);
  require_finite("line_mass_lumped", "l", l);
  // Total mass and centroid are kept: a uniform 2 per unit length over l = 3 weighs 6, centred,
  // and gives 3 at each end.
  const auto [m_or, m_ex] = dyn::lumped_end_masses(law, l);
  return py_tuple(py_f64(m_or), py_f64(m_ex));
}

PyObject* consistent_line_mass_block_fn(Args& a) {
  const std::string mu_kind = a.get<std::string>(0);
  const auto mu_params = a.get<std::vector<double>>(1);
  const double l = a.get<double>(2);
  const auto o = options_from(a, dynamics_options::consistent_line_mass_block);
  const dyn::LineMassLaw mu = line_mass_from(mu_kind, mu_params);
  // The optional laws default to "uni" with the single value 0, so they take the same path as a
  // given one. Passing iota_kind="lin" alone fails, because the default list holds one parameter
  // and the linear law needs two.
  const dyn::LineMassLaw iota = line_mass_from(o.iota_kind, o.iota_params);
  const dyn::LineMassLaw riy = line_mass_from(o.riy_kind, o.riy_params);
  const dyn::LineMassLaw riz = line_mass_from(o.riz_kind, o.riz_params);
  const char* fn = "consistent_line_mass_block";
  require_finite(fn, "mu_params", mu_params);
  require_finite(fn, "l", l);
  require_finite(fn, "iota_params", o.iota_params);
  require_finite(fn, "riy_params", o.riy_params);
  require_finite(fn, "riz_params", o.riz_params);
  // The row count N is deduced from the engine's array type, so a block of another size needs no
  // change here.
  return rows_of(dyn::consistent_line_mass_block(mu, iota, riy, riz, l));
}

PyObject* eccentric_point_mass_fn(Args& a) {
  const double m = a.get<double>(0);
  const auto d = a.get<std::array<double, 3>>(1);
  const auto j = options_from(a, dynamics_options::eccentric_point_mass).j;
  require_finite("eccentric_point_mass", "m", m);
  // The fixed-size array is copied into a vector for the check; the engine still receives the
  // array itself.
  require_finite("eccentric_point_mass", "d", std::vector<double>(d.begin(), d.end()));
  require_finite("eccentric_point_mass", "j", std::vector<double>(j.begin(), j.end()));
  // With m = 2, d = (0, 0, 3) and no inertia of its own, the rotation terms about x and y are 2 *
  // 9 = 18 and the one about z is 0.
  return rows_of(dyn::eccentric_point_mass(m, d, j));
}

PyObject* nodal_mass_from_lower_fn(Args& a) {
  const auto terms = a.get<std::vector<double>>(0);
  // The term count is judged by the engine, whose error is raised before the values are tested.
  // The lower triangle has 1 + 2 + ... + 6 = 21 terms, and its first three rows 1 + 2 + 3 = 6. Row
  // 4, column 3 is thus the ninth term.
  auto b = dyn::nodal_mass_from_lower(terms);
  if (!b) raise_value_error(b.error().message());
  // The block already exists at this point, but it is not handed to Python until its terms have
  // been found finite.
  require_finite("nodal_mass_from_lower", "terms", terms);
  return rows_of(b.value());
}

PyObject* rayleigh_from_damping_fn(Args& a) {
  const double z1 = a.get<double>(0), w1 = a.get<double>(1), z2 = a.get<double>(2), w2 = a.get<double>(3);
  const char* fn = "rayleigh_from_damping";
  // A ratio of zero is allowed, a frequency of zero is not: the damping ratio alpha / (2 w) + beta
  // w / 2 divides by it.
  require_non_negative(fn, "z1", z1);
  require_positive(fn, "w1", w1);
  require_non_negative(fn, "z2", z2);
  require_positive(fn, "w2", w2);
  // Two equal frequencies fix one ratio, not the two coefficients.
  if (w1 == w2)
    raise_value_error(vlx_text::format("{}: w1 = w2 = {}: two distinct frequencies are needed to fix alpha and beta",
                                       fn, w1));
  // Solves z = alpha / (2 w) + beta w / 2 at both points. A ratio of 0.05 at 10 and at 30 gives
  // alpha = 0.75 and beta = 0.0025. A ratio of 0.01 at 10 with 0.05 at 20 gives alpha = -0.4,
  // which is refused below; a coefficient of exactly zero passes.
  const auto [alpha, beta] = dyn::rayleigh_coefficients(z1, w1, z2, w2);
  // A negative coefficient damps negatively the modes far from the two
  // calibrated ones (beta < 0 above them, alpha < 0 below).
  if (alpha < 0.0 || beta < 0.0)
    raise_value_error(vlx_text::format(
        "{}: z1 = {} at w1 = {} and z2 = {} at w2 = {} need a negative coefficient (alpha = {}, beta = {}): "
        "Rayleigh damping would be negative for some modes",
        fn, z1, w1, z2, w2, alpha, beta));
  return py_tuple(py_f64(alpha), py_f64(beta));
}

PyObject* rayleigh_modal_ratio_fn(Args& a) {
  const double alpha = a.get<double>(0), beta = a.get<double>(1), omega = a.get<double>(2);
  const double pond = options_from(a, dynamics_options::rayleigh_modal_ratio).pond;
  // Signs are not tested, unlike in rayleigh_from_damping, so coefficients chosen by hand can be
  // examined even when one is negative.
  require_finite("rayleigh_modal_ratio", "alpha", alpha);
  require_finite("rayleigh_modal_ratio", "beta", beta);
  require_finite("rayleigh_modal_ratio", "omega", omega);
  require_finite("rayleigh_modal_ratio", "pond", pond);
  // With alpha = 0.75, beta = 0.0025, omega = 20 and weight 1 the ratio is 0.025 + 0.01875 =
  // 0.04375.
  return py_f64(dyn::rayleigh_modal_ratio(alpha, beta, omega, pond));
}

PyObject* modal_strain_energy_fn(Args& a) {
  const auto phi = a.get<std::vector<double>>(0);
  const auto k = a.get<std::vector<std::vector<double>>>(1);
  require_finite("modal_strain_energy", "phi", phi);
  // The error text uses k_sub, the argument name Python callers know, not the local name.
  require_finite("modal_strain_energy", "k_sub", k);
  // For phi = (1, 2) and a diagonal stiffness (2, 3) the energy is (2 * 1 + 3 * 4) / 2 = 7.
  return py_f64(dyn::modal_strain_energy(phi, k));
}

PyObject* strain_energy_damping_fn(Args& a) {
  const auto c = a.get<std::vector<std::tuple<double, double>>>(0);
  // Each number is checked under its own index, so the error points at the entry:
  // contributions[2][1] is the energy of the third pair. An empty list passes straight through.
  for (size_t k = 0; k < c.size(); ++k) {
    require_finite("strain_energy_damping", vlx_text::format("contributions[{}][0]", k), std::get<0>(c[k]));
    require_finite("strain_energy_damping", vlx_text::format("contributions[{}][1]", k), std::get<1>(c[k]));
  }
  // An energy-weighted mean: (0.02, 30) and (0.10, 10) give (0.6 + 1.0) / 40 = 0.04.
  return py_f64(dyn::strain_energy_damping(c));
}

PyMethodDef rayleigh_from_damping_def_ = function<
    "rayleigh_from_damping(z1, w1, z2, w2)\n--\n\n"
    "Rayleigh coefficients `(alpha, beta)` of C = alpha M + beta K giving the damping ratio `z1` at the\n"
    "angular frequency `w1` and `z2` at `w2`. Ratios must be >= 0 and frequencies > 0 and distinct; a pair\n"
    "that needs a negative coefficient (negative damping for some modes) is refused.",
    rayleigh_from_damping_fn>();
PyMethodDef line_mass_lumped_def_ = function<
    "line_mass_lumped(kind, params, l)\n--\n\n"
    "Legacy `MASSE DI` auto-generation: the line mass law (`kind` \"uni\" / \"lin\" / \"parabol\" with its\n"
    "`params`) of a bar of length `l` as two end point masses `(m_origin, m_extremity)` that conserve the\n"
    "total mass and the centroid.",
    line_mass_lumped_fn>();
// The signature shows "..." for the optional laws; their actual defaults are in the option table
// of dynamics_options.hpp.
PyMethodDef consistent_line_mass_block_def_ = function<
    "consistent_line_mass_block(mu_kind, mu_params, l, iota_kind=..., iota_params=..., riy_kind=..., "
    "riy_params=..., riz_kind=..., riz_params=...)\n--\n\n"
    "Consistent 12x12 mass block of a bar with variable line densities (annex B4.2): ∫₀ˡ μ(x) NᵀN dx with\n"
    "cubic-Hermite bending and linear axial shapes, plus the linear-θ bending rotary inertia ∫ρI θ̇². The\n"
    "densities are μ (translational), ι = ρ·Ip (polar, for torsion), riy = ρ·Iy and riz = ρ·Iz (bending\n"
    "rotary), each a law (\"uni\" / \"lin\" / \"parabol\"; default a zero density). Local DOF order [ux, uy, uz,\n"
    "rx, ry, rz] at the origin then the extremity. A uniform μ gives the classic μl/420 transverse block;\n"
    "matching riy/riz reproduce the default modal mass.",
    consistent_line_mass_block_fn>();
PyMethodDef eccentric_point_mass_def_ = function<
    "eccentric_point_mass(m, d, j=...)\n--\n\n"
    "Nodal 6x6 mass block of a point mass `m` at the offset `d = (dx, dy, dz)` from its node, with its own\n"
    "inertia `j = (Jxx, Jyy, Jzz)` about its centroid (default 0): M = [[m·I₃, −m·[d]ₓ], [m·[d]ₓ, J −\n"
    "m·[d]ₓ[d]ₓ]] in the global frame, [d]ₓ the cross-product matrix of d. Feeds `Model.modal_analysis_full`.",
    eccentric_point_mass_fn>();
PyMethodDef nodal_mass_from_lower_def_ = function<
    "nodal_mass_from_lower(terms)\n--\n\n"
    "Legacy `MASSE` input: the symmetric 6x6 nodal mass block from its lower triangle read row by row\n"
    "(m11; m21, m22; ...): 21 terms fill the block, 6 terms only rows and columns dx, dy, dz.",
    nodal_mass_from_lower_fn>();
PyMethodDef strain_energy_damping_def_ = function<
    "strain_energy_damping(contributions)\n--\n\n"
    "Composite modal damping ratio Σ ξₖEₖ / Σ Eₖ of the `(xi, energy)` contributions (EN 1998-2 §4.1.3);\n"
    "0 when the energies sum to 0.",
    strain_energy_damping_fn>();
PyMethodDef modal_strain_energy_def_ = function<
    "modal_strain_energy(phi, k_sub)\n--\n\n"
    "Strain energy ½ φᵀKφ of a mode shape `phi` in the stiffness `k_sub` of one component (rows of\n"
    "floats); its result feeds `strain_energy_damping`.",
    modal_strain_energy_fn>();
// The default of pond is written here for the reader and set in the option table, so the two must
// be changed together.
PyMethodDef rayleigh_modal_ratio_def_ = function<
    "rayleigh_modal_ratio(alpha, beta, omega, pond=1.0)\n--\n\n"
    "Damping ratio (β·ω/2 + α/(2ω))·pond that Rayleigh damping gives the mode of angular frequency `omega`\n"
    "(annex B4.3; `pond` is the legacy `POND` weight); 0 for omega <= 0.",
    rayleigh_modal_ratio_fn>();

}  // namespace

// Each accessor returns the address of a static definition, so the pointer stays valid for the
// whole process and the caller must not free it.
PyMethodDef* rayleigh_from_damping_def() { return &rayleigh_from_damping_def_; }
PyMethodDef* line_mass_lumped_def() { return &line_mass_lumped_def_; }
PyMethodDef* consistent_line_mass_block_def() { return &consistent_line_mass_block_def_; }
PyMethodDef* eccentric_point_mass_def() { return &eccentric_point_mass_def_; }
PyMethodDef* nodal_mass_from_lower_def() { return &nodal_mass_from_lower_def_; }
PyMethodDef* strain_energy_damping_def() { return &strain_energy_damping_def_; }
PyMethodDef* modal_strain_energy_def() { return &modal_strain_energy_def_; }
PyMethodDef* rayleigh_modal_ratio_def() { return &rayleigh_modal_ratio_def_; }

}  // namespace vantelorix
