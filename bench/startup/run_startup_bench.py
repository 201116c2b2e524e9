#!/usr/bin/python3
"""Start-up benchmark: process start to the first page's load event, and the
proportional memory (PSS) of the whole process tree at that moment.

Usage:
    python3 bench/startup/run_startup_bench.py [--build DIR] [--runs N] [--warmup N]
        [--renderer-setting default|compositing-off|dmabuf-off] [--programs LIST] [--raw] [--keep]

    --build DIR          CMake build directory holding host/zelk-trelvo and
                         bench/startup/{bare_webkit,load_beacon.so} (default: <repo>/build)
    --runs N             measured runs per program (default 7)
    --warmup N           unmeasured rounds first (default 1)
    --renderer-setting   default: WEBKIT_DISABLE_COMPOSITING_MODE and
                         WEBKIT_DISABLE_DMABUF_RENDERER unset; compositing-off /
                         dmabuf-off set one of them to 1 for every WebKit peer
    --programs LIST      comma-separated subset of ours,floor,minibrowser,chromium
    --raw                print every run, not just the medians
    --keep               keep the work folder (logs, profiles)

Programs, run interleaved (ours, floor, MiniBrowser, Chromium; again ...), all
showing the interface's splash page from the export in ui/out:
    ours         zelk-trelvo, first page kiln://localhost/splash from the
                 Brotli table in the executable
    floor        bench/startup/bare_webkit: bare GTK 3 + WebKitGTK window, the
                 same table linked in, decoded per request, custom scheme
    minibrowser  WebKitGTK's MiniBrowser, http://127.0.0.1:<port>/splash
    chromium     Debian's chromium --app=http://127.0.0.1:<port>/splash, fresh
                 profile each run (skipped with a note when not installed)
The last two cannot use a custom scheme of ours: a server in this script
serves them the exported files from memory over loopback HTTP, with the
host's fallback of a path to its page ("/splash" -> "/splash.html").

Timing: CLOCK_MONOTONIC is stamped just before the program is started; the
first page's load handler fetches http://127.0.0.1:<port>/loaded from a server
in this script, which stamps the arrival (later pages do not count: with no
argument the interface goes on to /login by itself). The WebKit peers get that
handler as a user script from load_beacon.so (LD_PRELOAD), so their pages are
unchanged; Chromium gets it as an inline script in its copy of the page.

Everything runs on a fresh Xvfb display of its own under one dbus-run-session,
with HOME and the XDG folders in a temporary work folder. Each run ends with
SIGTERM to the program's tree (found by an environment tag and by walking
/proc children) and waits until none of it is left.

Needs only Python 3's standard library; also Xvfb, dbus-run-session and, for
the Chromium peer, the chromium package.
"""

import http.server
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
from dataclasses import dataclass, field
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "common"))
import session  # noqa: E402
from processes import descendants  # noqa: E402

REPO = Path(__file__).resolve().parents[2]
DISPLAYS = range(171, 240)
EXPORT_DIR = REPO / "ui" / "out"
FIRST_PAGE = "/splash"
PAGE_FILE = "/splash.html"
# Every kind of file the export holds.
MEDIA_TYPES = {".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2",
               ".woff": "font/woff", ".png": "image/png"}
MINIBROWSER = Path("/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser")
CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
TAG_VARIABLE = "ZT_STARTUP_BENCH_TAG"
BEACON_VARIABLE = "BENCH_LOAD_BEACON"
RENDERER_VARIABLES = ("WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_DISABLE_DMABUF_RENDERER")
RENDERER_SETTINGS = {
    "default": {},
    "compositing-off": {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"},
    "dmabuf-off": {"WEBKIT_DISABLE_DMABUF_RENDERER": "1"},
}
PROGRAM_NAMES = ("ours", "floor", "minibrowser", "chromium")
LOAD_TIMEOUT_S = 30.0
EXIT_TIMEOUT_S = 5.0
SETTLE_S = 1.0  # lets the previous program's exit finish before the next start
GOALS = (  # (label, numerator, denominator, metric, goal)
    ("ours / floor, time", "ours", "floor", "time_ms", 1.05),
    ("ours / floor, PSS", "ours", "floor", "pss_mib", 1.05),
    ("ours / Chromium, time", "ours", "chromium", "time_ms", 0.85),
)


@dataclass
class Program:
    name: str
    argv: list
    webkit: bool
    page: str
    chromium_profile: bool = False
    runs: list = field(default_factory=list)
    failures: int = 0


@dataclass
class Run:
    time_ms: float
    pss_mib: float
    cpu_ms: float
    processes: int


# ------------------------------------------------------- loopback servers


class QuietHTTPServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # Every run ends its program with connections still open: no news.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


class LoopbackServer:
    """An HTTP server on 127.0.0.1, on a port of its own, in a thread of this script."""

    def __init__(self, handler):
        self.server = QuietHTTPServer(("127.0.0.1", 0), handler)
        self.origin = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class Beacon(LoopbackServer):
    """Stamps the arrival of /loaded."""

    def __init__(self):
        self.arrived = threading.Event()
        self.stamp_ns = 0
        beacon = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                if self.path.startswith("/loaded") and not beacon.arrived.is_set():
                    beacon.stamp_ns = time.monotonic_ns()
                    beacon.arrived.set()
                self.send_response(204)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.end_headers()

            def log_message(self, *_):
                pass

        super().__init__(Handler)
        self.url = f"{self.origin}/loaded"

    def reset(self):
        self.arrived.clear()
        self.stamp_ns = 0


def media_type(key):
    return next((t for extension, t in MEDIA_TYPES.items() if key.endswith(extension)), "application/octet-stream")


class InterfaceServer(LoopbackServer):
    """The exported files from memory, for the peers that cannot take our scheme.
    A path is the file of that key, else the page of that name, as the host
    answers; every answer is no-store, so no run starts from a cache."""

    def __init__(self, files):
        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"  # connections stay open, as a browser expects of a server

            def do_GET(self):
                path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
                key = next((k for k in (path, path + ".html") if k in files), None)
                body = files[key] if key else b"not in the export"
                self.send_response(200 if key else 404)
                self.send_header("Content-Type", media_type(key) if key else "text/plain")
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *_):
                pass

        super().__init__(Handler)
        self.url = f"{self.origin}{FIRST_PAGE}"


# ------------------------------------------------------------- the export


def read_export():
    """Every exported file under its key ("/splash.html"), read once."""
    return {"/" + path.relative_to(EXPORT_DIR).as_posix(): path.read_bytes()
            for path in sorted(EXPORT_DIR.rglob("*")) if path.is_file()}


def embedded_entries(build, target):
    manifest = build / target / "manifest.json"
    try:
        return json.loads(manifest.read_text())["files"]["entries"]
    except (OSError, ValueError, KeyError) as error:
        sys.exit(f"cannot read {manifest} ({error}): build the project first (see bench/README.md)")


def check_same_export(build, files):
    """ours and the floor embed one table, and the HTTP peers get the files it was made from."""
    ours = embedded_entries(build, "host/zelk_host_assets")
    floor = embedded_entries(build, "bench/startup/bare_webkit_assets")
    if ours != floor:
        sys.exit(f"the host and bare_webkit embed different exports: rebuild {build}")
    if {e["key"]: e["size"] for e in ours} != {key: len(data) for key, data in files.items()}:
        sys.exit(f"{EXPORT_DIR} is not the export embedded in {build}: rebuild it")


# ---------------------------------------------------------- the process tree


def tagged_pids(tag):
    needle = f"{TAG_VARIABLE}={tag}".encode() + b"\0"
    found = set()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as environ:
                if needle in environ.read():
                    found.add(int(entry))
        except OSError:
            pass
    return found


def process_tree(pid, tag):
    return descendants(pid) | tagged_pids(tag)


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as rollup:
            for line in rollup:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def cpu_ms(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) * 1000.0 / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return 0.0


def end_tree(process, tag):
    """SIGTERM to the program, then to whatever of its tree is left; waits."""
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(EXIT_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            pass
    deadline = time.monotonic() + EXIT_TIMEOUT_S
    sent = set()
    while True:
        left = tagged_pids(tag) | (descendants(process.pid) if process.poll() is None else set())
        if not left:
            break
        forced = time.monotonic() > deadline
        for pid in left:
            if forced or pid not in sent:
                try:
                    os.kill(pid, signal.SIGKILL if forced else signal.SIGTERM)
                except OSError:
                    pass
                sent.add(pid)
        if forced and time.monotonic() > deadline + EXIT_TIMEOUT_S:
            raise RuntimeError(f"processes {sorted(left)} of run {tag} would not end")
        time.sleep(0.05)
    if process.poll() is None:
        process.kill()
    process.wait()


# ----------------------------------------------------------------- one run


def run_once(program, beacon, base_env, tag, work, log):
    env = dict(base_env)
    env[TAG_VARIABLE] = tag
    argv = list(program.argv)
    profile = None
    if program.chromium_profile:
        profile = Path(tempfile.mkdtemp(prefix="chromium-", dir=work))
        argv.insert(1, f"--user-data-dir={profile}")
    beacon.reset()
    started_ns = time.monotonic_ns()
    process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                               start_new_session=True)
    try:
        if not beacon.arrived.wait(LOAD_TIMEOUT_S):
            return None
        tree = process_tree(process.pid, tag)
        pss = sum(pss_kib(pid) for pid in tree)
        cpu = sum(cpu_ms(pid) for pid in tree)
        return Run(time_ms=(beacon.stamp_ns - started_ns) / 1e6, pss_mib=pss / 1024.0, cpu_ms=cpu,
                   processes=len(tree))
    finally:
        end_tree(process, tag)
        if profile is not None:
            shutil.rmtree(profile, ignore_errors=True)
        time.sleep(SETTLE_S)


# ---------------------------------------------------------------- programs


def with_beacon(files, beacon_url):
    """The files with the load handler inline in the first page, for Chromium."""
    beacon_script = (f"<script>addEventListener('load', () => {{ fetch('{beacon_url}', "
                     "{mode: 'no-cors', cache: 'no-store'}); }, {once: true});</script>").encode()
    page = files[PAGE_FILE]
    if b"</head>" not in page:
        sys.exit(f"{EXPORT_DIR / PAGE_FILE.lstrip('/')} has no </head> to take the load handler")
    return dict(files, **{PAGE_FILE: page.replace(b"</head>", beacon_script + b"</head>", 1)})


def make_programs(build, minibrowser_url, chromium_url):
    programs = [
        Program("ours", [str(build / "host" / "zelk-trelvo")], True, "kiln://localhost/splash, embedded table"),
        Program("floor", [str(build / "bench" / "startup" / "bare_webkit")], True,
                "bare://localhost/splash, same table"),
        Program("minibrowser", [str(MINIBROWSER), minibrowser_url], True, f"{minibrowser_url}, HTTP"),
    ]
    if Path(CHROMIUM).exists():
        programs.append(Program(
            "chromium",
            [CHROMIUM, f"--app={chromium_url}", "--no-sandbox", "--disable-gpu", "--disable-quic",
             "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--window-size=1200,650"],
            False, f"{chromium_url}, HTTP, inline handler", chromium_profile=True))
    return programs


def program_env(program, shim, renderer, beacon_url):
    env = {k: v for k, v in os.environ.items() if k not in RENDERER_VARIABLES}
    if program.webkit:
        env.update(RENDERER_SETTINGS[renderer])
        env["LD_PRELOAD"] = str(shim)
        env[BEACON_VARIABLE] = beacon_url
    return env


# ------------------------------------------------------------------ report


def median(values):
    return statistics.median(values) if values else float("nan")


def paired_ratios(programs, numerator, denominator, metric):
    by_name = {p.name: p for p in programs}
    if numerator not in by_name or denominator not in by_name:
        return []
    pairs = zip(by_name[numerator].runs, by_name[denominator].runs)
    return [getattr(a, metric) / getattr(b, metric) for a, b in pairs if a and b]


NOTES = (
    "load event: the WebKit peers by a user script from load_beacon.so, Chromium by the same handler inline",
    "pages: every peer shows the same exported files; ours and the floor decode each file per request from the",
    "  same Brotli table on the main thread; ours also writes the page's policy (hashes, header), the floor none",
    "transport differs: MiniBrowser and Chromium fetch over loopback HTTP from this script (its work is in no",
    "  peer's PSS or CPU); ours and the floor answer a custom scheme inside the program",
)


def report(programs, args, renderer, versions):
    print()
    print(f"Start-up to the first page's load event; medians of {args.runs} interleaved runs "
          f"after {args.warmup} warm-up round(s)")
    print(f"display: Xvfb {os.environ.get('DISPLAY')} 1280x800x24, one dbus-run-session, HOME in a work folder")
    print(f"renderer setting: {renderer}")
    for line in versions:
        print(line)
    print()
    header = f"{'program':<12} {'time ms':>8} {'PSS MiB':>8} {'CPU ms':>7} {'procs':>5} {'ok':>5}  first page"
    print(header)
    print("-" * len(header))
    for p in programs:
        ok = [r for r in p.runs if r]
        print(f"{p.name:<12} {median([r.time_ms for r in ok]):8.0f} {median([r.pss_mib for r in ok]):8.1f} "
              f"{median([r.cpu_ms for r in ok]):7.0f} {median([r.processes for r in ok]):5.0f} "
              f"{len(ok):>2}/{len(p.runs):<2}  {p.page}")
    print()
    for line in NOTES:
        print(line)
    print()
    print("paired ratios (median over rounds of ours_i / peer_i)")
    for label, numerator, denominator, metric, goal in GOALS:
        ratios = paired_ratios(programs, numerator, denominator, metric)
        if not ratios:
            print(f"  {label:<24} n/a    goal <= {goal:.2f}  (peer not run)")
            continue
        value = median(ratios)
        verdict = "PASS" if value <= goal else "MISS"
        print(f"  {label:<24} {value:5.3f}  goal <= {goal:.2f}  {verdict}   "
              f"(range {min(ratios):.3f}-{max(ratios):.3f})")
    if args.raw:
        print()
        for p in programs:
            cells = [f"{r.time_ms:.0f}ms/{r.pss_mib:.0f}MiB" if r else "fail" for r in p.runs]
            print(f"{p.name:<12} " + " ".join(cells))


def versions_text(with_chromium):
    lines = []
    try:
        webkit = subprocess.run(["pkg-config", "--modversion", "webkit2gtk-4.1"], capture_output=True,
                                text=True).stdout.strip()
        lines.append(f"WebKitGTK {webkit or 'unknown'}")
    except OSError:
        pass
    if with_chromium and Path(CHROMIUM).exists():
        lines.append(subprocess.run([CHROMIUM, "--version"], capture_output=True, text=True).stdout.strip())
    elif with_chromium:
        lines.append("chromium: not installed, peer skipped (apt-get install chromium)")
    return lines


def renderer_text(setting):
    variables = RENDERER_SETTINGS[setting]
    if not variables:
        return f"{setting} ({' and '.join(RENDERER_VARIABLES)} unset)"
    return f"{setting} (" + ", ".join(f"{k}={v}" for k, v in variables.items()) + " for the WebKit peers)"


# -------------------------------------------------------------- the driver


def benchmark(args, work):
    build = args.build.resolve()
    shim = build / "bench" / "startup" / "load_beacon.so"
    for needed in (build / "host" / "zelk-trelvo", build / "bench" / "startup" / "bare_webkit", shim, MINIBROWSER):
        if not needed.exists():
            sys.exit(f"missing {needed}: build the project first (see bench/README.md)")
    files = read_export()
    check_same_export(build, files)
    beacon = Beacon()
    plain_pages = InterfaceServer(files)
    pages_with_beacon = InterfaceServer(with_beacon(files, beacon.url))
    servers = (beacon, plain_pages, pages_with_beacon)
    programs = [p for p in make_programs(build, plain_pages.url, pages_with_beacon.url) if p.name in args.programs]
    versions = versions_text("chromium" in args.programs)
    envs = {p.name: program_env(p, shim, args.renderer_setting, beacon.url) for p in programs}
    logs = work / "logs"
    logs.mkdir()
    sequence = 0
    try:
        for round_index in range(args.warmup + args.runs):
            measured = round_index >= args.warmup
            times = []
            for p in programs:
                sequence += 1
                tag = f"{os.getpid()}-{sequence}"
                with open(logs / f"{sequence:03d}-{p.name}.log", "wb") as log:
                    result = run_once(p, beacon, envs[p.name], tag, work, log)
                if result is None:
                    p.failures += 1
                    print(f"{p.name}: no load event within {LOAD_TIMEOUT_S:.0f} s "
                          f"(log: {logs / f'{sequence:03d}-{p.name}.log'})", file=sys.stderr)
                if measured:
                    p.runs.append(result)
                times.append(f"{p.name} {result.time_ms:.0f} ms" if result else f"{p.name} failed")
            label = "warm-up" if not measured else f"run {round_index - args.warmup + 1}/{args.runs}"
            print(f"{label}: " + "  ".join(times), file=sys.stderr)
    finally:
        for server in servers:
            server.close()
    report(programs, args, renderer_text(args.renderer_setting), versions)
    return 0 if all(p.failures == 0 for p in programs) else 1


def main():
    parser = session.option_parser(__doc__, REPO / "build")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--warmup", type=int, default=1)
    parser.add_argument("--renderer-setting", choices=sorted(RENDERER_SETTINGS), default="default")
    parser.add_argument("--programs", default=",".join(PROGRAM_NAMES))
    args = parser.parse_args()
    if args.runs < 1 or args.warmup < 0:
        parser.error("--runs must be at least 1 and --warmup at least 0")
    args.programs = args.programs.split(",")
    if unknown := set(args.programs) - set(PROGRAM_NAMES):
        parser.error(f"unknown program(s) {', '.join(sorted(unknown))}; choose from {', '.join(PROGRAM_NAMES)}")
    return session.run_benchmark(args, __file__, "zt-startup-bench-", DISPLAYS, benchmark)


if __name__ == "__main__":
    sys.exit(main())
