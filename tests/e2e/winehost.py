"""Running Windows programs of the build in throw-away Wine prefixes under Xvfb.

A template prefix per flavour (win32, win64) is made once per build (scripts/wine-env);
every test module gets a copy of it. Message boxes are read and answered by the watcher
program (tests/win/mbwatch.cpp) running in the same Wine session.
"""
import os
import shutil
import signal
import subprocess
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("KY_BUILD", ROOT / "build"))
WIN32_BIN = BUILD / "win32" / "bin"
WIN64_BIN = BUILD / "win64" / "bin"
WINE_DIR = Path(os.environ.get("KY_WINE_DIR", BUILD / "wine"))


def wine_env(prefix=None):
    env = dict(os.environ)
    env["WINEDEBUG"] = "-all"
    env["WINEDLLOVERRIDES"] = "winemenubuilder.exe=d;mscoree=;mshtml="
    env["HOME"] = str(WINE_DIR / "home")
    if prefix is not None:
        env["WINEPREFIX"] = str(prefix)
    return env


def template(flavour):
    """Path of the template prefix of the flavour, made on first use."""
    out = subprocess.run(
        ["bash", "-c", f'KY_ROOT="{ROOT}"; KY_WINE_DIR="{WINE_DIR}"; . "$KY_ROOT/scripts/wine-env"; '
                       f"ky_wine_template {flavour}"],
        check=True, capture_output=True, text=True)
    return Path(out.stdout.strip())


def to_windows(path):
    """A host path as Wine sees it through its Z: drive."""
    return "Z:" + str(path).replace("/", "\\")


def unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            out.append({"t": "\t", "r": "\r", "n": "\n", "\\": "\\"}.get(text[i + 1], text[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


@dataclass
class Box:
    caption: str
    text: str
    icon: str
    buttons: list
    answer: str


@dataclass
class RunResult:
    exit_code: int
    boxes: list = field(default_factory=list)
    timed_out: bool = False
    seconds: float = 0.0
    windows: list = field(default_factory=list)  # (event, class, caption, visibility) of new windows


class Xvfb:
    """One X server for the whole test session."""

    def __init__(self):
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            self.display = ":" + f.readline().strip()

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


class WinePrefix:
    """A fresh prefix copied from the template, with its own Wine session."""

    def __init__(self, flavour, display, scratch):
        self.flavour = flavour
        self.scratch = Path(scratch)
        self.path = self.scratch / f"prefix-{flavour}"
        started = time.monotonic()
        subprocess.run(["cp", "-a", str(template(flavour)), str(self.path)], check=True)
        self.env = wine_env(self.path)
        self.env["DISPLAY"] = display
        # The session is booted with its output detached: its services outlive every program.
        subprocess.run(["wineserver", "-p"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wine", "wineboot"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.setup_seconds = time.monotonic() - started
        self.user = os.environ.get("USER") or "root"

    # -- paths ---------------------------------------------------------------------------
    @property
    def drive_c(self):
        return self.path / "drive_c"

    def host(self, winpath):
        """The host path of a C: path ("C:\\Temp\\x" -> .../drive_c/Temp/x)."""
        assert winpath[:2].upper() == "C:", winpath
        return self.drive_c / winpath[3:].replace("\\", "/")

    @property
    def temp(self):
        """The user's temporary folder (what GetTempPath answers)."""
        return self.drive_c / "users" / self.user / "Temp"

    def install_file(self, source, winpath):
        target = self.host(winpath)
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(source, target)
        return winpath

    # -- running -------------------------------------------------------------------------
    def run(self, program, args=(), cwd=None, rules=(), timeout=60, while_box=None, env=None, raw=False,
            drive=None):
        """Runs a Windows program (C: path) with the watcher answering its message boxes.

        rules: (pattern, action) pairs for the watcher: the first whose pattern occurs in
        "caption|text" answers the box with action ("ok", "cancel", "yes", ...).
        while_box: (pattern, callback): the watcher holds the first box matching pattern open
        and the callback runs (with the Box) while it is on the screen; the box is answered OK.
        env: environment variables for the program (LANG chooses the user's locale under Wine).
        raw: program is a whole command line (quoted as it needs), passed on unchanged.
        drive: a function called with a wizarddriver.Driver while the program runs: it walks the
        wizard's pages through the watcher.
        """
        work = Path(tempfile.mkdtemp(dir=self.scratch, prefix="run-"))
        log, stop, exitfile, rulefile, release = (
            work / n for n in ("boxes.log", "stop", "exit.txt", "rules.txt", "release"))
        with open(rulefile, "w") as f:
            if while_box:
                f.write(f"{while_box[0]}\thold:{to_windows(release)};ok\n")
            for pattern, action in rules:
                f.write(f"{pattern}\t{action}\n")
        driver_dir = work / "driver"
        driver_dir.mkdir()
        watcher = subprocess.Popen(
            ["wine", str(WIN32_BIN / "mbwatch.exe"), to_windows(log), to_windows(rulefile), to_windows(stop),
             to_windows(driver_dir)],
            env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The watcher takes the boxes on the screen when it starts for another run's: the
        # program starts only once it has looked (it creates its log then), however slowly
        # Wine starts it on a busy machine.
        if not wait_for(lambda: log.exists() or watcher.poll() is not None, timeout=120) or not log.exists():
            watcher.kill()
            raise RuntimeError(f"the box watcher did not start (exit code {watcher.poll()})")
        cmd = ["wine", str(WIN32_BIN / "runexit.exe"), to_windows(exitfile)]
        if cwd:
            cmd += ["--cwd", cwd]
        if raw:
            cmd += ["--raw"]
        cmd += ["--", program, *args]
        started = time.monotonic()
        proc = subprocess.Popen(cmd, env=dict(self.env, **(env or {})), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        timed_out = False
        held = while_box is None
        failure = None
        try:
            if drive is not None:
                from wizarddriver import Driver
                try:
                    drive(Driver(driver_dir, proc, started + timeout, lambda: self._boxes(log)))
                except BaseException as e:  # reported after the run is cleaned up
                    failure = e
                    self.kill_programs()
            while proc.poll() is None:
                if time.monotonic() - started > timeout:
                    timed_out = True
                    break
                if not held:
                    box = next((b for b in self._boxes(log)
                                if while_box[0] in b.caption + "|" + b.text), None)
                    if box is not None:
                        held = True
                        try:
                            while_box[1](box)
                        finally:
                            release.touch()
                time.sleep(0.05)
        finally:
            release.touch()
            stop.touch()
        seconds = time.monotonic() - started
        if timed_out:
            self.kill_programs()
        try:
            proc.wait(timeout=10)
            watcher.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            watcher.kill()
        code = int(exitfile.read_text().strip()) if exitfile.exists() else None
        if failure is not None:
            raise failure
        windows = []
        if (driver_dir / "windows.log").exists():
            windows = [tuple(unescape(p) for p in line.split("\t"))
                       for line in (driver_dir / "windows.log").read_text(encoding="cp1252",
                                                                          errors="replace").splitlines()]
        return RunResult(exit_code=code, boxes=self._boxes(log), timed_out=timed_out, seconds=seconds,
                         windows=windows)

    def _boxes(self, log):
        boxes = []
        if log.exists():
            for line in log.read_text(encoding="cp1252", errors="replace").splitlines():
                parts = line.split("\t")
                if len(parts) == 5:
                    boxes.append(Box(unescape(parts[0]), unescape(parts[1]), parts[2],
                                     parts[3].split(",") if parts[3] else [], parts[4]))
        return boxes

    def kill_programs(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-p"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        shutil.rmtree(self.path, ignore_errors=True)


def wait_for(predicate, timeout=20.0, interval=0.05):
    """Polls until predicate() is truthy; returns its last value."""
    end = time.monotonic() + timeout
    value = predicate()
    while not value and time.monotonic() < end:
        time.sleep(interval)
        value = predicate()
    return value
