#!/usr/bin/env python3
"""Side-by-side comparison of two korvex-bench builds (say, main's and a branch's).

For each speed run both builds run in turn, --repeat times, interleaved so that the load of
a shared machine falls on both alike; the medians of the annealing's attempts per second
and their ratio are printed. Every run of both builds must give the same wheel_hash,
moves, moved and deleted; so must the runs of tests/signature/runs.txt.

    bench/scripts/compare_builds.py --old OLD/korvex-bench --new build/bench/korvex-bench
"""
import argparse
import json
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
    out = subprocess.run([binary, *arguments.split(), "--workers", "2"], check=True,
                         capture_output=True, text=True).stdout
    return json.loads(out)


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
        rates = {"old": [], "new": []}
        signatures = set()
        for _ in range(args.repeat):
            for name in ("old", "new"):
                result = run(getattr(args, name), arguments)
                rates[name].append(result["anneal_attempts_per_sec"])
                signatures.add(signature(result))
        old, new = statistics.median(rates["old"]), statistics.median(rates["new"])
        print(f"{arguments}\n  attempts/s median old {old / 1e6:.3f} M, new {new / 1e6:.3f} M,"
              f" ratio {new / old:.2f}  (old {[round(r / 1e6, 3) for r in rates['old']]},"
              f" new {[round(r / 1e6, 3) for r in rates['new']]})")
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
