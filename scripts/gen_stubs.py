"""Writes the type stub of the module from the module itself.

The registered docstrings are the one source: their first line is the
signature with defaults (read back through inspect.signature) and the rest is
the text help() shows.  The stub carries the names, parameters, defaults and
docstrings; values are typed only where the module fixes their type
(constants).  Run it on a fresh build after changing a signature:

    .venv/bin/python scripts/gen_stubs.py src/py/vantelorix.pyi

With no path it prints the stub; tests/python/test_stubs.py checks that the
committed stub equals what this script writes and runs mypy's stubtest."""
import inspect
import sys

import vantelorix

HEADER = '"""Type stub of vantelorix, written by scripts/gen_stubs.py from the module\'s\nregistered signatures and docstrings: do not edit by hand."""\nfrom typing import Any, final\n'


def _doc(obj, indent):
    doc = inspect.getdoc(obj) if not isinstance(obj, type) else obj.__doc__
    if not doc:
        return []
    doc = doc.replace("\\", "\\\\").replace('"""', '\\"\\"\\"')
    lines = doc.strip("\n").split("\n")
    pad = " " * indent
    out = [pad + '"""' + lines[0]]
    out += [(pad + line) if line.strip() else "" for line in lines[1:]]
    out[-1] += '"""'
    return out


def _default(value):
    if value is None or isinstance(value, (bool, int, float, str)):
        text = repr(value)
        if text in ("nan", "inf", "-inf"):
            return "..."
        return text
    return "..."


def _params(sig):
    parts = []
    slash = False
    star = False
    for p in sig.parameters.values():
        if p.kind is p.POSITIONAL_ONLY:
            slash = True
        elif slash:
            parts.append("/")
            slash = False
        if p.kind is p.KEYWORD_ONLY and not star:
            parts.append("*")
            star = True
        if p.kind is p.VAR_POSITIONAL:
            star = True
            parts.append("*" + p.name)
        elif p.kind is p.VAR_KEYWORD:
            parts.append("**" + p.name)
        elif p.default is p.empty:
            parts.append(p.name)
        else:
            parts.append(f"{p.name}={_default(p.default)}")
    if slash:
        parts.append("/")
    return ", ".join(parts)


def _function(name, obj, indent, first=None):
    pad = " " * indent
    try:
        sig = inspect.signature(obj)
        params = _params(sig)
    except (ValueError, TypeError):
        params = "*args, **kwargs"
    if first and not params.startswith(first):
        params = first + (", " + params if params else "")
    lines = [f"{pad}def {name}({params}) -> Any:"]
    body = _doc(obj, indent + 4)
    lines += body if body else [pad + "    ..."]
    return lines


def _class(name, cls):
    # No class of the module can be subclassed.
    lines = ["@final", f"class {name}:"]
    lines += _doc(cls, 4)
    if cls.__dict__.get("__new__") is not None or cls.__init__ is not object.__init__:
        try:
            sig = inspect.signature(cls)
            params = _params(sig)
            lines.append(f"    def __new__(cls, {params}) -> {name}: ..." if params
                         else f"    def __new__(cls) -> {name}: ...")
        except (ValueError, TypeError):
            pass
    for key, value in cls.__dict__.items():
        if key.startswith("__"):
            continue
        kind = type(value).__name__
        if kind == "getset_descriptor":
            lines.append("    @property")
            lines.append(f"    def {key}(self) -> Any:")
            lines += _doc(value, 8) or ["        ..."]
        elif kind == "staticmethod":
            lines.append("    @staticmethod")
            lines += _function(key, value.__func__, 4)
        elif kind == "method_descriptor":
            lines += _function(key, value, 4, first="self")
        elif kind == "classmethod_descriptor":
            lines.append("    @classmethod")
            lines += _function(key, value, 4, first="cls")
    return lines


def stub_text():
    out = [HEADER]
    for name in vantelorix.__all__:
        obj = getattr(vantelorix, name)
        if isinstance(obj, type):
            out.append("\n".join(_class(name, obj)))
        elif callable(obj):
            out.append("\n".join(_function(name, obj, 0)))
        else:
            out.append(f"{name}: {type(obj).__name__}")
    out.append("__all__ = [\n" + "".join(f"    {n!r},\n" for n in vantelorix.__all__) + "]")
    return "\n\n".join(out) + "\n"


if __name__ == "__main__":
    text = stub_text()
    if len(sys.argv) > 1:
        with open(sys.argv[1], "w", encoding="utf-8") as f:
            f.write(text)
    else:
        sys.stdout.write(text)
