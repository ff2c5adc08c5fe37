"""Running the Python scripts the legacy-deck converter writes."""
import contextlib
import io


def run_script(script):
    """Runs `script` in a fresh namespace; the namespace and what it printed."""
    ns = {}
    with contextlib.redirect_stdout(io.StringIO()) as out:
        exec(compile(script, "model.py", "exec"), ns)
    return ns, out.getvalue()
