"""The maintenance runs of a generated payload beside their floor and peers, measured in one run.

First the peers' harness (../shared/bench-peers, or BENCH_PEERS) runs its install and uninstall
sections: the in-Wine DeleteFile floor, the NSIS uninstallers and msiexec /x removing the same
payload. Then, in the same run and with the harness's own prefixes, payload and clock, rounds
of this runtime's maintenance on that payload, each round in a fresh prefix:

  install     setup.exe /s of the payload project with "Uninstall" set (the harness's
              install.ombrix leaves it out: no install log, no uninstaller)
  repair      the installed uninstaller with the entry's "ModifyPath" and /r /s: an intact
              installation, so every file is written again: compared with the package's bytes,
              kept where it is when they are the same, and given the stored time and attributes
  uninstall   the entry's "UninstallString" with /s
  floor       the same tree copied in again (untimed), then removed by DeleteFile per file
              and RemoveDirectory per folder (the harness's floor.delete, same prefix, same round)

Every step is checked: the installed tree against the payload's manifest after the install and
the repair (and that the repair touched every file again: each has a new change time), nothing below the target and no
uninstall folder after the uninstallation. Prints the medians, the uninstall's per-round ratio
to the DeleteFile floor, its ratios to the peers' uninstallers and the repair's to the install.

    bench/uninstall/maintenance_bench.py [small|full] [--rounds N] [--reuse-peers | --no-peers]

--reuse-peers takes the harness's latest results of the variant instead of running it again
(the peers' figures are then from an earlier run: say so when quoting them). --no-peers leaves
the peers' rows out: only this runtime's rounds, their floor and the repair's ratio to the install.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
PEERS = Path(os.environ.get("BENCH_PEERS", ROOT.parent.parent / "shared" / "bench-peers"))
if not PEERS.exists():
    PEERS = Path("/work/shared/bench-peers")
BUILD = ROOT / "build"
CACHE = Path(os.environ.get("PEERS_CACHE", BUILD / "bench-peers"))

GOAL_FLOOR = 1.2  # the uninstallation takes at most this many times the DeleteFile floor
UNINSTALL_FOLDER = "C:\\target-uninstall"
ENTRY = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\BenchPayload"
PEER_UNINSTALLS = ("uninstall.nsis_zlib", "uninstall.nsis_lzma", "uninstall.msi")


def run_peers(variant):
    env = dict(os.environ, OMBRIX_BUILD=str(BUILD), PEERS_SECTIONS="install,uninstall")
    for old in (CACHE / variant / "out").glob("ky-*"):  # this build's setups are made anew
        subprocess.run(["rm", "-rf", str(old)])
    log = BUILD / f"bench-maintenance-{variant}.log"
    print(f"running {PEERS / 'run.sh'} {variant} (install and uninstall sections; output in {log})", flush=True)
    with open(log, "w") as out:
        subprocess.run([str(PEERS / "run.sh"), variant], cwd=ROOT, env=env, stdout=out, stderr=subprocess.STDOUT,
                       check=False)


def peer_table(variant):
    results = CACHE / variant / f"results-{variant}.json"
    if not results.exists():
        sys.exit(f"no results in {results}")
    data = json.loads(results.read_text())
    return {row["id"]: row for row in data["table"]}, data


def split_command(line):
    """A Windows command line as its arguments (double quotes group, as the C runtime reads it)."""
    args, cur, quoted, any_ = [], "", False, False
    for c in line:
        if c == '"':
            quoted, any_ = not quoted, True
        elif c in " \t" and not quoted:
            if cur or any_:
                args.append(cur)
            cur, any_ = "", False
        else:
            cur += c
    if cur or any_:
        args.append(cur)
    return args


def reg_value(env, key, name):
    out = subprocess.run(["wine", "reg", "query", key, "/v", name], env=env, capture_output=True, text=True,
                         stdin=subprocess.DEVNULL).stdout
    for line in out.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) == 3 and parts[0] == name:
            return parts[2]
    return None


def written(root):
    """path -> (inode, ctime): a file written again, or kept and given its time again, gets a new change time."""
    return {str(p.relative_to(root)): (p.stat().st_ino, p.stat().st_ctime_ns) for p in root.rglob("*") if p.is_file()}


def own_rounds(bench, variant, rounds):
    inp = bench.Inputs(variant, CACHE, BUILD)
    inp.make()
    wine = bench.Wine(CACHE)
    timeout = 300 if variant == "small" else 1200
    # The harness's payload project with the uninstall data turned on (it leaves "Uninstall"
    # out, so its install.ombrix writes no log and no uninstaller), built by this build.
    project = inp.dir / "src-maintenance" / "ky-payload"
    shutil.rmtree(project.parent, ignore_errors=True)
    shutil.copytree(inp.src / "ky-payload", project, symlinks=True)
    text = (project / "project.xml").read_text(encoding="cp1252")
    (project / "project.xml").write_text(
        text.replace("\t</variables>", '\t\t<var name="Uninstall" value="1"/>\n\t</variables>', 1), encoding="cp1252")
    built = inp.out / "ky-maintenance"
    shutil.rmtree(built, ignore_errors=True)
    subprocess.run([str(inp.kypack), "build", str(project), "-o", str(built)], check=True, stdout=subprocess.DEVNULL)
    setup = built / "setup.exe"
    runs = {k: [] for k in ("install", "repair", "uninstall", "floor")}
    problems = []
    wine.clean()
    wine.start_x()
    wine.ensure_template()
    try:
        for r in range(rounds):
            prefix = wine.fresh()
            env = wine.env(prefix)
            target = prefix / "drive_c" / "target"
            uninstall_dir = prefix / "drive_c" / "target-uninstall"

            def timed(kind, cmd):
                os.sync()
                o = bench.Timed(cmd, env=env, timeout=timeout)()
                ok = o["seconds"] is not None and o["rc"] == 0
                if not ok:
                    problems.append(f"round {r + 1} {kind}: {o.get('error') or 'exit ' + str(bench.signed32(o['rc']))}")
                print(f"  round {r + 1}: {kind:9} {bench.fmt(o)}", flush=True)
                return o["seconds"] if ok else None

            got = {}  # this round's seconds of each step that succeeded
            got["install"] = timed("install", ["wine", bench.winpath(setup), "/s"])
            bad = bench.check_tree(target, inp.manifest)
            if bad:
                problems.append(f"round {r + 1} install: {bad}")
                continue

            modify = uninstall = None
            for root in ("HKLM", "HKCU"):
                modify = modify or reg_value(env, root + ENTRY, "ModifyPath")
                uninstall = uninstall or reg_value(env, root + ENTRY, "UninstallString")
            if not modify or not uninstall:
                problems.append(f"round {r + 1}: no ModifyPath/UninstallString in {ENTRY}")
                continue
            before = written(target)
            got["repair"] = timed("repair", ["wine", *split_command(modify), "/r", "/s"])
            bad = bench.check_tree(target, inp.manifest)
            after = written(target)
            same = sum(1 for k, v in before.items() if after.get(k) == v)
            if bad or same:
                problems.append(f"round {r + 1} repair: {bad or f'{same} files not written again'}")
                got["repair"] = None

            got["uninstall"] = timed("uninstall", ["wine", *split_command(uninstall), "/s"])
            # The uninstaller deletes itself and its folder once it has ended.
            for _ in range(200):
                if not uninstall_dir.exists():
                    break
                time.sleep(0.05)
            left = bench.leftovers(target) + (1 if target.exists() else 0) + (1 if uninstall_dir.exists() else 0)
            if left:
                problems.append(f"round {r + 1} uninstall: {left} entries left (target or uninstall folder)")
                got["uninstall"] = None

            # The floor on the same tree in the same prefix.
            subprocess.run(["wine", bench.winpath(inp.bin / "treeops.exe"), "copy", bench.winpath(inp.list),
                            bench.winpath(inp.payload), bench.TARGET], env=env, check=True,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
            got["floor"] = timed("floor", ["wine", bench.winpath(inp.bin / "treeops.exe"), "delete", bench.winpath(inp.list),
                                bench.TARGET])
            if target.exists():
                problems.append(f"round {r + 1} floor: the target stayed")
                got["floor"] = None
            if all(got.get(k) is not None for k in runs):  # only whole rounds: the ratios are per round
                for k in runs:
                    runs[k].append(got[k])
    finally:
        wine.close()
        wine.stop_x()
    return runs, problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("variant", nargs="?", default="small", choices=("small", "full"))
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--reuse-peers", action="store_true")
    ap.add_argument("--no-peers", action="store_true")
    a = ap.parse_args()
    sys.path.insert(0, str(PEERS))
    import bench  # the harness's own clock, prefixes and checks

    load_before = os.getloadavg()
    if a.no_peers:
        peers, data = {}, {}
    else:
        if not a.reuse_peers:
            run_peers(a.variant)
        peers, data = peer_table(a.variant)
    print(f"\nown rounds ({a.rounds}), fresh prefix each:", flush=True)
    runs, problems = own_rounds(bench, a.variant, a.rounds)
    load_after = os.getloadavg()

    med = {k: statistics.median(v) if v else None for k, v in runs.items()}
    ratios = [u / f for u, f in zip(runs["uninstall"], runs["floor"])]
    repair_ratios = [p / i for p, i in zip(runs["repair"], runs["install"])]
    print(f"\nmaintenance of the {a.variant} payload: {(data.get('payload') or a.variant).splitlines()[0]}")
    print(f"load average {tuple(round(x, 1) for x in load_before)} at the start, "
          f"{tuple(round(x, 1) for x in load_after)} at the end (16 cores, shared)"
          + ("; peers' rows from an earlier run (--reuse-peers)" if a.reuse_peers else "")
          + ("; peers left out (--no-peers)" if a.no_peers else ""))
    print(f"\n{'row':28} {'n':>3} {'median s':>9} {'min-max s':>14}  ombrix uninstall / row")
    for key in () if a.no_peers else ("floor.delete", "floor.rm", *PEER_UNINSTALLS):
        row = peers.get(key, {})
        m = row.get("median_s")
        rng = f"{row['min_s']:.2f}-{row['max_s']:.2f}" if m is not None else "-"
        x = f"{med['uninstall'] / m:.2f}" if m and med["uninstall"] else "-"
        print(f"{key:28} {row.get('n', 0):>3} {'-' if m is None else f'{m:.3f}':>9} {rng:>14}  {x}   "
              f"{row.get('status', 'missing')}")
    for kind in ("install", "repair", "uninstall", "floor"):
        v = runs[kind]
        rng = f"{min(v):.2f}-{max(v):.2f}" if v else "-"
        m = med[kind]
        print(f"{'own.' + kind:28} {len(v):>3} {'-' if m is None else f'{m:.3f}':>9} {rng:>14}")
    if ratios:
        x = statistics.median(ratios)
        print(f"\nuninstall / DeleteFile floor (median of the per-round ratios): {x:.2f} "
              f"(goal at most {GOAL_FLOOR}): {'met' if x <= GOAL_FLOOR else 'NOT met'}")
    for key in PEER_UNINSTALLS:
        m = peers.get(key, {}).get("median_s")
        if m and med["uninstall"]:
            print(f"faster than {key}: {'yes' if med['uninstall'] < m else 'NO'}")
    if repair_ratios:
        x = statistics.median(repair_ratios)
        print(f"repair of an intact installation / install (per round): {x:.2f} (goal at most 1.0): "
              f"{'met' if x <= 1.0 else 'NOT met'}")
    for p in problems:
        print(f"FAILED: {p}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
