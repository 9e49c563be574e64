"""The prefix snapshot: a failed run leaves no difference, and every kind of change is seen."""
import subprocess

import pytest

import snapshot
from winehost import WIN32_BIN

SETUP = "C:\\pkg\\setup.exe"


@pytest.fixture(scope="module")
def setup(prefix):
    prefix.install_file(WIN32_BIN / "setup.exe", SETUP)
    return prefix


def reg(prefix, *args):
    subprocess.run(["wine", "reg", *args, "/f"], env=prefix.env, check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def test_a_failed_run_leaves_the_prefix_as_it_was(setup):
    before = snapshot.take(setup)
    r = setup.run(SETUP)
    assert r.exit_code == -1 and [b.caption for b in r.boxes] == ["Invalid package"]
    snapshot.assert_same(before, snapshot.take(setup))


CHANGES = [
    ("file added", lambda p: (p.drive_c / "SnapNew.txt").write_text("x"), "file added:   SnapNew.txt"),
    ("empty folder added", lambda p: (p.drive_c / "SnapDir").mkdir(), "file added:   SnapDir/"),
    ("file changed", lambda p: (p.drive_c / "pkg" / "setup.exe").write_bytes(b"MZ"), "file changed: pkg/setup.exe"),
    ("file removed", lambda p: (p.drive_c / "pkg" / "setup.exe").unlink(), "file removed: pkg/setup.exe"),
    ("key added", lambda p: reg(p, "add", "HKCU\\Software\\SnapTest\\Sub"),
     "key added:    HKEY_CURRENT_USER\\Software\\SnapTest\\Sub"),
    ("value added", lambda p: reg(p, "add", "HKLM\\Software\\Microsoft", "/v", "SnapValue", "/d", "1"),
     "value changed: HKEY_LOCAL_MACHINE\\Software\\Microsoft ['SnapValue'] None -> \"1\""),
    ("default value of the type changed",
     lambda p: reg(p, "add", "HKCU\\Software\\SnapTest", "/ve", "/t", "REG_DWORD", "/d", "1"),
     "value changed: HKEY_CURRENT_USER\\Software\\SnapTest [''] \"x\" -> dword:00000001"),
]


@pytest.mark.parametrize("what,change,expected", CHANGES, ids=[c[0] for c in CHANGES])
def test_every_kind_of_change_is_seen(setup, what, change, expected):
    setup.install_file(WIN32_BIN / "setup.exe", SETUP)
    reg(setup, "add", "HKCU\\Software\\SnapTest", "/ve", "/d", "x")
    before = snapshot.take(setup)
    change(setup)
    diff = snapshot.differences(before, snapshot.take(setup))
    reg(setup, "delete", "HKCU\\Software\\SnapTest")
    reg(setup, "add", "HKLM\\Software\\Microsoft", "/v", "SnapValue", "/d", "1")
    reg(setup, "delete", "HKLM\\Software\\Microsoft", "/v", "SnapValue")
    for path in ("SnapNew.txt",):
        (setup.drive_c / path).unlink(missing_ok=True)
    if (setup.drive_c / "SnapDir").exists():
        (setup.drive_c / "SnapDir").rmdir()
    assert any(line.startswith(expected) for line in diff), diff
    assert len(diff) == 1, diff


def test_ignore_patterns_leave_out_what_the_test_owns(setup):
    before = snapshot.take(setup)
    (setup.drive_c / "SnapOwned.txt").write_text("x")
    try:
        assert snapshot.differences(before, snapshot.take(setup), ignore=("snapowned.*",)) == []
    finally:
        (setup.drive_c / "SnapOwned.txt").unlink()
