"""Wind on a plane frame and on a grillage: the plane frame's vertical is Y,
so a pier drawn up Y takes, by every wind route, what the same pier drawn up
Z takes in the spatial model; a plane frame and a grillage carry the parts of
the mean wind on their own directions and name the rest."""
import warnings

import numpy as np
import pytest

import vantelorix as v

E = 3.5e10
H = 30.0
PROFILES = {
    "en1991": lambda: v.wind_profile_en1991(v_b=26.0, z0=0.3, z_min=5.0),
    "power": lambda: v.wind_profile_power(30.0, 10.0, 0.16),
    "log": lambda: v.wind_profile_log(2.0, 0.3),
}
DRAG = v.aero_section_constant(b_ref=3.0, cd=1.2, cl=0.0, cm=0.0)


def pier(option, n_bars=4, base=0.0):
    """A pier of H metres up the model's vertical, clamped at its foot."""
    m = v.Model(option)
    # Bending along X about local z (plane) or local y (spatial, where the pier's local z is -X); the spatial
    # pier's other sway kept apart in frequency.
    sec = m.add_section(sx=4.0, ix=2.0, iy=2.5 if option == "plane" else 1.5, iz=1.5 if option == "plane" else 2.5)
    mat = m.add_material(E, rho=2500.0)
    up = (lambda h: (0.0, h, 0.0)) if option == "plane" else (lambda h: (0.0, 0.0, h))
    nodes = [m.add_node(*up(base + H * i / n_bars)) for i in range(n_bars + 1)]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, sec, mat)
    m.support(nodes[0], "dx dy rz" if option == "plane" else "dx dy dz rx ry rz")
    return m, nodes


@pytest.mark.parametrize("name", sorted(PROFILES))
@pytest.mark.parametrize("peak", [False, True])
def test_a_plane_pier_takes_the_spatial_piers_base_shear_and_moment(name, peak):
    base = 1.0 if name == "log" else 0.0  # the log law starts above its roughness length
    extra = dict(peak=True, turbulence=v.turbulence_en1991(1.0, 1.0, 0.3, 5.0)) if peak else {}
    field = v.WindField(PROFILES[name](), (1.0, 0.0, 0.0), default_aero=DRAG, **extra)
    out = {}
    for option, moment in (("plane", "rz"), ("spatiale", "ry")):
        m, nodes = pier(option, base=base)
        m.wind_loadcase(field)
        r = m.solve()
        out[option] = (r.reaction(nodes[0], "dx"), r.reaction(nodes[0], moment))
    # Own integral of q(z) cd b up the pier, in pieces between the profile's kink (z_min) and its ends: shear
    # and moment about the foot.
    t, wt = np.polynomial.legendre.leggauss(20)
    # Pieces halving towards the foot, where a power law's q ~ z^0.32 is singular.
    cuts = sorted({base + H * 0.5 ** k for k in range(80)} | {base, 5.0, base + H})
    shear = moment = 0.0
    for lo, hi in zip(cuts, cuts[1:]):
        for ti, wi in zip(t, wt):
            z = lo + 0.5 * (1 + ti) * (hi - lo)
            f = field.velocity_pressure(z) * 1.2 * 3.0 * 0.5 * wi * (hi - lo)
            shear += f
            moment += f * (z - base)
    assert out["spatiale"][0] == pytest.approx(-shear, rel=1e-9) and out["spatiale"][1] == pytest.approx(-moment, rel=1e-9)
    assert out["plane"][0] == pytest.approx(out["spatiale"][0], rel=1e-9)
    # The moment about Z of a force along X up Y is minus that about Y up Z.
    assert out["plane"][1] == pytest.approx(-out["spatiale"][1], rel=1e-9)


def turbulence():
    return v.TurbulenceField(v.turbulence_constant(0.12), v.turbulence_constant(0.06),
                             [(150.0, 50.0, 30.0), (50.0, 50.0, 30.0), (15.0, 15.0, 10.0)], "von_karman", 10.0, 8.0,
                             v.FrequencyGrid(0.01, 3.0, 96))


@pytest.mark.parametrize("route", ["spectral", "aeroelastic", "temporal"])
def test_a_plane_pier_buffets_as_the_spatial_pier(route):
    # A lift slope makes the vertical gust act wherever it meets a section across the flow: along the pier it
    # must meet none, in the plane model as in the spatial one.
    sec = v.aero_section_table(3.0, [(-0.5, 1.2, 0.0, 0.0, 0.0, 3.0, 0.0), (0.5, 1.2, 0.0, 0.0, 0.0, 3.0, 0.0)])
    field = v.WindField(PROFILES["en1991"](), (1.0, 0.0, 0.0), default_aero=sec)
    tf = turbulence()
    out = {}
    for option in ("plane", "spatiale"):
        m, nodes = pier(option)
        tip = nodes[-1]
        if route == "temporal":
            r = m.temporal_wind(tf, field, 5, 0.1, 600, v.TemporalWindOptions(5.0, 256, 0.05, 0.0))
        else:
            modes = m.modal_analysis()
            run = m.spectral_buffeting if route == "spectral" else m.spectral_buffeting_aeroelastic
            r = run(modes, tf, field, 0.02)
        out[option] = (r.rms_at(tip, 0), r.mean_at(tip, 0))
    assert out["plane"][0] > 0.0 and out["plane"][1] > 0.0
    assert out["plane"][0] == pytest.approx(out["spatiale"][0], rel=1e-7)
    assert out["plane"][1] == pytest.approx(out["spatiale"][1], rel=1e-9)


def deck(option):
    """A 40 m span along X at z = 25 in three bars, clamped at both ends."""
    m = v.Model(option)
    sec = m.add_section(sx=6.0, ix=4.0, iy=3.0, iz=60.0)
    mat = m.add_material(E, nu=0.2)
    nodes = [m.add_node(40.0 * i / 3, 0.0, 25.0) for i in range(4)]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, sec, mat)
    fix = {"grill": "dz rx ry", "spatiale": "dx dy dz rx ry rz"}[option]
    for end in (nodes[0], nodes[-1]):
        m.support(end, fix)
    return m, nodes


BOX = v.aero_section_constant(b_ref=12.0, cd=1.3, cl=0.2, cm=0.05)


def test_a_grillage_carries_the_lift_and_torque_and_names_the_drag():
    field = v.WindField(PROFILES["en1991"](), (0.0, 1.0, 0.0), default_aero=BOX)
    sums = {}
    for option in ("grill", "spatiale"):
        m, nodes = deck(option)
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            m.wind_loadcase(field)
        r = m.solve()
        ends = (nodes[0], nodes[-1])
        sums[option] = [sum(r.reaction(n, dof) for n in ends) for dof in ("dz", "rx")]
        texts = [str(w.message) for w in caught]
        if option == "grill":
            assert len(texts) == 1 and caught[0].category is UserWarning
            assert texts[0] == ("wind: the grillage carries the parts of this wind that act on its directions "
                                "(dz, rx, ry); the wind's drag on bar 1 and 2 other bars acts off them and is left out "
                                "of the load case (the spatial model carries it)")
        else:
            assert texts == []
    q = field.velocity_pressure(25.0)
    assert sums["spatiale"][0] == pytest.approx(-0.2 * q * 12.0 * 40.0, rel=1e-12)
    assert sums["spatiale"][1] == pytest.approx(-0.05 * q * 12.0 ** 2 * 40.0, rel=1e-12)
    assert sums["grill"] == pytest.approx(sums["spatiale"], rel=1e-12)


def test_a_plane_pier_names_its_lift_and_torque_and_a_warning_made_an_error_adds_no_case():
    field = v.WindField(PROFILES["power"](), (1.0, 0.0, 0.0), default_aero=BOX)
    m, nodes = pier("plane", n_bars=1)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(UserWarning) as e:
            m.wind_loadcase(field)
    assert "the wind's lift and torque on bar 1 act off them and are left out" in str(e.value)
    with pytest.warns(UserWarning):
        m.wind_loadcase(field)
    r = m.solve()
    with pytest.raises(ValueError, match="no result for node 1 case 1"):
        r.reaction(nodes[0], "dx", 1)  # the warning made an error added no case
    q_top = field.velocity_pressure(H)
    # Power law alpha 0.16: the drag's resultant is q(H) b cd H / (1 + 2 alpha).
    assert r.reaction(nodes[0], "dx") == pytest.approx(-1.3 * 12.0 * q_top * H / 1.32, rel=1e-9)
    assert r.reaction(nodes[0], "dy") == 0.0


def plane_deck(option):
    """A 40 m span along X at height 25 up the model's vertical, in three bars, clamped at both ends; its heave
    (about local z in the plane model, local y in the spatial one) kept apart from the spatial deck's sway."""
    m = v.Model(option)
    sec = m.add_section(sx=6.0, ix=4.0, iy=3.0 if option == "plane" else 1.0, iz=1.0 if option == "plane" else 3.0)
    mat = m.add_material(E, rho=2500.0)
    at = (lambda x: (x, 25.0, 0.0)) if option == "plane" else (lambda x: (x, 0.0, 25.0))
    nodes = [m.add_node(*at(40.0 * i / 3)) for i in range(4)]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, sec, mat)
    for end in (nodes[0], nodes[-1]):
        m.support(end, "dx dy rz" if option == "plane" else "dx dy dz rx ry rz")
    return m, nodes


@pytest.mark.parametrize("side", [1.0, -1.0])
@pytest.mark.parametrize("route", ["mean", "spectral"])
def test_a_plane_deck_meets_a_wind_across_the_frame_as_the_spatial_deck(route, side):
    # A wind across the plane frame (along Z) is the horizontal wind on its deck: the section, upper side up Y,
    # meets it at incidence 0 and lifts as the spatial deck under the horizontal wind does (Z of the plane model
    # is -Y of the spatial one, its Y the spatial Z).
    sec = v.aero_section_table(12.0, [(-0.5, 1.3, -0.3, 0.05, 0.0, 3.0, 0.0), (0.5, 1.3, 0.7, 0.05, 0.0, 3.0, 0.0)])
    out = {}
    for option, d, heave in (("plane", (0.0, 0.0, side), "dy"), ("spatiale", (0.0, -side, 0.0), "dz")):
        field = v.WindField(PROFILES["en1991"](), d, default_aero=sec)
        m, nodes = plane_deck(option)
        if route == "mean":
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                m.wind_loadcase(field)
            r = m.solve()
            out[option] = sum(r.reaction(n, heave) for n in (nodes[0], nodes[-1]))
        else:
            r = m.spectral_buffeting(m.modal_analysis(), turbulence(), field, 0.02)
            c = 1 if option == "plane" else 2
            out[option] = (r.rms_at(nodes[1], c), r.mean_at(nodes[1], c))
    if route == "mean":
        # cl = 0.2 at incidence 0, upwards: the supports pull the deck down.
        q = v.WindField(PROFILES["en1991"](), (1, 0, 0)).velocity_pressure(25.0)
        assert out["spatiale"] == pytest.approx(-0.2 * q * 12.0 * 40.0, rel=1e-12)
        assert out["plane"] == pytest.approx(out["spatiale"], rel=1e-12)
    else:
        assert out["plane"][0] > 0.0
        assert out["plane"][0] == pytest.approx(out["spatiale"][0], rel=1e-7)
        assert out["plane"][1] == pytest.approx(out["spatiale"][1], rel=1e-9)


def sloping_beam(option, restrain=""):
    """A beam rising 2 m over 40 m at height 25, in three bars, clamped at both ends; `restrain` fixed at every
    node (a spatial beam held to a grillage's motions)."""
    m = v.Model(option)
    sec = m.add_section(sx=6.0, ix=4.0, iy=3.0, iz=60.0)
    mat = m.add_material(E, nu=0.2)
    nodes = [m.add_node(40.0 * i / 3, 0.0, 25.0 + 2.0 * i / 3) for i in range(4)]
    for a, b in zip(nodes, nodes[1:]):
        m.add_bar(a, b, sec, mat)
    for n in nodes:
        if n in (nodes[0], nodes[-1]):
            m.support(n, "dz rx ry" if option == "grill" else "dx dy dz rx ry rz")
        elif restrain:
            m.support(n, restrain)
    return m, nodes


def test_a_sloping_grillage_beam_names_the_wind_it_leaves_out_and_is_refused_at_solve():
    # Its lift and torque lean 1 in 20 off the grillage's directions: the case keeps their parts on dz, rx and
    # ry and the warning says "in part"; a grillage drawn off its plane is then refused when solved, with the
    # mend, rather than answered as a tied arch.
    field = v.WindField(PROFILES["en1991"](), (0.0, 1.0, 0.0), default_aero=BOX)
    m, nodes = sloping_beam("grill")
    with pytest.warns(UserWarning) as caught:
        m.wind_loadcase(field)
    assert "the wind's drag, lift (in part) and torque (in part) on bar 1 and 2 other bars act off them" in str(
        caught[0].message)
    with pytest.raises(ValueError, match="draw the grid in its plane, or use the spatial model"):
        m.solve()


FRAMES = {
    # Members (from, to) as (x, height) pairs, the feet clamped, the point read.
    "pier drawn down": ([((0, 30 - 7.5 * i), (0, 22.5 - 7.5 * i)) for i in range(4)], [(0, 0)], (0, 30)),
    "inclined pier": ([((0, 0), (5, 15)), ((5, 15), (10, 30))], [(0, 0)], (10, 30)),
    "pier on a base at 200 m": ([((0, 200 + 7.5 * i), (0, 207.5 + 7.5 * i)) for i in range(4)], [(0, 200)], (0, 230)),
    "portal": ([((0, 0), (0, 15)), ((0, 15), (0, 30)), ((0, 30), (10, 30)), ((10, 30), (20, 30)),
                ((20, 0), (20, 15)), ((20, 15), (20, 30))], [(0, 0), (20, 0)], (10, 30)),
}


@pytest.mark.parametrize("route", ["mean", "spectral"])
@pytest.mark.parametrize("frame", sorted(FRAMES))
def test_a_plane_frame_takes_the_wind_of_the_same_frame_in_space(frame, route):
    # Drawn in the X-Y plane, or in the X-Z plane of the spatial model (the plane's Y its Z, its Z the spatial
    # -Y), under a wind in that plane that leans down: the same reactions, mean and rms, heights read from 0.
    members, feet, probe = FRAMES[frame]
    sec = v.aero_section_table(3.0, [(-1.6, 1.2, 0.1, 0.03, 0.0, 3.0, 0.2), (1.6, 1.2, 0.1, 0.03, 0.0, 3.0, 0.2)])
    out = {}
    for option in ("plane", "spatiale"):
        m = v.Model(option)
        s = m.add_section(sx=4.0, ix=2.0, iy=2.5 if option == "plane" else 1.5, iz=1.5 if option == "plane" else 2.5)
        mat = m.add_material(E, rho=2500.0)
        ids = {}
        for a, b in members:
            for p in (a, b):
                if p not in ids:
                    ids[p] = m.add_node(p[0], p[1], 0.0) if option == "plane" else m.add_node(p[0], 0.0, p[1])
            m.add_bar(ids[a], ids[b], s, mat)
        for f in feet:
            m.support(ids[f], "dx dy rz" if option == "plane" else "dx dy dz rx ry rz")
        field = v.WindField(PROFILES["en1991"](), (1.0, -0.2, 0.0) if option == "plane" else (1.0, 0.0, -0.2),
                            default_aero=sec)
        up, about = ("dy", "rz") if option == "plane" else ("dz", "ry")
        if route == "mean":
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                m.wind_loadcase(field)
            r = m.solve()
            sign = 1.0 if option == "plane" else -1.0
            out[option] = [x for f in feet for x in (r.reaction(ids[f], "dx"), r.reaction(ids[f], up),
                                                      sign * r.reaction(ids[f], about))]
        else:
            r = m.spectral_buffeting(m.modal_analysis(), turbulence(), field, 0.02)
            c = 1 if option == "plane" else 2
            out[option] = [r.rms_at(ids[probe], 0), r.rms_at(ids[probe], c), r.mean_at(ids[probe], 0)]
    scale = max(map(abs, out["spatiale"]))
    assert scale > 0.0
    assert out["plane"] == pytest.approx(out["spatiale"], rel=1e-9, abs=1e-9 * scale)
