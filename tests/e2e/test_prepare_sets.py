"""Preparation entries that span into a further cabinet of a set: a missing cabinet is asked
for (before the plug-ins are loaded the user is asked with a box; afterwards the plug-ins through
EV_GETPACKAGE), and a refusal ends the run with the prefix as it was."""
import os

import pytest

import installproject
import snapshot
from installproject import InstallProject

SETUP = "C:\\pkg\\setup.exe"
LOG = "C:\\test\\wizard.log"
# Incompressible preparation files much larger than a cabinet of the set.
BIG = 300000
CAB_SIZE = "100000"


def deploy(prefix, out):
    installproject.deploy(prefix, out, LOG)


def log_of(prefix):
    return installproject.log_of(prefix, LOG)


def work_folders(prefix):
    return sorted(p.name for p in prefix.temp.iterdir()) if prefix.temp.exists() else []


def spanning_project(tmp, app_id, package, rules=""):
    """One component in `package`, whose preparation folder holds a file three cabinets long."""
    p = InstallProject(tmp, app_id, f"C:\\Inst\\{app_id}")
    files = {"one.txt": b"one\r\n", "sub/two.bin": os.urandom(5000)}
    p.component("core", files, '<file id="all" src="*.*" dst="*.*"/>', package=package)
    presetup = p.src / "packages" / package / "presetup"
    presetup.mkdir(parents=True)
    (presetup / "big.bin").write_bytes(os.urandom(BIG))
    p.write()
    p.project.add_scripted_plugin("wizard", f'<log file="{LOG}"/>{rules}')
    return p


def installed(prefix, p):
    return all(prefix.host(f"{p.install_path}\\{rel}").read_bytes() == data for rel, data in p.files["core"].items())


@pytest.mark.parametrize("answer", ["ok", "cancel"])
def test_the_main_package_asks_the_user_for_a_missing_cabinet(prefix, tmp_path, answer):
    p = spanning_project(tmp_path, f"KyPrepMain{answer}", "setup")
    out = p.build("--cab-size", CAB_SIZE)
    deploy(prefix, out)
    assert (prefix.drive_c / "pkg" / "setup3.cab").exists()  # the preparation spans cabinets
    cab = prefix.drive_c / "pkg" / "setup2.cab"
    away = prefix.drive_c / "away"
    away.mkdir(exist_ok=True)
    cab.rename(away / cab.name)
    before = snapshot.take(prefix)

    if answer == "ok":
        # While the box is up the user puts the cabinet back; OK looks again.
        r = prefix.run(SETUP, timeout=120, while_box=("is missing", lambda box: (away / cab.name).rename(cab)))
        assert r.exit_code == 0, r.boxes
        assert installed(prefix, p)
    else:
        r = prefix.run(SETUP, timeout=120, rules=[("is missing", "cancel")])
        assert r.exit_code == -1
        # nothing of the run is left: no working folder, no file, no key
        snapshot.assert_same(before, snapshot.take(prefix), ignore=["test/*"])
        (away / cab.name).rename(cab)
    # one box, naming the cabinet where it was expected; no second box after a cancel
    assert [(b.caption, b.text, b.icon, b.buttons) for b in r.boxes] == [
        ("Warning", 'The setup file "C:\\pkg\\setup2.cab" is missing.', "warning", ["ok", "cancel"])]
    assert work_folders(prefix) == []


@pytest.mark.parametrize("answer", [1, 0])
def test_a_further_package_asks_the_plugins_for_a_missing_cabinet(prefix, tmp_path, answer):
    rules = f'<on event="EV_GETPACKAGE" answer="{answer}"><result str="C:\\pkg\\moved\\"/></on>'
    p = spanning_project(tmp_path, f"KyPrepExtra{answer}", "extra", rules)
    out = p.build("--cab-size", CAB_SIZE)
    deploy(prefix, out)
    moved = prefix.drive_c / "pkg" / "moved"
    moved.mkdir()
    cabs = sorted((prefix.drive_c / "pkg").glob("extra*.cab"))
    assert len(cabs) >= 2
    for cab in cabs:
        cab.rename(moved / cab.name)
    before = snapshot.take(prefix)

    r = prefix.run(SETUP, timeout=120)

    log = log_of(prefix)
    names = [m["name"] for m in log]
    asked = [m["params"] for m in log if m["name"] == "EV_GETPACKAGE"]
    # asked during the preparation, before the installation began
    assert asked and asked[0][0] == ("s", "extra2.cab"), names[-30:]
    if "EV_BEFOREINSTALL" in names:
        assert names.index("EV_GETPACKAGE") < names.index("EV_BEFOREINSTALL")
    assert r.boxes == []
    if answer == 1:
        assert r.exit_code == 0
        assert installed(prefix, p)
    else:
        assert r.exit_code == -1
        assert "EV_ABORTINSTALL" in names and "EV_BEFOREINSTALL" not in names
        snapshot.assert_same(before, snapshot.take(prefix), ignore=["test/*"])
    assert work_folders(prefix) == []
