"""Installing files for real: a package of nested files in two packages and a cabinet set,
the progress it reports, and runs that are cancelled or refused, which leave the prefix as it
was."""
import sys
import time
from pathlib import Path

import pytest

import snapshot
from installproject import MTIME, InstallProject, random_files
from winehost import ROOT

sys.path.insert(0, str(ROOT / "tests" / "plugin"))
from scripted_log import read_log  # noqa: E402

SETUP = "C:\\pkg\\setup.exe"
WIZARD_LOG = "C:\\test\\wizard.log"


def deploy(prefix, out):
    pkg = prefix.drive_c / "pkg"
    if pkg.exists():
        for f in pkg.iterdir():
            f.unlink()
    for f in Path(out).iterdir():
        prefix.install_file(f, "C:\\pkg\\" + f.name)
    (prefix.drive_c / "test").mkdir(exist_ok=True)
    prefix.host(WIZARD_LOG).unlink(missing_ok=True)


def wizard_log(prefix):
    path = prefix.host(WIZARD_LOG)
    return read_log(path) if path.exists() else []


def names(log):
    return [m["name"] for m in log if m["name"] != "EV_FUNCTIONREGISTERED"]


def percents(log):
    return [m["params"][2][1] for m in log if m["name"] == "EV_INSTALLPROGRESS"]


def work_folders(prefix):
    return sorted(p.name for p in prefix.temp.iterdir()) if prefix.temp.exists() else []


def two_component_project(tmp, app_id, install_path):
    """~60 files in nested folders: "core" in the setup, "extra" in extra.kyp."""
    p = InstallProject(tmp, app_id, install_path)
    core = random_files(1, 40, ["", "a", "a/b", "a/b/c", "docs"])
    core["readonly.txt"] = b"read-only at the source\r\n"
    extra = random_files(2, 20, ["", "x", "x/y"])
    p.component("core", core, '<file id="all" src="*.*" dst="*.*"/>')
    p.component("extra", extra, '<file id="all" src="*.*" dst="*.*"/>', package="extra",
                dst="%InstallPath%\\Extra")
    p.write()
    p.project.add_scripted_plugin("wizard", f'<log file="{WIZARD_LOG}"/>')
    ro = p.project.folder / "files" / "core" / "readonly.txt"
    ro.chmod(0o444)
    return p


def test_a_package_of_nested_files_installs_byte_equal(prefix, tmp_path):
    p = two_component_project(tmp_path, "KyInstallFull", "C:\\Inst\\Full")
    out = p.build("--cab-size", "200000")
    assert (out / "setup2.cab").exists() and (out / "extra.kyp").exists()  # a cabinet set
    deploy(prefix, out)
    r = prefix.run(SETUP, timeout=120)
    assert r.exit_code == 0, r.boxes
    assert r.boxes == []
    installed = prefix.host("C:\\Inst\\Full")
    for cid, base in (("core", installed), ("extra", installed / "Extra")):
        for rel, data in p.files[cid].items():
            target = base / rel
            assert target.read_bytes() == data, rel
            assert int(target.stat().st_mtime) == MTIME, rel
    # the source's attributes: the read-only file is installed read-only, the others writable
    assert not (installed / "readonly.txt").stat().st_mode & 0o200
    assert all(q.stat().st_mode & 0o200 for q in installed.rglob("*") if q.is_file() and q.name != "readonly.txt")
    expected = {str(Path(rel)) for rel in p.files["core"]} | {str(Path("Extra") / rel) for rel in p.files["extra"]}
    found = {str(q.relative_to(installed)) for q in installed.rglob("*") if q.is_file()}
    # nothing else: without uninstall data there is no install log either
    assert found == expected
    assert work_folders(prefix) == []
    log = wizard_log(prefix)
    shown = percents(log)
    assert shown and shown == sorted(shown) and shown[-1] == 100
    assert names(log)[-4:] == ["EV_AFTERINSTALL", "EV_SHOWDIALOGS", "EV_FINISH", "EV_UNLOAD"]
    items = [m for m in log if m["name"] == "EV_BEFOREPROCESSITEM"]
    assert len(items) == len(expected)
    first = items[0]["params"]
    assert first[0] == ("i", 0) and first[1][1].startswith("C:\\Inst\\Full\\") and first[5] == ("i", 0)


def cancel_project(tmp, app_id, rules):
    p = InstallProject(tmp, app_id, f"C:\\Inst\\{app_id}")
    files = random_files(3, 12, ["", "sub", "sub/deeper"])
    # the first entry of the cabinet: installed read-only, and a rollback must still remove it
    files["a-readonly.txt"] = b"read-only at the source\r\n"
    p.component("core", files, '<file id="all" src="*.*" dst="*.*"/>')
    (p.src / "files" / "core" / "a-readonly.txt").chmod(0o444)
    p.write()
    p.project.add_scripted_plugin("wizard", f'<log file="{WIZARD_LOG}"/>{rules}')
    return p


def test_abort_at_the_fifth_file_rolls_everything_back(prefix, tmp_path):
    p = cancel_project(tmp_path, "KyInstallAbort", '<on event="EV_BEFOREPROCESSITEM" skip="4" times="1">'
                                                   '<send message="CM_ABORTINSTALL"/></on>')
    deploy(prefix, p.build())
    before = snapshot.take(prefix)
    r = prefix.run(SETUP, timeout=120)
    assert r.exit_code == -1
    log = wizard_log(prefix)
    n = names(log)
    assert n.count("EV_BEFOREPROCESSITEM") == 5  # nothing after the fifth file
    assert "EV_ABORTINSTALL" in n and "EV_ROLLBACK" in n
    assert next(m for m in log if m["name"] == "EV_FINISH")["params"] == [("b", False)]
    snapshot.assert_same(before, snapshot.take(prefix), ignore=["test/wizard.log"])


def test_a_wrong_password_installs_nothing(prefix, tmp_path):
    p = cancel_project(tmp_path, "KyInstallPassword",
                       '<on event="EV_SHOWDIALOGS" p0="0"><setpassword value="wrong"/></on>')
    deploy(prefix, p.build("--password", "right"))
    before = snapshot.take(prefix)
    r = prefix.run(SETUP, timeout=120)
    assert r.exit_code == -1
    assert [(b.caption, b.text) for b in r.boxes] == [("Error", "Incorrect password has been specified!")]
    assert "EV_BEFOREPROCESSITEM" not in names(wizard_log(prefix))
    snapshot.assert_same(before, snapshot.take(prefix), ignore=["test/wizard.log"])


def test_the_right_password_installs_the_encrypted_files(prefix, tmp_path):
    p = cancel_project(tmp_path, "KyInstallPasswordOk",
                       '<on event="EV_SHOWDIALOGS" p0="0"><setpassword value="right"/></on>')
    deploy(prefix, p.build("--password", "right"))
    r = prefix.run(SETUP, timeout=120)
    assert r.exit_code == 0, r.boxes
    for rel, data in p.files["core"].items():
        assert (prefix.host("C:\\Inst\\KyInstallPasswordOk") / rel).read_bytes() == data


def test_too_little_free_space_installs_nothing(prefix, tmp_path):
    p = InstallProject(tmp_path, "KyInstallSpace", "C:\\Inst\\Space")
    # a component that claims 2 TB (sizes are in kilobytes)
    p.component("core", random_files(4, 3, [""]), '<file id="all" src="*.*" dst="*.*"/>', size=2000000000)
    p.write()
    p.project.add_scripted_plugin("wizard", f'<log file="{WIZARD_LOG}"/>')
    deploy(prefix, p.build())
    before = snapshot.take(prefix)
    r = prefix.run(SETUP, timeout=120)
    assert r.exit_code == -1
    assert [(b.caption, b.text) for b in r.boxes] == [
        ("Error", "There is not enough free disk space to install Install Test.")]
    snapshot.assert_same(before, snapshot.take(prefix), ignore=["test/wizard.log"])


def test_suspend_pauses_the_worker_until_resume(prefix, tmp_path):
    # At the fifth file the plug-in suspends the installation and resumes it 1.5 s later from a
    # timer of the main thread: no item and no progress may come in between.
    p = cancel_project(tmp_path, "KyInstallSuspend",
                       '<on event="EV_BEFOREPROCESSITEM" skip="4" times="1">'
                       '<send message="CM_SUSPENDINSTALL"/>'
                       '<later ms="1500"><send message="CM_RESUMEINSTALL"/></later></on>')
    deploy(prefix, p.build())
    started = time.monotonic()
    r = prefix.run(SETUP, timeout=120)
    assert r.exit_code == 0, r.boxes
    assert time.monotonic() - started > 1.5
    msgs = [m for m in wizard_log(prefix) if m["name"] != "EV_FUNCTIONREGISTERED"]
    n = [m["name"] for m in msgs]
    at = next(i for i, m in enumerate(msgs) if any(s["name"] == "CM_SUSPENDINSTALL" for s in m["sent"]))
    later = n.index("later")
    # the answer to the fifth file's event is the last thing before the timer: its own
    # EV_AFTERPROCESSITEM and every later item wait for the resumption
    assert later == at + 1, n[at:later + 3]
    assert n.count("EV_BEFOREPROCESSITEM") == len(p.files["core"])
    assert n[-4:] == ["EV_AFTERINSTALL", "EV_SHOWDIALOGS", "EV_FINISH", "EV_UNLOAD"]


def test_a_suspension_before_the_worker_runs_is_ignored(prefix, tmp_path):
    # No worker runs at EV_BEFOREINSTALL: the command has nothing to suspend, and the file step
    # that starts later does not wait for a resumption that never comes.
    p = cancel_project(tmp_path, "KyInstallSuspendEarly",
                       '<on event="EV_BEFOREINSTALL"><send message="CM_SUSPENDINSTALL"/></on>')
    deploy(prefix, p.build())
    r = prefix.run(SETUP, timeout=120)
    assert r.exit_code == 0, r.boxes
    n = names(wizard_log(prefix))
    assert n.count("EV_BEFOREPROCESSITEM") == len(p.files["core"]) and "EV_AFTERINSTALL" in n


def test_the_language_goes_to_the_log_in_the_uninstall_folder(prefix, tmp_path):
    p = InstallProject(tmp_path, "KyLogFolder", "C:\\Inst\\KyLogFolder",
                       {"UninstallPath": "C:\\Inst\\KyLogFolderU", "Uninstall": "1"})
    p.component("core", {"a.txt": b"a"}, '<file id="a" src="a.txt" dst="a.txt"/>')
    deploy(prefix, p.build())
    r = prefix.run(SETUP, timeout=120)
    assert r.exit_code == 0, r.boxes
    assert sorted(q.name for q in prefix.host("C:\\Inst\\KyLogFolder").iterdir()) == ["a.txt"]
    lines = prefix.host("C:\\Inst\\KyLogFolderU\\install.log").read_text().splitlines()
    at = lines.index("[InstallLanguage]")
    assert lines[at + 1] == "LangID=ENU"


def test_entry_names_are_taken_as_they_are(prefix, tmp_path):
    # A "%" in a stored file's name is not expanded: the name cannot lead it elsewhere.
    p = InstallProject(tmp_path, "KyLiteral", "C:\\Inst\\KyLiteral")
    p.component("core", {"sub/%Windows%.txt": b"literal", "plain.txt": b"plain"}, '<file id="all" src="*.*" dst="*.*"/>')
    deploy(prefix, p.build())
    r = prefix.run(SETUP, timeout=120)
    assert r.exit_code == 0, r.boxes
    assert prefix.host("C:\\Inst\\KyLiteral\\sub\\%Windows%.txt").read_bytes() == b"literal"
    assert prefix.host("C:\\Inst\\KyLiteral\\plain.txt").read_bytes() == b"plain"
