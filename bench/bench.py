#!/usr/bin/env python3
"""Times whole runs of relsql on generated scripts and prints a table.

  bench.py --relsql PATH [--stages DIR] [--data DIR] [--quick]

Throughput on the mixed scripts comes from interleaved rounds: in each round relsql and
`wc -w` (the floor) run once each, one after the other, and the figures are the medians over
the rounds of relsql's MB/s and of the ratio of the two times in the same round, which a busy
machine disturbs far less than the times themselves. Times are the CPU time (user + system) of
each process, with the script on standard input and standard output sent to /dev/null. Peak
resident memory is the largest of separate runs under GNU time (install the Debian package
"time" if /usr/bin/time is missing). The single statements are timed by wall clock, the best of
three runs.

The extended language (relsql -x) is timed on the middle mixed script, in interleaved rounds
with relsql, and on a script of the extended language of the same size (gen.py xmixed).

With --stages DIR (the benchmark's stage programs, relsql_stage_scan and relsql_stage_parse),
the time of the 50 MB script (5 MB with --quick) is split, again over interleaved rounds,
between the scanner, the parse of its tokens without values or actions, and the rest: the
values, the translation actions and the output.
--quick uses smaller sizes (for trying the benchmark out, not for figures).
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen  # noqa: E402

MB = 1000000


TIME = "/usr/bin/time"  # GNU time (Debian package "time")


def cpu_time(argv, path):
    """User + system seconds of one run of argv with path on stdin."""
    with open(path, "rb") as stdin:
        proc = subprocess.Popen(argv, stdin=stdin, stdout=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
    code = os.waitstatus_to_exitcode(status)
    if code not in (0, 1):  # 1: some statement of the script did not translate
        raise SystemExit("%s < %s exited with %d" % (" ".join(argv), path, code))
    return usage.ru_utime + usage.ru_stime


def rounds(argvs, path, count):
    """CPU times of `count` interleaved rounds: one run of each argv per round."""
    times = [[] for _ in argvs]
    for _ in range(count):
        for i, argv in enumerate(argvs):
            times[i].append(cpu_time(argv, path))
    return times


def run_once(argv, path):
    """Wall seconds and peak RSS (KiB) of one run of argv with path on stdin.

    The peak comes from GNU time, a small program that starts the command: the kernel's
    figure for a child includes what its parent process held before the exec, which for this
    Python process would be larger than relsql itself."""
    report = os.path.join(os.path.dirname(path), ".maxrss")
    launcher = [TIME, "-f", "%M", "-o", report] if os.path.exists(TIME) else []
    with open(path, "rb") as stdin:
        start = time.perf_counter()
        proc = subprocess.Popen(launcher + argv, stdin=stdin, stdout=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code not in (0, 1):  # 1: some statement of the script did not translate
        raise SystemExit("%s < %s exited with %d" % (" ".join(argv), path, code))
    if launcher:
        with open(report) as f:
            return wall, int(f.read().split()[-1])
    return wall, usage.ru_maxrss


def measure(argv, path, repeat):
    runs = [run_once(argv, path) for _ in range(repeat)]
    return min(r[0] for r in runs), max(r[1] for r in runs)


def peak(argv, path, repeat=2):
    return max(run_once(argv, path)[1] for _ in range(repeat))


def mixed_file(data, megabytes, extended=False):
    path = os.path.join(data, "%s-%g.ra" % ("xmixed" if extended else "mixed", megabytes))
    count_path = path + ".statements"
    if not (os.path.exists(path) and os.path.exists(count_path)):
        count = 0
        with open(path + ".tmp", "w", encoding="utf-8") as f:
            for chunk in gen.mixed(megabytes, extended=extended):
                if isinstance(chunk, int):
                    count = chunk
                else:
                    f.write(chunk)
        os.replace(path + ".tmp", path)
        with open(count_path, "w") as f:
            f.write(str(count))
    with open(count_path) as f:
        return path, int(f.read())


def chain_file(data, kind, n):
    path = os.path.join(data, "chain-%s-%d.ra" % (kind, n))
    if not os.path.exists(path):
        with open(path + ".tmp", "w") as f:
            f.write(gen.chain(kind, n))
        os.replace(path + ".tmp", path)
    return path


def verdict(ok):
    return "ok" if ok else "MISSED"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--relsql", required=True)
    ap.add_argument("--stages", help="directory of relsql_stage_scan and relsql_stage_parse")
    ap.add_argument("--data", default="build/bench/data")
    ap.add_argument("--quick", action="store_true")
    args = ap.parse_args()
    os.makedirs(args.data, exist_ok=True)
    relsql = [os.path.abspath(args.relsql)]
    wc = ["wc", "-w"]
    sizes = [0.5, 5, 50] if args.quick else [5, 50, 500]
    counts = [10**3, 10**4, 10**5] if args.quick else [10**3, 10**4, 10**5, 10**6]
    findings = []

    print("Mixed scripts (every construct, comments, about 7% syntax errors): medians of")
    print("interleaved rounds of relsql and wc -w, CPU time")
    print("%-8s %7s %10s %7s %9s %7s %9s %9s %8s %9s" % (
        "script", "MB", "statements", "rounds", "relsql s", "MB/s", "stmts/s", "wc -w s",
        "ratio", "peak MiB"))
    mixed_rows = {}
    for mb in sizes:
        path, statements = mixed_file(args.data, mb)
        size = os.path.getsize(path) / MB
        count = 3 if size > 100 else 9
        t, tw = rounds([relsql, wc], path, count)
        rate = statistics.median(size / x for x in t)
        ratio = statistics.median(x / y for x, y in zip(t, tw))
        rss = peak(relsql, path)
        mixed_rows[mb] = (size, statistics.median(t), rss, rate, ratio)
        print("%-8s %7.1f %10d %7d %9.3f %7.1f %9.0f %9.3f %7.2fx %9.1f" % (
            "mixed", size, statements, count, statistics.median(t), rate,
            statements / statistics.median(t), statistics.median(tw), ratio, rss / 1024))
    mid = sizes[1]
    size, t, rss, rate, ratio = mixed_rows[mid]
    findings.append(("throughput on the %g MB script: %.0f MB/s (target >= 100)" % (mid, rate),
                     rate >= 100))
    findings.append(("relsql / wc -w time on the %g MB script: %.2fx (target <= 2x)" % (mid, ratio),
                     ratio <= 2))
    peak_mib = max(r[2] for r in mixed_rows.values()) / 1024
    findings.append(("peak memory over the mixed scripts: %.1f MiB (target < 16)" % peak_mib,
                     peak_mib < 16))
    per_mb = [r[1] / r[0] for r in mixed_rows.values()]
    findings.append(("time per MB, smallest to largest script: %s s (linear: flat)" % " / ".join(
        "%.4f" % x for x in per_mb), max(per_mb) <= 2 * min(per_mb)))

    # The extended language: the same script read with -x, and a script of its own (conditions
    # with OR, NOT and brackets, quoted values with spaces, names beyond ASCII, symbols).
    path, statements = mixed_file(args.data, mid)
    xpath, xstatements = mixed_file(args.data, mid, extended=True)
    count = 9
    t, tx, txx = [], [], []
    for _ in range(count):
        a, b = rounds([relsql, relsql + ["-x"]], path, 1)
        t += a
        tx += b
        txx += rounds([relsql + ["-x"]], xpath, 1)[0]
    size, xsize = os.path.getsize(path) / MB, os.path.getsize(xpath) / MB
    print()
    print("The extended language (-x): medians of %d interleaved rounds, CPU time" % count)
    print("%-44s %7s %10s %9s %7s %9s" % ("run", "MB", "statements", "s", "MB/s", "s/MB ratio"))
    base = statistics.median(t)
    for label, times, mb, n in [("relsql, the mixed script", t, size, statements),
                                ("relsql -x, the same script", tx, size, statements),
                                ("relsql -x, a script of the extended language", txx, xsize,
                                 xstatements)]:
        med = statistics.median(times)
        print("%-44s %7.1f %10d %9.3f %7.1f %8.2fx" % (label, mb, n, med, mb / med,
                                                      med / base * size / mb))
    findings.append(("relsql -x on the %g MB script: %.2fx the time of relsql (reported)" % (
        mid, statistics.median(x / y for x, y in zip(tx, t))), True))

    if args.stages:
        scan = os.path.join(args.stages, "relsql_stage_scan")
        parse = os.path.join(args.stages, "relsql_stage_parse")
        path, _ = mixed_file(args.data, mid)
        size = os.path.getsize(path) / MB
        count = 9
        ts, tp, tr = rounds([[scan], [parse], relsql], path, count)
        whole = statistics.median(tr)
        print()
        print("Where the time of the %g MB script goes: medians of %d interleaved rounds of the "
              "stage" % (mid, count))
        print("programs and relsql, CPU time; each stage adds to the one before")
        print("%-52s %9s %9s %8s" % ("stage", "total s", "stage s", "share"))
        before = 0.0
        for label, times in [("scanner (tokens, comments copied)", ts),
                             ("parse of the tokens, without values or actions", tp),
                             ("values, translation actions and output: relsql", tr)]:
            total = statistics.median(times)
            print("%-52s %9.3f %9.3f %7.0f%%" % (label, total, total - before,
                                                 100 * (total - before) / whole))
            before = total

    print()
    print("Single statements of n operands (time per operand in ns; peak memory)")
    print("%-38s %9s %10s %9s %10s %9s" % ("statement", "n", "input MB", "relsql s", "ns/operand",
                                            "peak MiB"))
    kinds = ["union", "join", "and", "times-proj", "times", "setops", "attrs", "groups"]
    for kind in kinds:
        per_op = {}
        for n in counts:
            path = chain_file(args.data, kind, n)
            t, rss = measure(relsql, path, 3)
            per_op[n] = t / n * 1e9
            print("%-38s %9d %10.2f %9.3f %10.0f %9.1f" % (
                gen.CHAINS[kind][0], n, os.path.getsize(path) / MB, t, per_op[n], rss / 1024))
        # Process start-up dominates the smallest sizes; compare from 10^4 up.
        low, high = per_op[counts[1]], per_op[counts[-1]]
        findings.append(("%s: ns/operand %.0f at n=%d, %.0f at n=%d (linear: <= 3x)" % (
            kind, low, counts[1], high, counts[-1]), high <= 3 * low))
    for n in [10**3, 9997] + ([10**5, 10**6] if not args.quick else [10**5]):
        path = chain_file(args.data, "brackets", n)
        t, rss = measure(relsql, path, 3)
        label = "nested groups (((R)))" if n < 10000 else "nested brackets past the stack limit"
        print("%-38s %9d %10.2f %9.3f %10.0f %9.1f" % (label, n, os.path.getsize(path) / MB, t,
                                                       t / n * 1e9, rss / 1024))

    print()
    print("Scripts of three statements of just under 1 MB each (peak memory target < 16 MiB)")
    print("%-38s %9s %10s %9s %9s" % ("statement", "n", "input MB", "relsql s", "peak MiB"))
    for kind in kinds:
        n = int(10000 * 0.95 * MB / len(gen.chain(kind, 10000)))
        while len(gen.chain(kind, n)) > 0.98 * MB:
            n = int(n * 0.97)
        path = os.path.join(args.data, "under1mb-%s-%d.ra" % (kind, n))
        if not os.path.exists(path):
            with open(path, "w") as f:
                f.write(gen.chain(kind, n) * 3)
        t, rss = measure(relsql, path, 3)
        print("%-38s %9d %10.2f %9.3f %9.1f" % (gen.CHAINS[kind][0], n,
                                                os.path.getsize(path) / MB, t, rss / 1024))
        findings.append(("%s: peak %.1f MiB with statements of %.2f MB (target < 16)" % (
            kind, rss / 1024, os.path.getsize(path) / MB / 3), rss / 1024 < 16))

    print()
    print("Targets")
    for text, ok in findings:
        print("  %-6s %s" % (verdict(ok), text))
    return 0


if __name__ == "__main__":
    sys.exit(main())
