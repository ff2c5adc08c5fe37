"""The time each test takes in the plain run, and the choice of the tests that
run again under the sanitizers.

The plain run (`make test`) writes every test's time (setup, call and
teardown, in seconds) to the file named by VLX_TEST_TIMES_OUT; the sanitized
run (`make test-sanitize`) reads the file named by VLX_SANITIZER_TIMES and
runs, of the tests the markers leave it:

- every test that took at most CASE_LIMIT in the plain run;
- of every test function, its quickest case, if that took at most
  FUNCTION_LIMIT (each behaviour's code runs at least once, on its smallest
  model);
- of every test file, its quickest test, whatever its time (every family of
  the module at least once);
- every test the file does not know (a test added since it was written).

The sanitizers slow the module some five to ten times: what they can find
(a read out of bounds, a use after free, an overflow) lies in the code paths
the cheap cases run, while a slow case mostly runs the same paths longer (more
bars, more steps, more modes).  The limits are the only knobs; the README
states them.
"""
import json
import os
import pathlib

CASE_LIMIT = 0.05
FUNCTION_LIMIT = 1.0


def _function_of(nodeid):
    """The test function of a node id: the id without its parameters."""
    return nodeid.split("[", 1)[0]


def _file_of(nodeid):
    return nodeid.split("::", 1)[0]


class TimeRecorder:
    """Sums the phases of each test as the reports arrive (on the xdist
    controller when the run is distributed) and merges them into the file at
    the end, so that the parallel run and the run of the tests kept apart
    write one file."""

    def __init__(self, path):
        self.path = pathlib.Path(path)
        self.times = {}

    def pytest_runtest_logreport(self, report):
        self.times[report.nodeid] = self.times.get(report.nodeid, 0.0) + report.duration

    def pytest_sessionfinish(self, session):
        if hasattr(session.config, "workerinput"):
            return  # a worker: the controller writes
        known = {}
        if self.path.is_file():
            try:
                known = json.loads(self.path.read_text())
            except ValueError:
                known = {}
        known.update({k: round(v, 4) for k, v in self.times.items()})
        self.path.parent.mkdir(parents=True, exist_ok=True)
        tmp = self.path.with_suffix(".tmp")
        tmp.write_text(json.dumps(known, indent=0, sort_keys=True))
        os.replace(tmp, self.path)


def sanitizer_choice(nodeids, times):
    """The node ids among `nodeids` the sanitized run keeps, by the rule above.
    Deterministic in its inputs, so every xdist worker keeps the same."""
    keep = set()
    quickest_of_function = {}
    quickest_of_file = {}
    for nodeid in nodeids:
        t = times.get(nodeid)
        if t is None or t <= CASE_LIMIT:
            keep.add(nodeid)
            continue
        for table, key in ((quickest_of_function, _function_of(nodeid)), (quickest_of_file, _file_of(nodeid))):
            best = table.get(key)
            if best is None or (t, nodeid) < best:
                table[key] = (t, nodeid)
    for t, nodeid in quickest_of_function.values():
        if t <= FUNCTION_LIMIT:
            keep.add(nodeid)
    kept_files = {_file_of(n) for n in keep}
    for file, (t, nodeid) in quickest_of_file.items():
        if file not in kept_files:
            keep.add(nodeid)
    return keep


def _summary_path(path):
    return pathlib.Path(path).with_name("sanitizer-choice.txt")


def apply_sanitizer_choice(config, items, path):
    """Deselects what the rule leaves to the plain run.  Under xdist this runs
    in each worker (the controller collects nothing); the first worker (or the
    only process) writes the summary and the list left out beside the times,
    for `print_sanitizer_choice` to show."""
    path = pathlib.Path(path)
    times = json.loads(path.read_text()) if path.is_file() else None
    kept, left = list(items), []
    if times is not None:
        keep = sanitizer_choice([item.nodeid for item in items], times)
        kept = [i for i in items if i.nodeid in keep]
        left = [i for i in items if i.nodeid not in keep]
    if left:
        config.hook.pytest_deselected(items=left)
        items[:] = kept
    worker = getattr(config, "workerinput", {}).get("workerid")
    if worker not in (None, "gw0"):
        return
    if times is None:
        line = f"sanitizer choice: no plain-run times in {path}; every test runs"
    else:
        plain = sum(times.get(i.nodeid, 0.0) for i in kept)
        dropped = sum(times.get(i.nodeid, 0.0) for i in left)
        line = (f"sanitizer choice: {len(kept)} tests run ({plain:.0f} s in the plain run), "
                f"{len(left)} left to the plain run ({dropped:.0f} s there)")
    # The sanitized suite runs in two sessions (the parallel one, then the
    # tests kept apart): the list holds what each left out, a session
    # replacing only the entries of the tests it collected.
    summary = _summary_path(path)
    seen = {i.nodeid for i in items} | {i.nodeid for i in left}
    earlier = summary.read_text().splitlines()[1:] if summary.is_file() else []
    listed = [n for n in earlier if n not in seen] + [i.nodeid for i in left]
    summary.write_text(line + "\n" + "".join(n + "\n" for n in listed))


def clear_sanitizer_choice(path):
    """Drops the list of an earlier choice: the plain run calls this, since
    its times make the next choice anew."""
    _summary_path(path).unlink(missing_ok=True)


def print_sanitizer_choice(terminalreporter, path):
    summary = _summary_path(path)
    if summary.is_file():
        lines = summary.read_text().splitlines()
        if lines:
            terminalreporter.write_line(lines[0] + f" (the list: {summary})")
