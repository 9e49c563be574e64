"""The start of a resumed run: a damaged or missing state file is refused, and only what the
engine owns is removed (the working folder of the suspended run, the copy made for the resume)."""
import shutil

import pytest

import snapshot
from winehost import WIN32_BIN, wait_for

SETUP = "C:\\pkg\\setup.exe"
STATE = {
    "MainDB": "<kyproject installstate=\"isRunAppBeforeInstall\"><packages><package filename=\"setup\" main=\"1\"/>"
              "</packages></kyproject>\r\n",
    "InstallActions": "<installactions/>\r\n",
    "UninstallData": "<uninstalldata/>\r\n",
    "RemoveFeatList": "<featureslist/>\r\n",
}
# One state file changed per case: None removes it.
DAMAGE = [
    ("main database missing", "MainDB", None),
    ("main database without its package", "MainDB", "<kyproject installstate=\"isRunAppBeforeInstall\"/>"),
    ("main database cut off", "MainDB", "<kyproject version=\"1\"><variables><variable name=\"a\""),
    ("install actions under another root", "InstallActions", "<uninstalldata/>"),
    ("feature list missing", "RemoveFeatList", None),
    ("uninstall data empty", "UninstallData", ""),
]


@pytest.fixture(scope="module")
def setup(prefix):
    prefix.install_file(WIN32_BIN / "setup.exe", SETUP)
    return prefix


def saved_run(prefix, name, damage):
    folder = prefix.temp / name
    folder.mkdir(parents=True)
    (folder / "Resume.exe").write_bytes((WIN32_BIN / "setup.exe").read_bytes())
    file, content = damage
    for state, text in STATE.items():
        if state == file and content is None:
            continue
        (folder / state).write_text(content if state == file else text)
    return folder


def win_temp(prefix, name):
    return "C:\\users\\" + prefix.user + "\\Temp\\" + name


@pytest.mark.parametrize("what,file,content", DAMAGE, ids=[d[0] for d in DAMAGE])
def test_a_damaged_state_is_refused_and_the_copy_and_folder_go(setup, what, file, content):
    before = snapshot.take(setup)
    folder = saved_run(setup, "RSM00001", (file, content))
    copy = setup.temp / "ky0A1B2C.exe"
    shutil.copy2(WIN32_BIN / "setup.exe", copy)
    r = setup.run(win_temp(setup, copy.name), ["/resume:\"" + win_temp(setup, folder.name) + "\"",
                                                "/exename:\"" + SETUP + "\""])
    assert r.exit_code == -1
    assert [(b.caption, b.text, b.icon) for b in r.boxes] == [("Error", "Cannot resume installation.", "error")]
    assert not folder.exists()
    assert wait_for(lambda: not copy.exists()), "the resume copy did not delete itself"
    # Nothing else changed: no registration, no copy, no batch left behind.
    assert wait_for(lambda: not snapshot.differences(before, snapshot.take(setup)), timeout=10), \
        snapshot.differences(before, snapshot.take(setup))


def test_a_program_started_from_elsewhere_stays(setup):
    folder = saved_run(setup, "RSM00002", ("MainDB", None))
    r = setup.run(SETUP, ["/resume:" + win_temp(setup, folder.name)])
    assert r.exit_code == -1
    assert [b.text for b in r.boxes] == ["Cannot resume installation."]
    assert not folder.exists()  # it held state files: the suspended run's own folder
    assert setup.host(SETUP).exists()


def test_the_same_state_undamaged_is_taken_up(setup):
    """The control of the cases above: the saved run they damage is itself readable."""
    folder = saved_run(setup, "RSM00003", (None, None))
    copy = setup.temp / "ky0A1B2D.exe"
    shutil.copy2(WIN32_BIN / "setup.exe", copy)
    r = setup.run(win_temp(setup, copy.name), ["/resume:\"" + win_temp(setup, folder.name) + "\"",
                                                "/exename:\"" + SETUP + "\""])
    assert "Cannot resume installation." not in [b.text for b in r.boxes]
    assert r.exit_code is not None
    assert wait_for(lambda: not copy.exists()), "the resume copy did not delete itself"
    assert not folder.exists()
