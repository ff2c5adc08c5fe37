"""Expected printed forms of model records, built in Python from the grammar of
the printed forms, independently of the engine.  Numbers come from Python's
repr digits, which are the shortest digits that read back to the same double
(the closest such string when there are several)."""
import math
import unicodedata
from decimal import Decimal


def shortest_digits(a):
    """(digits, exponent) of a finite positive double: a == 0.d1d2...dn x 10^(exponent + 1)."""
    sign, digits, exp = Decimal(repr(a)).normalize().as_tuple()
    assert sign == 0 and digits != (0,)
    text = "".join(map(str, digits))
    return text, len(text) - 1 + exp


def _positional(digits, e):
    point = e + 1  # digits before the decimal point
    if point <= 0:
        return "0." + "0" * -point + digits, False
    if point >= len(digits):
        return digits + "0" * (point - len(digits)), True
    return digits[:point] + "." + digits[point:], False


def record_float(x):
    """The float rule of record forms: 0.0, 1e-5, 2.5e16, NaN, -inf."""
    if math.isnan(x):
        return "NaN"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    sign = "-" if math.copysign(1.0, x) < 0 else ""
    a = abs(x)
    if a == 0.0:
        return sign + "0.0"
    digits, e = shortest_digits(a)
    if 1e-4 <= a < 1e16:
        text, whole = _positional(digits, e)
        return sign + text + (".0" if whole else "")
    mantissa = digits[0] + ("." + digits[1:] if len(digits) > 1 else "")
    return f"{sign}{mantissa}e{e}"


def message_float(x):
    """The number text of messages: shortest digits, positional from 1e-9 to below 1e16 without a
    trailing .0, with an exponent beyond (1e308, 2.5e-12)."""
    if math.isnan(x):
        return "NaN"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    sign = "-" if math.copysign(1.0, x) < 0 else ""
    if x == 0.0:
        return sign + "0"
    digits, e = shortest_digits(abs(x))
    if 1e-9 <= abs(x) < 1e16:
        return sign + _positional(digits, e)[0]
    mantissa = digits[0] + ("." + digits[1:] if len(digits) > 1 else "")
    return f"{sign}{mantissa}e{e}"


_ESCAPES = {'"': '\\"', "\\": "\\\\", "\t": "\\t", "\r": "\\r", "\n": "\\n", "\0": "\\0"}


def text(s):
    """The text rule; only combining marks (Mn, Me) stand for the Grapheme_Extend property here."""
    out = []
    for ch in s:
        if ch in _ESCAPES:
            out.append(_ESCAPES[ch])
        elif not ch.isprintable() or unicodedata.category(ch) in ("Mn", "Me"):
            out.append("\\u{%x}" % ord(ch))
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def char(c):
    if c == "'":
        return "'\\''"
    if c == '"':
        return "'\"'"
    return "'" + text(c)[1:-1] + "'"


# ---- grammar --------------------------------------------------------------------

def rec(_record_name, **fields):
    return _record_name + " { " + ", ".join(f"{k}: {v}" for k, v in fields.items()) + " }"


def lst(items):
    return "[" + ", ".join(items) + "]"


def opt(value, form=record_float):
    return "None" if value is None else f"Some({form(value)})"


def boolean(b):
    return "true" if b else "false"


F = record_float


# ---- records ---------------------------------------------------------------------

def vec3(x, y, z):
    return rec("Vec3", x=F(x), y=F(y), z=F(z))


def node(id, x, y, z):
    return rec("Node", id=id, pos=vec3(x, y, z))


def soil_props(kfx=0.0, kfy=0.0, kfz=0.0, kmx=0.0):
    return rec("SoilProps", kfx=F(kfx), kfy=F(kfy), kfz=F(kfz), kmx=F(kmx))


def bar(id, n1, n2, section, material, beta=0.0, releases=(False,) * 4, ecc_or=None, ecc_ex=None, soil=None,
        soil_zones=()):
    rel = rec("EndReleases", **{k: boolean(b) for k, b in zip(("ry_or", "rz_or", "ry_ex", "rz_ex"), releases)})
    return rec("Bar", id=id, n1=n1, n2=n2, section=section, material=material, beta=F(beta), releases=rel,
               ecc_or=opt(ecc_or, lambda e: vec3(*e)), ecc_ex=opt(ecc_ex, lambda e: vec3(*e)),
               soil=opt(soil, lambda s: soil_props(*s)),
               soil_zones=lst(f"({soil_props(*z[:4])}, {F(z[4])})" for z in soil_zones))


PROPS_OPTIONAL = ("sy", "sz", "ipol", "vy", "wy", "vz", "wz", "exty", "extz")


def props(sx=0.0, ix=0.0, iy=0.0, iz=0.0, **optional):
    assert set(optional) <= set(PROPS_OPTIONAL)
    o = {k: opt(optional.get(k)) for k in PROPS_OPTIONAL}
    return rec("Props", sx=F(sx), sy=o["sy"], sz=o["sz"], ix=F(ix), iy=F(iy), iz=F(iz), ipol=o["ipol"],
               vy=o["vy"], wy=o["wy"], vz=o["vz"], wz=o["wz"], exty=o["exty"], extz=o["extz"])


def section(id, kind, name=None):
    return rec("Section", id=id, name=opt(name, text), kind=kind)


def constant(p):
    return f"Constant({p})"


def var_lin(p_or, p_ex, axis):
    return rec("VarLin", **{"or": p_or, "ex": p_ex, "axis": char(axis)})


def var_para(p_or, p_mi, p_ex):
    return rec("VarPara", **{"or": p_or, "mi": p_mi, "ex": p_ex})


def material(id, e, nu=0.2, rho=None, g_dyn=9.81, alpha_temp=None, name=None):
    return rec("Material", id=id, name=opt(name, text), e=F(e), nu=F(nu), rho=opt(rho), g_dyn=F(g_dyn),
               alpha_temp=opt(alpha_temp))


def support(node, blocked, kind, rot_alpha=None):
    return rec("Support", node=node, blocked=lst(boolean(b) for b in blocked), kind=kind, rot_alpha=opt(rot_alpha))


def opt6(values):
    return lst(opt(x) for x in values)


def cable_element(id, n1, n2, l0, ea, w=0.0):
    return rec("CableElement", id=id, n1=n1, n2=n2, l0=F(l0), ea=F(ea), w=F(w))
