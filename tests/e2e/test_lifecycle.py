"""A product's whole life: installed with features A and B of three (files, a shared file,
registry values, INI entries in a file that was there before, a shortcut, a path piece, programs
recorded for the uninstallation), then removed through the command line of its Add/Remove
Programs entry, with and without the setup file it came from. After the removal the prefix is as
it was before the installation."""
import os
import subprocess
import sys
from pathlib import Path

import pytest

import snapshot
from installproject import LANGUAGES, MTIME, write_tree
from kyproject import Project
from winehost import ROOT, WIN32_BIN, wait_for

sys.path.insert(0, str(ROOT / "tests" / "plugin"))
from scripted_log import read_log  # noqa: E402

SETUP = "C:\\pkg\\setup.exe"
WIZARD_LOG = "C:\\test\\wizard.log"
RECORD = "C:\\test\\rec.txt"
APP = "C:\\Inst\\Life"
KEY = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KyLifecycle"
USER_ENV = "HKEY_CURRENT_USER\\Environment"
SHARED_DLLS = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs"
# A path list the user had before; the product adds its own piece and takes only that out again.
PATH_BEFORE = "C:\\Mine;C:\\Other"

PROJECT = r"""<kyproject version="1.0">
	<variables>
		<var name="AppID" value="KyLifecycle"/>
		<var name="AppName" value="Lifecycle Test"/>
		<var name="AppVersion" value="1.0"/>
		<var name="InstallPath" value="C:\Inst\Life"/>
		<var name="Uninstall" value="1"/>
		<var name="Probe" value="C:\test\kyrunapp.exe"/>
		<var name="Record" value="C:\test\rec.txt"/>
		<var name="KYLIFE_PATH" value="%InstallPath%\bin" type="envvar" flags="add_path"/>
		<var name="KYLIFE_HOME" value="%InstallPath%" type="envvar"/>
		<var name="DropFeature" value="C"/>
		<var name="AddFeature" value=""/>
	</variables>
	<packages>
		<package filename="setup" main="1"/>
	</packages>
	<components>
		<component id="core" name="Core">
			<files>
				<file id="all" src="*.*" dst="*.*"/>
				<file id="shared" src="shared\common.dll" dst="C:\Common Life\common.dll" flags="shared"/>
			</files>
			<registry>
				<reg id="text" key="HKCU\Software\KyLifecycle\Values" param="Text" value="%AppName%"/>
				<reg id="deep" key="HKCU\Software\KyLifecycle\Values\Deep\Deeper" param="Number" value="7" type="int"/>
			</registry>
			<inifiles>
				<ini id="home" file="C:\test\foreign.ini" section="Lifecycle" param="Home" value="%InstallPath%"/>
			</inifiles>
			<shortcuts>
				<shortcut id="readme" name="%ProgramsMenu%\Lifecycle Test\Read me" cmdline="%Windows%\notepad.exe" arg="&#x22;%InstallPath%\readme.txt&#x22;" workdir="%InstallPath%"/>
			</shortcuts>
			<runapps>
				<runapp id="before" cmdline="%Probe%" arg="--record %Record% before-removal" workdir="C:\test" whenstart="before_uninstall" showcmd="hide" flags="check_exitcode"/>
				<runapp id="after" cmdline="%Probe%" arg="--record %Record% after-removal" workdir="C:\test" whenstart="after_uninstall" showcmd="hide"/>
			</runapps>
		</component>
		<component id="docs" name="Documentation">
			<files>
				<file id="all" src="*.*" dst="docs\*.*"/>
			</files>
		</component>
		<component id="extra" name="Extra">
			<files>
				<file id="all" src="*.*" dst="extra\*.*"/>
			</files>
		</component>
	</components>
	<features>
		<feature id="A" name="Program">
			<components><component id="core"/></components>
		</feature>
		<feature id="B" name="Documentation">
			<components><component id="docs"/></components>
		</feature>
		<feature id="C" name="Extra">
			<components><component id="extra"/></components>
		</feature>
	</features>
</kyproject>
"""

FILES = {
    "core": {"readme.txt": b"read me\r\n", "bin/tool.dat": b"tool" * 300, "bin/deeper/data.bin": os.urandom(5000),
             "shared/common.dll": b"MZ shared"},
    "docs": {"guide.txt": b"guide\r\n", "pics/one.dat": os.urandom(3000)},
    "extra": {"extra.dat": b"extra"},
}
READ_ONLY = "bin/tool.dat"
# The wizard switches off the feature "DropFeature" names and on the one "AddFeature" names: the
# first installation leaves out C; a modification says what it changes on its command line.
WIZARD = ('<on event="EV_SHOWDIALOGS" p0="0"><getvar name="DropFeature"/><setfeature id="{last0}" state="0"/>'
          '<getvar name="AddFeature"/><setfeature id="{last0}" state="1"/></on>')


def reg(prefix, *args):
    return subprocess.run(["wine", "reg", *args], env=prefix.env, capture_output=True, text=True)


def reg_value(prefix, key, name):
    out = reg(prefix, "query", key, "/v", name).stdout
    for line in out.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[0].lower() == name.lower():
            return parts[2] if len(parts) == 3 else ""
    return None


@pytest.fixture(scope="module")
def built(tmp_path_factory):
    tmp = tmp_path_factory.mktemp("life")
    src = tmp / "src"
    src.mkdir()
    (src / "project.xml").write_text(PROJECT, encoding="cp1252")
    (src / "languages.xml").write_text(LANGUAGES, encoding="cp1252")
    for cid, files in FILES.items():
        write_tree(src / "files" / cid, files)
    # installed read-only: a repair replaces it, the removal deletes it all the same
    (src / "files" / "core" / READ_ONLY).chmod(0o444)
    project = Project(tmp / "proj", source=src)
    project.add_scripted_plugin("wizard", f'<log file="{WIZARD_LOG}"/>{WIZARD}')
    return project.build(tmp / "out")


@pytest.fixture
def machine(prefix, built):
    """The machine before the product: the setup, the probe, a foreign INI file, a path list and
    a shared file another product counts."""
    for f in built.iterdir():
        prefix.install_file(f, "C:\\pkg\\" + f.name)
    prefix.install_file(WIN32_BIN / "kyrunapp.exe", "C:\\test\\kyrunapp.exe")
    prefix.host("C:\\test\\foreign.ini").write_bytes(b"[Other]\r\nkeep=1\r\n\r\n")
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
    assert not (app / READ_ONLY).stat().st_mode & 0o200 and (app / "readme.txt").stat().st_mode & 0o200
    assert reg_value(prefix, USER_ENV, "KYLIFE_PATH").upper() == (PATH_BEFORE + ";" + APP + "\\bin").upper()
    return reg_value(prefix, KEY, "UninstallString")


def records(prefix):
    path = prefix.host(RECORD)
    return [line.split("|", 1)[1].split()[-1] for line in path.read_text().splitlines()] if path.exists() else []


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
    assert wait_for(lambda: not prefix.host("C:\\Inst").exists(), timeout=20), list(prefix.host("C:\\Inst").rglob("*"))
    ignore = ["test/*", "pkg/*", "pkg/"] if how == "without-setup" else ["test/*"]
    assert reg_value(prefix, USER_ENV, "KYLIFE_PATH") == PATH_BEFORE
    snapshot.assert_same(before, snapshot.take(prefix), ignore=ignore)


def maintenance_command(prefix, *switches):
    """The entry's "ModifyPath" with the switches: the installed uninstaller and the log."""
    return reg_value(prefix, KEY, "ModifyPath") + "".join(" " + s for s in switches)


def wizard_items(prefix):
    path = prefix.host(WIZARD_LOG)
    return [m for m in read_log(path) if m["name"] == "EV_BEFOREPROCESSITEM"] if path.exists() else []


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
    assert wait_for(lambda: not prefix.host("C:\\Inst").exists(), timeout=20)
    snapshot.assert_same(before, snapshot.take(prefix), ignore=["test/*"])


def test_a_repair_restores_a_deleted_file_and_value(machine):
    prefix = machine
    install(prefix)
    app = prefix.host(APP)
    (app / "readme.txt").unlink()
    reg(prefix, "delete", "HKCU\\Software\\KyLifecycle\\Values", "/v", "Text", "/f")

    r = prefix.run(maintenance_command(prefix, "/r"), raw=True, timeout=120)

    assert r.exit_code == 0, r.boxes
    assert r.boxes == []
    assert (app / "readme.txt").read_bytes() == FILES["core"]["readme.txt"]
    assert (app / READ_ONLY).read_bytes() == FILES["core"][READ_ONLY] and not (app / READ_ONLY).stat().st_mode & 0o200
    assert reg_value(prefix, "HKCU\\Software\\KyLifecycle\\Values", "Text") == "Lifecycle Test"
    r = prefix.run(reg_value(prefix, KEY, "UninstallString") + " /s", raw=True, timeout=120)
    assert r.exit_code == 0, r.boxes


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
