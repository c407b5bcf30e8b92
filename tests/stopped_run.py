"""What the tests that stop a run with SIGSTOP share: waiting until the stop has taken."""
import os
import time


def wait_stopped(pid, wait):
    """Waits until every thread of `pid` has stopped, at most `wait` seconds: a stop
    signal takes effect when each thread next runs, and a write it is in goes on to its
    end first. None once stopped; the threads' states when the time ran out."""
    deadline = time.monotonic() + wait
    while True:
        states = []
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/stat" % (pid, task)) as f:
                states.append(f.read().rsplit(")", 1)[1].split()[0])
        if all(state in ("T", "t") for state in states):
            return None
        if time.monotonic() > deadline:
            return states
        time.sleep(0.0005)
