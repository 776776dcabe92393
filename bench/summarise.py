"""Prints the table of timed runs that compare_speed.sh and compare_memory.sh collect.

usage: summarise.py RESULTS [--target time|rss CASE PEER MAX] ...

RESULTS has one line a run: case, program, round, wall seconds, peak RSS KiB, exit status.
For each case and program: the runs, the median wall time, the median of the runs' peak RSS,
and the program's time and RSS as multiples of tivorna's, each the median over the rounds in
which both ran (paired, so that drift of the machine's speed during the run cancels).
--target time CASE PEER MAX: tivorna's time over PEER's must be at most MAX in CASE;
--target rss CASE PEER MAX: the same for peak RSS. Targets are printed in the order given.
"""

import argparse
import statistics
from collections import defaultdict

TOOL = "tivorna"
STATUS_MEANING = {1: "input failed", 2: "usage", 3: "output failed", 4: "too long / no memory"}


def read_runs(path):
    runs = defaultdict(dict)  # (case, program) -> round -> (seconds, rss_kib, status)
    order = []
    with open(path) as f:
        for line in f:
            case, program, rnd, seconds, rss, status = line.rstrip("\n").split("\t")
            if (case, program) not in runs:
                order.append((case, program))
            runs[(case, program)][int(rnd)] = (float(seconds), int(rss or 0), int(status))
    return runs, order


def succeeded(rounds):
    return {r: v for r, v in rounds.items() if v[2] == 0}


def paired_ratio(runs, case, program, field, tool_over_program=False):
    mine = succeeded(runs.get((case, program), {}))
    tool = succeeded(runs.get((case, TOOL), {}))
    common = sorted(set(mine) & set(tool))
    if not common:
        return None
    if tool_over_program:
        return statistics.median(tool[r][field] / mine[r][field] for r in common)
    return statistics.median(mine[r][field] / tool[r][field] for r in common)


def failure_text(rounds):
    statuses = sorted({v[2] for v in rounds.values() if v[2] != 0})
    return ", ".join(f"exit {s}" + (f" ({STATUS_MEANING[s]})" if s in STATUS_MEANING else "")
                     for s in statuses)


def print_table(runs, order):
    header = f"{'case':<26} {'program':<14} {'runs':>4} {'median s':>9} {'peak RSS MiB':>12}" \
             f" {'time/tivorna':>12} {'RSS/tivorna':>11}"
    print(header)
    print("-" * len(header))
    for case, program in order:
        rounds = runs[(case, program)]
        ok = succeeded(rounds)
        if not ok:
            print(f"{case:<26} {program:<14} {len(rounds):>4}   refused or failed: "
                  f"{failure_text(rounds)}")
            continue
        seconds = statistics.median(v[0] for v in ok.values())
        rss_mib = statistics.median(v[1] for v in ok.values()) / 1024
        t = paired_ratio(runs, case, program, 0)
        m = paired_ratio(runs, case, program, 1)
        t_text = "-" if t is None else f"{t:.2f}"
        m_text = "-" if m is None else f"{m:.2f}"
        note = "" if len(ok) == len(rounds) else f"  ({len(rounds) - len(ok)} failed)"
        print(f"{case:<26} {program:<14} {len(ok):>4} {seconds:>9.3f} {rss_mib:>12.1f}"
              f" {t_text:>12} {m_text:>11}{note}")


def print_targets(runs, targets):
    if not targets:
        return
    print()
    print("targets (tivorna over peer, median of paired runs):")
    for kind, case, peer, limit in targets:
        what = "time" if kind == "time" else "peak RSS"
        ratio = paired_ratio(runs, case, peer, 0 if kind == "time" else 1, tool_over_program=True)
        label = f"{case}: tivorna's {what} <= {float(limit):g} x {peer}'s"
        if ratio is None:
            print(f"  NOT RUN  {label} (tivorna or {peer} did not complete)")
        else:
            verdict = "PASS" if ratio <= float(limit) else "FAIL"
            print(f"  {verdict:<7}  {label}: {ratio:.3f}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("results")
    parser.add_argument("--target", nargs=4, action="append", default=[],
                        metavar=("KIND", "CASE", "PEER", "MAX"))
    args = parser.parse_args()
    for kind, *_ in args.target:
        if kind not in ("time", "rss"):
            parser.error(f"a target's kind is time or rss, not {kind!r}")
    runs, order = read_runs(args.results)
    print_table(runs, order)
    print_targets(runs, args.target)


if __name__ == "__main__":
    main()
