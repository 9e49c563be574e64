"""The installation of a generated payload beside its peers, measured in one run.

Runs the peers' harness (../shared/bench-peers, or BENCH_PEERS) for its install section: the
in-Wine floors (plain copy, cabinet extraction through Wine's FDI), NSIS 3.08 (zlib, solid
lzma) and an MSI under Wine's msiexec installing the same payload as this runtime's setup.exe
/s. Prints the ratios of the runtime's install to each of them, and the runtime's peak
resident memory during an install of the payload beside the same figure of an empty Wine
program.

    bench/install/install_bench.py [small|full]
"""
import json
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
PEERS = Path(os.environ.get("BENCH_PEERS", ROOT.parent.parent / "shared" / "bench-peers"))
if not PEERS.exists():
    PEERS = Path("/work/shared/bench-peers")
BUILD = ROOT / "build"
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

GOAL_FLOOR = 1.15  # the install takes at most this many times the in-Wine extraction


def run_peers(variant):
    env = dict(os.environ, OMBRIX_BUILD=str(BUILD), PEERS_SECTIONS="install")
    # The harness builds what is missing only: this build's setups are made anew.
    cache = Path(os.environ.get("PEERS_CACHE", BUILD / "bench-peers"))
    for old in (cache / variant / "out").glob("ky-*"):
        subprocess.run(["rm", "-rf", str(old)])
    log = BUILD / f"bench-install-{variant}.log"
    print(f"running {PEERS / 'run.sh'} {variant} (install section; output in {log})", flush=True)
    with open(log, "w") as out:
        subprocess.run([str(PEERS / "run.sh"), variant], cwd=ROOT, env=env, stdout=out, stderr=subprocess.STDOUT,
                       check=False)
    cache = Path(os.environ.get("PEERS_CACHE", BUILD / "bench-peers"))
    results = cache / variant / f"results-{variant}.json"
    if not results.exists():
        sys.exit(f"no results in {results}; see {log}")
    return json.loads(results.read_text()), cache / variant


def rows_of(data):
    rows = data.get("rows") or data.get("table") or data
    out = {}
    for row in rows:
        out[row["id"]] = row
    return out


def peak_memory(setup, empty):
    """Peak resident set (VmHWM, kB) of setup.exe /s installing the payload, and of an empty
    Wine program, each in a fresh prefix."""
    from winehost import WinePrefix, Xvfb
    x = Xvfb()
    scratch = Path(tempfile.mkdtemp(prefix="ky-bench-mem-"))
    try:
        figures = {}
        for name, program, args in (("empty program", empty, []), ("setup.exe /s", setup, ["/s"])):
            (scratch / name.split()[0]).mkdir(parents=True, exist_ok=True)
            prefix = WinePrefix("win32", x.display, scratch / name.split()[0])
            try:
                target = "C:\\bench\\" + program.name
                prefix.install_file(program, target)
                proc = subprocess.Popen(["wine", target, *args], env=prefix.env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                peak = 0
                while proc.poll() is None:
                    for pid in os.listdir("/proc"):
                        if not pid.isdigit():
                            continue
                        try:
                            cmd = Path(f"/proc/{pid}/cmdline").read_bytes()
                            if program.name.encode().lower() not in cmd.lower():
                                continue
                            for line in Path(f"/proc/{pid}/status").read_text().splitlines():
                                if line.startswith("VmHWM:"):
                                    peak = max(peak, int(line.split()[1]))
                        except OSError:
                            pass
                    time.sleep(0.05)
                figures[name] = (peak, proc.returncode)
            finally:
                prefix.close()
        return figures
    finally:
        x.stop()
        subprocess.run(["rm", "-rf", str(scratch)])


def main():
    variant = sys.argv[1] if len(sys.argv) > 1 else "small"
    data, folder = run_peers(variant)
    rows = rows_of(data)
    median = {k: r.get("median_s") for k, r in rows.items()}
    ours = median.get("install.ombrix")
    print(f"\ninstall of the {variant} payload, medians in seconds (one run of the harness, side by side):")
    print(f"{'row':22} {'median':>8} {'ombrix / row':>13}")
    for key in ("floor.write", "floor.copy", "floor.fdi", "install.nsis_zlib", "install.nsis_lzma", "install.msi",
                "install.ombrix"):
        m = median.get(key)
        status = rows.get(key, {}).get("status", "missing")
        ratio = f"{ours / m:13.2f}" if ours and m else f"{'-':>13}"
        shown = f"{m:8.2f}" if isinstance(m, (int, float)) else f"{'-':>8}"
        print(f"{key:22} {shown} {ratio}   {status}")
    if ours and median.get("floor.fdi"):
        x = ours / median["floor.fdi"]
        print(f"\nombrix / in-Wine extraction floor: {x:.2f} (goal at most {GOAL_FLOOR}, aim 1.0): "
              f"{'met' if x <= GOAL_FLOOR else 'NOT met'}")
    for peer in ("install.nsis_zlib", "install.nsis_lzma", "install.msi"):
        if ours and median.get(peer):
            print(f"faster than {peer}: {'yes' if ours < median[peer] else 'NO'}")

    setups = sorted(folder.glob("**/ky-payload*/setup.exe")) or sorted(folder.glob("out/**/setup.exe"))
    empty = Path(os.environ.get("PEERS_CACHE", BUILD / "bench-peers")) / "bin" / "emptywin.exe"
    if setups and empty.exists():
        figures = peak_memory(setups[0], empty)
        print("\npeak resident memory (VmHWM) of the Wine process:")
        for name, (peak, rc) in figures.items():
            print(f"  {name:16} {peak / 1024:8.1f} MB   exit {rc}")
        own = figures["setup.exe /s"][0] - figures["empty program"][0]
        print(f"  the runtime's own (setup minus the empty program): {own / 1024:.1f} MB (goal under 64 MB)")
    else:
        print(f"\n(no payload setup.exe under {folder} for the memory figure)")


if __name__ == "__main__":
    main()
