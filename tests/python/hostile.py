"""Tools for the tests that feed the module hostile input: a call run in a
child interpreter (where it could crash or hang the suite) and a call
interrupted by Ctrl-C.

A loop that honours Ctrl-C ends within the step it is in; on a machine busy
with other work (CI runs at load averages over the core count, a second
suite may run beside this one) a step, and the wait for the interpreter
lock, can take several times their idle length in seconds of the wall clock.
The Ctrl-C tests therefore judge a stop by the work done, measured as the
processor time this process spends (all its threads), which other processes
cannot stretch, and bound nothing in wall seconds that a busy machine could
exceed:

- `stops_before_its_end(call)` runs the call once uninterrupted, then again
  with SIGINT sent once the process has spent a twentieth of the first run's
  processor time on it; the interrupted run must have spent less than half
  the uninterrupted one's, which a loop ignoring the signal cannot do;
- work that would run for minutes or hours (a sweep cut into 2**63 steps, a
  deck looping 10**11 times) is interrupted 0.3 s in and must end within
  `LATE` seconds, a bound no honoured signal misses and no ignored one meets.

These tests carry the `timing` mark: the suite runs them apart from its
parallel workers, one after the other.
"""
import ctypes
import os
import signal
import subprocess
import sys
import textwrap
import threading
import time

TESTS_DIR = os.path.dirname(os.path.abspath(__file__))


def run_child(code, timeout=120):
    """Runs `code` in a fresh interpreter (tests directory on its path);
    returns the CompletedProcess.  A crash shows as a negative returncode."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(filter(None, [TESTS_DIR, os.environ.get("PYTHONPATH")])))
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                          timeout=timeout, env=env, cwd=TESTS_DIR)


def child_raises(code, timeout=120):
    """Runs `code` in a child interpreter; returns the name of the exception
    it ended with and its message, or (None, "") when it ended normally.
    Raises AssertionError when the child crashed."""
    wrapped = ("import sys\ntry:\n" + textwrap.indent(textwrap.dedent(code), "    ") +
               "\nexcept BaseException as e:\n"
               "    sys.stdout.write('\\n@@' + type(e).__name__ + '@@' + str(e)[:2000])\n"
               "    sys.exit(3)\n")
    done = run_child(wrapped, timeout)
    if done.returncode < 0 or done.returncode not in (0, 3):
        raise AssertionError(f"child ended with {done.returncode}: {done.stderr[-2000:]}")
    if done.returncode == 0:
        return None, ""
    _, _, tail = done.stdout.rpartition("\n@@")
    name, _, message = tail.partition("@@")
    return name, message


def interrupted(call, after=0.3):
    """Runs `call()` with SIGINT sent to this process `after` seconds in;
    returns (the exception raised or None, seconds from the signal to the
    end of the call)."""
    sent = []

    def fire():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(after, fire)
    timer.start()
    caught = None
    try:
        call()
    except KeyboardInterrupt as e:
        caught = e
    finally:
        timer.cancel()
        end = time.monotonic()
    if caught is None and not sent:
        return None, 0.0
    if caught is None:
        # the signal came after the call returned: let the handler run now
        try:
            time.sleep(0.05)
        except KeyboardInterrupt as e:
            return None, end - sent[0]
    return caught, end - sent[0]


# Seconds from the signal to the end of an interrupted call whose work would
# run for minutes uninterrupted.
LATE = 10.0


def cpu_seconds():
    """Processor seconds this process has spent so far, in all its threads."""
    return time.process_time()


class _CpuTimer:
    """A POSIX timer on this process's processor-time clock that sends SIGINT
    when it runs out: the kernel sends it, so it comes on time even while the
    call holds the interpreter lock."""

    _CLOCK_PROCESS_CPUTIME_ID = 2
    _SIGEV_SIGNAL = 0

    class _Sigevent(ctypes.Structure):
        _fields_ = [("value", ctypes.c_void_p), ("signo", ctypes.c_int), ("notify", ctypes.c_int),
                    ("pad", ctypes.c_int * 12)]

    class _Itimerspec(ctypes.Structure):
        _fields_ = [("interval", ctypes.c_long * 2), ("value", ctypes.c_long * 2)]

    _libc = ctypes.CDLL(None, use_errno=True)

    def __init__(self, seconds):
        event = self._Sigevent(None, signal.SIGINT, self._SIGEV_SIGNAL)
        self._id = ctypes.c_void_p()
        if self._libc.timer_create(self._CLOCK_PROCESS_CPUTIME_ID, ctypes.byref(event), ctypes.byref(self._id)):
            raise OSError(ctypes.get_errno(), "timer_create")
        sec = int(seconds)
        self._set(sec, int((seconds - sec) * 1e9))

    def _set(self, sec, nsec):
        spec = self._Itimerspec((0, 0), (sec, max(nsec, 0 if sec else 1)))
        if self._libc.timer_settime(self._id, 0, ctypes.byref(spec), None):
            raise OSError(ctypes.get_errno(), "timer_settime")

    def close(self):
        """Disarms the timer; returns whether it had run out."""
        left = self._Itimerspec()
        self._libc.timer_gettime(self._id, ctypes.byref(left))
        self._libc.timer_delete(self._id)
        return left.value[0] == 0 and left.value[1] == 0


def interrupted_after_work(call, work):
    """Runs `call()` with SIGINT sent to this process once it has spent `work`
    processor seconds since the call began; returns (the exception raised or
    None, processor seconds from the start of the call to its end, `work` when
    the signal went, or None when the call ended first)."""
    start = cpu_seconds()
    timer = _CpuTimer(work)
    caught = None
    try:
        call()
    except KeyboardInterrupt as e:
        caught = e
    finally:
        used = cpu_seconds() - start
        fired = timer.close()
    if caught is None and fired:
        # the signal came as the call returned: let the handler run now
        try:
            time.sleep(0.05)
        except KeyboardInterrupt:
            pass
    return caught, used, (work if fired else None)


def stops_before_its_end(call):
    """Runs `call()` uninterrupted, then again with SIGINT sent once a
    twentieth of the first run's processor time is spent; returns (the
    exception the second run raised or None, processor seconds of the first
    run, processor seconds of the second run)."""
    start = cpu_seconds()
    call()
    full = cpu_seconds() - start
    caught, used, _ = interrupted_after_work(call, full / 20)
    return caught, full, used


def longest_stall(call):
    """Runs `call()` on a thread of its own while this thread counts; returns
    (the longest pause of this thread, the seconds the call took).  A call
    that holds the interpreter lock stalls this thread for its whole length;
    one that releases it lets the thread run on (a pause of a few switch
    intervals at most)."""
    out = {}

    def run():
        start = time.monotonic()
        try:
            out["result"] = call()
        except BaseException as e:  # noqa: BLE001 - reported to the test
            out["error"] = e
        out["took"] = time.monotonic() - start

    worker = threading.Thread(target=run)
    # The clock starts before the thread: a call that takes the lock at once
    # can stall this thread inside start() already.
    longest, last = 0.0, time.monotonic()
    worker.start()
    while worker.is_alive():
        sum(range(200))
        now = time.monotonic()
        longest, last = max(longest, now - last), now
    worker.join()
    if "error" in out:
        raise out["error"]
    return longest, out["took"]
