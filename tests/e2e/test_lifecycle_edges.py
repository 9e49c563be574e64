"""The edges of a removal: a file in use goes at the next restart; a plug-in that refuses a
component fails the uninstallation and leaves the product installed and maintainable."""
import subprocess
import time

import snapshot
from lifecycle import APP, KEY, RECORD, SETUP, WIZARD_LOG, build, deploy, reg_value, wizard_events
from winehost import WIN32_BIN


def install(prefix):
    r = prefix.run(SETUP, timeout=120)
    assert r.exit_code == 0, r.boxes
    return reg_value(prefix, KEY, "UninstallString")


def test_a_file_in_use_goes_at_the_next_restart_and_its_folders_after_it(prefix, tmp_path):
    deploy(prefix, build(tmp_path, '<on event="EV_AFTERINSTALL"><getvar name="Reboot"/></on>'))
    before = snapshot.take(prefix)
    command = install(prefix)
    busy = APP + "\\readme.txt"
    holder = subprocess.Popen(["wine", str(WIN32_BIN / "kyrunapp.exe"), "--lock-read", busy, "--sleep", "60000"],
                              env=prefix.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        time.sleep(2)
        prefix.host(WIZARD_LOG).unlink(missing_ok=True)
        r = prefix.run(command + " /s /var:NoReboot=1", raw=True, timeout=120)
    finally:
        subprocess.run(["wine", "taskkill", "/f", "/im", "kyrunapp.exe"], env=prefix.env, capture_output=True)
        holder.wait(timeout=20)
    assert r.exit_code == 0, r.boxes
    # A restart is asked for (the switch keeps the process from restarting the machine).
    after = next(m for m in wizard_events(prefix) if m["name"] == "EV_AFTERINSTALL")
    assert after["sent"][0]["result"] == [("s", "1")]
    app = prefix.host(APP)
    assert (app / "readme.txt").exists()
    assert not (app / "docs").exists() and reg_value(prefix, KEY, "DisplayName") is None
    subprocess.run(["wine", "wineboot", "-r"], env=prefix.env, capture_output=True, timeout=120)
    assert not (app / "readme.txt").exists()
    assert not (app / "Uninstall.exe").exists()
    # The folders the file kept go at the restart too: nothing of the product is left.
    assert not prefix.host("C:\\Inst").exists(), list(prefix.host("C:\\Inst").rglob("*"))
    snapshot.assert_same(before, snapshot.take(prefix), ignore=["test/*"])


def test_a_refused_component_fails_the_uninstallation_and_the_product_stays(prefix, tmp_path):
    deploy(prefix, build(tmp_path, '<on event="EV_BEFORECMPUNINSTALL" p0="core" answer="1"/>'))
    command = install(prefix)
    prefix.host(WIZARD_LOG).unlink(missing_ok=True)
    prefix.host(RECORD).unlink(missing_ok=True)
    before = snapshot.take(prefix)

    r = prefix.run(command + " /s", raw=True, timeout=120)

    assert r.exit_code == -1
    # Only B's files and folders went; nothing else of the machine or the product changed.
    diff = snapshot.differences(before, snapshot.take(prefix), ignore=["test/*"])
    assert diff and all(line.startswith("file removed: Inst/Life/docs/") for line in diff), diff
    app = prefix.host(APP)
    # From the last feature to the first: B went, A was refused and stays whole.
    assert not (app / "docs").exists()
    assert (app / "readme.txt").exists() and (app / "bin" / "tool.dat").exists()
    assert not prefix.host(RECORD).exists()  # A's programs did not run
    # Still maintainable: the entry, the uninstaller, the log with A's records.
    assert reg_value(prefix, KEY, "UninstallString") == command
    assert (app / "Uninstall.exe").exists()
    log = (app / "install.log").read_text(errors="replace").lower()
    assert "[core.copyfiles]" in log
    names = [m["name"] for m in wizard_events(prefix)]
    assert names.count("EV_BEFORECMPUNINSTALL") == 2 and names.count("EV_AFTERCMPUNINSTALL") == 1
    finish = next(m for m in wizard_events(prefix) if m["name"] == "EV_FINISH")
    assert finish["params"] == [("b", False)]
