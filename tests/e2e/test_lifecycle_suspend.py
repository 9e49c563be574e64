"""An uninstallation driven by a plug-in: suspended between records and resumed from a timer of
the main thread, or aborted half-way. The aborted one leaves the product maintainable, and
removing it again leaves the prefix as it was before the installation. A repair aborted
half-way gives every file back as it was."""
import time

import snapshot
from lifecycle import (APP, KEY, RECORD, SETUP, WIZARD_LOG, build, deploy, maintenance_command, records, reg_value,
                       wait_until_removed, wizard_events)

# The removal of "readme.txt" (a file item of an uninstallation: group 0, the path, action 1, the
# component as the seventh parameter). Files go in the reverse order of their paths: "bin\..."
# comes after it. The file is gone after the first run, so a second run passes the rule over.
README_REMOVAL = ('<on event="EV_BEFOREPROCESSITEM" p0="0" p1="C:\\Inst\\Life\\readme.txt" p5="1" p6="core">'
                  '{}</on>')


def install(prefix, tmp_path, actions):
    deploy(prefix, build(tmp_path, README_REMOVAL.format(actions)))
    before = snapshot.take(prefix)
    r = prefix.run(SETUP, timeout=120)
    assert r.exit_code == 0, r.boxes
    prefix.host(WIZARD_LOG).unlink(missing_ok=True)
    prefix.host(RECORD).unlink(missing_ok=True)
    return before, reg_value(prefix, KEY, "UninstallString")


def removed(prefix, before):
    wait_until_removed(prefix)
    snapshot.assert_same(before, snapshot.take(prefix), ignore=["test/*"])


def test_a_suspended_uninstallation_waits_until_it_is_resumed(prefix, tmp_path):
    before, command = install(prefix, tmp_path, '<send message="CM_SUSPENDINSTALL"/>'
                                                '<later ms="1500"><send message="CM_RESUMEINSTALL"/></later>')
    started = time.monotonic()
    r = prefix.run(command + " /s", raw=True, timeout=120)

    assert r.exit_code == 0, r.boxes
    assert time.monotonic() - started > 1.5
    events = wizard_events(prefix)
    names = [m["name"] for m in events]
    at = next(i for i, m in enumerate(events) if any(s["name"] == "CM_SUSPENDINSTALL" for s in m["sent"]))
    # The record being removed finishes (its after event); nothing more comes before the timer
    # that resumes the pass.
    assert names[at + 1:names.index("later")] == ["EV_AFTERPROCESSITEM"], names[at:at + 4]
    assert names[at + 2:].count("EV_BEFOREPROCESSITEM") > 1
    assert records(prefix) == ["before-removal", "after-removal"]
    removed(prefix, before)


def test_an_aborted_uninstallation_stops_and_can_run_again(prefix, tmp_path):
    before, command = install(prefix, tmp_path, '<send message="CM_ABORTINSTALL"/>')

    r = prefix.run(command + " /s", raw=True, timeout=120)

    assert r.exit_code == -1, r.boxes
    events = wizard_events(prefix)
    names = [m["name"] for m in events]
    assert "EV_ABORTINSTALL" in names
    at = next(i for i, m in enumerate(events) if any(s["name"] == "CM_ABORTINSTALL" for s in m["sent"]))
    # The record being removed finishes; no further record is removed, the component ends there.
    assert names[at + 1:].count("EV_BEFOREPROCESSITEM") == 0, names[at:]
    assert "EV_AFTERCMPUNINSTALL" not in names[at + 1:]
    app = prefix.host(APP)
    assert not (app / "docs").exists()  # B went before
    assert (app / "bin" / "tool.dat").exists()
    assert records(prefix) == ["before-removal"]  # the programs after the removal did not run
    # Still maintainable: the entry, the uninstaller and the log.
    assert reg_value(prefix, KEY, "UninstallString") == command
    assert (app / "Uninstall.exe").exists() and (app / "install.log").exists()

    # The rule fired once: the second uninstallation removes the rest.
    prefix.host(RECORD).unlink(missing_ok=True)
    r = prefix.run(command + " /s", raw=True, timeout=120)
    assert r.exit_code == 0, r.boxes
    removed(prefix, before)


def test_a_repair_aborted_half_way_puts_every_file_back(prefix, tmp_path):
    # Installed from one build; the repair runs the setup file of another whose plug-in aborts
    # at the fourth file, when three files have already been written again.
    (tmp_path / "plain").mkdir()
    (tmp_path / "aborting").mkdir()
    plain = build(tmp_path / "plain")
    deploy(prefix, plain)
    before = snapshot.take(prefix)
    r = prefix.run(SETUP, timeout=120)
    assert r.exit_code == 0, r.boxes
    deploy(prefix, build(tmp_path / "aborting", '<on event="EV_BEFOREPROCESSITEM" skip="3" times="1">'
                                                '<send message="CM_ABORTINSTALL"/></on>'))
    prefix.host(WIZARD_LOG).unlink(missing_ok=True)
    app = prefix.host(APP)
    installed = snapshot.take(prefix)
    # Modification times as Windows keeps them (100 ns): a file copied back from its backup.
    stamps = {p: p.stat().st_mtime_ns // 100 for p in app.rglob("*") if p.is_file()}

    r = prefix.run(maintenance_command(prefix, "/r", "/s"), raw=True, timeout=120)

    assert r.exit_code == -1, r.boxes
    names = [m["name"] for m in wizard_events(prefix)]
    assert names.count("EV_BEFOREPROCESSITEM") == 4 and "EV_ROLLBACK" in names, names
    snapshot.assert_same(installed, snapshot.take(prefix), ignore=["test/*"])
    assert {p: p.stat().st_mtime_ns // 100 for p in app.rglob("*") if p.is_file()} == stamps

    deploy(prefix, plain)  # whose plug-in lets the uninstallation through
    r = prefix.run(reg_value(prefix, KEY, "UninstallString") + " /s", raw=True, timeout=120)
    assert r.exit_code == 0, r.boxes
    removed(prefix, before)
