"""Runs setup.exe once under Wine and reports what happened."""
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
from winehost import WIN32_BIN, WinePrefix, Xvfb  # noqa: E402

SETUP = "C:\\pkg\\setup.exe"


def main():
    x = Xvfb()
    scratch = tempfile.mkdtemp(prefix="ky-demo-")
    prefix = WinePrefix("win32", x.display, scratch)
    try:
        prefix.install_file(WIN32_BIN / "setup.exe", SETUP)
        seen = []

        def look(box):
            for folder in sorted(prefix.temp.iterdir()):
                if folder.is_dir():
                    seen.append((folder.name, sorted(p.name for p in folder.iterdir())))

        print(f"running {SETUP} (a runtime without a package appended) in a fresh Wine prefix")
        result = prefix.run(SETUP, while_box=("", look))
        print("working folder while the first message box was open:")
        for name, entries in seen:
            print(f"  %TEMP%\\{name}\\: {', '.join(entries)}")
        for box in result.boxes:
            text = box.text.replace("\r", "\n    ")
            print(f"message box [{box.icon}] \"{box.caption}\":\n    {text}\n  answered: {box.answer}")
        left = sorted(p.name for p in prefix.temp.iterdir()) if prefix.temp.exists() else []
        print(f"exit code: {result.exit_code}")
        print(f"left in %TEMP% after the run: {left if left else 'nothing'}")
    finally:
        prefix.close()
        x.stop()


if __name__ == "__main__":
    main()
