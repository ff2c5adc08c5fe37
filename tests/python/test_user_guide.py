"""Runs the code of the user guide (the pages of docs/guide/) so that the guide
cannot drift from the module.  Every ```python block runs; the blocks of one
section (the text under one "## " heading) run in order in one namespace, and
every section starts from a fresh one.  A block opened with ```python skip is
not run.  The index links every page, and every page is linked."""
import pathlib
import re

import pytest

GUIDE = pathlib.Path(__file__).resolve().parents[2] / "docs" / "guide"
INDEX = GUIDE / "README.md"
PAGES = sorted(p for p in GUIDE.glob("*.md") if p != INDEX)

_FENCE = re.compile(r"^```(\S*)[ \t]*(.*)$")


def guide_sections(text, page="page"):
    """[(section title, [(first line number, info words, code)])] in page
    order; a section is the text from one "## " heading to the next."""
    sections = [("(before the first section)", [])]
    lines = text.splitlines()
    k = 0
    while k < len(lines):
        line = lines[k]
        if line.startswith("## "):
            sections.append((line[3:].strip(), []))
        fence = _FENCE.match(line)
        if fence:
            lang, rest = fence.group(1), fence.group(2).split()
            start = k + 1
            k += 1
            while k < len(lines) and not lines[k].startswith("```"):
                k += 1
            if k == len(lines):
                raise AssertionError(f"{page}:{start}: code block never closed")
            if lang == "python":
                sections[-1][1].append((start + 1, rest, "\n".join(lines[start:k]) + "\n"))
        k += 1
    return [(title, blocks) for title, blocks in sections if blocks]


def _runnable(blocks):
    return [(line, code) for line, words, code in blocks if "skip" not in words]


_SECTIONS = [(page.name, title, blocks) for page in PAGES
             for title, blocks in guide_sections(page.read_text(encoding="utf-8"), page.name)]


def test_guide_is_there_and_has_code():
    assert INDEX.is_file(), f"{INDEX} is missing"
    assert PAGES, f"{GUIDE} holds no page"
    for page in PAGES:
        assert any(_runnable(blocks) for name, _, blocks in _SECTIONS if name == page.name), \
            f"{page.name} holds no runnable python block"


def test_index_links_every_page():
    index = INDEX.read_text(encoding="utf-8")
    linked = set(re.findall(r"\]\(([^)#]+\.md)\)", index))
    assert linked == {page.name for page in PAGES}


@pytest.mark.parametrize("page,title,blocks", _SECTIONS, ids=[f"{p}: {t}" for p, t, _ in _SECTIONS])
def test_guide_section_runs(page, title, blocks, tmp_path, monkeypatch):
    # A block that writes a file writes it here, not into the repository.
    monkeypatch.chdir(tmp_path)
    namespace = {"__name__": "__guide__"}
    for line, code in _runnable(blocks):
        exec(compile(code, f"{page}:{line} ({title})", "exec"), namespace)


def test_extractor_reads_sections_and_markers():
    text = (
        "intro\n```python\nA = 1\n```\n"
        "## One\n```python\nx = 1\n```\ntext\n```python skip\nopen('f')\n```\n```sh\nls\n```\n"
        "## Two\n```text\nnot code\n```\n"
        "## Three\n```python\ny = 2\n```\n"
    )
    got = guide_sections(text)
    assert [t for t, _ in got] == ["(before the first section)", "One", "Three"]
    one = got[1][1]
    assert [(words, code) for _, words, code in one] == [([], "x = 1\n"), (["skip"], "open('f')\n")]
    assert _runnable(one) == [(7, "x = 1\n")]
    with pytest.raises(AssertionError, match="never closed"):
        guide_sections("## S\n```python\nx = 1\n")
