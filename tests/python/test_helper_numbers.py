"""Every helper function of the module refuses a NaN or an infinity given for a number, naming the function and
the argument, before it computes anything: a NaN would otherwise fall through the comparisons of a closed form
into a plausible number (a creep term dropped, a specific heat of 1100, a full-length draw-in).  One call per
function that succeeds, then each of its plain numbers spoiled in turn."""
import inspect
import math

import numpy
import pytest

import vantelorix as v



def FM():
    return v.fire_material("siliceous", 1.5, 2400.0, 30e9, 30e6)


def SR():
    return v.steel_fire_reinforcing(200e9, 500e6, "N_hot")


def CONC():
    return v.Concrete("ec2", 35)


# name -> keyword arguments of a call that succeeds; its float arguments are spoiled one at a time (objects are
# built per call, from the functions above)
CALLS = {
    "aero_section_constant": dict(b_ref=2.0, cd=1.2, cl=0.1, cm=0.01),
    "aging_dates": dict(t_start=7.0, t_end=100.0, d0=1.0),
    "al_magnitude": dict(loaded_length=20.0),
    "anchorage_setback": dict(ep=195000.0, delta=0.006, p_slope=1.0),
    "anchorage_setback_bounded": dict(ep=195000.0, delta=0.006, p_slope=1.0, l=50.0),
    "anchorage_setback_double_end": dict(ep=195000.0, delta=0.006, p_slope=1.0, l=50.0, ends="or"),
    "bc_convoy": dict(front_axle_distance=10.5),
    "bilinear_lrb": dict(k1=1e7, k2=1e6, qd=1e5),
    "bilinear_lrb_from_yield": dict(k2=1e6, fy=1e5, dy=0.01),
    "cable_catenary": dict(dx=100.0, dz=0.0, l0=101.0, ea=1e8, w=100.0),
    "cable_k_comb": dict(ea=1e8, lc=100.0, w=100.0, h=1e5),
    "cable_tension_control": dict(dx=100.0, dz=0.0, ea=1e8, w=100.0, h=1e5),
    "coef_majoration_dynamique": dict(span_l=20.0, dead_g=1000.0, live_s=100.0),
    "courbon_coefficient": dict(beam_x=[-2.0, 0.0, 2.0], load_e=1.0, beam_index=0),
    "cqc": dict(vals=[1.0, 2.0], omegas=[10.0, 12.0], xi=0.05),
    "curvature_ductility_demand": dict(history=[0.0, 0.002, -0.001], phi_y=0.001),
    "davenport_coherence": dict(n=0.5, dy=5.0, dz=0.0, u_j=30.0, u_k=30.0, c_y=10.0, c_z=10.0),
    "deferred_loss": dict(ep=195000.0, ec=35000.0, eps_shrinkage=3e-4, phi_creep=2.0, sigma_c=10.0, relaxation=50.0,
                          cf=5 / 6),
    "displacement_ductility_demand": dict(history=[0.0, 0.02, -0.01], delta_y=0.01),
    "ductility_check": dict(history=[0.0, 0.02, -0.01], yield_value=0.01, mu_capacity=3.0),
    "ductility_demand": dict(history=[0.0, 0.02, -0.01], yield_value=0.01),
    "dynamic_factor": dict(l_phi=10.0),
    "ec2_relaxation": dict(relax_class="2", t_hours=1000.0, sigma_pi=1400.0, fpk=1860.0),
    "elastic_shortening_loss": dict(ep=195000.0, ec=35000.0, sigma_c=10.0),
    "en_lm1_loads": dict(roulable_width=10.5, **{"class": 1}),
    "en_notional_lanes": dict(roulable_width=10.5),
    "equivalent_maturity": dict(tpa=1.0, theta_max=60.0, base=1.08),
    "exposure_curve_constant": dict(t_const_c=800.0),
    "exposure_curve_table": dict(knots=[(0.0, 20.0), (30.0, 800.0)], alpha_c=25.0),
    "fiber_law_ec2_parabola_rectangle": dict(fck=30e6, fcd=20e6),
    "fiber_law_ec2_sargin": dict(fcm=38e6, ecm=33e9, eps_c1=0.0022, eps_cu1=0.0035),
    "fiber_law_ec2_strain_hardening": dict(e=200e9, fy=500e6, k=1.08, eps_uk=0.05, eps_ud=0.045),
    "fiber_law_ec3_bilinear": dict(e=200e9, fy=355e6, eps_u=0.05),
    "fiber_law_tension_softening": dict(fcd=20e6, eps_c2=0.002, eps_cu2=0.0035, n=2.0, e_ct=30e9, ft=2e6, gf=100.0,
                                        lc=0.1),
    "fiber_secant_modulus": dict(material=FM, theta_c=400.0, eps_e=-0.001),
    "fiber_stress": dict(material=FM, theta_c=400.0, eps_e=-0.001),
    "fiber_tangent_modulus": dict(material=FM, theta_c=400.0, eps_e=-0.001),
    "fire_carbon_reduction_factors": dict(theta_c=400.0),
    "fire_concrete_kc": dict(aggregate="siliceous", theta_c=400.0),
    "fire_concrete_ke": dict(aggregate="siliceous", theta_c=400.0),
    "fire_concrete_specific_heat": dict(moisture_pct=1.0, theta_c=150.0),
    "fire_concrete_strains": dict(theta_c=400.0),
    "fire_concrete_thermal_strain": dict(aggregate="siliceous", theta_c=400.0),
    "fire_material": dict(aggregate="siliceous", moisture_pct=1.5, rho_20=2400.0, e_20=30e9, fck_20=30e6),
    "fire_rebar_reduction_factors": dict(kind="N_hot", theta_c=400.0),
    "friction_force": dict(p0=1e6, mu=0.2, alpha=0.1, k=0.002, s=10.0),
    "hanger_l0": dict(lg=10.0, t_bot=1e5, w=100.0, ea=1e8),
    "hslm_b": dict(span_l=5.0),
    "hslm_b_nd": dict(span_l=5.0),
    "lm71_pattern": dict(alpha=1.0, tail_length=10.0),
    "ltb_critical_uniform_moment": dict(ei_weak=1e6, gj=1e5, ei_w=1e4, beta_x=0.0, l=10.0),
    "phi2": dict(l_phi=10.0),
    "phi3": dict(l_phi=10.0),
    "principal_axis_angle": dict(ei_zz=2.0, ei_yz=0.5, ei_yy=1.0),
    "protection_layer_resistance": dict(thickness=0.02, conductivity=0.1),
    "rayleigh_from_damping": dict(z1=0.05, w1=5.0, z2=0.05, w2=20.0),
    "rayleigh_modal_ratio": dict(alpha=0.1, beta=0.001, omega=10.0, pond=1.0),
    "relaxation_increment": dict(relax_class="2", sigma_pi=1400.0, fpk=1860.0, cum_loss=10.0, dt=100.0,
                                 seuil_relax=500000.0),
    "residual_displacement_check": dict(history=[0.0, 0.01], delta_ra=0.02),
    "residual_displacement_settled": dict(disp=[0.0, 0.01, 0.01], vel=[0.0, 0.0, 0.0], tol=0.02),
    "steel_fire_prestressing": dict(e_20=195e9, f_pk=1860e6, beta=0.9, kind="cw_A"),
    "steel_fire_reinforcing": dict(e_20=200e9, f_yk=500e6, kind="N_hot"),
    "steel_fire_structural": dict(e_20=210e9, f_y=355e6),
    "sw0": dict(alpha=1.0),
    "system_a_intensity": dict(loaded_lanes=2, loaded_length=20.0, lane_width=3.5, **{"class": 1}),
    "thermal_prestress_loss": dict(ep=195000.0, alpha_b=1e-5, dtheta=10.0, **{"lambda": 0.5}),
    "turbulence_constant": dict(iv=0.15),
    "turbulence_en1991": dict(k_i=1.0, c_o=1.0, z0=0.05, z_min=2.0),
    "unloaded_train": dict(length=20.0),
    "volterra_creep": dict(concrete=CONC, steps=[(28.0, 1.0)], t=100.0),
    "volterra_creep_increment": dict(concrete=CONC, steps=[(28.0, 1.0)], t1=100.0, t2=200.0),
    "wind_profile_en1991": dict(v_b=26.0, z0=0.05, z_min=2.0, c_o=1.0, z0_ii=0.05),
    "wind_profile_log": dict(u_star=2.0, z0=0.05, kappa=0.4),
    "wind_profile_power": dict(u_ref=30.0, z_ref=10.0, alpha=0.16),
    "periodogram": dict(x=[0.0, 1.0, 0.0, -1.0], dt=0.1),
    "solve_cable_element": dict(p1=(0.0, 0.0, 0.0), p2=(100.0, 0.0, 0.0), l0=101.0, ea=1e8, w=100.0),
    "eccentric_point_mass": dict(m=1000.0, d=(0.5, 0.0, 0.0)),
    "line_mass_lumped": dict(kind="uni", params=[100.0], l=10.0),
}


def build(kw):
    """The arguments, objects built afresh."""
    return {k: (x() if callable(x) else x) for k, x in kw.items()}


def scalars(kw):
    """The names of the plain numbers of a call."""
    return [k for k, x in kw.items() if isinstance(x, float)]


# Functions that compute straight from their numbers: a NaN once fell through their comparisons into a plausible
# result, so every number is refused up front with the one text below.  The others refuse a bad number with a text
# of their own naming the quantity (a length, a yield value, a lane width).  Records stored as given and checked by
# the solver that uses them (edge_bc_gas, edge_bc_wall, newton_options, rebar_fiber) are not in the table, nor is
# combine_double_sum, whose infinite duration is the limit its correlation takes.
UP_FRONT = {
    "aero_section_constant", "anchorage_setback", "anchorage_setback_bounded", "anchorage_setback_double_end",
    "cable_tension_control", "courbon_coefficient", "deferred_loss", "ec2_relaxation",
    "elastic_shortening_loss", "equivalent_maturity", "fiber_secant_modulus", "fiber_stress", "fiber_tangent_modulus",
    "fire_carbon_reduction_factors", "fire_concrete_kc", "fire_concrete_ke", "fire_concrete_specific_heat",
    "fire_concrete_strains", "fire_concrete_thermal_strain", "fire_rebar_reduction_factors",
    "friction_force", "ltb_critical_uniform_moment", "principal_axis_angle",
    "relaxation_increment", "solve_cable_element", "thermal_prestress_loss", "volterra_creep",
    "volterra_creep_increment",
}
SPOILED = [(name, arg) for name, kw in CALLS.items() for arg in scalars(kw)]
# Own texts that name the quantity in words rather than by the argument or its value.
IN_WORDS = {("hanger_l0", "lg"): "hanger geometric length", ("hanger_l0", "t_bot"): "hanger tension"}


@pytest.mark.parametrize("name", CALLS)
def test_the_reference_call_succeeds(name):
    getattr(v, name)(**build(CALLS[name]))


@pytest.mark.parametrize("bad", [math.nan, math.inf, -math.inf], ids=["nan", "inf", "-inf"])
@pytest.mark.parametrize("name, arg", SPOILED)
def test_a_non_finite_number_is_refused_by_name(name, arg, bad):
    kw = build(CALLS[name])
    kw[arg] = bad
    with pytest.raises(ValueError) as e:
        getattr(v, name)(**kw)
    shown = "NaN" if math.isnan(bad) else ("inf" if bad > 0 else "-inf")
    if name in UP_FRONT:
        assert str(e.value) == f"{name}: {arg} = {shown} must be finite"
    else:
        # Named by the argument (any letter case) or by the value shown next to the quantity it stands for.
        said = str(e.value)
        assert arg.lower() in said.lower() or shown in said or IN_WORDS.get((name, arg), "@") in said, said


# The methods of the hot materials and the exposure curves compute straight from their numbers as the functions
# above do, and refuse a NaN or an infinity the same way, named "Class.method": class -> (a maker, {method: keyword
# arguments of a call that succeeds}).  Every method taking an argument is listed.
THETA = dict(theta_c=400.0)
METHODS = {
    "FireMaterial": (FM, {m: THETA for m in ("fck", "e_modulus", "eps_c1", "eps_cu1", "thermal_strain",
                                             "conductivity", "specific_heat", "density")}),
    "SteelFireMaterial": (SR, {**{m: THETA for m in ("reduction_factors", "e_modulus", "f_y", "f_p", "thermal_strain")},
                               **{m: dict(theta_c=500.0, eps=0.01) for m in ("stress", "tangent", "secant")}}),
    "ExposureCurve": (v.exposure_curve_standard, {"gas_temperature_c": dict(t_min=30.0),
                                                  "edge_bc": dict(t_min=30.0, emissivity=0.7, resistance=0.0)}),
}
SPOILED_METHODS = [(cls, method, arg) for cls, (_, methods) in METHODS.items() for method, kw in methods.items()
                   for arg in kw]


@pytest.mark.parametrize("cls", METHODS)
def test_every_method_taking_a_number_is_in_the_table(cls):
    make, methods = METHODS[cls]
    obj = make()
    assert type(obj).__name__ == cls
    taking = {m for m in dir(obj) if not m.startswith("_") and inspect.signature(getattr(obj, m)).parameters}
    assert taking == set(methods)


@pytest.mark.parametrize("bad", [math.nan, math.inf, -math.inf], ids=["nan", "inf", "-inf"])
@pytest.mark.parametrize("cls, method, arg", SPOILED_METHODS)
def test_a_method_refuses_a_non_finite_number_by_name(cls, method, arg, bad):
    """Each NaN once gave a plausible number: a thermal strain of 0.014, a specific heat of 1100, a steel stress
    of 0, a gas temperature of 20 degC."""
    make, methods = METHODS[cls]
    call = getattr(make(), method)
    assert all(math.isfinite(x) for x in numpy.ravel(call(**methods[method])))
    shown = "NaN" if math.isnan(bad) else ("inf" if bad > 0 else "-inf")
    for given in (dict(methods[method], **{arg: bad}), [bad if k == arg else x for k, x in methods[method].items()]):
        with pytest.raises(ValueError) as e:
            call(**given) if isinstance(given, dict) else call(*given)
        assert str(e.value) == f"{cls}.{method}: {arg} = {shown} must be finite"


@pytest.mark.parametrize("call, arg", [
    # The cases first reported: each once gave a plausible number.
    (lambda: v.deferred_loss(1, math.nan, 0, 0, 0, 0, 1), "ec"),
    (lambda: v.fire_concrete_specific_heat(1.0, math.nan), "theta_c"),
    (lambda: v.equivalent_maturity(1.0, math.nan, 1.08), "theta_max"),
    (lambda: v.anchorage_setback_bounded(195000.0, 0.006, math.nan, 50.0), "p_slope"),
    # Positional or keyword, a numpy float is a float.
    (lambda: v.friction_force(1e6, 0.2, 0.1, 0.002, s=__import__("numpy").float64("nan")), "s"),
])
def test_first_reported_cases(call, arg):
    with pytest.raises(ValueError, match=f": {arg} = NaN must be finite$"):
        call()


# A number inside a list, a tuple or an array is a number too: (function, call with the spoiled value X, where it sits).
ST = [0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0]
HELD = [
    ("courbon_coefficient", lambda X: v.courbon_coefficient([-2.0, X, 2.0], 1.0, 0), "beam_x[1]"),
    ("combine_lanes", lambda X: v.combine_lanes(numpy.array([1.0, X]), [1.0, 1.0]), "lane_effects[1]"),
    ("volterra_creep", lambda X: v.volterra_creep(CONC(), [(28.0, 1.0), (60.0, X)], 100.0), "steps[1][1]"),
    ("volterra_creep_increment", lambda X: v.volterra_creep_increment(CONC(), [(X, 1.0)], 100.0, 200.0),
     "steps[0][0]"),
    ("arrhenius_equiv_age", lambda X: v.arrhenius_equiv_age([(20.0, 10.0), (X, 1.0)]), "profile[1][0]"),
    ("arrhenius_equiv_age", lambda X: v.arrhenius_equiv_age([(20.0, X)]), "profile[0][1]"),
    ("contrg_coeffs", lambda X: v.contrg_coeffs(X, ST), "xi"),
    ("contrg_coeffs", lambda X: v.contrg_coeffs(0.5, ST, ex=[X] + ST[1:]), "ex[0]"),
    ("combine_lanes", lambda X: v.combine_lanes([1.0, 2.0], [1.0, X]), "weights[1]"),
    ("lm1_lane_loads", lambda X: v.lm1_lane_loads(4, [3.0, 3.0], X), "chargeable_width"),
    ("lm1_lane_loads", lambda X: v.lm1_lane_loads(1, [3.0, X], 10.0), "lane_widths[1]"),
    ("envelope_time_history", lambda X: v.envelope_time_history([[0.0, 1.0], [X, 2.0], [0.5, 0.0]], 0),
     "steps[1][0]"),
]


@pytest.mark.parametrize("bad", [math.nan, math.inf, -math.inf], ids=["nan", "inf", "-inf"])
@pytest.mark.parametrize("name, call, where", HELD, ids=[f"{n}-{w}" for n, _, w in HELD])
def test_a_non_finite_number_held_in_a_list_is_refused_by_name(name, call, where, bad):
    """Each once gave a plausible number: a Courbon coefficient of 1/3, an equivalent age with the step dropped
    or of 8.5e6 days at -inf degrees, constant CONTRG weights, the UDL of classes 4 to 6 uncorrected, an
    envelope that skipped the poisoned step."""
    call(1.0)  # the same call with a finite value succeeds
    shown = "NaN" if math.isnan(bad) else ("inf" if bad > 0 else "-inf")
    with pytest.raises(ValueError) as e:
        call(bad)
    assert str(e.value) == f"{name}: {where} = {shown} must be finite"


class _Reading:
    """A measured value that converts to a float as the interpreter asks it to."""

    def __init__(self, x):
        self.x = x

    def __float__(self):
        return self.x


# A number that is not a Python float but converts to one (a numpy float32, a 0-d array read from a file, a
# Decimal, a user's own class) is a number of the call too: (how to make it, the name it shows when finite is fine).
OTHER_KINDS = {
    "float32": numpy.float32,
    "float16": numpy.float16,
    "0-d array": numpy.array,
    "Decimal": lambda x: __import__("decimal").Decimal(repr(x)),
    "__float__": _Reading,
}
OTHER_CALLS = [
    ("fire_concrete_kc", lambda X: v.fire_concrete_kc("siliceous", X), "theta_c"),
    ("FireMaterial.thermal_strain", lambda X: FM().thermal_strain(X), "theta_c"),
    ("SteelFireMaterial.f_y", lambda X: SR().f_y(X), "theta_c"),
    ("SteelFireMaterial.stress", lambda X: SR().stress(500.0, eps=X), "eps"),
    ("ExposureCurve.gas_temperature_c", lambda X: v.exposure_curve_standard().gas_temperature_c(X), "t_min"),
    ("courbon_coefficient", lambda X: v.courbon_coefficient([-2.0, X, 2.0], 1.0, 0), "beam_x[1]"),
]


@pytest.mark.parametrize("kind", OTHER_KINDS)
@pytest.mark.parametrize("name, call, where", OTHER_CALLS, ids=[n for n, _, _ in OTHER_CALLS])
def test_a_non_finite_number_of_another_kind_is_refused_by_name(name, call, where, kind):
    """A float32 NaN once went through every check of a float and gave the plausible thermal strain of 0.014,
    the 20 degC of time 0, a steel stress of 0."""
    make = OTHER_KINDS[kind]
    assert call(make(0.5)) == call(0.5)  # finite, it is read as the float it converts to
    for bad, shown in ((math.nan, "NaN"), (math.inf, "inf"), (-math.inf, "-inf")):
        with pytest.raises(ValueError) as e:
            call(make(bad))
        assert str(e.value) == f"{name}: {where} = {shown} must be finite"
    held = numpy.array([1.0, math.nan], dtype=numpy.float32)  # a float32 array holds float32 items
    with pytest.raises(ValueError, match=r"^combine_lanes: lane_effects\[1\] = NaN must be finite$"):
        v.combine_lanes(held, [1.0, 1.0])
