"""Road vehicles and convoys from their wheels, the vehicle catalogue
functions, the Fascicule 61 coefficients against their formulas recomputed
here (and a numpy Courbon on random layouts), the degressivity weights,
Remanence, and the registration order of these names."""
import math

import numpy as np
import pytest

import vantelorix as vx

EMPTY = ("convoy lowered to a pattern with no load (no vehicles, or vehicles with no wheels): an empty convoy would "
         "silently return a zero effect (diagnostics, not silence)")


def test_vehicles_and_convoys():
    v = vx.Vehicle("truck", [(0.0, [(-0.9, 50.0), (0.9, 50.0)]), (3.5, [(-0.9, 80.0), (0.9, 80.0)])])
    assert v.name == "truck" and v.axle_loads() == [(0.0, 100.0), (3.5, 160.0)]
    bare = vx.Vehicle("bare", [(1.0, [])])
    (off, load), = bare.axle_loads()
    assert load == 0.0 and math.copysign(1.0, load) == -1.0
    c = vx.Convoy.repeated(v, 12.0, 3)
    assert c.to_pattern() == ([(0.0, 100.0), (3.5, 160.0), (12.0, 100.0), (15.5, 160.0), (24.0, 100.0),
                               (27.5, 160.0)], [])
    c = vx.Convoy()
    c.add(-2.0, v)
    c.add(5.0, bare)  # no wheels: no point load
    assert c.to_pattern() == ([(-2.0, 100.0), (1.5, 160.0)], [])
    with pytest.raises(TypeError) as e:
        c.add(1.0, "truck")  # a failed add changes nothing
    assert "while processing 'vehicle'" in e.value.__notes__
    assert c.to_pattern() == ([(-2.0, 100.0), (1.5, 160.0)], [])
    assert vx.Convoy.single(v).to_pattern() == ([(0.0, 100.0), (3.5, 160.0)], [])
    zero = vx.Vehicle("z", [(0.0, [(0.0, 0.0), (1.0, -0.0)])])
    for empty in (vx.Convoy(), vx.Convoy.repeated(v, 12.0, 0), vx.Convoy.single(zero), vx.Convoy.single(bare)):
        with pytest.raises(ValueError) as e:
            empty.to_pattern()
        assert str(e.value) == EMPTY
    with pytest.raises(TypeError) as e:
        vx.Vehicle("x", [[0.0, [(0.0, 1.0)]]])
    assert "while processing 'axles'" in e.value.__notes__
    with pytest.raises(ValueError) as e:
        vx.Vehicle("x", [(0.0, [(0.0, 1.0, 2.0)])])
    assert str(e.value) == "expected tuple of length 2, but got tuple of length 3"
    assert "while processing 'axles'" in e.value.__notes__
    with pytest.raises(TypeError):
        vx.Vehicle("x", "axles")
    with pytest.raises(OverflowError):
        vx.Convoy.repeated(v, 1.0, -1)
    # A Bc truck from its wheels, repeated, is the Bc file.
    wheels = vx.bc_truck_wheels()
    bc = vx.Vehicle("Bc", [(dx, [(dy, p) for x, dy, p in wheels if x == dx]) for dx in (0.0, 4.5, 6.0)])
    assert vx.Convoy.repeated(bc, 10.5, 2).to_pattern() == vx.bc_convoy()


def test_vehicle_catalogue():
    totals = {"C1": 94, "C2": 120, "D2F1": 245, "D3F1": 250, "D3F2": 250, "E2F1": 350, "E3F1": 400, "E3F2": 376,
              "VS_48_GRUE": 96}
    for name, total in totals.items():
        axles, segments, t = vx.special_vehicle_pattern(name)
        assert t == total and t == sum(p for _, p in axles) + sum(s[2] for s in segments)
    assert vx.special_vehicle_pattern("e3f2") == ([], [(0.0, 12.4, 188.0), (24.0, 12.4, 188.0)], 376.0)
    assert vx.convoi_type("d2.f1") == ([], [(0.0, 21.7, 245.0)])
    assert vx.convoi_type("C2") == ([(0.0, 7.0), (2.75, 12.75), (4.1, 12.75)], [(6.825, 7.75, 87.5)])
    for name in ("D3F1", "D3F2", "E2F1", "E3F1", "E3F2"):
        assert vx.convoi_type(name)[1] == vx.special_vehicle_pattern(name)[1]
    for name, shown in (("C1", "C1"), ("vs_48.grue", "VS_48GRUE")):
        with pytest.raises(ValueError) as e:
            vx.convoi_type(name)
        assert str(e.value) == f"unknown convoy-type '{shown}' (expected C2/D2F1/D3F1/D3F2/E2F1/E3F1/E3F2)"
    with pytest.raises(ValueError, match=r"^unknown LM3 special vehicle 'D2-F1'"):
        vx.special_vehicle_pattern("d2-f1")
    second = lambda p: p[0][3][0]
    assert second(vx.bc_convoy(5.0)) == 10.5 and second(vx.bc_convoy(20.0)) == 20.0
    assert vx.bc_convoy() == vx.bc_convoy(10.5)  # NaN is refused (see the refusal table)
    assert vx.bc_truck() == ([(0.0, 6.0), (4.5, 12.0), (6.0, 12.0)], [])
    assert vx.bt_tandem() == ([(0.0, 16.0), (1.35, 16.0)], []) and vx.br_wheel() == ([(0.0, 10.0)], [])
    assert sum(p for _, _, p in vx.bt_tandem_wheels()) == 32.0 and sum(p for *_, p in vx.bc_truck_wheels()) == 30.0
    assert (vx.mc80(), vx.mc120()) == (([], [(0.0, 4.9, 72.0)]), ([], [(0.0, 6.1, 110.0)]))
    assert (vx.me80(), vx.me120()) == (([(0.0, 22.0), (1.5, 22.0)], []), ([(0.0, 33.0), (1.8, 33.0)], []))
    assert vx.convoi_d() == ([], [(0.0, 11.0, 140.0), (19.0, 11.0, 140.0)])
    assert vx.convoi_e() == ([], [(0.0, 15.0, 200.0), (33.0, 15.0, 200.0)])
    assert vx.custom_convoi([], []) == ([], []) and vx.custom_convoi([(1, -2)], [(0, 0, 3)]) == ([(1.0, -2.0)],
                                                                                                  [(0.0, 0.0, 3.0)])
    assert vx.EXCEPTIONAL_CONVOY_FACTOR == 1.1


A1 = {1: [None, 1.0, 1.0, 0.9, 0.75, 0.7], 2: [None, 1.0, 0.9, None, None, None],
      3: [None, 0.9, 0.8, None, None, None]}
BC = {1: [None, 1.2, 1.1, 0.95, 0.8, 0.7], 2: [None, 1.0, 1.0, None, None, None],
      3: [None, 1.0, 0.8, None, None, None]}
V0 = {1: 3.5, 2: 3.0, 3: 2.75}


def test_fascicule61_coefficients():
    A = lambda l: 36 / (l + 12) + 0.23
    assert vx.al_magnitude(0.0) == 3.23 and vx.al_magnitude(24.0) == 1.23
    for cls in (1, 2, 3):
        for lanes in range(0, 8):
            a1, bc = A1[cls][min(lanes, 5)], BC[cls][min(lanes, 5)]
            assert vx.coef_bc(cls, lanes) == bc
            for l, v in ((0.0, 3.5), (30.0, 3.0), (200.0, 2.5), (10.0, 0.0)):
                if a1 is None:
                    with pytest.raises(ValueError) as e:
                        vx.system_a_intensity(cls, lanes, l, v)
                    name = ["Premiere", "Deuxieme", "Troisieme"][cls - 1]
                    assert str(e.value) == (f"Fascicule 61 Titre II Art. 4.21 a1 has no cell for class {name} with "
                                            f"{lanes} loaded lane(s) (empty cell - excluded by the class definition)")
                    continue
                want = max(a1 * A(l), 0.4 - 0.0002 * l) * (V0[cls] / v if v > 0 else 0.0)
                assert vx.system_a_intensity(cls, lanes, l, v) == want
    assert vx.system_a_intensity(1, 5, 200.0, 3.5) == 0.36000000000000004
    assert vx.system_a_intensity(1, 5, 100.0, 3.5) == 0.7 * (36 / 112 + 0.23) > 0.38
    assert vx.system_a_intensity(1, 2, -0.0, 3.5) == 3.23
    for l, shown in ((-1.0, "-1"), (float("inf"), "inf"), (float("nan"), "NaN")):
        with pytest.raises(ValueError) as e:
            vx.system_a_intensity(1, 1, l, 3.5)
        assert str(e.value) == (f"length law evaluated at loaded length L = {shown} m: L must be finite and >= 0 (it "
                                "is a sum of influence-line zone lengths, Fascicule 61 Titre II Art. 4.3)")
    for call in (lambda: vx.system_a_intensity(4, 1, 10.0, 3.0), lambda: vx.coef_bc(0, 1), lambda: vx.coef_bt(4)):
        with pytest.raises(ValueError, match=r"^bridge class must be 1, 2 or 3 \(got [04]\)$"):
            call()
    assert [vx.coef_bt(c) for c in (1, 2, 3)] == [1.0, 0.9, None]
    assert vx.coef_majoration_dynamique(20.0, 100.0, 0.0) == 1.08
    for L, G, S in ((30.0, 500.0, 120.0), (7.5, 80.0, 60.0)):
        assert vx.coef_majoration_dynamique(L, G, S) == (1 + 0.4 / (1 + 0.2 * L)) + 0.6 / (1 + 4 * G / S)
    assert math.isclose(vx.courbon_coefficient([0.0, 2.0, 4.0], 1.0, 2), 7 / 12, rel_tol=1e-15)
    # beam_index counts from 0: a 1-based "beam 3 of 3" (index 3) is no beam, not a beam without traffic.
    for beams, k in (([0.0, 2.0, 4.0], 3), ([], 0), ([0.0, 2.0], 7), ([0.0, 2.0], -1)):
        with pytest.raises(ValueError) as e:
            vx.courbon_coefficient(beams, 1.0, k)
        assert str(e.value) == f"beam_index {k} is outside the {len(beams)} beams of beam_x (0-based: 0 .. n - 1)"
    assert vx.courbon_coefficient([1.0, 1.0, 1.0], 5.0, 1) == 1 / 3
    rng = np.random.default_rng(4)
    for _ in range(10):
        x = rng.uniform(-6, 6, rng.integers(2, 8))
        e = rng.uniform(-3, 3)
        want = 1 / len(x) + e * (x - x.mean()) / np.sum((x - x.mean()) ** 2)
        np.testing.assert_allclose([vx.courbon_coefficient(list(x), e, k) for k in range(len(x))], want, rtol=1e-12)


def test_degressivity_weights():
    assert vx.degressivity_weights("none", 3) == [1.0, 1.0, 1.0]
    assert vx.degressivity_weights("Equal Files", 2) == [1.0, 1.0]
    assert vx.degressivity_weights("fasc61_b", 7, 1) == [0.7] * 7
    assert vx.degressivity_weights("system-a", 2, 3) == [0.8, 0.8]
    assert vx.degressivity_weights("en_class", 3, 1, 4) == [0.58, 2.09, 2.09]
    assert vx.degressivity_weights("en_class", 2) == [0.7, 1.0]  # EN class 2 by default
    assert vx.degressivity_weights("alpha", 0) == []
    errors = [
        (lambda: vx.degressivity_weights("a1", 3, 2),
         "transverse-degressivity scheme 'Fascicule61 System A (a1)' has no held coefficient for 3 loaded file(s) "
         "(Fascicule 61 Titre II art. 4.21 a1 table): the table cell is empty (excluded by the class definition) - "
         "no number from memory"),
        (lambda: vx.degressivity_weights("bc", 0),
         "transverse-degressivity scheme 'Fascicule61 System B (bc)' has no held coefficient for 0 loaded file(s) "
         "(Fascicule 61 Titre II art. 5.22 bc table): the table cell is empty (excluded by the class definition) - "
         "no number from memory"),
        (lambda: vx.degressivity_weights("bad", 3, 4), "bridge class must be 1, 2 or 3 (got 4)"),
        (lambda: vx.degressivity_weights("none", 3, 1, 7),
         "EN 1991-2 traffic class must be 1, 2, 3 (EN/Setra) or 4, 5, 6 (tonnage class 19t/12t/3.5t) (got 7); the class is required - there is no default"),
        (lambda: vx.degressivity_weights("bad", 3),
         "unknown degressivity scheme 'bad'; expected one of none / equal / fasc61_a / fasc61_b / en_class"),
        (lambda: vx.degressivity_weights("en_class", 2, 1, 3),
         "traffic load system 'EN 1991-2 LM1 class 3' has no bundled primary data; supply it explicitly per the "
         "legacy reference lists class-3 alpha factors only as 'per the legacy .par file' (not in the held primary "
         "source); give the factors yourself: lm1_lane_loads_from_alphas((aQ1, aQi, aq1, aqi, aqr, betaQ), "
         "lane_widths, udl_density_correction) (no numbers from memory)"),
    ]
    for call, text in errors:
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == text


def test_remanence():
    r = vx.Remanence.from_prior((10.0, -4.0), 0.25)
    assert r.carried == (2.5, -1.0) and r.envelope((100.0, -50.0)) == (102.5, -51.0)
    assert r.envelope((-3.0, 7.0)) == (-0.5, 6.0)  # bound by bound, no max or min taken
    assert vx.Remanence.none().carried == (0.0, 0.0)
    assert vx.Remanence.none().envelope((1.5, -2.5)) == (1.5, -2.5)
    assert vx.Remanence.from_prior((10.0, -4.0), 1.0).carried == (10.0, -4.0)
    assert vx.Remanence.from_prior((10.0, -4.0), -0.0).carried == (0.0, -0.0)
    for f, shown in ((1.5, "1.5"), (-0.1, "-0.1"), (float("nan"), "NaN"), (float("inf"), "inf")):
        with pytest.raises(ValueError) as e:
            vx.Remanence.from_prior((1.0, -1.0), f)
        assert str(e.value) == (f"remanence residual fraction = {shown} is outside the physical [0, 1] range (0 = no "
                                "carry-over, 1 = full prior effect retained); supply a finite fraction in [0, 1] "
                                "(diagnostics, not silence)")
    for _ in range(2):
        with pytest.raises(ValueError) as e:
            vx.Remanence.regulatory()
        assert str(e.value) == ("traffic load system 'traffic remanence' has no bundled primary data; supply it "
                                "explicitly per no regulatory remanence (carry-over) coefficient is held by "
                                "the module; supply the residual fraction explicitly via "
                                "Remanence::from_prior (no numbers from memory)")
    with pytest.raises(TypeError) as e:
        r.envelope([1.0, 2.0])
    assert "while processing 'current'" in e.value.__notes__
    with pytest.raises(TypeError):
        vx.Remanence()


def test_registration_order():
    names = vx.__all__
    def run(seq):
        idx = [names.index(n) for n in seq]
        assert idx == sorted(idx) and idx[-1] - idx[0] == len(seq) - 1, seq
    run(["Carriageway", "GoverningPlacement", "Lm3Placement", "EnLm1Placement", "Vehicle", "Convoy", "Remanence",
         "degressivity_weights", "en_notional_lanes", "EnLm1Loads", "lm1_lane_loads", "lm1_lane_loads_from_alphas",
         "en_lm1_loads", "custom_convoi"])
    run(["combine_lanes", "system_a_intensity", "coef_majoration_dynamique", "coef_bc", "coef_bt", "bc_truck",
         "bc_convoy", "bc_truck_wheels", "br_wheel", "bt_tandem", "bt_tandem_wheels", "mc80", "mc120",
         "psi_frequent", "me80", "me120", "convoi_d", "convoi_e", "convoi_type", "special_vehicle_pattern",
         "lm71_pattern"])
    assert names.index("al_magnitude") < names.index("combine_lanes") < names.index("courbon_coefficient")


NAN, INF = float("nan"), float("inf")


def test_refusals_by_name_before_any_work():
    """Values that a formula or a builder would turn into inf, NaN, a factor
    below 1 or a load that vanishes are refused naming the argument."""
    truck = vx.Vehicle("t", [(0.0, [(0.0, 50.0)])])
    cases = [
        (lambda: vx.al_magnitude(-1.0), "length law evaluated at loaded length L = -1 m: L must be finite and >= 0 "
         "(it is a sum of influence-line zone lengths, Fascicule 61 Titre II Art. 4.3)"),
        (lambda: vx.al_magnitude(NAN), "length law evaluated at loaded length L = NaN m: L must be finite and >= 0 "
         "(it is a sum of influence-line zone lengths, Fascicule 61 Titre II Art. 4.3)"),
        (lambda: vx.system_a_intensity(1, 1, 10.0, NAN), "lane_width must be finite and >= 0 (got NaN)"),
        (lambda: vx.system_a_intensity(1, 1, 10.0, -3.5), "lane_width must be finite and >= 0 (got -3.5)"),
        (lambda: vx.coef_majoration_dynamique(-20.0, 100.0, 50.0), "span_l must be finite and > 0 (got -20)"),
        (lambda: vx.coef_majoration_dynamique(0.0, 100.0, 50.0), "span_l must be finite and > 0 (got 0)"),
        (lambda: vx.coef_majoration_dynamique(INF, 100.0, 50.0), "span_l must be finite and > 0 (got inf)"),
        (lambda: vx.coef_majoration_dynamique(20.0, -100.0, 50.0), "dead_g must be finite and >= 0 (got -100)"),
        (lambda: vx.coef_majoration_dynamique(20.0, 100.0, -50.0), "live_s must be finite and >= 0 (got -50)"),
        (lambda: vx.coef_majoration_dynamique(20.0, 100.0, NAN), "live_s must be finite and >= 0 (got NaN)"),
        (lambda: vx.Vehicle("n", [(0.0, [(0.0, 0.0), (1.0, NAN)])]), "axles[0] wheels[1] load must be finite (got NaN)"),
        (lambda: vx.Vehicle("n", [(0.0, [(0.0, 1.0)]), (INF, [(0.0, 1.0)])]), "axles[1] offset must be finite (got inf)"),
        (lambda: vx.Vehicle("n", [(0.0, [(NAN, 1.0)])]), "axles[0] wheels[0] position must be finite (got NaN)"),
        (lambda: vx.Convoy.repeated(truck, NAN, 2), "spacing must be finite and >= 0 (got NaN)"),
        (lambda: vx.Convoy.repeated(truck, -12.0, 2), "spacing must be finite and >= 0 (got -12)"),
        (lambda: vx.bc_convoy(NAN), "front_axle_distance must be finite and >= 0 (got NaN)"),
        (lambda: vx.bc_convoy(-1.0), "front_axle_distance must be finite and >= 0 (got -1)"),
        (lambda: vx.custom_convoi([(NAN, 1.0)], []), "axles[0] offset must be finite (got NaN)"),
        (lambda: vx.custom_convoi([], [(0.0, -4.0, 10.0)]), "blocks[0] length must be >= 0 (got -4)"),
        (lambda: vx.custom_convoi([], [(0.0, 4.0, INF)]), "blocks[0] total must be finite (got inf)"),
    ]
    for call, text in cases:
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == text
    # Their neighbours that stay valid.
    assert vx.system_a_intensity(1, 1, 10.0, 0.0) == 0.0
    assert vx.coef_majoration_dynamique(20.0, 0.0, 0.0) == 1.08
    assert vx.bc_convoy(0.0) == vx.bc_convoy() and vx.Convoy.repeated(truck, 0.0, 2).to_pattern()[0] == [
        (0.0, 50.0), (0.0, 50.0)]
    assert vx.custom_convoi([(-1.0, 2.0)], [(0.0, 0.0, 5.0)]) == ([(-1.0, 2.0)], [(0.0, 0.0, 5.0)])
