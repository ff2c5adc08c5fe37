"""Child-interpreter runs for the checks that results do not depend on the
number of worker threads: the pool fixes its size from VLX_NUM_THREADS when
the engine starts, so each count needs a fresh interpreter.  The children find
the test modules (fixture builders) on their path."""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def stdout_by_worker_count(script, counts):
    """The standard output of `script` run once per worker count, in order."""
    outputs = []
    for n in counts:
        path = os.pathsep.join(p for p in (HERE, os.environ.get("PYTHONPATH")) if p)
        env = dict(os.environ, VLX_NUM_THREADS=str(n), PYTHONPATH=path)
        done = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True)
        assert done.returncode == 0, f"child with {n} workers failed:\n{done.stderr}"
        outputs.append(done.stdout)
    return outputs
