"""The include rules of docs/ARCHITECTURE.md hold in src/: every `#include "..."`
from one component to another, and from one analysis family to another, is one
that the document's lists allow (or a listed exception), and neither the lists
nor the includes form a cycle.  Read from the source tree; nothing is built."""
import pathlib
import re

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SRC = ROOT / "src"
DOC = ROOT / "docs" / "ARCHITECTURE.md"

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# "- `name`: a, b" (components) and "- `name/`: what it holds — may include: a, b" (families).
COMPONENT = re.compile(r"^- `([a-z0-9_]+)`: (.*)$")
FAMILY = re.compile(r"^- `([a-z0-9_]+)/?`: .* — may include: (.*)$")
EXCEPTION = re.compile(r"^- exception: `(src/[^`]+)` → `([a-z0-9_]+)/?`")


def words(text):
    text = text.strip().rstrip(".")
    return set() if text == "nothing" else {w.strip() for w in text.split(",") if w.strip()}


def rules():
    """(components, families, exceptions) as the document's include rules list them."""
    text = DOC.read_text(encoding="utf-8")
    start = text.index("## Include rules")
    end = text.index("\n## ", start + 1)
    section = text[start:end].splitlines()
    components, families, exceptions = {}, {}, set()
    in_families = False
    for line in section:
        if line.startswith("The analysis families"):
            in_families = True
        if m := EXCEPTION.match(line):
            exceptions.add((m.group(1), m.group(2)))
        elif in_families and (m := FAMILY.match(line)):
            families[m.group(1)] = words(m.group(2))
        elif not in_families and (m := COMPONENT.match(line)):
            components[m.group(1)] = words(m.group(2))
    return components, families, exceptions


def sources():
    return sorted(p for p in SRC.rglob("*") if p.suffix in (".hpp", ".cpp", ".h"))


def family_of(path):
    """The analysis family of a file under src/analysis ("root" at its top), else None."""
    rel = path.relative_to(SRC).parts
    if rel[0] != "analysis":
        return None
    return rel[1] if len(rel) > 2 else "root"


def included_family(target):
    parts = target.split("/")
    if parts[0] != "analysis":
        return None
    return parts[1] if len(parts) > 2 else "root"


def arrows():
    """Every include between two components or two analysis families, with its file."""
    out = []
    for path in sources():
        src_component = path.relative_to(SRC).parts[0]
        src_family = family_of(path)
        for target in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            head = target.split("/")[0]
            if not (SRC / head).is_dir() or len(target.split("/")) < 2:
                continue  # a system or same-folder header
            rel = str(path.relative_to(ROOT))
            if head != src_component:
                out.append(("component", rel, src_component, head))
            elif src_family is not None:
                tgt = included_family(target)
                if tgt != src_family:
                    out.append(("family", rel, src_family, tgt))
    return out


def cycle(graph):
    """One cycle of the directed graph as a list of nodes, or None."""
    state = {}

    def visit(node, path):
        state[node] = 1
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 1:
                return path[path.index(nxt):] + [nxt]
            if nxt not in state and (found := visit(nxt, path + [nxt])):
                return found
        state[node] = 2
        return None

    for node in sorted(graph):
        if node not in state and (found := visit(node, [node])):
            return found
    return None


def test_the_document_lists_every_component_and_family():
    components, families, _ = rules()
    on_disk = {p.name for p in SRC.iterdir() if p.is_dir()}
    assert on_disk <= set(components), f"components without a line: {sorted(on_disk - set(components))}"
    folders = {p.name for p in (SRC / "analysis").iterdir() if p.is_dir()}
    assert folders | {"root"} == set(families), "analysis families listed and on disk differ"
    for name, allowed in list(components.items()) + list(families.items()):
        unknown = allowed - set(components) - set(families)
        assert not unknown, f"{name} may include unknown names {sorted(unknown)}"


@pytest.mark.parametrize("level", ["component", "family"])
def test_the_lists_have_no_cycle(level):
    components, families, _ = rules()
    graph = components if level == "component" else families
    assert cycle(graph) is None, f"the {level} list allows a cycle: {' -> '.join(cycle(graph))}"


def test_every_include_is_allowed():
    components, families, exceptions = rules()
    wrong = []
    for level, rel, src, tgt in arrows():
        table = components if level == "component" else families
        if tgt in table.get(src, set()) or (rel, tgt) in exceptions:
            continue
        wrong.append(f"{rel}: {src} -> {tgt}")
    assert not wrong, "includes against docs/ARCHITECTURE.md's include rules:\n" + "\n".join(wrong)


def test_no_cycle_between_folders():
    # Holds whatever the lists say: the includes themselves, exceptions included.
    for level in ("component", "family"):
        graph = {}
        for lv, _, src, tgt in arrows():
            if lv == level:
                graph.setdefault(src, set()).add(tgt)
        assert cycle(graph) is None, f"{level} include cycle: {' -> '.join(cycle(graph))}"


def test_the_checker_sees_an_upward_include(tmp_path):
    # The reading itself: a family include and a cycle are found where they are.
    assert included_family("analysis/phasing/phasing_error.hpp") == "phasing"
    assert included_family("analysis/analysis_error.hpp") == "root"
    assert family_of(SRC / "analysis" / "tangent" / "x.cpp") == "tangent"
    assert cycle({"a": {"b"}, "b": {"c"}, "c": {"a"}}) == ["a", "b", "c", "a"]
    assert cycle({"a": {"b"}, "b": set()}) is None
