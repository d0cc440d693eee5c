#!/usr/bin/env python3
"""Side-by-side comparison of two korvex-bench builds (say, an older commit's and a branch's).

The table: for each set below, a Full run with a time limit, as a player starts one, by
both builds in turn, --repeat times, interleaved so that the load of a shared machine falls
on both alike. It prints the medians of the annealing's attempts per second (the tool's own
figure, by the wall clock; also by the engine thread's processor time in the stage when both
tools report it), their ratio, and the median size of the best wheel. The runs end by the
clock, so their wheels may differ between builds; the machine's load is printed with them.

The result signature: the runs of tests/signature/runs.txt, which end by their budget and
must give the same wheel_hash, moves, moved and deleted in both builds. A build without
--budget (older than that option) is skipped there, and the other build is held to the
values runs.txt expects.

With --stages, also the seconds of each stage of a minute's Full run on the sets whose
construction and reduction are long (25/15/11/15 and 60/6/4/6), by the machine's processor
count, with the numbers the reduction tried.

To build an older commit's tool:

    git worktree add ../base-COMMIT COMMIT
    cmake -S ../base-COMMIT -B ../base-COMMIT/build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build ../base-COMMIT/build --target korvex-bench
    bench/scripts/compare_builds.py --old ../base-COMMIT/build/bench/korvex-bench \\
        --new build/bench/korvex-bench
"""
import argparse
import json
import os
import pathlib
import re
import statistics
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
SIGNATURE = ROOT / "tests" / "signature"

# v/k/t/m, the limit in seconds (long enough that the annealing gets a few seconds after
# the construction and the reduction) and, for a set whose reduction takes longer than
# that, the limit of a Full run of the new build whose wheel both builds then continue
# (mode Continue: the load and the annealing alone).
TABLE = [
    ("15/6/4/5", 6, None),
    ("20/6/4/6", 6, None),
    ("14/6/4/4", 6, None),
    ("16/5/3/3", 6, None),
    ("30/6/3/3", 6, None),
    ("60/6/3/3", 10, None),
    ("49/6/3/3", 6, None),
    ("40/7/4/6", 10, 40),
]


class Failed(RuntimeError):
    def __init__(self, message, stderr):
        super().__init__(message)
        self.stderr = stderr


# The sets players wheel whose construction and reduction are the long stages: a Full run
# of a minute each, by the machine's processor count, for the seconds of every stage.
STAGE_SETS = ["25/15/11/15", "60/6/4/6"]
STAGE_LIMIT = 60


def run(binary, arguments, workers="2"):
    """The tool's JSON, or Failed with its message."""
    extra = ["--workers", workers] if workers else []
    process = subprocess.run([binary, *arguments.split(), *extra],
                             capture_output=True, text=True, check=False)
    if process.returncode != 0:
        raise Failed(f"{binary} {arguments} ended with {process.returncode}: "
                     f"{process.stderr.strip()}", process.stderr)
    return json.loads(process.stdout)


def signature(result):
    return f"{result['wheel_hash']} {result['moves']} {result['moved']} {result['deleted']}"


def load():
    return "load %.1f %.1f %.1f" % os.getloadavg()


def median_text(values):
    if not values:
        return "-"
    median = statistics.median(values)
    return f"{median / 1e6:.2f} M" if median >= 1e5 else f"{median / 1e3:.1f} k"


def table(args):
    print(f"| set | limit | old attempts/s | new attempts/s | ratio | old cpu | new cpu "
          f"| ratio | best old | best new | load |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    lowest = None
    for name, limit, given in TABLE:
        v, k, t, m = name.split("/")
        arguments = f"--v {v} --k {k} --t {t} --m {m} --seed {args.seed} --limit {limit}"
        mode = "--mode Full"
        if given:
            made = run(args.new, f"--v {v} --k {k} --t {t} --m {m} --seed {args.seed} "
                                 f"--mode Full --limit {given}")
            path = pathlib.Path(args.scratch) / f"wheel_{name.replace('/', '_')}.txt"
            path.write_text("".join(" ".join(map(str, game)) + "\n" for game in made["wheel"]))
            mode = f"--mode Continue --wheel {path}"
            name = f"{name} (Continue, {len(made['wheel'])} games)"
        arguments = f"{arguments} {mode}"
        rates = {"old": [], "new": []}
        cpu = {"old": [], "new": []}
        best = {"old": [], "new": []}
        loads = []
        for _ in range(args.repeat):
            for which in ("old", "new"):
                result = run(getattr(args, which), arguments)
                if result.get("anneal_attempts_per_sec"):
                    rates[which].append(result["anneal_attempts_per_sec"])
                if result.get("anneal_attempts_per_cpu_sec"):
                    cpu[which].append(result["anneal_attempts_per_cpu_sec"])
                best[which].append(result["best"])
                loads.append(os.getloadavg()[0])
        ratio = cpu_ratio = "-"
        if rates["old"] and rates["new"]:
            r = statistics.median(rates["new"]) / statistics.median(rates["old"])
            ratio = f"{r:.2f}"
            lowest = r if lowest is None else min(lowest, r)
        if len(cpu["old"]) == args.repeat and len(cpu["new"]) == args.repeat:
            cpu_ratio = f"{statistics.median(cpu['new']) / statistics.median(cpu['old']):.2f}"
        print(f"| {name} | {limit} s | {median_text(rates['old'])} | {median_text(rates['new'])}"
              f" | {ratio} | {median_text(cpu['old'])} | {median_text(cpu['new'])} | {cpu_ratio}"
              f" | {statistics.median(best['old'])} | {statistics.median(best['new'])}"
              f" | {min(loads):.1f}-{max(loads):.1f} |", flush=True)
    print(f"medians of {args.repeat}, interleaved; load: the 1-minute load average after the"
          f" runs; now {load()}")
    return lowest


def stages(args):
    print(f"| set | build | construction s | reduction s | annealing s | numbers tried "
          f"| best | load |")
    print("|---|---|---|---|---|---|---|---|")
    for name in STAGE_SETS:
        v, k, t, m = name.split("/")
        arguments = (f"--v {v} --k {k} --t {t} --m {m} --seed {args.seed} --mode Full "
                     f"--limit {STAGE_LIMIT}")
        seen = {"old": [], "new": []}
        loads = []
        for _ in range(args.repeat):
            for which in ("old", "new"):
                seen[which].append(run(getattr(args, which), arguments, workers=None))
                loads.append(os.getloadavg()[0])
        for which in ("old", "new"):
            results = seen[which]
            seconds = [statistics.median(r["seconds"][stage] for r in results)
                       for stage in ("construct", "reduce", "anneal")]
            print(f"| {name} | {which} | {seconds[0]:.2f} | {seconds[1]:.2f} | {seconds[2]:.2f}"
                  f" | {statistics.median(r['moves'] for r in results):,.0f}"
                  f" | {statistics.median(r['best'] for r in results)}"
                  f" | {min(loads):.1f}-{max(loads):.1f} |", flush=True)
    print(f"Full runs of {STAGE_LIMIT} s, medians of {args.repeat}, interleaved; "
          f"now {load()}")


def signatures(args):
    same = True
    for line in (SIGNATURE / "runs.txt").read_text().splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        name, arguments, expected = (part.strip() for part in line.split("|"))
        arguments = arguments.replace("@DIR@", str(SIGNATURE))
        new = signature(run(args.new, arguments))
        try:
            old = signature(run(args.old, arguments))
        except Failed as failure:
            if "desconhecida: --crew-from" in failure.stderr:
                # An old tool has no crew to share with: its one-thread run must agree.
                plain = re.sub(r"--crew-from \S+", "", arguments)
                old = signature(run(args.old, plain))
            elif "desconhecida: --budget" in failure.stderr:
                old = expected  # the old tool has no --budget: runs.txt's values stand for it
            else:
                raise
        verdict = "same" if old == new else f"DIFFERENT (old {old})"
        print(f"{name}: {verdict} {new}", flush=True)
        same &= old == new
    return same


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--old", required=True, help="the korvex-bench to compare against")
    parser.add_argument("--new", required=True, help="the korvex-bench being judged")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--skip-table", action="store_true")
    parser.add_argument("--scratch", default="/tmp", help="where given wheels are written")
    parser.add_argument("--skip-signature", action="store_true")
    parser.add_argument("--stages", action="store_true",
                        help="also the stage times of " + " and ".join(STAGE_SETS))
    args = parser.parse_args()
    ok = True
    if not args.skip_table:
        lowest = table(args)
        if lowest is not None:
            print(f"lowest ratio {lowest:.2f}")
    if args.stages:
        stages(args)
    if not args.skip_signature:
        ok = signatures(args)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
