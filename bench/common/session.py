"""A private desktop session for the benchmark drivers.

Each driver runs its programs on an Xvfb display of its own, with HOME and the
XDG folders in a temporary work folder, so no run sees the user's settings or
another driver's display. Python 3's standard library only.
"""

import argparse
import contextlib
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SCREEN = "1280x800x24"
START_TIMEOUT_S = 10


def in_use(number):
    return Path(f"/tmp/.X{number}-lock").exists() or Path(f"/tmp/.X11-unix/X{number}").exists()


def start_xvfb(displays, screen=SCREEN):
    """Starts Xvfb on the first number in `displays` it can take; returns (process, number)."""
    for number in displays:
        if in_use(number):
            continue
        xvfb = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", screen, "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + START_TIMEOUT_S
        while time.monotonic() < deadline and xvfb.poll() is None:
            if Path(f"/tmp/.X11-unix/X{number}").exists():
                return xvfb, number
            time.sleep(0.05)
        if xvfb.poll() is None:
            xvfb.terminate()
        xvfb.wait()
    sys.exit(f"no X display could be started on :{displays[0]} to :{displays[-1]}")


@contextlib.contextmanager
def private_display(prefix, displays, keep, screen=SCREEN):
    """Yields (work folder, environment) for programs on a fresh display; removes both afterwards."""
    for tool in ("Xvfb", "dbus-run-session"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is needed (scripts/setup.sh installs it)")
    work = Path(tempfile.mkdtemp(prefix=prefix))
    home = work / "home"
    home.mkdir()
    xvfb, number = start_xvfb(displays, screen)
    # A runtime folder of its own too: the program keeps one instance per runtime folder.
    runtime = work / "runtime"
    runtime.mkdir(mode=0o700)
    env = dict(os.environ, DISPLAY=f":{number}", HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
               XDG_CACHE_HOME=str(home / ".cache"), XDG_DATA_HOME=str(home / ".local" / "share"),
               XDG_RUNTIME_DIR=str(runtime))
    for variable in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
        env.pop(variable, None)
    print(f"Xvfb :{number}, work folder {work}", file=sys.stderr)
    try:
        yield work, env
    finally:
        xvfb.terminate()
        xvfb.wait()
        if keep:
            print(f"kept {work}", file=sys.stderr)
        else:
            shutil.rmtree(work, ignore_errors=True)


def option_parser(doc, default_build):
    """A parser from a driver's docstring with the options every driver has: --build, --raw, --keep."""
    summary, details = doc.split("\n\n", 1)
    parser = argparse.ArgumentParser(description=summary, epilog=details,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", type=Path, default=default_build)
    parser.add_argument("--raw", action="store_true")
    parser.add_argument("--keep", action="store_true")
    add_inner_options(parser)
    return parser


def run_benchmark(args, script, prefix, displays, benchmark):
    """Runs benchmark(args, work folder) inside a private session, first starting that session."""
    if args.inner is None:
        return run_inside_session(script, prefix, displays, args.keep)
    use_outputs(args.output_fds)
    return benchmark(args, args.inner)


def add_inner_options(parser):
    """The options by which run_inside_session hands the work folder and outputs to the script."""
    parser.add_argument("--inner", type=Path, help=argparse.SUPPRESS)
    parser.add_argument("--output-fds", help=argparse.SUPPRESS)


def run_inside_session(script, prefix, displays, keep):
    """Runs `script` again with its own arguments under one dbus-run-session on a private display."""
    with private_display(prefix, displays, keep) as (work, env):
        # The session's services chatter on the output they inherit: that goes to
        # a log, and the benchmark writes to copies of our own stdout and stderr.
        outputs = (os.dup(1), os.dup(2))
        try:
            with open(work / "session.log", "wb") as session_log:
                inner = subprocess.run(["dbus-run-session", "--", sys.executable, script, "--inner", str(work),
                                        "--output-fds", f"{outputs[0]},{outputs[1]}", *sys.argv[1:]],
                                       env=env, stdout=session_log, stderr=session_log, pass_fds=outputs)
            return inner.returncode
        except KeyboardInterrupt:
            return 130
        finally:
            for fd in outputs:
                os.close(fd)


def use_outputs(output_fds):
    """Inside the session: writes to the outputs run_inside_session passed down."""
    out, err = (int(fd) for fd in output_fds.split(","))
    sys.stdout = os.fdopen(out, "w", buffering=1)
    sys.stderr = os.fdopen(err, "w", buffering=1)
