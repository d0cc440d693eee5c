#!/usr/bin/env python3
"""Side-by-side comparison of two korvex-bench builds (say, main's and a branch's).

For each speed run both builds run in turn, --repeat times, interleaved so that the load of
a shared machine falls on both alike; the medians of the annealing's attempts per second
and their ratio are printed, by the wall clock (the tool's own figure) and by processor
time (the run's attempts over the process's processor seconds; the runs are chosen so that
the annealing takes nearly all of it), which a crowded machine disturbs less, and by the
annealing's own processor time (its attempts over the engine thread's processor seconds in
the stage, without the construction, the reduction and the validation's workers) when both
tools report it. Every run of both builds must give the same wheel_hash, moves, moved and
deleted; so must the runs of tests/signature/runs.txt.

    bench/scripts/compare_builds.py --old OLD/korvex-bench --new build/bench/korvex-bench
"""
import argparse
import json
import os
import pathlib
import statistics
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
SIGNATURE = ROOT / "tests" / "signature"

# Annealing-heavy runs without a limit: m - t = 1 and 2.
SPEED_RUNS = [
    "--v 15 --k 6 --t 4 --m 5 --seed 1 --mode Full --budget 2000000",
    "--v 20 --k 6 --t 4 --m 6 --seed 1 --mode Full --budget 300000",
]


def run(binary, arguments):
    """The tool's JSON, with the process's processor seconds added as "cpu_seconds"."""
    with subprocess.Popen([binary, *arguments.split(), "--workers", "2"],
                          stdout=subprocess.PIPE, text=True) as process:
        out = process.stdout.read()
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise RuntimeError(f"{binary} {arguments} ended with {process.returncode}")
    result = json.loads(out)
    result["cpu_seconds"] = usage.ru_utime + usage.ru_stime
    return result


def signature(result):
    return (result["wheel_hash"], result["moves"], result["moved"], result["deleted"])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--old", required=True)
    parser.add_argument("--new", required=True)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--skip-signature", action="store_true")
    args = parser.parse_args()
    same = True

    for arguments in SPEED_RUNS:
        clocks = ["wall", "cpu", "anneal-cpu"]
        rates = {(name, clock): [] for name in ("old", "new") for clock in clocks}
        signatures = set()
        for _ in range(args.repeat):
            for name in ("old", "new"):
                result = run(getattr(args, name), arguments)
                rates[name, "wall"].append(result["anneal_attempts_per_sec"])
                rates[name, "cpu"].append(result["moves"] / result["cpu_seconds"])
                if result.get("anneal_attempts_per_cpu_sec"):
                    rates[name, "anneal-cpu"].append(result["anneal_attempts_per_cpu_sec"])
                signatures.add(signature(result))
        print(arguments)
        for clock in clocks:
            if len(rates["old", clock]) != args.repeat or len(rates["new", clock]) != args.repeat:
                continue
            old = statistics.median(rates["old", clock])
            new = statistics.median(rates["new", clock])
            listed = {name: [round(r / 1e6, 3) for r in rates[name, clock]]
                      for name in ("old", "new")}
            print(f"  {clock:10} attempts/s median old {old / 1e6:.3f} M, new {new / 1e6:.3f} M,"
                  f" ratio {new / old:.2f}  (old {listed['old']}, new {listed['new']})")
        if len(signatures) != 1:
            print(f"  DIFFERENT results: {signatures}")
            same = False

    if not args.skip_signature:
        for line in (SIGNATURE / "runs.txt").read_text().splitlines():
            if not line.strip() or line.startswith("#"):
                continue
            name, arguments, _ = (part.strip() for part in line.split("|"))
            arguments = arguments.replace("@DIR@", str(SIGNATURE))
            old, new = signature(run(args.old, arguments)), signature(run(args.new, arguments))
            print(f"{name}: {'same' if old == new else 'DIFFERENT'} {new}")
            same &= old == new
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
