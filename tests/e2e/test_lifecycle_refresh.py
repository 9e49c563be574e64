"""A newer setup of the installed product (other database content, another runtime, one plug-in
fewer) repairs it from its own folder, modifies it from the product's entry in place of the
recorded setup file, or installs over it as another version: what the uninstaller keeps beside
it, the uninstaller itself and the recorded setup file then describe the package that ran, so
that an uninstallation without any setup file runs with the newer package's data and still
leaves the prefix as it was. A newer run that fails gives back the kept files, the uninstaller
and the entry of the first version, byte for byte."""
import pytest

import snapshot
from lifecycle import APP, KEY, PROJECT, SETUP, WIZARD_LOG, build, deploy, reg_value, wait_until_removed, wizard_events
from winehost import WIN32_BIN

SPY_LOG = "C:\\test\\spy.log"
NEWER = "C:\\pkg2\\setup.exe"
# The scripted wizard reads the mark of its own database when the run starts.
MARK = '<on event="EV_START"><getvar name="AppComments"/></on>'
# The newer version fails after everything is installed: the closing dialogs refuse.
REFUSE = '<on event="EV_SHOWDIALOGS" p0="1" answer="1"/>'
KEPT_V2 = {"languages", "maindb", "packagedb", "package.ini", "plugins/0/wizard.dll"}


def project(mark):
    return PROJECT.replace('<var name="AppVersion" value="1.0"/>',
                           f'<var name="AppVersion" value="1.0"/>\n\t\t<var name="AppComments" value="{mark}"/>')


@pytest.fixture(scope="module")
def packages(tmp_path_factory):
    """v1 with a second plug-in; the newer one without it, its own mark and a runtime of its own
    (longer: data beyond the program's image), and the newer one that fails."""
    runtime = tmp_path_factory.mktemp("rt") / "setup.exe"
    runtime.write_bytes((WIN32_BIN / "setup.exe").read_bytes() + b"next runtime " * 80)
    v2 = dict(project=project("second"), options=("--runtime", str(runtime)))
    return {
        "v1": build(tmp_path_factory.mktemp("v1"), MARK, project=project("first"),
                    plugins=[("spy", f'<log file="{SPY_LOG}"/>')]),
        "v2": build(tmp_path_factory.mktemp("v2"), MARK, **v2),
        "v2-failing": build(tmp_path_factory.mktemp("v2f"), MARK + REFUSE, **v2),
        "runtime": runtime.read_bytes(),
    }


@pytest.fixture
def machine(prefix, packages):
    """The first version's setup in C:\\pkg; afterwards no setup file and no log is left."""
    deploy(prefix, packages["v1"])
    yield prefix
    for folder in ("pkg", "pkg2"):
        for f in (prefix.drive_c / folder).glob("*"):
            f.unlink()
    for log in (WIZARD_LOG, SPY_LOG):
        prefix.host(log).unlink(missing_ok=True)


def install(prefix):
    r = prefix.run(SETUP, timeout=120)
    assert r.exit_code == 0, r.boxes
    assert kept(prefix) == KEPT_V2 | {"plugins/1/spy.dll"}


def kept(prefix):
    folder = prefix.host(APP + "\\Maintenance")
    return {str(p.relative_to(folder)) for p in folder.rglob("*") if p.is_file()}


def start_newer(prefix, packages, name, how):
    """Runs the newer package: a repair by its own setup file from another folder, or a
    modification from the product's entry with the newer setup file where the first one was."""
    for log in (WIZARD_LOG, SPY_LOG):
        prefix.host(log).unlink(missing_ok=True)
    if how != "modification-from-entry":
        for f in packages[name].iterdir():
            prefix.install_file(f, "C:\\pkg2\\" + f.name)
        # Another version of the product installs over it (a first installation's run).
        return prefix.run(NEWER, ["/r"] if how == "repair-by-newer-setup" else ["/var:AppVersion=2.0"], timeout=120)
    deploy(prefix, packages[name])
    return prefix.run(reg_value(prefix, KEY, "ModifyPath") + " /c", raw=True, timeout=120)


def remove_without_setup(prefix):
    """The uninstallation through "UninstallString" after the user deleted every setup file; the
    mark the scripted wizard read."""
    for folder in ("pkg", "pkg2"):
        for f in (prefix.drive_c / folder).glob("*"):
            f.unlink()
    for log in (WIZARD_LOG, SPY_LOG):
        prefix.host(log).unlink(missing_ok=True)
    r = prefix.run(reg_value(prefix, KEY, "UninstallString"), raw=True, timeout=120)
    assert r.exit_code == 0, r.boxes
    assert r.boxes == []
    wait_until_removed(prefix)
    start = next(m for m in wizard_events(prefix) if m["name"] == "EV_START")
    return start["sent"][0]["result"][0][1]


@pytest.mark.parametrize("how", ["repair-by-newer-setup", "modification-from-entry", "newer-version"])
def test_a_newer_run_leaves_the_newer_package_for_the_uninstallation(machine, packages, how):
    prefix = machine
    before = snapshot.take(prefix)
    install(prefix)
    uninstaller = prefix.host(APP + "\\Uninstall.exe").read_bytes()
    old_db = prefix.host(APP + "\\Maintenance\\maindb").read_bytes()

    r = start_newer(prefix, packages, "v2", how)

    assert r.exit_code == 0, r.boxes
    assert r.boxes == []
    # The newer package's files, and no kept file it no longer has.
    assert kept(prefix) == KEPT_V2
    assert prefix.host(APP + "\\Maintenance\\maindb").read_bytes() != old_db
    log = prefix.host(APP + "\\install.log").read_text(errors="replace").lower()
    assert "maintenance\\plugins\\1" not in log and "maintenance\\maindb=" in log
    # Its own setup file is recorded; a run from the entry is the installed uninstaller itself,
    # which stays as it is.
    source = SETUP if how == "modification-from-entry" else NEWER
    assert reg_value(prefix, KEY, "InstallSourceFile") == source
    assert f"SetupFile={source}" in prefix.host(APP + "\\Maintenance\\package.ini").read_text()
    runtime = uninstaller if how == "modification-from-entry" else packages["runtime"]
    assert prefix.host(APP + "\\Uninstall.exe").read_bytes() == runtime

    assert remove_without_setup(prefix) == "second"
    assert not prefix.host(SPY_LOG).exists()  # the plug-in the newer package dropped stayed away
    snapshot.assert_same(before, snapshot.take(prefix), ignore=["test/*", "pkg/*", "pkg/", "pkg2/*", "pkg2/"])


@pytest.mark.parametrize("how", ["repair-by-newer-setup", "modification-from-entry", "newer-version"])
def test_a_failed_newer_run_gives_back_the_first_versions_kept_files_and_uninstaller(machine, packages, how):
    prefix = machine
    install(prefix)
    installed = snapshot.take(prefix)
    uninstaller = prefix.host(APP + "\\Uninstall.exe").read_bytes()

    r = start_newer(prefix, packages, "v2-failing", how)

    assert r.exit_code == -1, r.boxes
    # It failed at its very end, after the kept files and the uninstaller were done.
    assert ("EV_SHOWDIALOGS", [("b", True)]) in [(m["name"], m["params"]) for m in wizard_events(prefix)]
    # Only the newer setup file came, and the logs of the runs.
    snapshot.assert_same(installed, snapshot.take(prefix), ignore=["test/*", "pkg/*", "pkg2/*", "pkg2/"])
    assert prefix.host(APP + "\\Uninstall.exe").read_bytes() == uninstaller
    assert kept(prefix) == KEPT_V2 | {"plugins/1/spy.dll"}
    # The uninstallation without a setup file runs with the first version's data.
    assert remove_without_setup(prefix) == "first"
    assert prefix.host(SPY_LOG).exists()
