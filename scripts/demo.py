"""Builds examples/hello with kypack, runs the setup once under Wine through the wizard plug-in
(clicked through by the watcher's driver) and reports what it did."""
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from kyproject import KYPACK, Project, kypack  # noqa: E402
from winehost import BUILD, WinePrefix, Xvfb  # noqa: E402

# A scripted plug-in beside the wizard logs every message it receives; once the wizard's pages
# are done it reads the feature tree back and what the engine now holds.
OBSERVER = r"""<log file="C:\demo\observer.log"/>
<on event="EV_SHOWDIALOGS" p0="0">
  <walk command="CM_GETFEATURE"/>
  <parse text="Installing %AppName% %AppVersion% into %InstallPath%"/>
</on>"""

SHOTS = BUILD / "demo-shots"


def click_through(d):
    """The pages of a first installation: the folder is typed, the documentation left out."""
    def page(title, name):
        p = d.wait_page(title, timeout=30)
        path = SHOTS / f"{len(d.shots) + 1:02d}-{name}.png"
        d.shot(path)
        print(f"  page \"{title}\": {path}")
        return p
    d.find(timeout=30)
    page("Welcome", "welcome")
    d.click("Next >")
    page("Install folder", "folder")
    d.type("#3050", "C:\\Program Files\\Hello Demo")
    d.click("Next >")
    page("Features", "features")
    d.tree("Documentation")
    d.wait_for(lambda p: p.tree().get("Documentation") == 1, "documentation left out")
    d.click("Next >")
    page("Ready to install", "ready")
    d.click("Install")
    page("Setup completed", "finish")
    d.click("Finish")


def main():
    scratch = Path(tempfile.mkdtemp(prefix="ky-demo-"))
    out = scratch / "out"
    project = Project(scratch / "hello")
    project.add_wizard()
    project.add_scripted_plugin("observer", OBSERVER)
    print("examples/hello with the wizard plug-in and a scripted plug-in beside it:")
    print(f"$ kypack build hello -o {out}")
    print(subprocess.run([str(KYPACK), "build", str(project.folder), "-o", str(out)],
                         check=True, capture_output=True, text=True).stdout, end="")
    print(f"$ kypack list {out / 'setup.exe'}")
    print(kypack("list", out / "setup.exe"), end="")

    x = Xvfb()
    prefix = WinePrefix("win32", x.display, scratch)
    try:
        for f in out.iterdir():
            prefix.install_file(f, "C:\\pkg\\" + f.name)
        (prefix.drive_c / "demo").mkdir()
        seen = {}
        done = threading.Event()

        def watch():  # what the runtime prepared in its working folder, at its fullest
            while not done.is_set():
                if prefix.temp.exists():
                    for folder in prefix.temp.iterdir():
                        if folder.is_dir():
                            entries = sorted(str(p.relative_to(folder)) for p in folder.rglob("*"))
                            if len(entries) > len(seen.get(folder.name, [])):
                                seen[folder.name] = entries
                time.sleep(0.02)

        watcher = threading.Thread(target=watch)
        watcher.start()
        print("\nrunning C:\\pkg\\setup.exe in a fresh Wine prefix, clicking through the wizard")
        shutil.rmtree(SHOTS, ignore_errors=True)
        SHOTS.mkdir(parents=True)
        result = prefix.run("C:\\pkg\\setup.exe", drive=click_through, timeout=120)
        done.set()
        watcher.join()
        for name, entries in seen.items():
            print(f"working folder %TEMP%\\{name}\\ while running:")
            for e in entries:
                print(f"  {e}")
        for box in result.boxes:
            print(f"message box [{box.icon}] \"{box.caption}\": {box.text!r} -> {box.answer}")
        log = prefix.drive_c / "demo" / "observer.log"
        print("events the scripted plug-in beside the wizard received (its log):")
        lines = log.read_text(errors="replace").splitlines() if log.exists() else ["(no log)"]
        announced = [l for l in lines if "name=EV_FUNCTIONREGISTERED " in l]
        for line in lines:
            if line in announced:
                if line is announced[0]:
                    print(f"  ... EV_FUNCTIONREGISTERED for each of the {len(announced)} functions of the evaluator ...")
                continue
            print(f"  {line}")
        installed = prefix.host("C:\\Program Files\\Hello Demo")
        print("installed tree C:\\Program Files\\Hello Demo:")
        if installed.exists():
            for p in sorted(installed.rglob("*")):
                size = f"{p.stat().st_size:8d}" if p.is_file() else "  folder"
                print(f"  {size}  {p.relative_to(installed)}")
        else:
            print("  (nothing installed)")
        install_log = installed / "install.log"
        print("install log:")
        for line in (install_log.read_text(errors="replace").splitlines() if install_log.exists() else ["(none)"]):
            print(f"  {line}")
        left = sorted(p.name for p in prefix.temp.iterdir()) if prefix.temp.exists() else []
        print(f"exit code: {result.exit_code}")
        print(f"left in %TEMP% after the run: {left if left else 'nothing'}")
    finally:
        prefix.close()
        x.stop()


if __name__ == "__main__":
    main()
