#!/usr/bin/env python3
"""Side-by-side comparison of korvex-bench builds (older commits' and a branch's).

The table: runs whose work is the same in every build, because they end by themselves
(Full and Rule runs to their end, or a Full run with --budget), each by every build in turn,
--repeat times, interleaved so that the load of a shared machine falls on all alike. A run
is rated by the processor time of its whole process (all its threads: the engine, the
update crew, the validation workers), the best of the repeats, since other work on the
machine only ever adds to it; the wall time of that run stands beside it. Each row notes
the 1-minute load seen over its runs. A build whose result (wheel_hash, moves, moved and
deleted) differs from the new build's did other work: its cell is marked and left out of
the speed. The speed is the other build's processor time over the new build's: above 1,
the new build is faster. The new build runs first in each round; an older build's run that
takes --slower times as long is given up and shown as longer.

Rows run with the machine's default crew (no --workers, as the program runs), and the runs
whose changes are large enough to be shared also with --workers 2.

The result signature: the runs of tests/signature/runs.txt, which end by their budget and
must give the same wheel_hash, moves, moved and deleted in every build. A build without
--budget (older than that option) is held to the values runs.txt expects instead; one
without --crew-from runs the crew runs on one thread, which must give the same.

With --stages, also the seconds of each stage of a minute's Full run on the sets whose
construction and reduction are long (25/15/11/15 and 60/6/4/6), by the machine's
processor count, with the numbers the reduction tried. Those runs end by the clock, so
their work differs between builds.

To build an older commit's tool:

    git worktree add --detach ../old-COMMIT COMMIT
    cmake -S ../old-COMMIT -B ../old-COMMIT/build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \\
        -DKORVEX_BUILD_TESTS=OFF
    cmake --build ../old-COMMIT/build -j 3 --target korvex-bench
    bench/scripts/compare_builds.py --old COMMIT=../old-COMMIT/build/bench/korvex-bench \\
        --new build/bench/korvex-bench
"""
import argparse
import json
import os
import pathlib
import re
import resource
import statistics
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
SIGNATURE = ROOT / "tests" / "signature"

# name, korvex-bench arguments (--seed is added), whether to run it also with --workers 2.
# The small sets anneal to their end with the standard budget (the annealing gives up
# after three rounds without a smaller wheel); the sets whose moves touch many formations
# anneal with a smaller budget (rounds of the standard cooling, so mostly hot), which
# tools older than --budget cannot run; the Rule runs are the construction and the
# reduction alone, where the update crew works.
TABLE = [
    ("7/3/2/2 Full", "--v 7 --k 3 --t 2 --m 2 --mode Full", False),
    ("10/5/3/3 Full", "--v 10 --k 5 --t 3 --m 3 --mode Full", False),
    ("12/6/4/4 Full", "--v 12 --k 6 --t 4 --m 4 --mode Full", False),
    ("14/6/4/4 Full", "--v 14 --k 6 --t 4 --m 4 --mode Full", False),
    ("16/5/3/3 Full", "--v 16 --k 5 --t 3 --m 3 --mode Full", False),
    ("20/5/3/3 Full", "--v 20 --k 5 --t 3 --m 3 --mode Full", False),
    ("14/6/4/4 --budget 3000000", "--v 14 --k 6 --t 4 --m 4 --mode Full --budget 3000000", False),
    ("15/6/4/5 --budget 2000000", "--v 15 --k 6 --t 4 --m 5 --mode Full --budget 2000000", False),
    ("20/6/4/6 --budget 300000", "--v 20 --k 6 --t 4 --m 6 --mode Full --budget 300000", False),
    ("49/6/3/3 --budget 100000", "--v 49 --k 6 --t 3 --m 3 --mode Full --budget 100000", False),
    ("22/7/4/5 Rule", "--v 22 --k 7 --t 4 --m 5 --mode Rule", True),
    ("40/7/4/6 Rule", "--v 40 --k 7 --t 4 --m 6 --mode Rule", True),
]


class Failed(RuntimeError):
    def __init__(self, message, stderr):
        super().__init__(message)
        self.stderr = stderr


class TimedOut(RuntimeError):
    pass


# The sets players wheel whose construction and reduction are the long stages: a Full run
# of a minute each, by the machine's processor count, for the seconds of every stage.
STAGE_SETS = ["25/15/11/15", "60/6/4/6"]
STAGE_LIMIT = 60


def run(binary, arguments, workers=None, timeout=None):
    """The tool's JSON with the run's processor and wall seconds, or Failed or TimedOut."""
    extra = ["--workers", workers] if workers else []
    # The runs are made one at a time, so the children's usage grows by this one's alone.
    before = children_cpu()
    started = time.monotonic()
    process = subprocess.Popen([binary, *arguments.split(), *extra], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    try:
        stdout, stderr = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        raise TimedOut(f"{binary} {arguments} ran longer than {timeout} s")
    wall = time.monotonic() - started
    cpu = children_cpu() - before
    if process.returncode != 0:
        raise Failed(f"{binary} {arguments} ended with {process.returncode}: "
                     f"{stderr.strip()}", stderr)
    result = json.loads(stdout)
    result["_cpu"] = cpu
    result["_wall"] = wall
    return result


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def signature(result):
    return f"{result['wheel_hash']} {result['moves']} {result['moved']} {result['deleted']}"


def load():
    return "load %.1f %.1f %.1f" % os.getloadavg()


def parse_build(text):
    """NAME=PATH, or PATH named after its folder."""
    name, _, path = text.rpartition("=")
    if not name:
        parts = pathlib.Path(path).resolve().parts
        name = next((p for p in reversed(parts[:-1]) if p not in ("bench", "build")), path)
    return name, path


def seconds_text(value):
    return f"{value:.2f}" if value < 100 else f"{value:.0f}"


def table(args, builds):
    """Prints the table; returns the lowest speed of the new build against any other."""
    names = [name for name, _ in builds]
    print("| run | crew | " + " | ".join(f"{n} cpu / wall s" for n in names)
          + " | new speed (cpu) vs " + ", ".join(names[:-1]) + " | load |")
    print("|---|---|" + "---|" * len(names) + "---|---|")
    lowest = None
    chosen = [case for case in TABLE
              if not args.cases or any(c in case[0] for c in args.cases)]
    for label, arguments, with_two in chosen:
        for workers in ([None, "2"] if with_two else [None]):
            arguments_seeded = f"{arguments} --seed {args.seed}"
            runs = {name: [] for name in names}
            absent = {}
            loads = []
            timeout = None
            for _ in range(args.repeat):
                # The new build first, so that its time bounds the others'.
                for name, path in [builds[-1], *builds[:-1]]:
                    if name in absent:
                        continue
                    loads.append(os.getloadavg()[0])
                    try:
                        runs[name].append(run(path, arguments_seeded, workers, timeout))
                    except TimedOut:
                        absent[name] = f"> {timeout:.0f} s"
                    except Failed as failure:
                        if "desconhecida" not in failure.stderr:
                            raise
                        absent[name] = "no such option"
                    loads.append(os.getloadavg()[0])
                    if timeout is None:
                        timeout = max(args.least_timeout, args.slower * runs[name][0]["_wall"])
            new_name = names[-1]
            new_signature = signature(runs[new_name][0])
            best = {}
            cells = []
            for name in names:
                if name in absent:
                    cells.append(absent[name])
                    continue
                signatures = {signature(r) for r in runs[name]}
                fastest = min(runs[name], key=lambda r: r["_cpu"])
                text = f"{seconds_text(fastest['_cpu'])} / {seconds_text(fastest['_wall'])}"
                if signatures != {new_signature}:
                    text += " (other work)"
                else:
                    best[name] = fastest["_cpu"]
                cells.append(text)
            speeds = []
            for name in names[:-1]:
                if name in best:
                    speed = best[name] / best[new_name]
                    speeds.append(f"{speed:.2f}")
                    lowest = speed if lowest is None else min(lowest, speed)
                else:
                    speeds.append("-")
            print(f"| {label} | {workers or 'default'} | " + " | ".join(cells)
                  + f" | {' / '.join(speeds)} | {min(loads):.1f}-{max(loads):.1f} |",
                  flush=True)
    print(f"best of {args.repeat} by processor time (the wall time of that run beside it),"
          f" interleaved; seed {args.seed}; {os.cpu_count()} processors; now {load()}")
    return lowest


def stages(args, builds):
    print("| set | build | construction s | reduction s | annealing s | numbers tried "
          "| best | load |")
    print("|---|---|---|---|---|---|---|---|")
    for name in STAGE_SETS:
        v, k, t, m = name.split("/")
        arguments = (f"--v {v} --k {k} --t {t} --m {m} --seed {args.seed} --mode Full "
                     f"--limit {STAGE_LIMIT}")
        seen = {which: [] for which, _ in builds}
        loads = []
        for _ in range(args.repeat):
            for which, path in builds:
                seen[which].append(run(path, arguments))
                loads.append(os.getloadavg()[0])
        for which, _ in builds:
            results = seen[which]
            seconds = [statistics.median(r["seconds"][stage] for r in results)
                       for stage in ("construct", "reduce", "anneal")]
            print(f"| {name} | {which} | {seconds[0]:.2f} | {seconds[1]:.2f} | {seconds[2]:.2f}"
                  f" | {statistics.median(r['moves'] for r in results):,.0f}"
                  f" | {statistics.median(r['best'] for r in results)}"
                  f" | {min(loads):.1f}-{max(loads):.1f} |", flush=True)
    print(f"Full runs of {STAGE_LIMIT} s, medians of {args.repeat}, interleaved; "
          f"now {load()}")


def signatures(args, builds):
    same = True
    new_name, new_path = builds[-1]
    for line in (SIGNATURE / "runs.txt").read_text().splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        name, arguments, expected = (part.strip() for part in line.split("|"))
        arguments = arguments.replace("@DIR@", str(SIGNATURE))
        new = signature(run(new_path, arguments))
        verdicts = []
        for which, path in builds[:-1]:
            try:
                old = signature(run(path, arguments))
            except Failed as failure:
                if "desconhecida: --crew-from" in failure.stderr:
                    # An old tool has no crew to share with: its one-thread run must agree.
                    plain = re.sub(r"--crew-from \S+", "", arguments)
                    old = signature(run(path, plain))
                elif "desconhecida: --budget" in failure.stderr:
                    old = expected  # no --budget: runs.txt's values stand for it
                else:
                    raise
            verdicts.append(which if old == new else f"{which} DIFFERENT ({old})")
            same &= old == new
        same &= new == expected
        print(f"{name}: {new}{'' if new == expected else ' (runs.txt: ' + expected + ')'}"
              f"; same in {', '.join(verdicts)}", flush=True)
    return same


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--old", action="append", required=True, metavar="[NAME=]PATH",
                        help="a korvex-bench to compare against (repeatable)")
    parser.add_argument("--new", required=True, help="the korvex-bench being judged")
    parser.add_argument("--repeat", type=int, default=2)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--slower", type=float, default=4.0,
                        help="an older build's run is given up, and shown as longer, once it "
                             "takes this many times the new build's first wall time")
    parser.add_argument("--least-timeout", type=float, default=30.0,
                        help="but never before this many seconds")
    parser.add_argument("--cases", nargs="*", default=[],
                        help="only the rows whose run names contain one of these texts")
    parser.add_argument("--skip-table", action="store_true")
    parser.add_argument("--skip-signature", action="store_true")
    parser.add_argument("--stages", action="store_true",
                        help="also the stage times of " + " and ".join(STAGE_SETS))
    args = parser.parse_args()
    builds = [parse_build(text) for text in args.old] + [("new", args.new)]
    ok = True
    if not args.skip_table:
        lowest = table(args, builds)
        if lowest is not None:
            print(f"lowest speed {lowest:.2f}")
    if args.stages:
        stages(args, builds)
    if not args.skip_signature:
        ok = signatures(args, builds)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
