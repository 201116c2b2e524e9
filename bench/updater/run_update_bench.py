#!/usr/bin/env python3
"""Update download: the updater's path against curl, on one loopback HTTPS server.

A random file (100 MB by default) is signed with minisign (prehashed, the
fixture test key) and served from memory by a ThreadingHTTPServer with a
certificate authority made for the run. Each round runs, in alternating order:

- ours:  build/bench/updater/update_download_bench <manifest> <key>: the
         updater's download (libcurl, a temporary file without a name,
         progress messages, BLAKE2b as it streams) and the signature check;
- floor: curl -o <file> from the same server, no check.

Both write into the same temporary folder and are timed from process start to
end. Prints medians and the paired ratio ours/floor against the goal 1.2.

    python3 bench/updater/run_update_bench.py [--runs 7] [--size-mb 100] [--build build]
"""

import argparse
import json
import os
import pathlib
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from update_server import UpdateServer, make_authority, sign  # noqa: E402

KEYS = ROOT / "tests" / "fixtures" / "updater"
GOAL = 1.2


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def timed(command, env):
    start = time.monotonic()
    result = subprocess.run(command, env=env, capture_output=True, text=True, timeout=300)
    elapsed = time.monotonic() - start
    if result.returncode != 0:
        raise SystemExit(f"{command[0]} failed ({result.returncode}): {result.stderr.strip()}")
    return elapsed, result.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--size-mb", type=int, default=100)
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("--raw", action="store_true", help="print every run")
    options = parser.parse_args()

    program = pathlib.Path(options.build) / "bench" / "updater" / "update_download_bench"
    if not os.access(program, os.X_OK):
        raise SystemExit(f"build {program} first")
    work = pathlib.Path(tempfile.mkdtemp(prefix="zt-update-bench-"))
    try:
        ca, cert, key = make_authority(work)
        update = work / "update.bin"
        update.write_bytes(os.urandom(options.size_mb * 1000 * 1000))
        data = update.read_bytes()
        port = free_port()
        server = UpdateServer(port, cert, key)
        manifest = work / "manifest.json"
        manifest.write_text(json.dumps({"version": "2.5.2", "url": server.url("/update.bin"),
                                        "signature": sign(KEYS, "test.key", update)}))
        pubkey = (KEYS / "test.pub.base64").read_text().strip()
        downloads = work / "downloads"
        downloads.mkdir()
        env = dict(os.environ, SSL_CERT_FILE=str(ca), TMPDIR=str(downloads))

        def serve(handler):
            handler.send_response(200)
            handler.send_header("Content-Length", str(len(data)))
            handler.send_header("Content-Type", "application/octet-stream")
            handler.end_headers()
            view = memoryview(data)
            for at in range(0, len(data), 1 << 20):
                handler.wfile.write(view[at:at + (1 << 20)])

        server.start({"/update.bin": serve})
        runners = {
            "ours": lambda: timed([str(program), str(manifest), pubkey], env),
            "floor": lambda: timed(["curl", "-sS", "--fail", "--cacert", str(ca), "-o",
                                    str(downloads / "curl.out"), server.url("/update.bin")], env),
        }
        times = {"ours": [], "floor": []}
        for round_number in range(options.runs + 1):  # the first round warms up
            order = ["ours", "floor"] if round_number % 2 else ["floor", "ours"]
            for name in order:
                elapsed, out = runners[name]()
                (downloads / "curl.out").unlink(missing_ok=True)
                if round_number == 0:
                    continue
                times[name].append(elapsed)
                if options.raw:
                    print(f"round {round_number} {name}: {elapsed * 1000:.0f} ms {out.strip()}")
        server.stop()

        size = len(data) / 1e6
        print(f"{size:.0f} MB over loopback HTTPS, {options.runs} rounds")
        for name in ("ours", "floor"):
            median = statistics.median(times[name])
            print(f"  {name:5}: median {median * 1000:7.0f} ms  ({size / median:6.0f} MB/s)")
        ratios = [o / f for o, f in zip(times["ours"], times["floor"])]
        ratio = statistics.median(ratios)
        print(f"  ours/floor: {ratio:.2f} (goal <= {GOAL}) {'PASS' if ratio <= GOAL else 'MISS'}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
