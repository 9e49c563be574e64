import shutil
import tempfile
import time

import pytest

from winehost import WinePrefix, Xvfb, template

_timings = []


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
    _timings.append(("templates ready", time.monotonic() - started))


def _prefix(request, display, templates, flavour):
    scratch = tempfile.mkdtemp(prefix="ky-e2e-")
    p = WinePrefix(flavour, display, scratch)
    _timings.append((f"{request.module.__name__} {flavour} prefix", p.setup_seconds))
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
    if _timings:
        terminalreporter.write_sep("-", "wine harness timings")
        for what, seconds in _timings:
            terminalreporter.write_line(f"{what}: {seconds:.1f} s")
