#!/usr/bin/env python3
"""Upload-state store and retrieve through the program's page against the floor.

The page side is the interface's own `uploadStateStore` (ui/src/uploads), bundled
with bench/sql/states.ts by rolldown and injected over WebDriver into the real
program's page (left on /login, where no provider of its own saves). The floor
is build/bench/sql/sql_floor: the same statements and rows through libsqlite3
called directly. While each store runs, the host's main thread is watched: its
CPU time from schedstat, and the longest stretch in which it was busy without a
break (its CPU time, sampled about every 0.5 ms, grew with the wall time). A
stretch is one or more calls handled back to back: the loop may still run a
frame between two of them, so it bounds a blocked frame from above.

    python3 bench/sql/run_sql_bench.py                # 5 rounds per state
    python3 bench/sql/run_sql_bench.py --rounds 9 --build /tmp/other-build
"""

import argparse
import json
import os
import pathlib
import statistics
import subprocess
import sys
import threading
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import harness  # noqa: E402

STATES = [(1, 1000), (20, 5000)]


def bundle(work):
    out = work / "states.js"
    subprocess.run([str(ROOT / "ui" / "node_modules" / ".bin" / "rolldown"), str(ROOT / "bench" / "sql" / "states.ts"),
                    "--format", "iife", "--file", str(out)], check=True, cwd=ROOT / "ui", stdout=subprocess.DEVNULL)
    return out.read_text()


def main_thread_pid(driver):
    program = os.path.realpath(driver.program)
    mark = f"ZT_E2E_STATUS_FILE={driver.status_file}".encode()
    for entry in pathlib.Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                if os.path.realpath(entry / "exe") == program and mark in (entry / "environ").read_bytes().split(b"\0"):
                    return int(entry.name)
            except OSError:
                pass
    raise SystemExit("the program's process was not found")


class MainThreadWatch:
    """CPU time and the longest running stretch of one thread while it is watched."""

    def __init__(self, pid):
        self.schedstat = f"/proc/{pid}/task/{pid}/schedstat"

    def cpu_ns(self):
        with open(self.schedstat) as f:
            return int(f.read().split()[0])

    def __enter__(self):
        self.running = True
        self.longest = 0.0
        self.start_cpu = self.cpu_ns()
        self.thread = threading.Thread(target=self._sample, daemon=True)
        self.thread.start()
        return self

    def _sample(self):
        # Busy: the thread's CPU time grew by at least 90 % of the wall time since the last sample.
        since = None
        last_wall, last_cpu = time.perf_counter(), self.cpu_ns()
        while self.running:
            time.sleep(0.0005)
            wall, cpu = time.perf_counter(), self.cpu_ns()
            if (cpu - last_cpu) / 1e9 >= 0.9 * (wall - last_wall):
                since = last_wall if since is None else since
                self.longest = max(self.longest, wall - since)
            else:
                since = None
            last_wall, last_cpu = wall, cpu

    def __exit__(self, *_):
        self.running = False
        self.thread.join()
        self.cpu_ms = (self.cpu_ns() - self.start_cpu) / 1e6
        self.longest_ms = self.longest * 1000


def page_rounds(session, pid, rounds):
    results = {}
    for uploads, parts in STATES:
        figures = {"store": [], "retrieve": [], "main_cpu": [], "main_stretch": []}
        for round_index in range(rounds + 1):  # the first is a warm-up
            with MainThreadWatch(pid) as watch:
                store = session.execute_async(
                    f"sqlBench.round('store', {uploads}, {parts}).then(arguments[0], (e) => arguments[0]('' + e))")
            retrieve = session.execute_async(
                f"sqlBench.round('retrieve', {uploads}, {parts}).then(arguments[0], (e) => arguments[0]('' + e))")
            if not isinstance(store, (int, float)) or not isinstance(retrieve, (int, float)):
                raise SystemExit(f"the page failed: {store!r} {retrieve!r}")
            if round_index:
                figures["store"].append(store)
                figures["retrieve"].append(retrieve)
                figures["main_cpu"].append(watch.cpu_ms)
                figures["main_stretch"].append(watch.longest_ms)
        results[(uploads, parts)] = figures
    return results


def floor_rounds(build, work, rounds):
    results = {}
    for uploads, parts in STATES:
        out = subprocess.run([str(build / "bench" / "sql" / "sql_floor"), str(work / "floor"), str(uploads), str(parts),
                              str(rounds + 1)], check=True, capture_output=True, text=True).stdout
        figures = json.loads(out)
        results[(uploads, parts)] = {kind: values[1:] for kind, values in figures.items()}
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", type=pathlib.Path, default=ROOT / "build")
    parser.add_argument("--rounds", type=int, default=5)
    options = parser.parse_args()
    program = options.build / "host" / "zelk-trelvo"
    with harness.VirtualDisplay() as display, harness.Driver(display, program) as driver:
        script = bundle(driver._dir)
        session = driver.start_program()
        harness.wait_until(lambda: session.execute("return location.pathname") == "/login", 30, "the sign-in page")
        session.execute(script)
        session.execute_async("sqlBench.load().then(() => arguments[0](true), (e) => arguments[0]('' + e))")
        pid = main_thread_pid(driver)
        page = page_rounds(session, pid, options.rounds)
        session.delete()
        floor = floor_rounds(options.build, driver._dir, options.rounds)

    med = statistics.median
    print(f"{'state':>14} {'page store':>11} {'floor store':>12} {'ratio':>6} {'page retrieve':>14} "
          f"{'floor retrieve':>15} {'ratio':>6} {'main CPU/store':>15} {'longest main run':>17}")
    for key in STATES:
        p, f = page[key], floor[key]
        print(f"{key[0]:>3} x {key[1]:>5} parts {med(p['store']):>8.1f} ms {med(f['store']):>9.1f} ms "
              f"{med(p['store']) / med(f['store']):>6.2f} {med(p['retrieve']):>11.1f} ms {med(f['retrieve']):>12.1f} ms "
              f"{med(p['retrieve']) / med(f['retrieve']):>6.2f} {med(p['main_cpu']):>12.1f} ms "
              f"{max(p['main_stretch']):>14.1f} ms")
    large = page[STATES[-1]], floor[STATES[-1]]
    for kind in ("store", "retrieve"):
        ratio = med(large[0][kind]) / med(large[1][kind])
        print(f"goal {kind} of the large state within 1.5x of the floor: {ratio:.2f} {'PASS' if ratio <= 1.5 else 'MISS'}")
    stretch = max(large[0]["main_stretch"])
    print(f"goal no busy main-thread stretch over 16 ms during a store: {stretch:.1f} ms {'PASS' if stretch <= 16 else 'MISS'}")


if __name__ == "__main__":
    harness.require_private_bus()
    main()
