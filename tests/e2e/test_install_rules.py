"""The rules of the file step under Wine: existing files and the version rule with the conflict
answers, shared-file counts, files in use, external items, removal items, a cabinet found
through EV_GETPACKAGE (moved, or cut in the middle of its data), and the registration of
servers and fonts."""
import os
import shutil
import struct
import subprocess
import time
from pathlib import Path

import pytest

import installproject
import snapshot
from installproject import MTIME, InstallProject, write_tree
from winehost import WIN32_BIN, WIN64_BIN, to_windows, wait_for

SETUP = "C:\\pkg\\setup.exe"
LOG = "C:\\test\\wizard.log"
SHARED = r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\SharedDLLs"


def deploy(prefix, out):
    installproject.deploy(prefix, out, LOG)


def log_of(prefix):
    return installproject.log_of(prefix, LOG)


def project(tmp, app_id, rules="", variables=None):
    p = InstallProject(tmp, app_id, f"C:\\Inst\\{app_id}", variables)
    p.rules = rules
    return p


def build(prefix, p, *options):
    p.write()
    p.project.add_scripted_plugin("wizard", f'<log file="{LOG}"/>{p.rules}')
    out = p.build(*options)
    deploy(prefix, out)
    return out


def versioned(version, tweak=b""):
    """The test library with its file version patched to version (a, b, c, d); tweak changes a
    byte of its text (same size, other content)."""
    data = bytearray((WIN32_BIN / "kyverdll.dll").read_bytes())
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    a, b, c, d = version
    data[at + 8:at + 16] = struct.pack("<II", (a << 16) | b, (c << 16) | d)
    if tweak:
        text = data.find("Version resource test library".encode("utf-16-le"))
        assert text > 0
        data[text:text + 1] = tweak
    return bytes(data)


def put(prefix, winpath, data, mtime):
    path = prefix.host(winpath)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)
    os.utime(path, (mtime, mtime))
    return path


LATER, EARLIER = MTIME + 86400, MTIME - 86400


def test_existing_files_follow_the_version_rule_and_the_answers(prefix, tmp_path):
    lib = (WIN32_BIN / "kyverdll.dll").read_bytes()  # version 1.2.3.4
    folder = "C:\\Inst\\KyRules"
    # name: (new content, existing content, existing time, item flags, answer, kept)
    cases = {
        "keep.txt": (b"new keep", b"old keep", LATER, "", 1, True),
        "over.txt": (b"new over", b"old over", LATER, "", 2, False),
        "older.txt": (b"new older", b"old older", EARLIER, "", None, False),
        "same.txt": (b"new same", b"old same", MTIME, "", None, True),         # same date and size
        "dontask.txt": (b"new ask", b"old ask", LATER, "dont_ask", None, True),
        "newver.dll": (lib, versioned((2, 0, 0, 0)), EARLIER, "", 3, True),  # newer by version
        "keepall.txt": (b"new all", b"old all", LATER, "", None, True),       # 3 is remembered
        "samever.dll": (lib, versioned((1, 2, 3, 4), b"W"), LATER, "", None, True),
        "olderver.dll": (lib, versioned((1, 0, 0, 0)), LATER, "", None, False),  # versions beat dates
        "noover.txt": (b"new no", b"old no", EARLIER, "dont_overwrite", None, True),
        "noshared.txt": (b"new ns", b"old ns", EARLIER, "dont_overwrite,shared", None, True),
    }
    rules = "".join(f'<on event="EV_FILEVERSIONCONFLICT" p0="{folder}\\{name}" answer="{c[4]}"/>'
                    for name, c in cases.items() if c[4] is not None)
    p = project(tmp_path, "KyRules", rules)
    items = "".join(f'<file id="f{i}" src="{name}" dst="{name}" flags="{c[3]}"/>' for i, (name, c) in
                    enumerate(cases.items()))
    p.component("core", {name: c[0] for name, c in cases.items()}, items)
    build(prefix, p)
    for name, c in cases.items():
        put(prefix, f"{folder}\\{name}", c[1], c[2])
    r = prefix.run(SETUP, timeout=120)
    assert r.exit_code == 0, r.boxes
    for name, c in cases.items():
        got = prefix.host(f"{folder}\\{name}").read_bytes()
        assert got == (c[1] if c[5] else c[0]), name
    asked = [m["params"][0][1] for m in log_of(prefix) if m["name"] == "EV_FILEVERSIONCONFLICT"]
    assert asked == [f"{folder}\\keep.txt", f"{folder}\\over.txt", f"{folder}\\newver.dll"]
    counts = snapshot.take(prefix).registry.get(SHARED, {})
    assert counts.get(f"{folder}\\noshared.txt") == "dword:00000002"  # an earlier owner and this one

    # Answer 4 overwrites every newer file of the step; repair installs a same file again.
    p4 = project(tmp_path / "four", "KyRules4",
                 '<on event="EV_FILEVERSIONCONFLICT" answer="4"/>'
                 '<on event="EV_SELECTINSTALLMODE"><setvar name="InstallMode" value="2"/>'
                 '<setvar name="MaintenanceMode" value="2"/></on>')
    p4.component("core", {"a.txt": b"new a", "b.txt": b"new b", "same.txt": b"new same"},
                 '<file id="a" src="a.txt" dst="a.txt"/><file id="b" src="b.txt" dst="b.txt"/>'
                 '<file id="s" src="same.txt" dst="same.txt"/>')
    build(prefix, p4)
    for name in ("a.txt", "b.txt"):
        put(prefix, f"C:\\Inst\\KyRules4\\{name}", b"old " + name[0].encode(), LATER)
    put(prefix, "C:\\Inst\\KyRules4\\same.txt", b"old same", MTIME)
    r = prefix.run(SETUP, timeout=120)
    assert r.exit_code == 0, r.boxes
    for name in ("a.txt", "b.txt", "same.txt"):
        assert prefix.host(f"C:\\Inst\\KyRules4\\{name}").read_bytes() == b"new " + name[:-4].encode(), name
    assert [m["name"] for m in log_of(prefix)].count("EV_FILEVERSIONCONFLICT") == 1


def test_shared_counts_once_per_component(prefix, tmp_path):
    folder = "C:\\Inst\\KyShared"
    p = project(tmp_path, "KyShared")
    p.component("a", {"one.dll": b"one", "two.dll": b"two", "existing.dll": b"new existing"},
                '<file id="1" src="one.dll" dst="shared.dll" flags="shared,no_version"/>'
                '<file id="2" src="two.dll" dst="shared.dll" flags="shared,no_version"/>'
                '<file id="3" src="existing.dll" dst="existing.dll" flags="shared,no_version"/>')
    p.component("b", {"three.dll": b"three"}, '<file id="1" src="three.dll" dst="shared.dll" '
                                              'flags="shared,no_version"/>', dst=p.install_path)
    build(prefix, p)
    put(prefix, f"{folder}\\existing.dll", b"old existing", EARLIER)
    subprocess.run(["wine", "reg", "add", SHARED.replace("HKEY_LOCAL_MACHINE", "HKLM"), "/v",
                    f"{folder}\\shared.dll", "/t", "REG_DWORD", "/d", "5", "/f"], env=prefix.env, check=True,
                   capture_output=True)
    r = prefix.run(SETUP, timeout=120)
    assert r.exit_code == 0, r.boxes
    counts = snapshot.take(prefix).registry.get(SHARED, {})
    # new with a stale count: 1 for a (its two items count once), 1 more for b
    assert counts.get(f"{folder}\\shared.dll") == "dword:00000002"
    assert counts.get(f"{folder}\\existing.dll") == "dword:00000002"  # existed without a count
    assert prefix.host(f"{folder}\\shared.dll").read_bytes() == b"three"


def hold(prefix, winpath, mode):
    """kyrunapp holding the file open (mode --lock or --lock-read) until it is killed."""
    ready = prefix.host("C:\\test\\holder.ready")
    ready.unlink(missing_ok=True)
    proc = subprocess.Popen(["wine", str(WIN32_BIN / "kyrunapp.exe"), mode, winpath, "--ready",
                             "C:\\test\\holder.ready", "--sleep", "120000"], env=prefix.env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    assert wait_for(ready.exists, timeout=30), "the holder did not start"
    return proc


def release(prefix, proc):
    proc.kill()
    proc.wait(timeout=10)
    subprocess.run(["wine", "taskkill", "/f", "/im", "kyrunapp.exe"], env=prefix.env, capture_output=True)
    time.sleep(1)


RUNONCE = r"HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\RunOnce"


@pytest.mark.parametrize("mode", ["--lock-read", "--lock"])
def test_a_file_in_use_is_replaced_at_the_next_restart(prefix, tmp_path, mode):
    # Held with read sharing the old file is backed up but cannot be deleted; held without
    # sharing it cannot even be copied, and is then never deleted either.
    app = "KyInUse" + ("Read" if mode == "--lock-read" else "Excl")
    folder = f"C:\\Inst\\{app}"
    p = project(tmp_path, app, "", {"NoReboot": "1"})
    p.component("core", {"busy.txt": b"new busy", "free.txt": b"new free"},
                '<file id="1" src="busy.txt" dst="busy.txt" flags="no_version"/>'
                '<file id="2" src="free.txt" dst="free.txt"/>')
    build(prefix, p)
    put(prefix, f"{folder}\\busy.txt", b"old busy", EARLIER)
    resumes_before = set(snapshot.take(prefix).registry.get(RUNONCE, {}))
    holder = hold(prefix, f"{folder}\\busy.txt", mode)
    try:
        r = prefix.run(SETUP, timeout=120)
    finally:
        release(prefix, holder)
    assert r.exit_code == 0, r.boxes
    names = [m["name"] for m in log_of(prefix)]
    # the run is suspended for the restart after the file step: no end events yet
    assert "EV_AFTERINSTALL" not in names and "EV_FINISH" not in names
    host = prefix.host(folder)
    assert (host / "busy.txt").read_bytes() == b"old busy"
    assert (host / "free.txt").read_bytes() == b"new free"
    waiting = [f for f in host.iterdir() if f.name.lower().startswith("ky") and f.name.lower().endswith(".tmp")]
    assert len(waiting) == 1 and waiting[0].read_bytes() == b"new busy"
    resumes = set(snapshot.take(prefix).registry.get(RUNONCE, {})) - resumes_before
    assert len(resumes) == 1  # the resume is registered
    # The restart replaces the file; the resumed run itself is tested with the resume.
    for name in resumes:
        subprocess.run(["wine", "reg", "delete", RUNONCE.replace("HKEY_CURRENT_USER", "HKCU"), "/v", name, "/f"],
                       env=prefix.env, capture_output=True)
    subprocess.run(["wine", "wineboot", "-r"], env=prefix.env, capture_output=True, timeout=120)
    assert (host / "busy.txt").read_bytes() == b"new busy"
    assert not waiting[0].exists()


def test_a_file_locked_without_sharing_survives_the_rollback(prefix, tmp_path):
    folder = "C:\\Inst\\KyLockedRollback"
    p = project(tmp_path, "KyLockedRollback", '<on event="EV_BEFOREPROCESSITEM" skip="1" times="1">'
                                              '<send message="CM_ABORTINSTALL"/></on>')
    p.component("core", {"busy.txt": b"new busy", "later.txt": b"later"},
                '<file id="1" src="busy.txt" dst="busy.txt" flags="no_version"/>'
                '<file id="2" src="later.txt" dst="later.txt"/>')
    build(prefix, p)
    put(prefix, f"{folder}\\busy.txt", b"old busy", EARLIER)
    before = snapshot.take(prefix)
    holder = hold(prefix, f"{folder}\\busy.txt", "--lock")
    try:
        r = prefix.run(SETUP, timeout=120)
    finally:
        release(prefix, holder)
    assert r.exit_code == -1
    assert prefix.host(f"{folder}\\busy.txt").read_bytes() == b"old busy"
    snapshot.assert_same(before, snapshot.take(prefix), ignore=["test/*"])


def external_project(tmp, app, items, rules=""):
    p = project(tmp, app, rules)
    p.component("core", {"inside.txt": b"from the cabinet"},
                '<file id="in" src="inside.txt" dst="inside.txt"/>' + items)
    return p


def test_external_items_keep_their_subfolders(prefix, tmp_path):
    p = external_project(tmp_path, "KyExternal",
                         '<file id="ext" src="%SourcePath%\\ext\\*.*" dst="ext\\*.*" flags="external"/>')
    out = build(prefix, p)
    ext = {"a.txt": b"a", "sub/b.txt": b"bb", "sub/deep/c.txt": b"ccc", "ro.txt": b"read-only"}
    write_tree(prefix.drive_c / "pkg" / "ext", ext)
    (prefix.drive_c / "pkg" / "ext" / "empty").mkdir()
    (prefix.drive_c / "pkg" / "ext" / "ro.txt").chmod(0o444)
    r = prefix.run(SETUP, timeout=120)
    assert r.exit_code == 0, r.boxes
    installed = prefix.host("C:\\Inst\\KyExternal\\ext")
    for rel, data in ext.items():
        assert (installed / rel).read_bytes() == data, rel
        assert int((installed / rel).stat().st_mtime) == MTIME, rel
    assert (installed / "empty").is_dir()
    assert not (installed / "ro.txt").stat().st_mode & 0o200  # the source's attributes
    assert (prefix.host("C:\\Inst\\KyExternal\\inside.txt")).read_bytes() == b"from the cabinet"
    shown = [m["params"][2][1] for m in log_of(prefix) if m["name"] == "EV_INSTALLPROGRESS"]
    assert shown == sorted(shown) and shown[-1] == 100


def test_a_missing_external_source_rolls_back(prefix, tmp_path):
    p = external_project(tmp_path, "KyExternalMissing",
                         '<file id="ext" src="%SourcePath%\\missing.txt" dst="missing.txt" flags="external"/>')
    build(prefix, p)
    before = snapshot.take(prefix)
    r = prefix.run(SETUP, timeout=120)
    assert r.exit_code == -1
    assert [(b.caption, b.text) for b in r.boxes] == [("Error", 'Cannot install the file "C:\\pkg\\missing.txt".')]
    assert "EV_ABORTINSTALL" not in [m["name"] for m in log_of(prefix)]
    snapshot.assert_same(before, snapshot.take(prefix), ignore=["test/*"])


def removal_project(tmp, app, rules=""):
    p = project(tmp, app, rules)
    p.component("core", {"new.txt": b"new", "later.txt": b"later"},
                '<file id="gone" dst="*.log" action="remove"/>'
                '<file id="new" src="new.txt" dst="new.txt"/><file id="later" src="later.txt" dst="later.txt"/>')
    return p


def test_removal_items_delete_and_a_rollback_restores(prefix, tmp_path):
    folder = "C:\\Inst\\KyRemove"
    p = removal_project(tmp_path, "KyRemove")
    build(prefix, p)
    for name in ("one.log", "two.log", "keep.txt"):
        put(prefix, f"{folder}\\{name}", name.encode() * 3, EARLIER)
    r = prefix.run(SETUP, timeout=120)
    assert r.exit_code == 0, r.boxes
    assert sorted(f.name for f in prefix.host(folder).iterdir()) == ["keep.txt", "later.txt", "new.txt"]
    removed = [m["params"] for m in log_of(prefix) if m["name"] == "EV_BEFOREPROCESSITEM" and
               m["params"][5] == ("i", 1)]
    assert sorted(r[1][1] for r in removed) == [f"{folder}\\one.log", f"{folder}\\two.log"]

    folder = "C:\\Inst\\KyRemoveBack"
    p = removal_project(tmp_path / "back", "KyRemoveBack",
                        '<on event="EV_BEFOREPROCESSITEM" p1="C:\\Inst\\KyRemoveBack\\later.txt">'
                        '<send message="CM_ABORTINSTALL"/></on>')
    build(prefix, p)
    for name in ("one.log", "two.log", "keep.txt"):
        put(prefix, f"{folder}\\{name}", name.encode() * 3, EARLIER)
    before = snapshot.take(prefix)
    r = prefix.run(SETUP, timeout=120)
    assert r.exit_code == -1
    snapshot.assert_same(before, snapshot.take(prefix), ignore=["test/*"])


def cabinet_set(prefix, tmp_path, app, folder, answer):
    """Four 800 KB files over a set of cabinets; the plug-in answers EV_GETPACKAGE with
    `answer` and C:\\pkg\\<folder>\\. The files and the further cabinets."""
    rules = (f'<on event="EV_GETPACKAGE" answer="{answer}"><result str="C:\\pkg\\{folder}\\"/></on>')
    p = project(tmp_path, app, rules)
    # The preparation entries (the plug-in among them) stay in the first cabinet: the
    # plug-in must be loaded to be asked.
    files = {f"f{i}.bin": os.urandom(800000) for i in range(4)}
    p.component("core", files, '<file id="all" src="*.*" dst="*.*"/>')
    build(prefix, p, "--cab-size", "2000000")
    cabs = sorted((prefix.drive_c / "pkg").glob("setup*.cab"))
    assert cabs
    return files, cabs


def run_asking_for_cabinets(prefix, app, files, answer):
    """Runs the setup: answered 1, every file is installed; answered 0, the run is rolled back
    (EV_ABORTINSTALL, nothing changed). The parameters of each EV_GETPACKAGE."""
    before = snapshot.take(prefix)
    r = prefix.run(SETUP, timeout=120)
    events = log_of(prefix)
    asked = [m["params"] for m in events if m["name"] == "EV_GETPACKAGE"]
    if answer == 1:
        assert r.exit_code == 0, r.boxes
        for name, data in files.items():
            assert prefix.host(f"C:\\Inst\\{app}\\{name}").read_bytes() == data
    else:
        assert r.exit_code == -1
        assert "EV_ABORTINSTALL" in [m["name"] for m in events]
        snapshot.assert_same(before, snapshot.take(prefix), ignore=["test/*"])
    return asked, r, [m["name"] for m in events][-30:]


@pytest.mark.parametrize("answer", [1, 0])
def test_a_moved_cabinet_is_found_through_the_plugins(prefix, tmp_path, answer):
    app = f"KyCabinet{answer}"
    files, cabs = cabinet_set(prefix, tmp_path, app, "moved", answer)
    moved = prefix.drive_c / "pkg" / "moved"
    moved.mkdir()
    for cab in cabs:
        cab.rename(moved / cab.name)
    asked, r, last = run_asking_for_cabinets(prefix, app, files, answer)
    assert asked and asked[0][0] == ("s", cabs[0].name), (r, last)


@pytest.mark.parametrize("answer", [1, 0])
def test_a_cut_cabinet_is_asked_for_again(prefix, tmp_path, answer):
    # The second cabinet of the set is there but cut in the middle of its data: it is tried
    # again where it is, then asked for through the plug-ins (a whole copy in another folder).
    app = f"KyCutCabinet{answer}"
    files, cabs = cabinet_set(prefix, tmp_path, app, "whole", answer)
    pkg = prefix.drive_c / "pkg"
    (pkg / "whole").mkdir()
    shutil.copy2(cabs[0], pkg / "whole" / cabs[0].name)
    size = cabs[0].stat().st_size
    with open(cabs[0], "r+b") as f:
        f.truncate(size - size // 3)
    asked, r, last = run_asking_for_cabinets(prefix, app, files, answer)
    assert [a[0] for a in asked] == [("s", cabs[0].name)], (r, last)


COMTEST = r"HKEY_LOCAL_MACHINE\Software\KyComTest"


def test_a_server_is_registered_and_a_font_installed(prefix, tmp_path):
    host_font = Path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
    if not host_font.exists():
        pytest.skip("no DejaVu font on this machine")
    p = project(tmp_path, "KyServers")
    # Wine registers the host's fonts already: the test fonts get a family name of their own
    # (the same length, so the font files stay sound).
    def renamed(path):
        data = path.read_bytes()
        return data.replace(b"DejaVu", b"KyTest").replace("DejaVu".encode("utf-16-be"), "KyTest".encode("utf-16-be"))
    font, bold = renamed(host_font), renamed(host_font.with_name("DejaVuSans-Bold.ttf"))
    p.component("core", {"kycomsrv.dll": (WIN32_BIN / "kycomsrv.dll").read_bytes()},
                '<file id="srv" src="kycomsrv.dll" dst="kycomsrv.dll" flags="reg_server"/>')
    p.component("fonts", {"DejaVuSans.ttf": font, "KyClash.ttf": bold},
                '<file id="font" src="DejaVuSans.ttf" dst="DejaVuSans.ttf" flags="reg_font"/>'
                '<file id="clash" src="KyClash.ttf" dst="KyClash.ttf" flags="reg_font"/>', dst="%Fonts%")
    build(prefix, p)
    # another font's file has the name already
    put(prefix, "C:\\windows\\Fonts\\KyClash.ttf", b"another font", EARLIER)
    r = prefix.run(SETUP, timeout=120)
    assert r.exit_code == 0, r.boxes
    after = snapshot.take(prefix)
    assert after.registry.get(COMTEST, {}).get("kycomsrv.dll") == '"C:\\\\Inst\\\\KyServers\\\\kycomsrv.dll"'
    fonts = after.registry.get(r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\Fonts", {})
    assert fonts.get("KyTest Sans (TrueType)") == '"DejaVuSans.ttf"', fonts
    assert prefix.host("C:\\windows\\Fonts\\DejaVuSans.ttf").read_bytes() == font
    assert fonts.get("KyTest Sans Bold (TrueType)") == '"KyClash0.ttf"', fonts
    assert prefix.host("C:\\windows\\Fonts\\KyClash0.ttf").read_bytes() == bold
    assert prefix.host("C:\\windows\\Fonts\\KyClash.ttf").read_bytes() == b"another font"
    names = [m["params"][0] for m in log_of(prefix) if m["name"] == "EV_BEFOREPROCESSITEM"]
    assert ("i", 4) in names and ("i", 5) in names


def test_a_64bit_server_is_registered_through_the_helper(prefix64, tmp_path):
    prefix = prefix64
    p = InstallProject(tmp_path, "KyServers64", "%ProgramFiles%\\KyServers64", {"Setup64bit": "1"})
    p.rules = ""
    p.component("core", {"kycomsrv64.dll": (WIN64_BIN / "kycomsrv64.dll").read_bytes()},
                '<file id="srv" src="kycomsrv64.dll" dst="kycomsrv64.dll" flags="reg_server"/>')
    build(prefix, p)
    r = prefix.run(SETUP, timeout=120)
    assert r.exit_code == 0, r.boxes
    installed = prefix.host("C:\\Program Files\\KyServers64\\kycomsrv64.dll")
    assert installed.exists()  # the 64-bit program folder
    views = {view: subprocess.run(["wine", "reg", "query", "HKLM\\Software\\KyComTest", "/reg:" + view],
                                  env=prefix.env, capture_output=True, text=True).stdout for view in ("32", "64")}
    assert "kycomsrv64.dll" in views["64"] and "C:\\Program Files\\KyServers64\\kycomsrv64.dll" in views["64"], views
    assert "kycomsrv64.dll" not in views["32"], views
