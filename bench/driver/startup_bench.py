"""Start-up benchmark: a setup built from examples/hello with the scripted plug-in, from the
process start to its first plug-in event (EV_LOAD) and to EV_SHOWDIALOGS, beside the time Wine
needs to start and end an empty program of the same size (the floor), in the same run.

    /usr/bin/python3 bench/driver/startup_bench.py [runs]
"""
import statistics
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from kyproject import Project  # noqa: E402
from winehost import WIN32_BIN, WinePrefix, Xvfb  # noqa: E402

LOG = "C:\\bench\\events.log"
# Vetoing the dialogs ends the run right after EV_SHOWDIALOGS.
WIZARD = f'<log file="{LOG}"/><on event="EV_SHOWDIALOGS" p0="0" answer="1"/>'


def timed_run(prefix, program, log=None):
    """Seconds to EV_LOAD and to EV_SHOWDIALOGS (when log is given) and to the process end."""
    marks = {}
    start = time.monotonic()

    import threading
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
    prefix.run(program)
    marks["end"] = time.monotonic() - start
    done.set()
    t.join()
    return marks


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    scratch = Path(tempfile.mkdtemp(prefix="ky-bench-"))
    project = Project(scratch / "hello")
    project.add_scripted_plugin("wizard", WIZARD)
    out = project.build(scratch / "out")
    setup = (out / "setup.exe").read_bytes()
    empty = (WIN32_BIN / "emptyprog.exe").read_bytes()
    padded = empty + b"\0" * (len(setup) - len(empty))  # an overlay, as the package is

    x = Xvfb()
    prefix = WinePrefix("win32", x.display, scratch)
    try:
        for f in out.iterdir():
            prefix.install_file(f, "C:\\pkg\\" + f.name)
        target = prefix.host("C:\\pkg\\empty.exe")
        target.write_bytes(padded)
        (prefix.drive_c / "bench").mkdir()
        log = prefix.host(LOG)
        floor, first, dialogs = [], [], []
        for _ in range(runs):
            floor.append(timed_run(prefix, "C:\\pkg\\empty.exe")["end"])
            log.unlink(missing_ok=True)
            m = timed_run(prefix, "C:\\pkg\\setup.exe", log)
            first.append(m.get("EV_LOAD", float("nan")))
            dialogs.append(m.get("EV_SHOWDIALOGS", float("nan")))
        f, e, d = statistics.median(floor), statistics.median(first), statistics.median(dialogs)
        print(f"setup.exe {len(setup)} bytes, {runs} runs (medians, including the launcher's own start)")
        print(f"  empty program of the same size, start to end (floor): {f * 1000:8.1f} ms")
        print(f"  setup.exe, start to the first plug-in event (EV_LOAD): {e * 1000:8.1f} ms  ({e / f:.2f}x floor)")
        print(f"  setup.exe, start to EV_SHOWDIALOGS:                    {d * 1000:8.1f} ms  ({d / f:.2f}x floor)")
    finally:
        prefix.close()
        x.stop()


if __name__ == "__main__":
    main()
