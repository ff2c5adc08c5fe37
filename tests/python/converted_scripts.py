"""Running the Python scripts the legacy-deck converter writes."""
import contextlib
import io

# A portal frame on a fixed and a pinned foot: nodes, bars, section, material
# and supports, ready for load cases.
PORTAL_FRAME = """NOEUD 1 0 0
NOEUD 2 0 4
NOEUD 3 6 4
NOEUD 4 6 0
BARRE 1 1 2
BARRE 2 2 3
BARRE 3 3 4
CARA TOUT SX 0.02 IZ 8E-5
CONS TOUT E 2.1E11 NU 0.3
APPUI 1 DX DY RZ
APPUI 4 DX DY
"""


def run_script(script):
    """Runs `script` in a fresh namespace; the namespace and what it printed."""
    ns = {}
    with contextlib.redirect_stdout(io.StringIO()) as out:
        exec(compile(script, "model.py", "exec"), ns)
    return ns, out.getvalue()
