"""What the benchmarks that time a program against its twins share (the same
work written another way, or in Python): one run's wall time with its
result checked, the runs of several commands alternated round by round (the
machine may be shared) with the median of each, and callgrind's count of
the instructions of one run, which the machine's load does not change.

Nothing here asserts a time: a run whose result is wrong ends the script."""
import os
import re
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VORN = os.path.join(ROOT, "build", "vorn")
PYTHON = "/usr/bin/python3"


class Command:
    """A command to time: vorn runs are checked by their exit status, others
    by what they print, each against the result it must give."""

    def __init__(self, argv, status=None, printed=None):
        self.argv = argv
        self.status = status
        self.printed = printed


def run_once(command):
    """Seconds of one run; exits when the result is not the one expected."""
    start = time.perf_counter()
    proc = subprocess.run(command.argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    out = proc.stdout.decode(errors="replace").strip()
    if command.status is not None and proc.returncode != command.status:
        sys.exit(f"{' '.join(command.argv)}: status {proc.returncode}, not {command.status}")
    if command.printed is not None and out != str(command.printed):
        sys.exit(f"{' '.join(command.argv)}: printed {out!r}, not {command.printed}")
    return seconds


def medians(commands, runs):
    """The median seconds of each command (a dict of name to Command): every
    round runs each once, so that a change in the load weighs on all alike."""
    times = {name: [] for name in commands}
    for _ in range(runs):
        for name, command in commands.items():
            times[name].append(run_once(command))
    return {name: statistics.median(t) for name, t in times.items()}


def instructions(command):
    """The instructions that one run executes, as callgrind counts them.
    Under valgrind the C library's allocator is replaced by valgrind's own,
    whose realloc always moves a block."""
    proc = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + command.argv,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    found = re.search(r"Collected\s*:\s*(\d+)", proc.stderr.decode(errors="replace"))
    if not found:
        sys.exit(f"{' '.join(command.argv)}: no instruction count from callgrind")
    return int(found.group(1))


def add_arguments(parser):
    parser.add_argument("--vorn", default=VORN, help="the interpreter (default build/vorn)")
    parser.add_argument("--python", default=PYTHON, help="the Python of the twins (default /usr/bin/python3)")
    parser.add_argument("--runs", type=int, default=5, help="rounds of runs (default 5)")
    parser.add_argument("--callgrind", action="store_true", help="also count vorn's instructions with callgrind")


def verdict(ratio, most):
    return f"{ratio:7.2f}  ({'within' if ratio <= most else 'OVER'} {most:g})"
