#!/usr/bin/python3
"""Page-host call benchmark: round trips of page calls into the host, and
delivery of events the host emits, through kiln against a bare WebKitGTK
script message handler with reply.

Usage:
    python3 bench/ipc/run_ipc_bench.py [--build DIR] [--runs N] [--warmup N] [--calls N] [--raw] [--keep]

    --build DIR   CMake build directory holding bench/ipc/ipc_bench_host and
                  bench/ipc/ipc_bench_bare_reply (default: <repo>/build)
    --runs N      measured runs per program (default 7)
    --warmup N    unmeasured rounds first (default 1)
    --calls N     calls per loop and events per burst (default 2000)
    --raw         print every run's figures, not just the medians
    --keep        keep the work folder (logs, HOME)

Programs, run interleaved (kiln, bare; kiln, bare; ...), each as
`dbus-run-session -- PROGRAM PORT CALLS` on one Xvfb display of its own:
    kiln   ipc_bench_host: bench/ipc/page.html from the executable in a kiln
           window; calls go page world -> isolated world -> host and back
    bare   ipc_bench_bare_reply: the same page from a custom scheme out of
           memory; calls go straight to a main-world handler that answers at once

The page does everything itself after load, with performance.now() (which
WebKit floors to 1 ms: single calls are timed from a clock step and the rest
of a step read off spin counts). Per route a warm-up; then, the routes taking
turns in chunks, CALLS sequential calls each timed alone and CALLS awaited
back to back; then CALLS back to back between two POST /mark requests, at
which this script reads the CPU time of the host's processes; last CALLS
pipelined calls (all issued, then awaited). In kiln the routes are a granted
service command, an own command and one host event at a time; the event
burst is CALLS events emitted at once. It posts its figures to POST /result
and asks its host to exit.

Needs only Python 3's standard library; also Xvfb and dbus-run-session.
"""

import argparse
import http.server
import json
import os
import queue
import signal
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "common"))
import session  # noqa: E402
from processes import descendants  # noqa: E402

REPO = Path(__file__).resolve().parents[2]
PROGRAMS = (("kiln", "ipc_bench_host"), ("bare", "ipc_bench_bare_reply"))
DISPLAYS = range(160, 171)
RESULT_TIMEOUT_S = 120.0
EXIT_TIMEOUT_S = 10.0
SETTLE_S = 0.5
SEQUENTIAL_GOAL = 1.2

# (row label, program, key in the page's result)
CALL_ROWS = (
    ("kiln granted service command", "kiln", "service"),
    ("kiln own command", "kiln", "own"),
    ("bare reply handler", "bare", "reply"),
)


def sequential_median(result, key):
    return result[key]["sequential"]["median_ms"]


def back_to_back_mean(result, key):
    return result[key]["back_to_back"]["per_call_ms"]


def pipelined_per_call(result, key):
    return result[key]["pipelined"]["per_call_ms"]


def cpu_per_call(result, key):
    return sum(result["cpu_us"].get(key, {}).values())


RATIOS = (  # (label, numerator route, denominator route, figure, goal or None)
    ("kiln service / bare, sequential median", ("kiln", "service"), ("bare", "reply"), sequential_median,
     SEQUENTIAL_GOAL),
    ("kiln own / bare, sequential median", ("kiln", "own"), ("bare", "reply"), sequential_median, SEQUENTIAL_GOAL),
    ("kiln service / bare, back-to-back mean", ("kiln", "service"), ("bare", "reply"), back_to_back_mean,
     SEQUENTIAL_GOAL),
    ("kiln own / bare, back-to-back mean", ("kiln", "own"), ("bare", "reply"), back_to_back_mean, SEQUENTIAL_GOAL),
    ("kiln service / bare, pipelined", ("kiln", "service"), ("bare", "reply"), pipelined_per_call, None),
    ("kiln own / bare, pipelined", ("kiln", "own"), ("bare", "reply"), pipelined_per_call, None),
    ("kiln service / bare, CPU per call", ("kiln", "service"), ("bare", "reply"), cpu_per_call, None),
    ("kiln own / bare, CPU per call", ("kiln", "own"), ("bare", "reply"), cpu_per_call, None),
)


def process_kind(pid):
    try:
        with open(f"/proc/{pid}/comm") as comm:
            name = comm.read().strip()
    except OSError:
        return None
    if name.startswith("WebKitWebProces"):
        return "web"
    if name.startswith("WebKitNetworkPr"):
        return "network"
    if name.startswith("dbus-"):
        return None
    return "host"


def cpu_ns(pid):
    """CPU time of every live thread of the process, in nanoseconds."""
    total = 0
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return 0
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as schedstat:
                total += int(schedstat.read().split()[0])
        except (OSError, IndexError, ValueError):
            pass
    return total


def cpu_by_kind(root):
    """CPU nanoseconds of the run's host, web and network processes."""
    totals = {}
    for pid in descendants(root):
        if kind := process_kind(pid):
            totals[kind] = totals.get(kind, 0) + cpu_ns(pid)
    return totals


class ResultServer:
    """Loopback HTTP server for one run at a time: POST /mark?<phase> stamps the
    CPU time of the run's processes before it answers; POST /result takes the
    page's figures."""

    def __init__(self):
        self.results = queue.Queue()
        self.marks = {}
        self.root = None
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                length = min(int(self.headers.get("Content-Length") or 0), 1 << 20)
                body = self.rfile.read(length)
                path, _, phase = self.path.partition("?")
                if path == "/mark" and server.root is not None:
                    server.marks[phase] = cpu_by_kind(server.root)
                elif path == "/result":
                    try:
                        server.results.put(json.loads(body))
                    except ValueError:
                        server.results.put({"error": f"unreadable result: {body[:200]!r}"})
                self.send_response(204)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.end_headers()

            def log_message(self, *_):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def start_run(self, root):
        while not self.results.empty():
            self.results.get_nowait()
        self.marks = {}
        self.root = root

    def wait(self, timeout):
        try:
            return self.results.get(timeout=timeout)
        except queue.Empty:
            return None
        finally:
            self.root = None

    def cpu_per_call(self, key, calls):
        """Microseconds of CPU per call in each process kind over the phase `key`."""
        start, end = self.marks.get(f"{key}-start"), self.marks.get(f"{key}-end")
        if not start or not end:
            return {}
        return {kind: (end[kind] - start.get(kind, 0)) / 1000.0 / calls for kind in end}

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def group_alive(pgid):
    try:
        os.killpg(pgid, 0)
        return True
    except ProcessLookupError:
        return False


def end_group(process):
    """Waits for the run's own exit; then SIGTERM, then SIGKILL to its process group."""
    pgid = process.pid
    deadline = time.monotonic() + EXIT_TIMEOUT_S
    for sig in (None, signal.SIGTERM, signal.SIGKILL):
        if sig is not None and group_alive(pgid):
            os.killpg(pgid, sig)
            deadline = time.monotonic() + EXIT_TIMEOUT_S
        while group_alive(pgid) and time.monotonic() < deadline:
            if process.poll() is None:
                try:
                    process.wait(0.05)
                except subprocess.TimeoutExpired:
                    pass
            else:
                time.sleep(0.05)
        if not group_alive(pgid):
            break
    process.wait()
    if group_alive(pgid):
        raise RuntimeError(f"process group {pgid} would not end")


def cpu_jiffies():
    with open("/proc/stat") as stat:
        fields = [int(x) for x in stat.readline().split()[1:]]
    idle = fields[3] + fields[4]
    return sum(fields) - idle, sum(fields)


def run_once(program, server, env, calls, log):
    """One run; returns (result or None, problem or None, machine CPU busy %)."""
    busy_before, all_before = cpu_jiffies()
    process = subprocess.Popen(["dbus-run-session", "--", str(program), str(server.port), str(calls)], env=env,
                               stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
    server.start_run(process.pid)
    try:
        result = server.wait(RESULT_TIMEOUT_S)
        busy_after, all_after = cpu_jiffies()
        if result is not None:
            result["cpu_us"] = {key: server.cpu_per_call(key, calls) for key in ("service", "own", "event", "reply")
                                if key in result}
    finally:
        end_group(process)
        time.sleep(SETTLE_S)
    busy = 100.0 * (busy_after - busy_before) / max(1, all_after - all_before)
    if result is None:
        return None, f"no result within {RESULT_TIMEOUT_S:.0f} s", busy
    if "error" in result:
        return None, result["error"], busy
    return result, None, busy


def us(ms):
    return ms * 1000.0


def median(values):
    return statistics.median(values) if values else float("nan")


def cell(value, width=9):
    return f"{value:{width}.1f}" if value == value else f"{'n/a':>{width}}"


def figure(runs, *path):
    values = []
    for run in runs:
        for key in path:
            run = run[key]
        values.append(us(run))
    return median(values)


def report(runs, busy, args):
    ok = {name: [r for r in rs if r] for name, rs in runs.items()}
    tick = median([us(r["timer_resolution_ms"]) for rs in ok.values() for r in rs])
    print()
    print(f"Page-host calls, {args.calls} calls per loop; medians over {args.runs} interleaved runs "
          f"after {args.warmup} warm-up round(s); times in microseconds")
    print(f"display: Xvfb {os.environ.get('DISPLAY')}, each run under its own dbus-run-session; "
          f"performance.now() steps by {tick:.0f} us in the page")
    for line in versions():
        print(line)
    print()
    header = (f"{'route':<30} {'seq med':>9} {'seq p90':>9} {'b2b mean':>9} {'pipe/call':>9} "
              f"{'pipe lat':>9} {'ok':>5}")
    print(header)
    print("-" * len(header))
    for label, name, key in CALL_ROWS:
        good = ok[name]
        print(f"{label:<30} {cell(figure(good, key, 'sequential', 'median_ms'))} "
              f"{cell(figure(good, key, 'sequential', 'p90_ms'))} "
              f"{cell(figure(good, key, 'back_to_back', 'per_call_ms'))} "
              f"{cell(figure(good, key, 'pipelined', 'per_call_ms'))} "
              f"{cell(figure(good, key, 'pipelined', 'median_ms'))} {len(good):>2}/{len(runs[name]):<2}")
    good = ok["kiln"]
    print(f"{'kiln event (host to page)':<30} {cell(figure(good, 'event', 'sequential', 'median_ms'))} "
          f"{cell(figure(good, 'event', 'sequential', 'p90_ms'))} "
          f"{cell(figure(good, 'event', 'back_to_back', 'per_call_ms'))} "
          f"{cell(figure(good, 'event', 'burst', 'per_call_ms'))} {'':>9} {len(good):>2}/{len(runs['kiln']):<2}")
    print(f"  seq med/p90: each call alone, awaited, timed below the clock's {tick:.0f} us step (see README)")
    print("  b2b mean: calls awaited back to back with nothing between them, total / calls")
    print("  pipe/call: all issued at once, total / calls; pipe lat: median issue-to-answer time in that burst")
    print("  kiln event: seq and b2b = a request for one event (an own command) to that event's arrival;")
    print("  pipe/call = a burst of emitted events, request to the last arrival / events "
          f"(first arrival after {figure(good, 'event', 'burst', 'first_ms'):.0f} us)")
    print(f"  machine CPU busy during the runs, ours included: {median(busy):.0f} % "
          f"(range {min(busy, default=0):.0f}-{max(busy, default=0):.0f} %)")
    print()
    print(f"{'CPU time per call, b2b loop':<30} {'host':>9} {'web':>9} {'network':>9} {'sum':>9}")
    cpu_rows = [(label, name, key) for label, name, key in CALL_ROWS] + [("kiln event (host to page)", "kiln", "event")]
    for label, name, key in cpu_rows:
        per_kind = [median([r["cpu_us"][key].get(kind, 0.0) for r in ok[name] if r["cpu_us"].get(key)])
                    for kind in ("host", "web", "network")]
        print(f"{label:<30} " + " ".join(cell(v) for v in per_kind) + f" {cell(sum(per_kind))}")
    print("  from each thread's schedstat run time, read by the driver at marks the page sets around the loop")
    print()
    print("paired ratios (median over rounds of kiln_i / bare_i)")
    for label, (num_name, num_key), (den_name, den_key), value_of, goal in RATIOS:
        ratios = [value_of(a, num_key) / value_of(b, den_key)
                  for a, b in zip(runs[num_name], runs[den_name]) if a and b and value_of(b, den_key) > 0]
        if not ratios:
            print(f"  {label:<40} n/a")
            continue
        value = median(ratios)
        verdict = f"goal <= {goal:.2f}  {'PASS' if value <= goal else 'MISS'}" if goal else "(no goal)"
        print(f"  {label:<40} {value:5.2f}  {verdict}   (range {min(ratios):.2f}-{max(ratios):.2f})")
    if args.raw:
        print()
        for name, rs in runs.items():
            for index, r in enumerate(rs, 1):
                if not r:
                    print(f"{name} run {index}: failed")
                    continue
                cells = [f"{k} seq {us(r[k]['sequential']['median_ms']):.0f}/"
                         f"b2b {us(r[k]['back_to_back']['per_call_ms']):.0f}/"
                         f"{'burst' if k == 'event' else 'pipe'} "
                         f"{us(r[k]['burst' if k == 'event' else 'pipelined']['per_call_ms']):.0f}"
                         for k in ("service", "own", "event", "reply") if k in r]
                print(f"{name} run {index}: " + ", ".join(cells))


def versions():
    try:
        webkit = subprocess.run(["pkg-config", "--modversion", "webkit2gtk-4.1"], capture_output=True,
                                text=True).stdout.strip()
    except OSError:
        webkit = ""
    settings = [f"{k}={os.environ[k]}" for k in ("WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_DISABLE_DMABUF_RENDERER")
                if k in os.environ]
    return [f"WebKitGTK {webkit or 'unknown'}; renderer variables: {', '.join(settings) or 'none set'}"]


def benchmark(args, work, env):
    build = args.build.resolve()
    programs = {name: build / "bench" / "ipc" / binary for name, binary in PROGRAMS}
    for path in programs.values():
        if not path.exists():
            sys.exit(f"missing {path}: build the project first (see bench/README.md)")
    logs = work / "logs"
    logs.mkdir()
    server = ResultServer()
    runs = {name: [] for name in programs}
    busy = []
    sequence = 0
    try:
        for round_index in range(args.warmup + args.runs):
            measured = round_index >= args.warmup
            notes = []
            for name, path in programs.items():
                sequence += 1
                log_path = logs / f"{sequence:03d}-{name}.log"
                with open(log_path, "wb") as log:
                    result, problem, load = run_once(path, server, env, args.calls, log)
                if problem:
                    print(f"{name}: {problem} (log: {log_path})", file=sys.stderr)
                if measured:
                    runs[name].append(result)
                    busy.append(load)
                notes.append(f"{name} {'ok' if result else 'failed'}")
            label = "warm-up" if not measured else f"run {round_index - args.warmup + 1}/{args.runs}"
            print(f"{label}: " + "  ".join(notes), file=sys.stderr)
    finally:
        server.close()
    report(runs, busy, args)
    return 0 if all(all(rs) for rs in runs.values()) else 1


def main():
    summary, details = __doc__.split("\n\n", 1)
    parser = argparse.ArgumentParser(description=summary, epilog=details,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", type=Path, default=REPO / "build")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--warmup", type=int, default=1)
    parser.add_argument("--calls", type=int, default=2000)
    parser.add_argument("--raw", action="store_true")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    if args.runs < 1 or args.warmup < 0 or not 10 <= args.calls <= 100000:
        parser.error("--runs must be at least 1, --warmup at least 0 and --calls within 10..100000")
    with session.private_display("zt-ipc-bench-", DISPLAYS, args.keep) as (work, env):
        os.environ["DISPLAY"] = env["DISPLAY"]
        try:
            return benchmark(args, work, env)
        except KeyboardInterrupt:
            return 130


if __name__ == "__main__":
    sys.exit(main())
