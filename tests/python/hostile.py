"""Tools for the tests that feed the module hostile input: a call run in a
child interpreter (where it could crash or hang the suite) and a call
interrupted by Ctrl-C after a delay."""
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
