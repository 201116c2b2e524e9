#!/usr/bin/python3
"""Serving-throughput benchmark: the page's fetch() of a 6 MB image and a
~1 MB script bundle through the framework's scheme, against the same bytes
from a loopback HTTP server, in one page of one engine.

Usage:
    python3 bench/scheme/run_scheme_bench.py [--build DIR] [--rounds N] [--runs N] [--raw] [--keep]

    --build DIR   CMake build directory holding bench/scheme/scheme_bench
                  (default: <repo>/build)
    --rounds N    measured fetches per file and route in one run (default 30)
    --runs N      program starts, each measuring --rounds rounds (default 1)
    --raw         print every fetch's time, not just the medians
    --keep        keep the work folder (logs, HOME)

The program, `scheme_bench PORT ROUNDS`, is a kiln application whose window
shows kiln://localhost/scheme_bench.html from its embedded table: the files
bench/embedded generates (random bytes for the image, so it is stored, not
compressed; a bundle that compresses about 6x) and the page. Every request
decodes its Brotli stream afresh, as the host's interface is served.

The page fetches each file once per route and checks that both routes give
the same bytes, then runs 3 unmeasured rounds and ROUNDS measured ones. A
round fetches the image, then the bundle, each through both routes; the route
that goes first swaps every round. Each fetch has an address of its own and
`cache: "no-store"`, and is timed with performance.now() from the call to the
end of arrayBuffer(). The page posts the times to
http://127.0.0.1:<port>/result.

The loopback server is in this script: HTTP/1.1 on 127.0.0.1 with kept-alive
connections, serving the generated files read once into memory, no-store.

It prints per file and route the median time and MiB/s, and the throughput
ratio scheme/HTTP (HTTP median time / scheme median time; the goal for the
image is >= 0.8); also the host process's peak and current RSS and the PSS of
the program's tree when the figures arrive.

Everything runs on a fresh Xvfb display of its own (from :180 up) under one
dbus-run-session, with HOME and the XDG folders in a temporary work folder.
Needs only Python 3's standard library; also Xvfb and dbus-run-session.
"""

import http.server
import json
import os
import signal
import statistics
import subprocess
import sys
import threading
import time
import urllib.parse
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "common"))
import session  # noqa: E402
from processes import descendants  # noqa: E402

REPO = Path(__file__).resolve().parents[2]
PROGRAM = Path("bench") / "scheme" / "scheme_bench"
EXPORT = Path("bench") / "scheme" / "export"
MANIFEST = Path("bench") / "scheme" / "scheme_bench_assets" / "manifest.json"
FILES = ("image", "bundle")
ROUTES = ("scheme", "http")
IMAGE_GOAL = 0.8
DISPLAYS = range(180, 200)
RESULT_TIMEOUT_S = 600.0
EXIT_TIMEOUT_S = 10.0
MIB = 1024.0 * 1024.0


# ------------------------------------------------------------ loopback server


class Driver:
    """Serves the export from memory and takes the page's figures."""

    def __init__(self, files):
        self.result = None
        self.arrived = threading.Event()
        driver = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"  # connections stay open, as a browser expects of a server

            def do_GET(self):
                body = files.get(urllib.parse.unquote(urllib.parse.urlsplit(self.path).path))
                self.send_response(200 if body is not None else 404)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(len(body) if body is not None else 0))
                self.send_header("Cache-Control", "no-store")
                self.send_header("Access-Control-Allow-Origin", "*")
                self.end_headers()
                if body is not None:
                    self.wfile.write(body)

            def do_POST(self):
                data = self.rfile.read(int(self.headers.get("Content-Length", 0)))
                self.send_response(204)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.end_headers()
                if urllib.parse.urlsplit(self.path).path == "/result":
                    try:
                        driver.result = json.loads(data)
                    except ValueError as error:
                        driver.result = {"error": f"unreadable result: {error}"}
                    driver.arrived.set()

            def log_message(self, *_):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def start_run(self):
        self.result = None
        self.arrived.clear()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def read_export(build):
    """The generated files under their keys, checked against the table the program embeds."""
    root = build / EXPORT
    files = {"/" + path.relative_to(root).as_posix(): path.read_bytes()
             for path in sorted(root.rglob("*")) if path.is_file()}
    try:
        entries = json.loads((build / MANIFEST).read_text())["files"]["entries"]
    except (OSError, ValueError, KeyError) as error:
        sys.exit(f"cannot read {build / MANIFEST} ({error}): build the project first (see bench/README.md)")
    if {e["key"]: e["size"] for e in entries} != {key: len(data) for key, data in files.items()}:
        sys.exit(f"{root} is not the export embedded in {build / PROGRAM}: rebuild it")
    return files


# ---------------------------------------------------------- the process tree


def status_kib(pid, field):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as rollup:
            for line in rollup:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def end_tree(process):
    """SIGTERM to the program, then to whatever of its tree is left; waits."""
    tree = descendants(process.pid)
    below = tree - {process.pid}
    deadline = time.monotonic() + EXIT_TIMEOUT_S
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in tree:
            try:
                os.kill(pid, sig)
            except OSError:
                pass
        try:
            process.wait(max(0.0, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            pass
        while time.monotonic() < deadline and any(Path(f"/proc/{pid}").exists() for pid in below):
            time.sleep(0.05)
        if process.poll() is not None and not any(Path(f"/proc/{pid}").exists() for pid in below):
            return
        deadline = time.monotonic() + EXIT_TIMEOUT_S
    process.wait()


# ----------------------------------------------------------------- one run


def run_once(program, driver, rounds, log):
    driver.start_run()
    process = subprocess.Popen([str(program), str(driver.port), str(rounds)], stdin=subprocess.DEVNULL,
                               stdout=log, stderr=log, start_new_session=True)
    try:
        if not driver.arrived.wait(RESULT_TIMEOUT_S):
            return {"error": f"no figures within {RESULT_TIMEOUT_S:.0f} s"}
        result = dict(driver.result)
        result["host_peak_rss_kib"] = status_kib(process.pid, "VmHWM")
        result["host_rss_kib"] = status_kib(process.pid, "VmRSS")
        result["tree_pss_kib"] = sum(pss_kib(pid) for pid in descendants(process.pid))
        return result
    finally:
        end_tree(process)


# ------------------------------------------------------------------ report


def median(values):
    return statistics.median(values) if values else float("nan")


def report(runs, args):
    print()
    print(f"Serving throughput: fetch() to arrayBuffer() in one page, framework scheme against loopback HTTP")
    print(f"{len(runs)} run(s) x {args.rounds} interleaved rounds after 3 warm-up rounds; medians over all rounds")
    print(f"display: Xvfb {os.environ.get('DISPLAY')}, one dbus-run-session; {runs[0]['user_agent']}")
    print()
    header = (f"{'file':<7} {'size':>9}  {'scheme ms':>9} {'MiB/s':>7}  {'http ms':>8} {'MiB/s':>7}  "
              f"{'scheme/http':>11}")
    print(header)
    print("-" * len(header))
    verdicts = []
    for name in FILES:
        size = runs[0]["sizes"][name]
        times = {route: median([ms for run in runs for ms in run["samples"][f"{name}/{route}"]]) for route in ROUTES}
        ratio = times["http"] / times["scheme"]
        goal = ""
        if name == "image":
            verdict = "PASS" if ratio >= IMAGE_GOAL else "MISS"
            goal = f"  goal >= {IMAGE_GOAL}  {verdict}"
            verdicts.append(verdict)
        cells = "  ".join(f"{times[route]:9.1f} {size / MIB / (times[route] / 1000.0):7.1f}" for route in ROUTES)
        print(f"{name:<7} {size / MIB:5.2f} MiB  {cells}  {ratio:11.3f}{goal}")
    print()
    peak, rss, pss = (median([run[key] for run in runs]) / 1024.0
                      for key in ("host_peak_rss_kib", "host_rss_kib", "tree_pss_kib"))
    print(f"host process RSS: peak {peak:.0f} MiB, at the end {rss:.0f} MiB; "
          f"PSS of the program's tree at the end {pss:.0f} MiB")
    if len(runs) > 1:
        for index, run in enumerate(runs, 1):
            ratios = [median(run["samples"][f"{name}/http"]) / median(run["samples"][f"{name}/scheme"])
                      for name in FILES]
            print(f"  run {index}: scheme/http " + ", ".join(f"{n} {r:.3f}" for n, r in zip(FILES, ratios)))
    if args.raw:
        print()
        for index, run in enumerate(runs, 1):
            for key, values in run["samples"].items():
                print(f"run {index} {key:<14} " + " ".join(f"{ms:.0f}" for ms in values))
    return verdicts


# -------------------------------------------------------------- the driver


def benchmark(args, work):
    build = args.build.resolve()
    program = build / PROGRAM
    if not program.exists():
        sys.exit(f"missing {program}: build the project first (see bench/README.md)")
    driver = Driver(read_export(build))
    runs = []
    try:
        for index in range(args.runs):
            log_path = work / f"run-{index + 1}.log"
            with open(log_path, "wb") as log:
                result = run_once(program, driver, args.rounds, log)
            if "error" in result:
                print(f"run {index + 1} failed: {result['error']} (log: {log_path})", file=sys.stderr)
                return 1
            runs.append(result)
            print(f"run {index + 1}/{args.runs} done", file=sys.stderr)
    finally:
        driver.close()
    report(runs, args)
    return 0


def main():
    parser = session.option_parser(__doc__, REPO / "build")
    parser.add_argument("--rounds", type=int, default=30)
    parser.add_argument("--runs", type=int, default=1)
    args = parser.parse_args()
    if not 1 <= args.rounds <= 10_000 or args.runs < 1:
        parser.error("--rounds must be 1 to 10000 and --runs at least 1")
    return session.run_benchmark(args, __file__, "zt-scheme-bench-", DISPLAYS, benchmark)


if __name__ == "__main__":
    sys.exit(main())
