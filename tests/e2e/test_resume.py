"""Runs suspended for a restart and resumed at the next logon.

Wine's restart (`wineboot -r`) performs the pending file renames but never runs the HKCU
RunOnce entries: the tests play the logon by reading the registered value, deleting it as
Windows does, and starting its command themselves."""
import os
import re
import subprocess
import sys

import pytest

import snapshot
from installproject import MTIME, InstallProject, random_files
from winehost import ROOT, WIN32_BIN, wait_for

sys.path.insert(0, str(ROOT / "tests" / "plugin"))
from scripted_log import read_log  # noqa: E402

SETUP_FOLDER = "C:\\My Setups"
SETUP = SETUP_FOLDER + "\\setup.exe"
RUNAPP = "C:\\ky tools\\kyrunapp.exe"
TEMP = "C:\\Temp Space"  # the user's temporary folder, with a blank
RUNONCE = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"
STATE_FILES = ["MainDB", "InstallActions", "UninstallData", "RemoveFeatList"]
COPY = re.compile(r"^ky[0-9A-V]{6}\.exe$", re.I)


def wine(prefix, *args, check=True):
    return subprocess.run(["wine", *args], env=prefix.env, check=check, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, errors="replace", timeout=120)


@pytest.fixture(scope="module")
def resume_prefix(prefix):
    """The prefix with a temporary folder whose path holds a blank, and the test program."""
    for name in ("TEMP", "TMP"):
        wine(prefix, "reg", "add", "HKCU\\Environment", "/v", name, "/d", TEMP, "/f")
    wine(prefix, "reg", "add", RUNONCE, "/f")  # a key that Windows always has
    prefix.host(TEMP).mkdir(parents=True, exist_ok=True)
    prefix.install_file(WIN32_BIN / "kyrunapp.exe", RUNAPP)
    return prefix


@pytest.fixture(autouse=True)
def no_pending_resume(resume_prefix):
    """Each test starts without a registered resume (a failed test may leave one)."""
    for name in resume_values(resume_prefix):
        wine(resume_prefix, "reg", "delete", RUNONCE, "/v", name, "/f")


def temp_folder(prefix):
    return prefix.host(TEMP)


def resume_values(prefix):
    """The "ky" values under HKCU RunOnce: {name: command}."""
    r = wine(prefix, "reg", "query", RUNONCE, check=False)
    values = {}
    for line in r.stdout.splitlines():
        m = re.match(r"^\s+(ky\d+)\s+REG_SZ\s+(.*)$", line)
        if m:
            values[m.group(1)] = m.group(2).strip()
    return values


# A prerequisite that asks for the restart and waits to be ended with the session.
ASK_RESTART = ("--restart", "--sleep", "30000")


def restart(prefix):
    """The restart: every program of the session ends, and Wine starts again, performing the
    pending renames."""
    prefix.kill_programs()
    # detached output: the services it starts outlive it
    subprocess.run(["wine", "wineboot", "-r"], env=prefix.env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)


def logon(prefix, timeout=120):
    """Windows at the next logon: every "ky" value is deleted and its command run once."""
    values = resume_values(prefix)
    assert len(values) == 1, values
    (name, command), = values.items()
    wine(prefix, "reg", "delete", RUNONCE, "/v", name, "/f")
    return command, prefix.run(command, raw=True, timeout=timeout)


def parse_command(command):
    m = re.fullmatch(r'"([^"]+)" /resume:"([^"]+)" /exename:"([^"]+)"', command)
    assert m, command
    return m.groups()


def runapp(when, record, *options, flags=""):
    flag = f' flags="{flags}"' if flags else ""
    return (f'<runapp cmdline="{RUNAPP}" arg="--record {record} {" ".join(options)}" '
            f'whenstart="{when}"{flag}/>')


WIZARD_LOG = "C:\\rec\\wizard.log"


def project(tmp, app_id, install_path, runapps, files=None, variables=None, items=None, rules=""):
    p = InstallProject(tmp, app_id, install_path, variables)
    p.component("core", files or random_files(7, 6, ["", "sub"]), items or '<file id="all" src="*.*" dst="*.*"/>')
    p.components[-1] = p.components[-1].replace("</component>", f"<runapps>{runapps}</runapps></component>")
    p.write()
    p.project.add_scripted_plugin("wizard", f'<log file="{WIZARD_LOG}"/>{rules}')
    return p


def events(prefix):
    path = prefix.host(WIZARD_LOG)
    return [m["name"] for m in read_log(path)] if path.exists() else []


def deploy(prefix, out):
    folder = prefix.host(SETUP_FOLDER)
    if folder.exists():
        for f in folder.iterdir():
            f.unlink()
    for f in out.iterdir():
        prefix.install_file(f, SETUP_FOLDER + "\\" + f.name)
    rec = prefix.drive_c / "rec"
    rec.mkdir(exist_ok=True)
    for f in rec.iterdir():
        f.unlink()


def lines(prefix, name):
    path = prefix.drive_c / "rec" / name
    return path.read_text().splitlines() if path.exists() else []


def work_folders(prefix):
    t = temp_folder(prefix)
    return sorted(p.name for p in t.iterdir() if p.is_dir()) if t.exists() else []


def copies(prefix):
    t = temp_folder(prefix)
    return sorted(p.name for p in t.iterdir() if COPY.match(p.name)) if t.exists() else []


def installed(prefix, p, install_path):
    base = prefix.host(install_path)
    return all((base / rel).exists() and (base / rel).read_bytes() == data for rel, data in p.files["core"].items())


def test_a_restart_asked_for_before_the_installation_resumes_with_the_next_program(resume_prefix, tmp_path):
    prefix = resume_prefix
    path = "C:\\Resume Apps\\Before"
    p = project(tmp_path, "KyResumeBefore", path,
                runapp("before_install", "C:\\rec\\first.txt", *ASK_RESTART) +
                runapp("before_install", "C:\\rec\\second.txt") +
                runapp("after_install", "C:\\rec\\after.txt"))
    deploy(prefix, p.build())
    r = prefix.run(SETUP, timeout=120)
    assert r.exit_code == 0, r.boxes
    assert r.boxes == []
    assert len(lines(prefix, "first.txt")) == 1 and lines(prefix, "second.txt") == []
    assert not installed(prefix, p, path)  # the file step comes after the programs
    values = resume_values(prefix)
    assert len(values) == 1, values
    copy, folder, setup = parse_command(next(iter(values.values())))
    assert setup == SETUP
    assert copy.lower().startswith(TEMP.lower() + "\\") and COPY.match(copy.rsplit("\\", 1)[1]), copy
    assert folder.lower().startswith(TEMP.lower() + "\\") and not folder.endswith("\\"), folder
    kept = prefix.host(folder)
    for name in STATE_FILES + ["Resume.exe"]:
        assert (kept / name).is_file(), name
    assert prefix.host(copy).read_bytes() == (kept / "Resume.exe").read_bytes()

    restart(prefix)
    command, r2 = logon(prefix)
    assert r2.exit_code == 0, r2.boxes
    assert r2.boxes == []
    assert len(lines(prefix, "first.txt")) == 1  # never twice
    assert len(lines(prefix, "second.txt")) == 1 and len(lines(prefix, "after.txt")) == 1
    assert installed(prefix, p, path)
    assert not kept.exists()
    assert wait_for(lambda: not prefix.host(copy).exists()), "the resume copy did not delete itself"
    assert resume_values(prefix) == {}


def test_files_in_use_suspend_before_the_servers_and_the_restart_puts_them_in_place(resume_prefix, tmp_path):
    prefix = resume_prefix
    path = "C:\\Resume Apps\\In Use"
    files = {"held.dat": b"new data of the held file\r\n", "kycomsrv.dll": (WIN32_BIN / "kycomsrv.dll").read_bytes()}
    items = ('<file id="held" src="held.dat" dst="held.dat"/>'
             '<file id="srv" src="kycomsrv.dll" dst="kycomsrv.dll" flags="reg_server"/>')
    # NoReboot: under Wine the setup's own restart request performs the pending renames at once,
    # while the program that holds the file still runs; here the test's restart ends it first.
    p = project(tmp_path, "KyResumeInUse", path, runapp("after_install", "C:\\rec\\after.txt"), files=files,
                items=items, variables={"NoReboot": "1"})
    deploy(prefix, p.build())
    held = prefix.host(path) / "held.dat"
    held.parent.mkdir(parents=True, exist_ok=True)
    held.write_bytes(b"old data\r\n")
    os.utime(held, (MTIME - 86400, MTIME - 86400))  # older: it is replaced
    ready = prefix.drive_c / "rec" / "locked"
    holder = subprocess.Popen(["wine", RUNAPP, "--lock", path + "\\held.dat", "--ready", "C:\\rec\\locked",
                               "--sleep", "60000"], env=prefix.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        assert wait_for(ready.exists, timeout=30)
        r = prefix.run(SETUP, timeout=120)
    finally:
        holder.kill()
    assert r.exit_code == 0, r.boxes
    assert held.read_bytes() == b"old data\r\n"
    assert lines(prefix, "after.txt") == []  # the passes after the servers wait for the restart
    assert "EV_AFTERINSTALL" not in events(prefix) and "EV_FINISH" not in events(prefix)
    assert "kycomsrv.dll" not in wine(prefix, "reg", "query", "HKLM\\Software\\KyComTest", check=False).stdout
    values = resume_values(prefix)
    assert len(values) == 1, values
    _, folder, _ = parse_command(next(iter(values.values())))
    assert all((prefix.host(folder) / name).is_file() for name in STATE_FILES)

    restart(prefix)
    assert held.read_bytes() == files["held.dat"]  # the restart put the new file in place
    prefix.host(WIZARD_LOG).unlink()
    _, r2 = logon(prefix)
    assert r2.exit_code == 0, r2.boxes
    assert "kycomsrv.dll" in wine(prefix, "reg", "query", "HKLM\\Software\\KyComTest").stdout
    assert len(lines(prefix, "after.txt")) == 1
    assert events(prefix)[-3:] == ["EV_SHOWDIALOGS", "EV_FINISH", "EV_UNLOAD"]
    assert held.read_bytes() == files["held.dat"]
    assert not prefix.host(folder).exists()
    assert resume_values(prefix) == {} and wait_for(lambda: copies(prefix) == [])


def test_two_suspensions_in_a_row_use_two_values_and_two_copies(resume_prefix, tmp_path):
    prefix = resume_prefix
    path = "C:\\Resume Apps\\Twice"
    p = project(tmp_path, "KyResumeTwice", path,
                runapp("before_install", "C:\\rec\\one.txt", *ASK_RESTART) +
                runapp("before_install", "C:\\rec\\two.txt", *ASK_RESTART) +
                runapp("before_install", "C:\\rec\\three.txt"))
    deploy(prefix, p.build())
    r = prefix.run(SETUP, timeout=120)
    assert r.exit_code == 0, r.boxes
    first = resume_values(prefix)
    assert len(first) == 1
    copy1, folder, _ = parse_command(next(iter(first.values())))

    restart(prefix)
    _, r2 = logon(prefix)
    assert r2.exit_code == 0, r2.boxes
    assert [len(lines(prefix, n)) for n in ("one.txt", "two.txt", "three.txt")] == [1, 1, 0]
    second = resume_values(prefix)
    assert len(second) == 1 and set(second) != set(first), (first, second)
    copy2, folder2, _ = parse_command(next(iter(second.values())))
    assert copy2.lower() != copy1.lower() and folder2 == folder
    assert prefix.host(copy2).exists()
    assert all((prefix.host(folder) / name).is_file() for name in STATE_FILES)

    restart(prefix)  # the first copy asked to be deleted at this restart
    assert not prefix.host(copy1).exists()
    _, r3 = logon(prefix)
    assert r3.exit_code == 0, r3.boxes
    assert [len(lines(prefix, n)) for n in ("one.txt", "two.txt", "three.txt")] == [1, 1, 1]
    assert installed(prefix, p, path)
    assert wait_for(lambda: not prefix.host(copy2).exists())
    assert not prefix.host(folder).exists() and resume_values(prefix) == {}


def test_with_no_reboot_the_session_end_saves_nothing(resume_prefix, tmp_path):
    prefix = resume_prefix
    path = "C:\\Resume Apps\\No Reboot"
    p = project(tmp_path, "KyResumeNoReboot", path,
                runapp("before_install", "C:\\rec\\first.txt", "--restart", "--sleep", "3000") +
                runapp("before_install", "C:\\rec\\second.txt"), variables={"NoReboot": "1"})
    deploy(prefix, p.build())
    folders = work_folders(prefix)
    r = prefix.run(SETUP, timeout=120)
    assert r.exit_code == 0, r.boxes
    # the program was waited for to its end, and the run went on
    assert len(lines(prefix, "first.txt")) == 1 and len(lines(prefix, "second.txt")) == 1
    assert installed(prefix, p, path)
    assert "EV_QUERYREBOOT" not in events(prefix) and "EV_FINISH" in events(prefix)
    assert resume_values(prefix) == {} and copies(prefix) == []
    assert work_folders(prefix) == folders


def test_a_resumed_run_that_fails_rolls_back_what_was_done_before_and_after_the_restart(resume_prefix, tmp_path):
    prefix = resume_prefix
    path = "C:\\Resume Apps\\Fails"
    p = project(tmp_path, "KyResumeFails", path,
                runapp("before_install", "C:\\rec\\first.txt", *ASK_RESTART) +
                runapp("after_install", "C:\\rec\\failing.txt", "--exit", "3", flags="check_exitcode"))
    deploy(prefix, p.build())
    restart(prefix)  # what a restart itself changes is not the product's
    before = snapshot.take(prefix)
    r = prefix.run(SETUP, timeout=120)
    assert r.exit_code == 0, r.boxes
    restart(prefix)
    _, r2 = logon(prefix)
    assert r2.exit_code == -1, r2.boxes
    assert installed(prefix, p, path) is False
    assert len(lines(prefix, "failing.txt")) == 1 and "EV_ROLLBACK" in events(prefix)
    assert wait_for(lambda: copies(prefix) == [])
    # what the programs wrote is theirs; everything the run did is undone
    assert wait_for(lambda: not snapshot.differences(before, snapshot.take(prefix), ignore=["rec/*"]), timeout=10), \
        snapshot.differences(before, snapshot.take(prefix), ignore=["rec/*"])


def test_a_restart_asked_for_after_the_installation_resumes_with_the_next_program(resume_prefix, tmp_path):
    prefix = resume_prefix
    path = "C:\\Resume Apps\\After"
    p = project(tmp_path, "KyResumeAfter", path,
                runapp("before_install", "C:\\rec\\before.txt") +
                runapp("after_install", "C:\\rec\\first.txt", *ASK_RESTART) +
                runapp("after_install", "C:\\rec\\second.txt"))
    deploy(prefix, p.build())
    r = prefix.run(SETUP, timeout=120)
    assert r.exit_code == 0, r.boxes
    assert installed(prefix, p, path)
    assert [len(lines(prefix, n)) for n in ("before.txt", "first.txt", "second.txt")] == [1, 1, 0]
    assert "EV_AFTERINSTALL" not in events(prefix)
    prefix.host(WIZARD_LOG).unlink()
    restart(prefix)
    _, r2 = logon(prefix)
    assert r2.exit_code == 0, r2.boxes
    assert [len(lines(prefix, n)) for n in ("before.txt", "first.txt", "second.txt")] == [1, 1, 1]
    got = events(prefix)
    assert "EV_AFTERINSTALL" in got and "EV_BEFOREINSTALL" not in got and "EV_SHOWDIALOGS" in got
    assert wait_for(lambda: copies(prefix) == []) and resume_values(prefix) == {}


def test_a_restart_asked_for_before_the_dialogs_resumes_there_and_shows_them(resume_prefix, tmp_path):
    prefix = resume_prefix
    path = "C:\\Resume Apps\\Dialogs"
    p = project(tmp_path, "KyResumeDialogs", path,
                runapp("before_dialogs", "C:\\rec\\first.txt", *ASK_RESTART) +
                runapp("before_dialogs", "C:\\rec\\second.txt"))
    deploy(prefix, p.build())
    r = prefix.run(SETUP, timeout=120)
    assert r.exit_code == 0, r.boxes
    assert [len(lines(prefix, n)) for n in ("first.txt", "second.txt")] == [1, 0]
    got = events(prefix)
    assert "EV_SHOWDIALOGS" not in got and "EV_FINISH" not in got and "EV_ROLLBACK" not in got
    assert not installed(prefix, p, path)
    prefix.host(WIZARD_LOG).unlink()
    restart(prefix)
    _, r2 = logon(prefix)
    assert r2.exit_code == 0, r2.boxes
    assert [len(lines(prefix, n)) for n in ("first.txt", "second.txt")] == [1, 1]
    got = events(prefix)
    # the run goes on as a new one from there: the dialogs, then the installation
    assert "EV_SELECTINSTALLMODE" not in got and got.index("EV_START") < got.index("EV_SHOWDIALOGS")
    assert "EV_BEFOREINSTALL" in got and got[-2:] == ["EV_FINISH", "EV_UNLOAD"]
    assert installed(prefix, p, path)
    assert wait_for(lambda: copies(prefix) == []) and resume_values(prefix) == {}


def test_a_resumed_uninstallation_goes_on_with_the_programs_for_after_the_removal(resume_prefix, tmp_path):
    prefix = resume_prefix
    path = "C:\\Resume Apps\\Removed"
    p = project(tmp_path, "KyResumeRemoved", path,
                runapp("before_uninstall", "C:\\rec\\pre.txt", *ASK_RESTART) +
                runapp("after_uninstall", "C:\\rec\\post.txt"), variables={"Uninstall": "1"})
    deploy(prefix, p.build())
    r = prefix.run(SETUP, timeout=120)
    assert r.exit_code == 0, r.boxes
    assert installed(prefix, p, path) and prefix.host(path + "\\Uninstall.exe").exists()
    key = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KyResumeRemoved"
    assert wine(prefix, "reg", "query", key, check=False).returncode == 0

    r = prefix.run(SETUP, ["/u"], timeout=120)
    assert r.exit_code == 0, r.boxes
    assert len(lines(prefix, "pre.txt")) == 1 and lines(prefix, "post.txt") == []
    assert installed(prefix, p, path)  # the programs before the removal come first
    values = resume_values(prefix)
    assert len(values) == 1, values
    _, folder, setup = parse_command(next(iter(values.values())))
    assert setup == SETUP
    assert all((prefix.host(folder) / name).is_file() for name in STATE_FILES)

    restart(prefix)
    _, r2 = logon(prefix)
    assert r2.exit_code == 0, r2.boxes
    assert len(lines(prefix, "pre.txt")) == 1  # never twice
    assert len(lines(prefix, "post.txt")) == 1
    base = prefix.host(path)
    assert not any((base / rel).exists() for rel in p.files["core"])
    assert wine(prefix, "reg", "query", key, check=False).returncode != 0
    assert not prefix.host(folder).exists()
    assert wait_for(lambda: copies(prefix) == []) and resume_values(prefix) == {}


def test_the_password_is_kept_sealed_and_opens_the_files_after_the_restart(resume_prefix, tmp_path):
    prefix = resume_prefix
    path = "C:\\Resume Apps\\Password"
    password = "Sesame-4711"
    p = project(tmp_path, "KyResumePassword", path, runapp("before_install", "C:\\rec\\first.txt", *ASK_RESTART),
                rules=f'<on event="EV_SHOWDIALOGS" p0="0"><setpassword value="{password}"/></on>')
    deploy(prefix, p.build("--password", password))
    r = prefix.run(SETUP, timeout=120)
    assert r.exit_code == 0, r.boxes
    values = resume_values(prefix)
    assert len(values) == 1, values
    _, folder, _ = parse_command(next(iter(values.values())))
    saved = b"".join((prefix.host(folder) / name).read_bytes() for name in STATE_FILES)
    sealed = re.search(rb'<kyproject[^>]* password="([0-9A-F]+)"', saved)
    assert sealed and password.encode().hex().upper().encode() != sealed.group(1)
    # nowhere in the clear (the test plug-in's own configuration, which names it, aside)
    outside = re.sub(rb"<customconfig>.*?</customconfig>", b"", saved, flags=re.S)
    assert password.encode() not in outside and password.encode("utf-16-le") not in outside
    restart(prefix)
    _, r2 = logon(prefix)
    assert r2.exit_code == 0, r2.boxes
    assert r2.boxes == []
    assert installed(prefix, p, path)  # the encrypted files opened with the password of the first run
