"""Number texts against Python's repr digits: the float rule of record forms
(read through a node coordinate, and through a bar's roll angle for the
non-finite values a node refuses) and the number text of messages
(read through the support-frame conflict message).  The expected texts are
derived from repr in printed_forms.py, not from the engine."""
import math
import struct

import pytest
from hypothesis import given, settings, strategies as st

import vantelorix as v
from printed_forms import message_float, record_float

# Uniform over bit patterns reaches every exponent, subnormals included;
# hypothesis' own floats add the awkward values it knows.
from_bits = st.integers(0, 2**64 - 1).map(lambda b: struct.unpack("<d", struct.pack("<Q", b))[0])
finite = st.one_of(st.floats(allow_nan=False, allow_infinity=False), from_bits.filter(math.isfinite))
PROPERTY = settings(max_examples=400, deadline=None)


def node_text(model_text, x):
    m = v.Model()
    m.add_node(x, 0.0, 0.0)
    return model_text(m)["nodes"]


def node_form(x):
    return f"[Node {{ id: 1, pos: Vec3 {{ x: {record_float(x)}, y: 0.0, z: 0.0 }} }}]"


def beta_text(model_text, x):
    m = v.Model()
    m.add_bar(1, 2, 1, 1, beta=x)
    return model_text(m)["bars"]


def beta_form(x):
    return (f"[Bar {{ id: 1, n1: 1, n2: 2, section: 1, material: 1, beta: {record_float(x)}, releases: EndReleases "
            "{ ry_or: false, rz_or: false, ry_ex: false, rz_ex: false }, ecc_or: None, ecc_ex: None, soil: None, "
            "soil_zones: [] }]")


def conflict_text(existing, new):
    m = v.Model()
    m.support(1, "dx", rot_alpha=existing)
    with pytest.raises(ValueError) as e:
        m.support(1, "dy", rot_alpha=new)
    return str(e.value)


def conflict_form(existing, new):
    return (f"node 1: conflicting support rot_alpha ({message_float(existing)} vs {message_float(new)}); "
            "a node has a single support frame")


@PROPERTY
@given(x=finite)
def test_record_float_rule(model_text, x):
    assert node_text(model_text, x) == node_form(x)


@pytest.mark.parametrize(
    "x, text",
    [
        (1e16, "1e16"), (9999999999999998.0, "9999999999999998.0"), (0.0001, "0.0001"), (0.00009, "9e-5"),
        (-0.0, "-0.0"), (0.0, "0.0"), (math.nan, "NaN"), (-math.nan, "NaN"), (math.inf, "inf"), (-math.inf, "-inf"),
        (1.0e300, "1e300"), (2.5e16, "2.5e16"), (1.5e-5, "1.5e-5"), (1.2345e20, "1.2345e20"), (5e-324, "5e-324"),
        (9.81, "9.81"), (1000000000000000.0, "1000000000000000.0"), (0.1, "0.1"), (-123.456, "-123.456"),
        (1.7976931348623157e308, "1.7976931348623157e308"), (2.2250738585072014e-308, "2.2250738585072014e-308"),
    ],
)
def test_record_float_rule_examples(model_text, x, text):
    assert record_float(x) == text  # the derivation from repr agrees with the rule's own examples
    assert beta_text(model_text, x) == beta_form(x)
    if math.isfinite(x):
        assert node_text(model_text, x) == node_form(x)
    else:
        with pytest.raises(ValueError, match="^x must be finite"):
            node_text(model_text, x)


@PROPERTY
@given(existing=finite.filter(lambda x: x != 0.0), new=finite.filter(lambda x: x != 0.0))
def test_message_number_text(existing, new):
    if existing == new:
        return  # equal angles do not conflict
    assert conflict_text(existing, new) == conflict_form(existing, new)


@pytest.mark.parametrize(
    "existing, new, shown",
    [
        (2.0, 1.0, "(2 vs 1)"),
        (0.25, -0.5, "(0.25 vs -0.5)"),
        (1e-7, 1e21, "(0.0000001 vs 1e21)"),
        (5e-324, math.nan, "(5e-324 vs NaN)"),
        (math.inf, -math.inf, "(inf vs -inf)"),
        (1e300, 0.1, "(1e300 vs 0.1)"),
        (9999999999999998.0, -1e16, "(9999999999999998 vs -1e16)"),
        (1e-9, 9.9e-10, "(0.000000001 vs 9.9e-10)"),
        (-1.7976931348623157e308, 2.5e-12, "(-1.7976931348623157e308 vs 2.5e-12)"),
    ],
)
def test_message_number_text_examples(existing, new, shown):
    text = conflict_text(existing, new)
    assert text == f"node 1: conflicting support rot_alpha {shown}; a node has a single support frame"
    assert text == conflict_form(existing, new)
