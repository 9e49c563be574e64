import shutil
import tempfile
import time

import pytest

from winehost import BUILD, WinePrefix, Xvfb, template

# Harness timings from every worker process, printed by the controlling process at the end.
TIMINGS = BUILD / "e2e-timings.txt"


def _record(what, seconds):
    with open(TIMINGS, "a") as f:
        f.write(f"{what}: {seconds:.1f} s\n")


def pytest_sessionstart(session):
    if not hasattr(session.config, "workerinput"):
        TIMINGS.unlink(missing_ok=True)


@pytest.fixture(scope="session")
def display():
    x = Xvfb()
    yield x.display
    x.stop()


@pytest.fixture(scope="session")
def templates():
    started = time.monotonic()
    for flavour in ("win32", "win64"):
        template(flavour)
    _record("templates ready", time.monotonic() - started)


def _prefix(request, display, templates, flavour):
    scratch = tempfile.mkdtemp(prefix="ky-e2e-")
    p = WinePrefix(flavour, display, scratch)
    _record(f"{request.module.__name__} {flavour} prefix", p.setup_seconds)
    yield p
    p.close()
    shutil.rmtree(scratch, ignore_errors=True)


@pytest.fixture(scope="module")
def prefix(request, display, templates):
    """A fresh 32-bit Wine prefix for the test module."""
    yield from _prefix(request, display, templates, "win32")


@pytest.fixture(scope="module")
def prefix64(request, display, templates):
    """A fresh 64-bit Wine prefix (the runtime runs under WOW64) for the test module."""
    yield from _prefix(request, display, templates, "win64")


def pytest_terminal_summary(terminalreporter):
    if TIMINGS.exists():
        terminalreporter.write_sep("-", "wine harness timings")
        for line in sorted(set(TIMINGS.read_text().splitlines())):
            terminalreporter.write_line(line)
