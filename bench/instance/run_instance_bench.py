#!/usr/bin/python3
"""Second-start benchmark: a whole second process, from its start to its end
right after the first instance's answer, against the floor measured in the
same run.

Usage:
    python3 bench/instance/run_instance_bench.py [--build DIR] [--runs N] [--warmup N] [--raw] [--keep]

    --build DIR   CMake build directory (default: <repo>/build)
    --runs N      measured runs per program (default 51)
    --warmup N    unmeasured rounds first (default 5)
    --raw         print every run, not just the medians
    --keep        keep the work folder (logs)

One first instance (build/host/zelk-trelvo dev) runs for the whole benchmark
on a private display and runtime folder. Each round then starts, in turn:
    second   zelk-trelvo again: it hands over and ends with 0
    floor    bench/instance/instance_floor: linked like zelk-trelvo (the same
             shared libraries, checked with ldd), main returns at once
    empty    bench/instance/instance_empty: links nothing, returns at once
    early    bench/instance/instance_early_handover: the guard's code without
             GTK and WebKitGTK, as a start that hands over before loading them
and the script's own socket round trip: connect, send a hand-over record of
another tag (answered without reaching the main thread) and read the answer;
and one with tag 1542, which the first instance's main thread handles.

Timing: time.perf_counter_ns() just before the process is started and when
waitpid returns. Goal: second / floor <= 1.1 (PASS or MISS), and second - floor
no more than the socket round trip plus noise.

Needs Python 3's standard library, Xvfb and dbus-run-session.
"""

import os
import socket
import statistics
import struct
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "common"))
import session  # noqa: E402

REPO = Path(__file__).resolve().parents[2]
DISPLAYS = range(200, 240)
IDENTIFIER = "com.zelk.orvella"
GOAL = 1.1


def shared_objects(program):
    out = subprocess.run(["ldd", str(program)], capture_output=True, text=True, check=True).stdout
    return sorted(line.split()[0] for line in out.splitlines() if line.strip())


def timed_run(command, env, cwd):
    start = time.perf_counter_ns()
    done = subprocess.run(command, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    elapsed = (time.perf_counter_ns() - start) / 1e6
    if done.returncode != 0:
        raise RuntimeError(f"{command[0]} ended with {done.returncode}: {done.stderr.decode(errors='replace')}")
    return elapsed


def round_trip(path, tag):
    text = b"/bench|zelk-trelvo\0"
    start = time.perf_counter_ns()
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as peer:
        peer.settimeout(10)
        peer.connect(str(path))
        peer.sendall(struct.pack("<QI", tag, len(text)) + text)
        answer = peer.recv(1)
    elapsed = (time.perf_counter_ns() - start) / 1e6
    if answer != b"\x01":
        raise RuntimeError(f"the first instance answered {answer!r}")
    return elapsed


def benchmark(args, work):
    program = args.build / "host" / "zelk-trelvo"
    tools = args.build / "bench" / "instance"
    floor, empty, early = tools / "instance_floor", tools / "instance_empty", tools / "instance_early_handover"
    for needed in (program, floor, empty, early):
        if not needed.exists():
            sys.exit(f"{needed} is missing: build first")
    ours_libraries, floor_libraries = shared_objects(program), shared_objects(floor)
    if ours_libraries != floor_libraries:
        sys.exit("the floor does not load the same shared libraries as the program")

    runtime = Path(os.environ["XDG_RUNTIME_DIR"])  # the private session's
    env = dict(os.environ)
    socket_path = runtime / f"{IDENTIFIER}-sic" / f"{IDENTIFIER}-siw"
    with open(work / "first.log", "wb") as log:
        first = subprocess.Popen([str(program), "dev"], env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    try:
        deadline = time.monotonic() + 30
        while not socket_path.exists():
            if first.poll() is not None or time.monotonic() > deadline:
                sys.exit(f"the first instance did not come up; see {work / 'first.log'}")
            time.sleep(0.05)
        time.sleep(2)  # let its page load settle before measuring
        peers = {
            "second": [str(program)],
            "floor": [str(floor)],
            "empty": [str(empty)],
            "early": [str(early)],
        }
        times = {name: [] for name in [*peers, "round trip, ignored tag", "round trip, hand-over"]}
        for round_number in range(args.warmup + args.runs):
            measured = round_number >= args.warmup
            for name, command in peers.items():
                elapsed = timed_run(command, env, work)
                if measured:
                    times[name].append(elapsed)
            for name, tag in (("round trip, ignored tag", 7), ("round trip, hand-over", 1542)):
                elapsed = round_trip(socket_path, tag)
                if measured:
                    times[name].append(elapsed)
        if first.poll() is not None:
            sys.exit("the first instance ended during the benchmark")
    finally:
        first.terminate()
        first.wait()

    print(f"{args.runs} runs each after {args.warmup} warm-up rounds; "
          f"{len(ours_libraries)} shared objects in the program and the floor")
    print(f"{'name':<26}{'median ms':>11}{'min ms':>9}{'p90 ms':>9}")
    medians = {}
    for name, values in times.items():
        values.sort()
        medians[name] = statistics.median(values)
        print(f"{name:<26}{medians[name]:>11.3f}{values[0]:>9.3f}{values[int(0.9 * (len(values) - 1))]:>9.3f}")
        if args.raw:
            print("    " + " ".join(f"{v:.2f}" for v in values))
    ratios = sorted(s / f for s, f in zip(times["second"], times["floor"]))
    verdict = "PASS" if medians["second"] / medians["floor"] <= GOAL else "MISS"
    print(f"second / floor: {medians['second'] / medians['floor']:.3f} of medians "
          f"(median of paired ratios {statistics.median(ratios):.3f}); "
          f"goal <= {GOAL}: {verdict}")
    print(f"second - floor: {medians['second'] - medians['floor']:.2f} ms of medians, "
          f"{times['second'][0] - times['floor'][0]:.2f} ms of minima; "
          f"socket round trip with the hand-over: {medians['round trip, hand-over']:.3f} ms")
    print(f"estimate, a start that hands over before loading GTK and WebKitGTK: {medians['early']:.2f} ms "
          f"(empty process {medians['empty']:.2f} ms)")
    return 0


def main():
    parser = session.option_parser(__doc__, REPO / "build")
    parser.add_argument("--runs", type=int, default=51)
    parser.add_argument("--warmup", type=int, default=5)
    args = parser.parse_args()
    if args.runs < 1 or args.warmup < 0:
        parser.error("--runs must be at least 1 and --warmup at least 0")
    return session.run_benchmark(args, __file__, "zt-instance-bench-", DISPLAYS, benchmark)


if __name__ == "__main__":
    sys.exit(main())
