"""Runs suspended for a restart and resumed at the next logon.

Wine's restart (`wineboot -r`) performs the pending file renames but never runs the HKCU
RunOnce entries: the tests play the logon by reading the registered value, deleting it as
Windows does, and starting its command themselves."""
import re
import subprocess

import pytest

import snapshot
from installproject import InstallProject, random_files
from winehost import WIN32_BIN, wait_for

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
    prefix.host(TEMP).mkdir(parents=True, exist_ok=True)
    prefix.install_file(WIN32_BIN / "kyrunapp.exe", RUNAPP)
    return prefix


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


def restart(prefix):
    """The restart: the session ends and Wine starts again, performing the pending renames."""
    wine(prefix, "wineboot", "-r", check=False)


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


def project(tmp, app_id, install_path, runapps, files=None, variables=None):
    p = InstallProject(tmp, app_id, install_path, variables)
    p.component("core", files or random_files(7, 6, ["", "sub"]), '<file id="all" src="*.*" dst="*.*"/>')
    p.components[-1] = p.components[-1].replace("</component>", f"<runapps>{runapps}</runapps></component>")
    p.write()
    return p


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
                runapp("before_install", "C:\\rec\\first.txt", "--restart") +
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
