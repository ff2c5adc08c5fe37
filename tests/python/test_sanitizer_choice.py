"""The rule that chooses the tests of the sanitized run from the plain run's
times, and the list of those it leaves to the plain run."""
import types

import _test_times as tt

TIMES = {
    "test_a.py::test_cheap[1]": 0.01,
    "test_a.py::test_cheap[2]": tt.CASE_LIMIT,  # at the limit: kept
    "test_a.py::test_sweep[2]": tt.FUNCTION_LIMIT,  # quickest case of its function, at the limit
    "test_a.py::test_sweep[64]": 40.0,
    "test_a.py::test_huge[8]": 30.0,  # every case over the function limit
    "test_a.py::test_huge[16]": 90.0,
    "test_b.py::test_only[4]": 12.0,  # a file of slow tests keeps its quickest
    "test_b.py::test_only[8]": 25.0,
}


def test_the_rule_keeps_cheap_tests_each_functions_quickest_case_and_each_files_quickest_test():
    new = "test_c.py::test_new"  # not timed yet
    keep = tt.sanitizer_choice(list(TIMES) + [new], TIMES)
    assert keep == {"test_a.py::test_cheap[1]", "test_a.py::test_cheap[2]", "test_a.py::test_sweep[2]",
                    "test_b.py::test_only[4]", new}
    # The order of the ids changes nothing (each xdist worker must keep the same).
    assert tt.sanitizer_choice(sorted(TIMES, reverse=True) + [new], TIMES) == keep


def _item(nodeid):
    return types.SimpleNamespace(nodeid=nodeid)


class _Config:
    def __init__(self):
        self.deselected = []
        self.hook = types.SimpleNamespace(pytest_deselected=lambda items: self.deselected.extend(items))


def test_the_list_left_out_holds_what_both_sanitized_sessions_left(tmp_path):
    import json
    times = tmp_path / "times.json"
    times.write_text(json.dumps(TIMES))
    parallel = [_item(n) for n in TIMES if not n.startswith("test_b.py")]
    apart = [_item(n) for n in TIMES if n.startswith("test_b.py")]
    for session in (parallel, apart):
        tt.apply_sanitizer_choice(_Config(), session, times)
    listed = (tmp_path / "sanitizer-choice.txt").read_text().splitlines()[1:]
    assert sorted(listed) == ["test_a.py::test_huge[16]", "test_a.py::test_huge[8]", "test_a.py::test_sweep[64]",
                              "test_b.py::test_only[8]"]
    # A session run again replaces its own entries only.
    tt.apply_sanitizer_choice(_Config(), [_item(n) for n in TIMES if not n.startswith("test_b.py")], times)
    assert sorted((tmp_path / "sanitizer-choice.txt").read_text().splitlines()[1:]) == sorted(listed)
    tt.clear_sanitizer_choice(times)
    assert not (tmp_path / "sanitizer-choice.txt").exists()
