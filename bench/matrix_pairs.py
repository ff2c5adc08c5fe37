"""The matrix pairs the C++ benchmarks write for scipy (raw doubles: n, then
A and B column by column) and the timed scipy solve of each."""
import time


def time_eigh(path):
    """Times scipy.linalg.eigh(A, B) on the pair in `path`: the seconds, n
    and the eigenvalues, ascending."""
    import numpy as np
    import scipy.linalg
    raw = np.fromfile(path, dtype=np.float64)
    n = int(raw[0])
    a = raw[1:1 + n * n].reshape((n, n), order="F")
    b = raw[1 + n * n:].reshape((n, n), order="F")
    t0 = time.perf_counter()
    values, _ = scipy.linalg.eigh(a, b)
    return time.perf_counter() - t0, n, values
