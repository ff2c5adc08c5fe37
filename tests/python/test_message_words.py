"""What the phasing run and its save points tell the engineer names what the
engineer can act on: no text of theirs names an internal design note, a
document or a word of the file format's own make-up."""
import pathlib
import re

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2] / "src"
SOURCES = sorted([*ROOT.glob("analysis/phasing/*.cpp"), *ROOT.glob("py/phasing/*.cpp"),
                  ROOT / "io" / "snapshot_reader.cpp", ROOT / "io" / "snapshot_writer.cpp"])
WORDS = re.compile(r"\b(doctrine|schema|superposition construct|out-of-loop|oracle|GNL|EICR|ART-class|D11)\b")
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')


def texts(path):
    """The string literals of a source file, comments aside."""
    for line in path.read_text(encoding="utf-8").splitlines():
        code = line.split("//", 1)[0] if not line.lstrip().startswith('"') else line
        yield from LITERAL.findall(code)


@pytest.mark.parametrize("path", SOURCES, ids=lambda p: p.name)
def test_no_message_names_an_internal_word(path):
    found = [t for t in texts(path) if WORDS.search(t)]
    assert not found, found
