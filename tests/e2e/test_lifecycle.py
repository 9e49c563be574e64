"""A product's whole life: installed with features A and B of three (files, a shared file,
registry values, INI entries in a file that was there before, a shortcut, a path piece, programs
recorded for the uninstallation), then removed through the command line of its Add/Remove
Programs entry, with and without the setup file it came from. After the removal the prefix is as
it was before the installation."""
import os

import pytest

import snapshot
from installproject import MTIME
from lifecycle import (APP, FILES, KEY, PATH_BEFORE, PROJECT, RECORD, SETUP, USER_ENV, WIZARD_LOG, build, deploy,
                       maintenance_command, records, reg, reg_value, wait_until_removed, wizard_events, wizard_items)

# A newer file of the user's: kept (answer 1 to the conflict), except this one (answer 2).
OVERWRITTEN = APP + "\\bin\\deeper\\data.bin"
CONFLICTS = (f'<on event="EV_FILEVERSIONCONFLICT" p0="{OVERWRITTEN}" answer="2"/>'
             '<on event="EV_FILEVERSIONCONFLICT" answer="1"/>')

# The next version of the project: the feature A has a second component.
PROJECT_V2 = PROJECT.replace(
    '<components><component id="core"/></components>',
    '<components><component id="core"/><component id="more"/></components>').replace(
    '</components>\n\t<features>',
    '\t<component id="more" name="More"><files><file id="all" src="*.*" dst="more\\*.*"/></files></component>\n'
    '\t</components>\n\t<features>')
FILES_V2 = {**FILES, "more": {"more.txt": b"more\r\n"}}


@pytest.fixture(scope="module")
def built(tmp_path_factory):
    return build(tmp_path_factory.mktemp("life"), CONFLICTS, read_only=[("docs", "guide.txt")])


@pytest.fixture(scope="module")
def built_v2(tmp_path_factory):
    assert PROJECT_V2.count('<component id="more"') == 2
    return build(tmp_path_factory.mktemp("life2"), CONFLICTS, project=PROJECT_V2, files=FILES_V2,
                 read_only=[("docs", "guide.txt")])


def changed(path, data, mtime=None):
    """Gives the file other content; with the same size and time unless mtime says otherwise."""
    st = path.stat()
    path.write_bytes(data)
    os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns) if mtime is None else (mtime * 10**9, mtime * 10**9))


@pytest.fixture
def machine(prefix, built):
    """The machine before the product: the setup, the probe, a foreign INI file, a path list and
    a shared file another product counts."""
    deploy(prefix, built)
    reg(prefix, "add", USER_ENV, "/v", "KYLIFE_PATH", "/t", "REG_SZ", "/d", PATH_BEFORE, "/f")
    yield prefix
    for f in (prefix.drive_c / "pkg").glob("*"):
        f.unlink()
    reg(prefix, "delete", USER_ENV, "/v", "KYLIFE_PATH", "/f")
    reg(prefix, "delete", KEY, "/f")


def install(prefix):
    prefix.host(WIZARD_LOG).unlink(missing_ok=True)
    r = prefix.run(SETUP, timeout=120)
    assert r.exit_code == 0, r.boxes
    assert r.boxes == []
    app = prefix.host(APP)
    assert (app / "readme.txt").exists() and (app / "docs" / "guide.txt").exists()
    assert not (app / "extra").exists()
    assert (app / "Uninstall.exe").exists()
    # installed read-only as at the source (a repair replaces it, the removal deletes it all the same)
    assert not (app / "docs" / "guide.txt").stat().st_mode & 0o200 and (app / "readme.txt").stat().st_mode & 0o200
    assert reg_value(prefix, USER_ENV, "KYLIFE_PATH").upper() == (PATH_BEFORE + ";" + APP + "\\bin").upper()
    return reg_value(prefix, KEY, "UninstallString")


@pytest.mark.parametrize("how", ["entry", "silent", "without-setup"])
def test_an_installed_product_removed_from_its_entry_leaves_the_prefix_as_before(machine, how):
    prefix = machine
    before = snapshot.take(prefix)
    command = install(prefix)
    assert command and command.endswith(" -u")
    if how == "silent":
        command += " /s"
    if how == "without-setup":
        # Users delete their downloads: the uninstallation does not need the setup file.
        for f in (prefix.drive_c / "pkg").glob("*"):
            f.unlink()
    prefix.host(RECORD).unlink(missing_ok=True)

    r = prefix.run(command, raw=True, timeout=120)

    assert r.exit_code == 0, r.boxes
    assert r.boxes == []
    # The programs recorded for the uninstallation ran before and after the removal, in order.
    assert records(prefix) == ["before-removal", "after-removal"]
    # The uninstaller and its folders (the installation made C:\Inst too) go once it has ended.
    wait_until_removed(prefix)
    ignore = ["test/*", "pkg/*", "pkg/"] if how == "without-setup" else ["test/*"]
    assert reg_value(prefix, USER_ENV, "KYLIFE_PATH") == PATH_BEFORE
    snapshot.assert_same(before, snapshot.take(prefix), ignore=ignore)


def stamps(folder):
    return {str(p.relative_to(folder)): (p.stat().st_ino, p.stat().st_mtime_ns) for p in folder.rglob("*")
            if p.is_file() and p.name not in ("install.log", "install.sss")}


def log_text(prefix):
    return prefix.host(APP + "\\install.log").read_text(errors="replace")


def test_a_modification_removes_one_feature_adds_another_and_leaves_the_third(machine):
    prefix = machine
    before = snapshot.take(prefix)
    install(prefix)
    app = prefix.host(APP)
    kept = {k: v for k, v in stamps(app).items() if not k.startswith(("docs", "Maintenance", "Uninstall"))}

    prefix.host(WIZARD_LOG).unlink(missing_ok=True)
    r = prefix.run(maintenance_command(prefix, "/c", "/var:DropFeature=B", "/var:AddFeature=C"), raw=True, timeout=120)

    assert r.exit_code == 0, r.boxes
    assert not (app / "docs").exists()
    assert (app / "extra" / "extra.dat").read_bytes() == FILES["extra"]["extra.dat"]
    # A is untouched: its files are neither removed nor written again.
    now = stamps(app)
    assert {k: now.get(k) for k in kept} == kept
    text = log_text(prefix)
    assert "docs." not in text.lower() and "[extra.copyfiles]" in text.lower()
    installed = text.split("[InstalledFeature]")[1].split("[")[0].split()
    assert sorted(installed) == ["A=", "C="]
    sss = prefix.host(APP + "\\install.sss").read_text()
    assert 'feature id="A"' in sss and 'feature id="C"' in sss and 'feature id="B"' not in sss

    # A second modification that changes nothing removes and installs nothing.
    prefix.host(WIZARD_LOG).unlink(missing_ok=True)
    r = prefix.run(maintenance_command(prefix, "/c", "/var:DropFeature=", "/var:AddFeature="), raw=True, timeout=120)
    assert r.exit_code == 0, r.boxes
    assert wizard_items(prefix) == []
    assert stamps(app) == now

    r = prefix.run(reg_value(prefix, KEY, "UninstallString") + " /s", raw=True, timeout=120)
    assert r.exit_code == 0, r.boxes
    wait_until_removed(prefix)
    snapshot.assert_same(before, snapshot.take(prefix), ignore=["test/*"])


def test_a_repair_restores_a_deleted_file_and_value(machine):
    prefix = machine
    install(prefix)
    app = prefix.host(APP)
    (app / "readme.txt").unlink()
    reg(prefix, "delete", "HKCU\\Software\\KyLifecycle\\Values", "/v", "Text", "/f")
    # The same date and size as the package's file, and the same version and size at another
    # date: a repair writes them again all the same.
    changed(app / "docs" / "guide.txt", b"GUIDE\r\n")
    library = bytearray(FILES["core"]["bin/verlib.dll"])
    at = library.find("Version resource test library".encode("utf-16-le"))
    assert at > 0
    library[at] = ord("v")
    changed(app / "bin" / "verlib.dll", bytes(library), MTIME + 86400)
    # Made newer by the user: the conflict rule decides (kept, and overwritten by the answer 2).
    # The same bytes at an older time: kept where it is, with the package's time again.
    pics = app / "docs" / "pics" / "one.dat"
    installed = pics.stat().st_mtime_ns
    changed(pics, pics.read_bytes(), installed // 10**9 - 86400)
    user = os.urandom(5000)
    changed(app / "bin" / "tool.dat", b"mine" * 300, MTIME + 86400)
    changed(app / "bin" / "deeper" / "data.bin", user, MTIME + 86400)
    prefix.host(WIZARD_LOG).unlink(missing_ok=True)

    r = prefix.run(maintenance_command(prefix, "/r"), raw=True, timeout=120)

    assert r.exit_code == 0, r.boxes
    assert (app / "readme.txt").read_bytes() == FILES["core"]["readme.txt"]
    assert reg_value(prefix, "HKCU\\Software\\KyLifecycle\\Values", "Text") == "Lifecycle Test"
    asked = sorted(m["params"][0][1] for m in wizard_events(prefix) if m["name"] == "EV_FILEVERSIONCONFLICT")
    assert asked == [OVERWRITTEN, APP + "\\bin\\tool.dat"]
    assert (app / "docs" / "guide.txt").read_bytes() == FILES["docs"]["guide.txt"]
    assert not (app / "docs" / "guide.txt").stat().st_mode & 0o200
    assert (app / "bin" / "verlib.dll").read_bytes() == FILES["core"]["bin/verlib.dll"]
    assert pics.read_bytes() == FILES["docs"]["pics/one.dat"] and pics.stat().st_mtime_ns == installed
    assert (app / "bin" / "tool.dat").read_bytes() == b"mine" * 300
    assert (app / "bin" / "deeper" / "data.bin").read_bytes() == FILES["core"]["bin/deeper/data.bin"]
    r = prefix.run(reg_value(prefix, KEY, "UninstallString") + " /s", raw=True, timeout=120)
    assert r.exit_code == 0, r.boxes


def test_a_feature_whose_components_changed_is_removed_and_installed_again(machine, built_v2):
    prefix = machine
    before = snapshot.take(prefix)
    install(prefix)
    app = prefix.host(APP)
    # Other content of the same size and date: only a removal and a new installation restores it
    # (an installation keeps such a file); B is not touched and keeps it.
    changed(app / "readme.txt", b"READ ME\r\n")
    changed(app / "docs" / "guide.txt", b"GUIDE\r\n")
    # The setup file the product came from is the next version now.
    deploy(prefix, built_v2)
    prefix.host(WIZARD_LOG).unlink(missing_ok=True)

    r = prefix.run(maintenance_command(prefix, "/c", "/var:DropFeature=", "/var:AddFeature="), raw=True, timeout=120)

    assert r.exit_code == 0, r.boxes
    assert (app / "readme.txt").read_bytes() == FILES["core"]["readme.txt"]
    assert (app / "more" / "more.txt").read_bytes() == b"more\r\n"
    assert (app / "docs" / "guide.txt").read_bytes() == b"GUIDE\r\n"
    removed = {m["params"][6][1] for m in wizard_items(prefix) if len(m["params"]) > 6 and m["params"][5] == ("i", 1)}
    assert removed == {"core"}
    text = log_text(prefix).lower()
    assert "[core.copyfiles]" in text and "[more.copyfiles]" in text and "[docs.copyfiles]" in text

    r = prefix.run(reg_value(prefix, KEY, "UninstallString") + " /s", raw=True, timeout=120)
    assert r.exit_code == 0, r.boxes
    wait_until_removed(prefix)
    snapshot.assert_same(before, snapshot.take(prefix), ignore=["test/*", "pkg/*"])


def test_a_component_the_next_version_dropped_goes_in_a_modification(machine, built, built_v2):
    prefix = machine
    deploy(prefix, built_v2)
    before = snapshot.take(prefix)
    install(prefix)
    app = prefix.host(APP)
    assert (app / "more" / "more.txt").exists()
    changed(app / "readme.txt", b"READ ME\r\n")
    # The next version of the setup file no longer has the component "more".
    deploy(prefix, built)
    prefix.host(WIZARD_LOG).unlink(missing_ok=True)

    r = prefix.run(maintenance_command(prefix, "/c", "/var:DropFeature=", "/var:AddFeature="), raw=True, timeout=120)

    assert r.exit_code == 0, r.boxes
    assert not (app / "more").exists()
    # A as the project has it now is installed: it is left as it is.
    assert (app / "readme.txt").read_bytes() == b"READ ME\r\n"
    removed = {m["params"][6][1] for m in wizard_items(prefix) if len(m["params"]) > 6 and m["params"][5] == ("i", 1)}
    assert removed == {"more"}
    text = log_text(prefix).lower()
    assert "[more." not in text and "[core.copyfiles]" in text

    r = prefix.run(reg_value(prefix, KEY, "UninstallString") + " /s", raw=True, timeout=120)
    assert r.exit_code == 0, r.boxes
    wait_until_removed(prefix)
    snapshot.assert_same(before, snapshot.take(prefix), ignore=["test/*", "pkg/*"])


def test_a_modification_without_its_setup_file_asks_and_cancel_changes_nothing(machine):
    prefix = machine
    install(prefix)
    moved = prefix.host("C:\\pkg\\setup.exe")
    moved.rename(moved.with_name("moved.bin"))
    before = snapshot.take(prefix)

    r = prefix.run(maintenance_command(prefix, "/c"), raw=True, timeout=120, rules=[("is missing", "cancel")])

    assert r.exit_code == -1
    assert [(b.caption, b.text) for b in r.boxes] == [
        ("Lifecycle Test", 'The setup file "C:\\pkg\\setup.exe" is missing.')]
    snapshot.assert_same(before, snapshot.take(prefix), ignore=["test/*"])
    # The uninstallation still works without it.
    r = prefix.run(reg_value(prefix, KEY, "UninstallString") + " /s", raw=True, timeout=120)
    assert r.exit_code == 0, r.boxes
