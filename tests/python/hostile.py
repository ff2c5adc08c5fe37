"""Tools for the tests that feed the module hostile input: a call run in a
child interpreter (where it could crash or hang the suite) and a call
interrupted by Ctrl-C after a delay.

A loop that honours Ctrl-C ends within the step it is in; on a machine busy
with other work (CI runs at load averages over the core count) a step, and
the wait for the interpreter lock, can take several times their idle length.
The Ctrl-C tests therefore bound nothing in absolute seconds that a busy
machine could exceed, yet still catch a loop that ignores the signal:

- `stops_before_its_end(call)` runs the call once uninterrupted, then again
  with SIGINT sent a twentieth into it; the interrupted run must end before
  half the uninterrupted one, which a loop ignoring the signal cannot do
  (both runs see the same load, so the ratio holds on a busy machine);
- work that would run for minutes or hours (a sweep cut into 2**63 steps, a
  deck looping 10**11 times) is interrupted 0.3 s in and must end within
  `LATE` seconds, a bound no honoured signal misses and no ignored one meets.
"""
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
LATE = 5.0


def stops_before_its_end(call):
    """Runs `call()` uninterrupted, then again with SIGINT sent a twentieth
    into its uninterrupted length; returns (the exception the second run
    raised or None, seconds of the first run, seconds of the second run)."""
    start = time.monotonic()
    call()
    full = time.monotonic() - start
    after = full / 20
    caught, late = interrupted(call, after=after)
    return caught, full, after + late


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
