"""Start-up benchmark: a setup built from examples/hello with the scripted plug-in, from the
process start to its first plug-in event (EV_LOAD) and to EV_SHOWDIALOGS, the same started
silently ("/s": no pre-setup window, no pause after the preparation), and a silent run that
ends at once (a launch condition that fails, with an empty message: no box), beside the time
Wine needs to start and end an empty program of the same size (the floor), in the same run.
Then the timeline of one more silent start, read from Wine's trace of its file and library
activity: where the time to the first plug-in event goes.

The prefix's X11 driver does not manage windows (Managed=N): without a window manager, Wine
would otherwise wait 2 s for the pre-setup window of the run that is not silent to be hidden.

    /usr/bin/python3 bench/driver/startup_bench.py [runs]
"""
import re
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from kyproject import Project  # noqa: E402
from winehost import WIN32_BIN, WinePrefix, Xvfb  # noqa: E402

LOG = "C:\\bench\\events.log"
# Vetoing the dialogs ends the run right after EV_SHOWDIALOGS.
WIZARD = f'<log file="{LOG}"/><on event="EV_SHOWDIALOGS" p0="0" answer="1"/>'
TRACE_CHANNELS = "+timestamp,+pid,+loaddll,+file"


def timed_run(prefix, program, args=(), log=None):
    """Seconds to EV_LOAD and to EV_SHOWDIALOGS (when log is given) and to the process end."""
    marks = {}
    start = time.monotonic()
    done = threading.Event()

    def watch():
        while not done.is_set():
            if log is not None and log.exists():
                text = log.read_text(errors="replace")
                for name in ("EV_LOAD", "EV_SHOWDIALOGS"):
                    if name not in marks and f"name={name} " in text:
                        marks[name] = time.monotonic() - start
            time.sleep(0.002)

    t = threading.Thread(target=watch)
    t.start()
    prefix.run(program, args)
    marks["end"] = time.monotonic() - start
    done.set()
    t.join()
    return marks


def imported_dlls(image):
    """Lower-case names of the DLLs a PE image imports at load time."""
    d = image
    pe = struct.unpack_from("<I", d, 0x3C)[0]
    count = struct.unpack_from("<H", d, pe + 6)[0]
    opt_size = struct.unpack_from("<H", d, pe + 20)[0]
    magic = struct.unpack_from("<H", d, pe + 24)[0]
    dirs = pe + 24 + (96 if magic == 0x10B else 112)
    rva = struct.unpack_from("<I", d, dirs + 8)[0]
    sections = []
    at = pe + 24 + opt_size
    for i in range(count):
        vsize, vaddr, rsize, rptr = struct.unpack_from("<IIII", d, at + 40 * i + 8)
        sections.append((vaddr, max(vsize, rsize), rptr))

    def offset(r):
        for vaddr, size, rptr in sections:
            if vaddr <= r < vaddr + size:
                return r - vaddr + rptr
        raise ValueError(hex(r))

    names = set()
    if not rva:
        return names
    p = offset(rva)
    while True:
        name_rva = struct.unpack_from("<I", d, p + 12)[0]
        if not name_rva:
            break
        o = offset(name_rva)
        names.add(d[o:d.index(b"\0", o)].decode("ascii").lower())
        p += 20
    return names


LINE = re.compile(r"^(?P<t>\d+\.\d+):(?P<pid>[0-9a-f]+):(?P<tid>[0-9a-f]+):(?P<cls>\w+):(?P<ch>\w+):(?P<rest>.*)$")
PATH = re.compile(r'L"(?P<path>[^"]*)"')


def timeline(trace, setup_name, imports, event_log):
    """[(milestone, seconds since the process start)] read from a Wine trace of one start."""
    events = []  # (t, kind, path, text)
    pid = None
    for raw in trace.splitlines():
        m = LINE.match(raw)
        if not m:
            continue
        rest = m.group("rest")
        p = PATH.search(rest)
        path = p.group("path").replace("\\\\", "\\") if p else ""
        if pid is None:
            if "build_module Loaded" in rest and path.lower().endswith(setup_name.lower()):
                pid = m.group("pid")
            else:
                continue
        if m.group("pid") != pid:
            continue
        events.append((float(m.group("t")), m.group("ch"), rest, path))
    if not events:
        return []
    t0 = events[0][0]
    lower = lambda s: s.lower()  # noqa: E731
    marks = [("process start (setup.exe mapped)", t0)]

    def first(pred, after):
        return next((t for t, ch, rest, path in events if t >= after and pred(ch, rest, lower(path))), None)

    def last(pred, before=float("inf")):
        ts = [t for t, ch, rest, path in events if t <= before and pred(ch, rest, lower(path))]
        return ts[-1] if ts else None

    is_load = lambda ch, rest: ch == "loaddll" and "build_module Loaded" in rest  # noqa: E731
    folder_at = first(lambda ch, rest, path: rest.startswith("CreateDirectoryW"), t0)
    imports_at = last(lambda ch, rest, path: is_load(ch, rest) and path.rsplit("\\", 1)[-1] in imports,
                      folder_at or float("inf"))
    marks.append(("imports loaded", imports_at))
    marks.append(("working folder created", folder_at))
    helpers = ("\\unpack.dll", "\\resume.exe", "\\comregc.exe")
    writes = lambda path: path.endswith(helpers)  # noqa: E731
    helper_at = last(lambda ch, rest, path: rest.startswith("CreateFileW") and "GENERIC_WRITE" in rest and writes(path))
    marks.append(("helpers extracted", helper_at))
    # The extractor opens the package with sequential scan: the preparation starts.
    prep_at = first(lambda ch, rest, path: rest.startswith("CreateFileW") and path.endswith("\\" + setup_name.lower())
                    and "attributes 0x8000000" in rest, helper_at or t0)
    marks.append(("package found and checked, preparation starts", prep_at))
    db_at = first(lambda ch, rest, path: rest.startswith("CreateFileW") and path.endswith("\\maindb")
                  and "GENERIC_READ" in rest, prep_at or t0)
    prep_end = last(lambda ch, rest, path: rest.startswith("CreateFileW") and "GENERIC_WRITE" in rest
                    and "\\temp\\" in path, db_at or float("inf"))
    marks.append(("preparation written", prep_end))
    marks.append(("databases read", db_at))
    plugin_at = first(lambda ch, rest, path: is_load(ch, rest) and "\\plugins\\" in path, db_at or t0)
    marks.append(("plug-ins loaded", plugin_at))
    event_at = first(lambda ch, rest, path: rest.startswith("CreateFileW") and path == event_log.lower(), plugin_at or t0)
    marks.append(("first plug-in event", event_at))
    marks.append(("last trace line (process end)", events[-1][0]))
    return [(name, None if t is None else t - t0) for name, t in marks]


def traced_start(prefix, program, out, args=()):
    env = dict(prefix.env, WINEDEBUG=TRACE_CHANNELS)
    with open(out, "w") as err:
        subprocess.run(["wine", program, *args], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=err, timeout=120)
    return Path(out).read_text(errors="replace")


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    scratch = Path(tempfile.mkdtemp(prefix="ky-bench-"))
    project = Project(scratch / "hello")
    project.add_scripted_plugin("wizard", WIZARD)
    runtime = ("--runtime", str(WIN32_BIN / "setup.exe"))  # the runtime of the build measured
    out = project.build(scratch / "out", *runtime)
    stop = Project(scratch / "stop")
    stop.add_launch_condition("0", "")
    stop_out = stop.build(scratch / "stop-out", *runtime)
    setup = (out / "setup.exe").read_bytes()
    empty = (WIN32_BIN / "emptyprog.exe").read_bytes()
    padded = empty + b"\0" * (len(setup) - len(empty))  # an overlay, as the package is

    x = Xvfb()
    prefix = WinePrefix("win32", x.display, scratch)
    try:
        for f in out.iterdir():
            prefix.install_file(f, "C:\\pkg\\" + f.name)
        for f in stop_out.iterdir():
            prefix.install_file(f, "C:\\stop\\" + f.name)
        target = prefix.host("C:\\pkg\\empty.exe")
        target.write_bytes(padded)
        (prefix.drive_c / "bench").mkdir()
        subprocess.run(["wine", "reg", "add", "HKCU\\Software\\Wine\\X11 Driver", "/v", "Managed", "/d", "N", "/f"],
                       env=prefix.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        log = prefix.host(LOG)
        floor, first, dialogs, quiet, stops = [], [], [], [], []
        for _ in range(runs):
            floor.append(timed_run(prefix, "C:\\pkg\\empty.exe")["end"])
            log.unlink(missing_ok=True)
            m = timed_run(prefix, "C:\\pkg\\setup.exe", log=log)
            first.append(m.get("EV_LOAD", float("nan")))
            dialogs.append(m.get("EV_SHOWDIALOGS", float("nan")))
            log.unlink(missing_ok=True)
            quiet.append(timed_run(prefix, "C:\\pkg\\setup.exe", ["/s"], log=log).get("EV_LOAD", float("nan")))
            stops.append(timed_run(prefix, "C:\\stop\\setup.exe", ["/s"])["end"])
        f, e, d, q, s = (statistics.median(v) for v in (floor, first, dialogs, quiet, stops))
        print(f"setup.exe {len(setup)} bytes, {runs} runs (medians, including the launcher's own start)")
        print(f"  empty program of the same size, start to end (floor): {f * 1000:8.1f} ms")
        print(f"  setup.exe, start to the first plug-in event (EV_LOAD): {e * 1000:8.1f} ms  ({e / f:.2f}x floor)")
        print(f"  setup.exe, start to EV_SHOWDIALOGS:                    {d * 1000:8.1f} ms  ({d / f:.2f}x floor)")
        print(f"  setup.exe /s, start to the first plug-in event:        {q * 1000:8.1f} ms  ({q / f:.2f}x floor)")
        print(f"  setup.exe /s, failing launch condition, start to end:  {s * 1000:8.1f} ms  ({s / f:.2f}x floor)")

        log.unlink(missing_ok=True)
        trace = traced_start(prefix, "C:\\pkg\\setup.exe", scratch / "trace.txt", ["/s"])
        marks = timeline(trace, "setup.exe", imported_dlls(setup), LOG)
        print(f"\ntimeline of one silent start, from Wine's trace ({TRACE_CHANNELS}; tracing slows it down):")
        previous = 0.0
        for name, t in marks:
            if t is None:
                print(f"  {name:48} {'-':>9}")
                continue
            print(f"  {name:48} {t * 1000:8.1f} ms  (+{(t - previous) * 1000:7.1f})")
            previous = t
    finally:
        prefix.close()
        x.stop()


if __name__ == "__main__":
    main()
