"""A maintenance run of an installed product whose install log is missing or damaged says so and
changes nothing."""
import subprocess

import pytest

import snapshot
from kyproject import Project

SETUP = "C:\\pkg\\setup.exe"
KEY = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KypackHello"
FOLDER = "C:\\InstLogTest"


@pytest.fixture(scope="module")
def setup(prefix, tmp_path_factory):
    project = Project(tmp_path_factory.mktemp("p") / "hello")
    out = project.build(tmp_path_factory.mktemp("o"))
    for f in out.iterdir():
        prefix.install_file(f, "C:\\pkg\\" + f.name)
    return prefix


def reg(prefix, *args):
    subprocess.run(["wine", "reg", *args, "/f"], env=prefix.env, check=True, capture_output=True)


GARBAGE = b"\x00\x01\xfe garbage without sections \xff" * 40


@pytest.mark.parametrize("args,content", [(["/u"], None), (["/c"], GARBAGE), (["/s", "/u"], GARBAGE)],
                         ids=["missing-uninstall", "damaged-modify", "damaged-silent-uninstall"])
def test_a_missing_or_damaged_log_is_reported_and_nothing_changes(setup, args, content):
    for value, data in (("DisplayVersion", "1.0"), ("InstallLocation", FOLDER), ("DisplayName", "Hello")):
        reg(setup, "add", KEY, "/v", value, "/d", data)
    folder = setup.host(FOLDER)
    folder.mkdir(exist_ok=True)
    log = folder / "install.log"
    if content is None:
        log.unlink(missing_ok=True)
    else:
        log.write_bytes(content)
    try:
        before = snapshot.take(setup)
        r = setup.run(SETUP, args)
        assert r.exit_code == -1
        expected = [("Hello", f'The installation log "{FOLDER}\\install.log" is missing or damaged.\r'
                              "The installed product cannot be changed or removed; nothing was changed.", "error")]
        assert [(b.caption, b.text, b.icon) for b in r.boxes] == expected
        snapshot.assert_same(before, snapshot.take(setup))
    finally:
        reg(setup, "delete", KEY)
        log.unlink(missing_ok=True)
