"""kypack build on a terminal and off it: a build that takes more than a moment shows its
progress (files, bytes, a bar) on a terminal, and prints nothing of it when standard error is
a pipe or a file."""
import os
import pty
import random
import select
import shutil
import subprocess
import tempfile
from pathlib import Path

KYPACK = os.environ["KYPACK"]
HELLO = Path(os.environ["KY_SOURCE_ROOT"]) / "examples" / "hello"


def make_project(root):
    project = root / "project"
    shutil.copytree(HELLO, project)
    r = random.Random(7)
    words = ["".join(r.choice("abcdefghijklmnop") for _ in range(r.randint(2, 9))) for _ in range(3000)]
    # About 48 MB of text: well over a moment on one thread.
    for i in range(6):
        (project / "files" / "core" / "bin" / f"big{i}.txt").write_text(" ".join(r.choices(words, k=1_300_000)))
    runtime = root / "runtime.exe"
    runtime.write_bytes(b"MZ" + bytes(20000))
    return project, runtime


def build_args(project, runtime, out):
    return [KYPACK, "build", str(project), "-o", str(out), "--runtime", str(runtime), "--jobs", "1"]


def run_on_terminal(args):
    master, slave = pty.openpty()
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=slave)
    os.close(slave)
    seen = b""
    while True:
        ready, _, _ = select.select([master], [], [], 0.2)
        if ready:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # the other side is closed
                break
            if not chunk:
                break
            seen += chunk
        elif proc.poll() is not None:
            break
    out = proc.stdout.read()
    proc.wait()
    os.close(master)
    return proc.returncode, out, seen.decode("ascii", "replace")


def test_progress_on_a_terminal_and_none_elsewhere():
    with tempfile.TemporaryDirectory() as tmp:
        root = Path(tmp)
        project, runtime = make_project(root)

        code, out, terminal = run_on_terminal(build_args(project, runtime, root / "tty"))
        assert code == 0, terminal
        assert b"setup.exe" in out  # the list of outputs stays on standard output
        lines = [part for part in terminal.replace("\x1b[K", "").split("\r") if part.strip()]
        packing = [line for line in lines if line.startswith("kypack: packing ")]
        assert packing, terminal
        assert any("[" in line and "%" in line and " files " in line and " MB" in line for line in packing)
        percents = [int(line.rsplit(" ", 1)[1].rstrip("%")) for line in packing if line.endswith("%")]
        assert percents == sorted(percents), percents
        assert terminal.endswith("\r\x1b[K"), repr(terminal[-80:])  # the line is cleared at the end

        piped = subprocess.run(build_args(project, runtime, root / "pipe"), capture_output=True)
        assert piped.returncode == 0, piped.stderr
        assert piped.stderr == b""
        assert (root / "pipe" / "setup.exe").read_bytes() == (root / "tty" / "setup.exe").read_bytes()


def test_jobs_needs_a_count():
    for bad in ("0", "x", "-2", ""):
        r = subprocess.run([KYPACK, "build", str(HELLO), "-o", "/nonexistent", "--jobs", bad], capture_output=True)
        assert r.returncode == 2
        assert b"--jobs needs a number of threads" in r.stderr
