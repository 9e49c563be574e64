"""Builds examples/hello with kypack, runs the setup once under Wine and reports what it did."""
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from kyproject import KYPACK, kypack  # noqa: E402
from winehost import WinePrefix, Xvfb  # noqa: E402


def main():
    scratch = Path(tempfile.mkdtemp(prefix="ky-demo-"))
    out = scratch / "out"
    print(f"$ kypack build examples/hello -o {out}")
    print(subprocess.run([str(KYPACK), "build", str(ROOT / "examples" / "hello"), "-o", str(out)],
                         check=True, capture_output=True, text=True).stdout, end="")
    print(f"$ kypack list {out / 'setup.exe'}")
    print(kypack("list", out / "setup.exe"), end="")

    x = Xvfb()
    prefix = WinePrefix("win32", x.display, scratch)
    try:
        for f in out.iterdir():
            prefix.install_file(f, "C:\\pkg\\" + f.name)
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
        print("\nrunning C:\\pkg\\setup.exe in a fresh Wine prefix (no interface plug-in yet: the run stops "
              "after its launch checks)")
        result = prefix.run("C:\\pkg\\setup.exe")
        done.set()
        watcher.join()
        for name, entries in seen.items():
            print(f"working folder %TEMP%\\{name}\\ while running:")
            for e in entries:
                print(f"  {e}")
        for box in result.boxes:
            print(f"message box [{box.icon}] \"{box.caption}\": {box.text!r} -> {box.answer}")
        left = sorted(p.name for p in prefix.temp.iterdir()) if prefix.temp.exists() else []
        print(f"exit code: {result.exit_code}")
        print(f"left in %TEMP% after the run: {left if left else 'nothing'}")
    finally:
        prefix.close()
        x.stop()


if __name__ == "__main__":
    main()
