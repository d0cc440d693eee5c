#!/usr/bin/env python3
"""Whether the engine's update crew pays its way: each case runs a korvex-bench build with
its default crew and on one thread (--crew-from above any change), pinned to the same cores
(taskset -c), and prints the numbers the reduction tried (`moves`), the best wheel, the wall
time and the processor time of the whole process (all its threads), and their ratios.

Cases (pick with --cases):
  busy   60/6/4/6 and 25/15/11/15 Full runs of --limit seconds on the cores, beside two
         busy loops pinned to the same cores
  free   25/15/11/15 and 60/6/4/6 Full runs of --limit seconds on the cores, nothing else there
  two    two 60/6/4/6 Full runs of --limit seconds at once on the cores; each run's figures
  rule   40/7/4/6 Rule to its end (the work is the same, so wall and processor time compare)

The runs of one case are interleaved (crew, one thread, crew, ...) --repeat times and the
medians printed, with the 1-minute load before each case. On a shared machine compare the
ratios of one case, not figures across cases.

    bench/scripts/crew_pays.py --tool build/bench/korvex-bench --cores 4-7 --cases busy,free
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time

ONE_THREAD = str(1 << 40)


def load1():
    with open("/proc/loadavg", encoding="ascii") as f:
        return float(f.read().split()[0])


def start(tool, cores, params, mode, limit, crew, seed):
    v, k, t, m = params.split("/")
    command = ["taskset", "-c", cores, tool, "--v", v, "--k", k, "--t", t, "--m", m,
               "--seed", str(seed), "--mode", mode]
    if limit:
        command += ["--limit", str(limit)]
    if not crew:
        command += ["--crew-from", ONE_THREAD]
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return process, time.monotonic()


def finish(started):
    process, began = started
    out = bytearray()
    # Read before waiting, so that a large wheel cannot fill the pipe and block the tool.
    while chunk := process.stdout.read(1 << 16):
        out += chunk
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - began
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit(f"the tool ended with {process.returncode}: {process.stderr.read().decode()}")
    result = json.loads(out)
    return {"moves": result["moves"], "best": result["best"], "hash": result["wheel_hash"],
            "wall": wall, "cpu": usage.ru_utime + usage.ru_stime}


def busy_loops(cores, count):
    return [subprocess.Popen(["taskset", "-c", cores, "sh", "-c", "while :; do :; done"])
            for _ in range(count)]


def median(rows, key):
    return statistics.median(r[key] for r in rows)


def show(case, params, crew_rows, one_rows, load):
    c_moves, o_moves = median(crew_rows, "moves"), median(one_rows, "moves")
    c_wall, o_wall = median(crew_rows, "wall"), median(one_rows, "wall")
    c_cpu, o_cpu = median(crew_rows, "cpu"), median(one_rows, "cpu")
    ratio = f"{c_moves / o_moves:.2f}" if o_moves else "-"
    print(f"| {case} | {params} | {c_moves:,.0f} | {o_moves:,.0f} | {ratio} | "
          f"{median(crew_rows, 'best'):.0f} | {median(one_rows, 'best'):.0f} | "
          f"{c_wall:.1f} / {o_wall:.1f} | {c_cpu:.1f} / {o_cpu:.1f} | {c_cpu / o_cpu:.2f} | "
          f"{load:.1f} |", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tool", default="build/bench/korvex-bench")
    parser.add_argument("--cores", default="4-7")
    parser.add_argument("--cases", default="busy,free,two,rule")
    parser.add_argument("--limit", type=int, default=30)
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("--seed", type=int, default=59087)
    parser.add_argument("--sets", default="60/6/4/6,25/15/11/15",
                        help="the sets of the busy and free cases")
    args = parser.parse_args()

    print(f"{args.tool} on cores {args.cores}; numbers tried = moves; wall and cpu in s\n")
    print("| case | set | crew tried | one tried | ratio | crew best | one best | "
          "wall crew / one | cpu crew / one | cpu ratio | load |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for case in args.cases.split(","):
        if case in ("busy", "free"):
            for params in args.sets.split(","):
                loops = busy_loops(args.cores, 2) if case == "busy" else []
                try:
                    load = load1()
                    rows = {True: [], False: []}
                    for _ in range(args.repeat):
                        for crew in (True, False):
                            rows[crew].append(finish(start(args.tool, args.cores, params, "Full",
                                                           args.limit, crew, args.seed)))
                finally:
                    for loop in loops:
                        loop.kill()
                        loop.wait()
                show(case, params, rows[True], rows[False], load)
        elif case == "two":
            load = load1()
            rows = {True: [], False: []}
            for _ in range(args.repeat):
                for crew in (True, False):
                    pair = [start(args.tool, args.cores, "60/6/4/6", "Full", args.limit, crew,
                                  args.seed + i) for i in range(2)]
                    rows[crew] += [finish(p) for p in pair]
            show("two at once (each)", "60/6/4/6", rows[True], rows[False], load)
        elif case == "rule":
            load = load1()
            rows = {True: [], False: []}
            for _ in range(args.repeat):
                for crew in (True, False):
                    rows[crew].append(finish(start(args.tool, args.cores, "40/7/4/6", "Rule",
                                                   None, crew, args.seed)))
            hashes = {r["hash"] for r in rows[True] + rows[False]}
            show("rule to the end", "40/7/4/6", rows[True], rows[False], load)
            if len(hashes) != 1:
                print(f"  different wheels: {sorted(hashes)}")
        else:
            sys.exit(f"unknown case {case}")


if __name__ == "__main__":
    main()
