"""Hostile file and text arguments: a path holding a NUL is refused by every
function taking one before any file is read or created, the readers take
regular files only (a FIFO or a device is refused at once, in a child process
that would otherwise hang), the user's text echoed in a message is cut to a
readable length with its length given, and a MemoryError says what it is."""
import os
import re
import stat

import pytest

import vantelorix as v
from hostile import child_raises

E_STEEL, A_IPE300, IZ_IPE300 = 2.1e11, 5.38e-3, 8.356e-5


@pytest.fixture(scope="module")
def solved():
    """A two-span IPE 300 beam under a point load, solved; its stored results
    and a phasing run of a concrete beam with one save point."""
    m = v.Model("plane")
    mat = m.add_material(E_STEEL, nu=0.3, rho=7850.0)
    sec = m.add_section(sx=A_IPE300, iz=IZ_IPE300)
    nodes = [m.add_node(6.0 * i, 0.0, 0.0) for i in range(3)]
    for i in range(2):
        m.add_bar(nodes[i], nodes[i + 1], sec, mat)
    m.support(nodes[0], "dx dy")
    m.support(nodes[2], "dy")
    m.load_case("P").nodal_force(nodes[1], fy=-5.0e4)
    r = m.solve()

    c = v.Model("plane")
    cmat = c.add_material(3.5e10, nu=0.2, rho=2500.0)
    csec = c.add_section(sx=0.5, iz=0.04)
    cn = [c.add_node(10.0 * i, 0.0, 0.0) for i in range(3)]
    cb = [c.add_bar(cn[i], cn[i + 1], csec, cmat) for i in range(2)]
    for n in cn:
        c.support(n, "dx dy" if n == cn[0] else "dy")
    loads = v.PhaseLoads()
    for b in cb:
        loads.bar_uniform(b, wy=-2.0e4)
    tl = v.Timeline()
    tl.activate(cb, cn)
    tl.charg(loads)
    tl.date(60.0)
    tl.sauver("s")
    phasage = c.solve_phasage(v.Concrete("ec2", 40.0), 28.0, tl)
    return {"model": m, "results": r, "store": v.results_from_json(m.results_to_json(r)), "phasage": phasage}


YAML_DECK = """\
option: plane
materials: [{id: 1, E: 2.1e11, nu: 0.3}]
sections:
  - {id: 1, kind: constant, props: {sx: 5.38e-3, ix: 2.0e-7, iy: 6.0e-6, iz: 8.356e-5}}
nodes: [{id: 1, x: 0, y: 0, z: 0}, {id: 2, x: 6.0, y: 0, z: 0}]
bars: [{id: 1, n1: 1, n2: 2, section: 1, material: 1}]
supports: [{node: 1, fixed: [dx, dy, rz]}]
"""

# name -> (call taking the path, what a reader finds at the text before the NUL)
PATH_CALLS = {
    "write_vtu": (lambda s, p: s["model"].write_vtu(s["results"], p), None),
    "write_xdmf": (lambda s, p: s["model"].write_xdmf(s["results"], p), None),
    "write_vtp": (lambda s, p: v.write_vtp(p, [(0.0, 0.0, 0.0)], [v.PointScalar("t", [1.0])]), None),
    "StoredResults.write": (lambda s, p: s["store"].write(p), None),
    "Phasage.write_snapshot": (lambda s, p: s["phasage"].write_snapshot("s", p), None),
    "read_results": (lambda s, p: v.read_results(p), lambda s: s["store"].to_json()),
    "read_snapshot": (lambda s, p: v.read_snapshot(p), lambda s: s["phasage"].snapshot_json("s")),
    "solve_yaml": (lambda s, p: v.solve_yaml(p), lambda s: YAML_DECK),
    "solve_yaml_study": (lambda s, p: v.solve_yaml_study(p), lambda s: YAML_DECK),
    "import_rk5_file": (lambda s, p: v.import_rk5_file(p), lambda s: "OPTION PLANE\n"),
    "import_rk5(base_dir)": (lambda s, p: v.import_rk5("LIRE 'data.txt'\n", base_dir=p), lambda s: "OPTION PLANE\n"),
}


@pytest.mark.parametrize("name", PATH_CALLS)
def test_a_path_holding_a_nul_is_refused_before_any_file_is_touched(solved, tmp_path, name):
    call, content = PATH_CALLS[name]
    # The text before the NUL names a readable file (or, for base_dir, the
    # folder of one): a path cut at the NUL would read it or write over it.
    before = tmp_path / "data.txt"
    if content:
        before.write_text(content(solved), encoding="utf-8")
    listing = sorted(os.listdir(tmp_path))
    stamp = os.stat(tmp_path).st_mtime_ns
    hostile = str(tmp_path if name == "import_rk5(base_dir)" else before) + "\x00.vtu"
    with pytest.raises(ValueError) as e:
        call(solved, hostile)
    assert str(e.value) == "embedded null byte"
    assert any(n.startswith("while processing '") for n in getattr(e.value, "__notes__", []))
    assert sorted(os.listdir(tmp_path)) == listing and os.stat(tmp_path).st_mtime_ns == stamp
    if content:
        assert before.read_text(encoding="utf-8") == content(solved)


@pytest.mark.parametrize("line", [1, 3])
def test_a_nul_inside_a_lire_name_is_refused_naming_the_deck_line(tmp_path, line):
    (tmp_path / "inc.rk5").write_text("OPTION PLANE\n", encoding="utf-8")
    deck = "".join("* comment\n" for _ in range(line - 1)) + "LIRE 'inc.rk5\x00.bak'\n"
    (tmp_path / "main.rk5").write_text(deck, encoding="utf-8")
    expected = f"malformed LIRE: embedded null byte in the filename, line {line}: LIRE 'inc.rk5\\0.bak'"
    with pytest.raises(ValueError) as e:
        v.import_rk5(deck, base_dir=str(tmp_path))
    assert str(e.value) == "RK5 parse failed: " + expected
    with pytest.raises(ValueError) as e:
        v.import_rk5_file(str(tmp_path / "main.rk5"))
    assert str(e.value).endswith(": " + expected)


READERS = {
    "read_results": "v.read_results(P)",
    "read_snapshot": "v.read_snapshot(P)",
    "solve_yaml": "v.solve_yaml(P)",
    "solve_yaml_study": "v.solve_yaml_study(P)",
    "import_rk5_file": "v.import_rk5_file(P)",
}


@pytest.mark.parametrize("special", ["fifo", "/dev/zero"])
@pytest.mark.parametrize("reader", READERS)
def test_readers_refuse_a_fifo_or_a_device_without_waiting_or_reading(tmp_path, reader, special):
    path = special
    if special == "fifo":
        path = str(tmp_path / "pipe")
        os.mkfifo(path)  # no writer ever opens it: a blocking open would wait forever
    name, message = child_raises(f"import vantelorix as v\nP = {path!r}\n{READERS[reader]}\n", timeout=60)
    assert name == "ValueError", message
    assert message.endswith("not a regular file"), message


# The five writers, run in a child on a path P: each builds what it writes first.
WRITER_SETUP = """
import vantelorix as v
m = v.Model("plane")
mat = m.add_material(2.1e11, nu=0.3)
sec = m.add_section(sx=5.38e-3, iz=8.356e-5)
n = [m.add_node(6.0 * i, 0.0, 0.0) for i in range(2)]
b = m.add_bar(n[0], n[1], sec, mat)
m.support(n[0], "dx dy rz")
m.load_case("P").nodal_force(n[1], fy=-5.0e4)
r = m.solve()
tl = v.Timeline()
tl.activate([b], n[:1])
tl.sauver("s")
"""
WRITERS = {
    "write_vtu": "m.write_vtu(r, P)",
    "write_xdmf": "m.write_xdmf(r, P)",
    "write_vtp": "v.write_vtp(P, [(0.0, 0.0, 0.0)], [v.PointScalar('t', [1.0])])",
    "StoredResults.write": "v.results_from_json(m.results_to_json(r)).write(P)",
    "Phasage.write_snapshot": "m.solve_phasage(v.Concrete('ec2', 40.0), 28.0, tl).write_snapshot('s', P)",
}


@pytest.mark.parametrize("special", ["fifo", "fifo with a reader", "/dev/full", "/dev/null"])
@pytest.mark.parametrize("writer", WRITERS)
def test_writers_refuse_a_fifo_or_a_device_without_waiting_or_writing(tmp_path, writer, special):
    """A FIFO nobody reads would block an open for writing forever, beyond
    Ctrl-C; one with a reader, or a device, would take bytes that are not a
    file.  Every writer refuses them at once (a hang ends in the timeout)."""
    path, reader = special, None
    if special.startswith("fifo"):
        path = str(tmp_path / "pipe")
        os.mkfifo(path)
        if special == "fifo with a reader":
            reader = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    try:
        name, message = child_raises(f"P = {path!r}\n" + WRITER_SETUP + WRITERS[writer] + "\n", timeout=60)
        assert name == "ValueError", message
        assert message.endswith("write error: not a regular file"), message
        if reader is not None:
            assert os.read(reader, 1) == b""  # the writer came and went, writing nothing
    finally:
        if reader is not None:
            os.close(reader)


@pytest.mark.parametrize("writer", WRITERS)
def test_a_failed_write_is_a_write_error_and_a_regular_file_is_replaced(tmp_path, writer):
    """A file-size limit below the text makes the write itself fail (EFBIG):
    the message says "write error", never "read error".  Without the limit an
    existing regular file is replaced whole."""
    path = str(tmp_path / "out.txt")
    limited = ("import resource, signal\nsignal.signal(signal.SIGXFSZ, signal.SIG_IGN)\n"
               "resource.setrlimit(resource.RLIMIT_FSIZE, (64, 64))\n")
    name, message = child_raises(f"P = {path!r}\n" + WRITER_SETUP + limited + WRITERS[writer] + "\n", timeout=60)
    assert name == "ValueError", message
    assert message.endswith("write error: File too large (os error 27)"), message
    with open(path, "w") as f:
        f.write("x" * 100_000)
    name, message = child_raises(f"P = {path!r}\n" + WRITER_SETUP + WRITERS[writer] + "\n", timeout=60)
    assert name is None, message
    text = open(path).read()
    assert text and "x" * 100 not in text


@pytest.mark.parametrize("through_link", [False, True])
@pytest.mark.parametrize("writer", WRITERS)
def test_a_failed_overwrite_keeps_the_old_file_byte_for_byte(tmp_path, writer, through_link):
    """A full disk or a quota, stood for by a file-size limit: re-saving over a good file fails and the old file
    (or the target of a relative link to it) keeps every byte, with no partial file left anywhere in the folder;
    a new file under the limit is not created at all.  Without the limit the file is replaced by exactly what a
    fresh write gives, keeps its permissions, and the link stays a link; a fresh file follows the umask."""
    folder = tmp_path / "f"
    folder.mkdir()
    old = folder / "save.json"
    old_bytes = ("a good save point, 21\n" * 566).encode()
    old.write_bytes(old_bytes)
    os.chmod(old, 0o640)
    path = folder / "link.json" if through_link else old
    if through_link:
        path.symlink_to("save.json")
    names = sorted({old.name, path.name})
    limited = ("import resource, signal\nsignal.signal(signal.SIGXFSZ, signal.SIG_IGN)\n"
               "resource.setrlimit(resource.RLIMIT_FSIZE, (64, 64))\n")

    def run(target, prelude=""):
        return child_raises(f"P = {str(target)!r}\n" + prelude + WRITER_SETUP + WRITERS[writer] + "\n", timeout=60)

    for target in (path, folder / "new.json"):
        name, message = run(target, limited)
        assert name == "ValueError" and message.endswith("write error: File too large (os error 27)"), message
        assert old.read_bytes() == old_bytes and sorted(os.listdir(folder)) == names

    assert run(path) == (None, "")
    fresh = tmp_path / "fresh.json"
    assert run(fresh, "import os\nos.umask(0o027)\n") == (None, "")
    assert old.read_bytes() == fresh.read_bytes() != old_bytes
    assert stat.S_IMODE(old.stat().st_mode) == 0o640 and stat.S_IMODE(fresh.stat().st_mode) == 0o640
    assert path.is_symlink() == through_link and sorted(os.listdir(folder)) == names


@pytest.mark.parametrize("writer", WRITERS)
def test_writers_on_links_folders_and_missing_folders(tmp_path, writer):
    """A link to a regular file is written through, the link kept and the old longer text gone; a link to a FIFO is
    refused as the FIFO is; a folder and a path in a missing folder fail with the system's text after "write
    error"."""
    target, link = tmp_path / "target.txt", tmp_path / "link.txt"
    target.write_text("\u00a7" * 200_000)
    link.symlink_to(target)
    os.mkfifo(tmp_path / "pipe")
    (tmp_path / "to_pipe").symlink_to(tmp_path / "pipe")
    run = lambda path: child_raises(f"P = {str(path)!r}\n" + WRITER_SETUP + WRITERS[writer] + "\n", timeout=60)
    assert run(link) == (None, "")
    assert link.is_symlink() and "\u00a7" not in target.read_text() and target.stat().st_size < 100_000
    for path, tail in [(tmp_path / "to_pipe", "write error: not a regular file"),
                       (tmp_path, "write error: Is a directory (os error 21)"),
                       (tmp_path / "none" / "out.txt", "write error: No such file or directory (os error 2)")]:
        name, message = run(path)
        assert name == "ValueError" and message.endswith(tail), message


BIG = 5_000_000


ECHOES = {
    "Model(option)": lambda s, t: v.Model(t),
    "support(dofs)": lambda s, t: s["model"].support(1, dofs=t),
    "dynamic_factor(maintenance)": lambda s, t: v.dynamic_factor(8.0, maintenance=t),
    "an unknown keyword": lambda s, t: s["model"].support(1, **{t: "dx"}),
    "import_rk5_file(path)": lambda s, t: v.import_rk5_file(t),
    "a LIRE name": lambda s, t: v.import_rk5(f"LIRE '{t}'\n"),
    "a save point label": lambda s, t: s["phasage"].snapshot_json(t),
    "a stored DOF name": lambda s, t: s["store"].node_disp(1, 1, t),
}


@pytest.mark.parametrize("size", [300, BIG])
@pytest.mark.parametrize("where", ECHOES)
def test_a_long_argument_is_echoed_cut_with_its_length(solved, where, size):
    with pytest.raises((ValueError, TypeError)) as e:
        ECHOES[where](solved, "b" * size)
    message = str(e.value)
    assert len(message) < 700, message[:300]
    cuts = re.findall(r"([^\s'\"`]+)\u2026 \((\d+) characters\)", message)
    assert cuts, message
    for kept, length in cuts:
        # A LIRE name is echoed joined to its folder ("./").
        assert len(kept) == 200 and kept.endswith("b") and size <= int(length) <= size + 2


def test_a_long_key_of_a_yaml_deck_is_echoed_cut(tmp_path):
    deck = tmp_path / "deck.yaml"
    deck.write_text("k" * 1_000_000 + ": 1\n", encoding="utf-8")
    with pytest.raises(ValueError) as e:
        v.solve_yaml(str(deck))
    message = str(e.value)
    assert message.startswith("load failed: YAML parse error: ") and len(message) < 700
    assert "k" * 200 + "\u2026 (1000000 characters)" in message and "k" * 201 not in message


@pytest.mark.parametrize("text, kept, length", [
    ("\u00e9" * 300, "\u00e9" * 200, 300),  # cut between characters, counted in characters
    ("b " * 200_000, "b " * 100, 400_000),  # white space inside the quotes
    ("b\nb" * 100_000, "b\nb" * 66 + "b\n", 300_000),
    ("1" * BIG, "1" * 200, BIG),  # a run of digits is no number the system wrote
])
def test_an_echo_is_cut_between_characters_whatever_it_holds(text, kept, length):
    with pytest.raises(ValueError) as e:
        v.Model(text)
    assert str(e.value) == f"unknown option '{kept}\u2026 ({length} characters)'"


@pytest.mark.parametrize("unit", ["'b", '\\"', "`"])
def test_an_echo_full_of_quotes_gives_a_short_message_at_once(unit):
    # Quotes that never pair must not make the cutting take quadratic time:
    # in a child, where a hang ends in a timeout.
    name, message = child_raises(f"""
        import vantelorix as v
        try:
            v.import_rk5_file({unit!r} * {BIG // 2})
        except ValueError as e:
            raise ValueError(f"{{len(str(e))}} {{str(e)[:21]}}...{{str(e)[-12:]}}")
    """, timeout=60)
    assert name == "ValueError"
    length, _, shown = message.partition(" ")
    assert int(length) < 2100 and shown.startswith("RK5 parse failed for ") and shown.endswith(" characters)"), message


def test_a_short_echo_is_left_whole():
    with pytest.raises(ValueError) as e:
        v.Model("b" * 200)
    assert str(e.value) == "unknown option '" + "b" * 200 + "'"


@pytest.mark.address_cap
def test_memory_error_names_the_call_and_what_failed(tmp_path):
    # A results file larger than the address space the child may still use:
    # the read cannot allocate its text.
    big = tmp_path / "huge.json"
    with open(big, "wb") as f:
        f.truncate(1 << 30)  # sparse: no disk used
    name, message = child_raises(f"""
        import resource, vantelorix as v
        with open("/proc/self/statm") as f:
            used = int(f.read().split()[0]) * resource.getpagesize()
        resource.setrlimit(resource.RLIMIT_AS, (used + (256 << 20), resource.getrlimit(resource.RLIMIT_AS)[1]))
        v.read_results({str(big)!r})
    """)
    assert name == "MemoryError"
    assert message.startswith("read_results(): out of memory: "), message


@pytest.mark.parametrize("n_elem", [2**60, 2**62, 2**63 - 1])
def test_a_count_beyond_memory_is_refused_with_a_message_never_a_panic(n_elem):
    name, message = child_raises(f"""
        import vantelorix as v
        v.ltb_critical_uniform_moment(2.1e11 * 6.04e-6, 8.1e10 * 2.0e-7, 2.1e11 * 1.26e-7, 0.0, 6.0, n_elem={n_elem})
    """)
    assert name in ("ValueError", "MemoryError") and message, (name, message)
