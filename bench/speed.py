#!/usr/bin/env python3
"""Measures relsql against its speed and memory goals and writes the speed page.

  speed.py --relsql PATH --data DIR --out PAGE [--generators DIR] [--source DIR] [--quick]

bench/speed.sh builds the plain Release binary and runs this under tests/sql/pg_cluster.sh
(a throwaway server for the second database of the grading figure). The page says when and
where it was measured (date, machine, load before and after) and, for each goal, the figure
and whether it is met.

Inputs come from the generators in --generators (student.py SEED MB: a typical student's
file; gen.py bench SEED MB: a mix with many errors), with seed 1, and a script of three
statements of about 1 MB each, (a0, a1, ...): R DIVIDEBY (a0): S. They are kept in --data.

Times of translations are CPU times (user + system) of each process, standard input from the
file and standard output to /dev/null, in interleaved rounds: relsql and the run it is
compared with (wc -w, or relsql without the option) one after the other in each round, each
first in every other round; the
figure is the median over the rounds of the ratio within a round, which a busy machine
disturbs far less than the times themselves. Peak memory is the largest resident size of
three runs under GNU time. The private server's runs (--sample) are timed by the wall clock,
the median of five, from the start of relsql to its first row and to its end.
"""

import argparse
import datetime
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MB = 1000000
TIME = "/usr/bin/time"  # GNU time (Debian package "time")


def cpu_time(argv, path, env=None):
    with open(path, "rb") as stdin:
        proc = subprocess.Popen(argv, stdin=stdin, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, env=env)
        _, status, usage = os.wait4(proc.pid, 0)
    code = os.waitstatus_to_exitcode(status)
    if code not in (0, 1):  # 1: some statement did not translate
        raise SystemExit("%s < %s exited with %d" % (" ".join(argv), path, code))
    return usage.ru_utime + usage.ru_stime


def ratio_rounds(argv, base, path, count):
    """Median of the per-round ratios argv / base, and the median times of both."""
    ratios, times, base_times = [], [], []
    for i in range(count):  # each first in every other round
        if i % 2 == 0:
            t = cpu_time(argv, path)
            b = cpu_time(base, path)
        else:
            b = cpu_time(base, path)
            t = cpu_time(argv, path)
        times.append(t)
        base_times.append(b)
        ratios.append(t / b if b > 0 else float("inf"))
    return statistics.median(ratios), statistics.median(times), statistics.median(base_times)


def peak_kib(argv, path, runs=3):
    report = os.path.join(os.path.dirname(path), ".maxrss")
    best = 0
    for _ in range(runs):
        with open(path, "rb") as stdin:
            subprocess.run([TIME, "-f", "%M", "-o", report] + argv, stdin=stdin,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(report) as f:
            best = max(best, int(f.read().split()[-1]))
    return best


def generated(data, generators, name, argv):
    path = os.path.join(data, name)
    if not os.path.exists(path):
        with open(path + ".tmp", "wb") as f:
            subprocess.run([sys.executable] + argv, stdout=f, check=True, cwd=generators)
        os.replace(path + ".tmp", path)
    return path


def division_script(data):
    path = os.path.join(data, "divideby-attributes-3x1mb.ra")
    if not os.path.exists(path):
        names, size, i = [], 0, 0
        while size < MB - 40:
            names.append("a%d" % i)
            size += len(names[-1]) + 2
            i += 1
        statement = "(" + ", ".join(names) + "): R DIVIDEBY (a0): S;\n"
        with open(path, "w") as f:
            f.write(statement * 3)
    return path


def loaded_libraries(relsql, path):
    env = dict(os.environ, LD_DEBUG="files")
    out = subprocess.run([relsql, path], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                         env=env).stderr.decode("utf-8", "replace")
    names = []
    for line in out.splitlines():
        if "file=" in line and ("needed by" in line or "dynamically loaded by" in line):
            name = line.split("file=", 1)[1].split(" ", 1)[0]
            if name not in names:
                names.append(name)
    return names


def sample_run(relsql, statement_file, env):
    """Seconds to the first row and to the end of relsql --sample FILE."""
    start = time.perf_counter()
    proc = subprocess.Popen([relsql, "--sample", statement_file], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env)
    first = None
    seen_rule = False
    for line in proc.stdout:
        if first is None and seen_rule:
            first = time.perf_counter() - start
        if line.startswith(b"---"):
            seen_rule = True
    proc.wait()
    whole = time.perf_counter() - start
    if proc.returncode != 0:
        raise SystemExit("relsql --sample failed: %s" % proc.stderr.read().decode())
    return first if first is not None else whole, whole


def grading_files(work, count):
    """`count` answer files for examples/exercise.ra: right, wrong and not allowed answers."""
    answers = [
        "/* q1 */ (sno, pno): sp DIVIDEBY (pno): REST(p) WHERE city='Oslo';\n"
        "/* q2 */ (sno): sp MINUS (sno): (((sno): (sp) TIMES (pno): (p)) MINUS (sno, pno): sp);\n"
        "/* q3 */ (city): s MINUS (city): REST(s) WHERE status=20;\n"
        "/* q4 */ (sname): ((sno, sname): s MINUS (s.sno, sname): s JOIN sp WHERE "
        "s.sno=sp.sno AND sp.pno='P2');\n",
        "/* q1 */ (sno): sp JOIN p WHERE sp.pno = p.pno AND p.city = 'Oslo';\n"
        "/* q2 */ (sno, pno): sp DIVIDEBY (pno): p;\n"
        "/* q3 */ (city): s MINUS (city): (s WHERE status = 20);\n"
        "/* q4 */ (sname): s MINUS (sname): s JOIN sp WHERE s.sno = sp.sno AND sp.pno = 'P2';\n",
        "/* q3 */\n(city): s MINUS (city): REST(s) WHERE status=30;\n"
        "/* q1 */\n(sno, pno): sp DIVIDEBY (pno): REST(p) WHERE city='Oslo';\n",
    ]
    files = []
    for i in range(count):
        path = os.path.join(work, "student%02d.ra" % (i + 1))
        with open(path, "w") as f:
            f.write(answers[i % len(answers)])
        files.append(path)
    return files


def median_runs(fn, count):
    runs = [fn() for _ in range(count)]
    return [statistics.median(r[i] for r in runs) for i in range(len(runs[0]))]


def verdict(ok):
    return "met" if ok else "**not met**"


def machine():
    model = "?"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return "%s, %d cores, Linux %s" % (model, os.cpu_count() or 0, platform.release())


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--relsql", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--generators", required=True)
    ap.add_argument("--source", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    ap.add_argument("--commit", default="?")
    ap.add_argument("--quick", action="store_true", help="fewer rounds, to try it out")
    ap.add_argument("--before", help="a relsql of an earlier commit, for the cold --sample figure")
    ap.add_argument("--before-name", default="")
    args = ap.parse_args()
    relsql = os.path.abspath(args.relsql)
    os.makedirs(args.data, exist_ok=True)
    gens = os.path.abspath(args.generators)
    q = args.quick
    started = datetime.datetime.now(datetime.timezone.utc)
    load_before = load()
    goals = []  # (goal, figure, met)
    lines = []

    def say(text=""):
        lines.append(text)
        print(text, flush=True)

    student = {mb: generated(args.data, gens, "student-1-%g.ra" % mb,
                             ["student.py", "1", str(mb)]) for mb in (0.002, 1, 20)}
    mixes = {mb: generated(args.data, gens, "bench-1-%g.ra" % mb,
                           ["gen.py", "bench", "1", str(mb)]) for mb in (5, 20)}
    division = division_script(args.data)
    wc = ["wc", "-w"]

    say("## Translation only")
    say()
    say("CPU time of relsql and of `wc -w` on the same file, in interleaved rounds; the ratio is "
        "the median of the rounds' ratios.")
    say()
    say("| file | size | rounds | relsql | `wc -w` | ratio | goal |")
    say("|---|---|---|---|---|---|---|")
    cases = [("student.py 1 0.002", student[0.002], 101, 2.0),
             ("student.py 1 1", student[1], 31, 2.0),
             ("student.py 1 20", student[20], 9, 2.0),
             ("gen.py bench 1 5", mixes[5], 15, 2.5),
             ("gen.py bench 1 20", mixes[20], 9, 2.5)]
    for label, path, rounds, goal in cases:
        rounds = max(3, rounds // 5) if q else rounds
        ratio, t, tw = ratio_rounds([relsql], wc, path, rounds)
        size = os.path.getsize(path)
        say("| `%s` | %s | %d | %.2f ms | %.2f ms | %.2f | at most %g |" % (
            label, "%.1f MB" % (size / MB) if size > 100000 else "%.1f KB" % (size / 1000),
            rounds, t * 1000, tw * 1000, ratio, goal))
        goals.append(("translation of `%s`: at most %g times `wc -w`" % (label, goal),
                      "%.2f" % ratio, ratio <= goal))
    say()
    libs = loaded_libraries(relsql, student[1])
    say("Libraries a translation of a file loads (LD_DEBUG=files): %s." % ", ".join(
        "`%s`" % n for n in libs))
    unwanted = [n for n in libs if any(n.startswith(p) for p in
                                       ("libpq", "libedit", "libtinfo", "libssl", "libcrypto",
                                        "libgssapi", "libkrb5", "libldap", "libsasl",
                                        "libgnutls"))]
    goals.append(("a translation loads neither libpq nor libedit, nor what they bring",
                  ", ".join(unwanted) if unwanted else "none of them", not unwanted))

    say()
    say("## Peak memory")
    say()
    say("| run | peak | goal |")
    say("|---|---|---|")
    for label, argv, path, goal in [
            ("relsql < student.py 1 1", [relsql], student[1], 4),
            ("relsql < student.py 1 20", [relsql], student[20], 4),
            ("relsql < three 1 MB DIVIDEBY attribute lists", [relsql], division, 16),
            ("relsql -t postgresql < three 1 MB DIVIDEBY attribute lists",
             [relsql, "-t", "postgresql"], division, None),
            ("relsql --diagnostics < three 1 MB DIVIDEBY attribute lists",
             [relsql, "--diagnostics"], division, None),
            ("relsql < gen.py bench 1 20", [relsql], mixes[20], None)]:
        kib = peak_kib(argv, path, 1 if q else 3)
        say("| `%s` | %.1f MiB | %s |" % (label, kib / 1024,
                                         "at most %g MiB" % goal if goal else "(reported)"))
        if goal:
            goals.append(("peak memory of `%s`: at most %g MiB" % (label, goal),
                          "%.1f MiB" % (kib / 1024), kib / 1024 <= goal))

    say()
    say("## The postgresql target")
    say()
    say("CPU time of `relsql -t postgresql` and of `relsql` on the same file, in interleaved "
        "rounds (the diagnostics go to /dev/null).")
    say()
    say("| file | diagnostics | rounds | `-t postgresql` | classic | ratio | goal |")
    say("|---|---|---|---|---|---|---|")
    for label, path, rounds in [("student.py 1 1", student[1], 31),
                                ("gen.py bench 1 5", mixes[5], 15)]:
        rounds = max(3, rounds // 5) if q else rounds
        with open(path, "rb") as stdin:
            told = subprocess.run([relsql, "-t", "postgresql"], stdin=stdin,
                                  stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE).stderr.count(b"\n")
        ratio, t, tc = ratio_rounds([relsql, "-t", "postgresql"], [relsql], path, rounds)
        say("| `%s` | %d | %d | %.1f ms | %.1f ms | %.2f | at most 1.2 |" % (
            label, told, rounds, t * 1000, tc * 1000, ratio))
        goals.append(("`-t postgresql` on `%s`: at most 1.2 times the classic run" % label,
                      "%.2f" % ratio, ratio <= 1.2))

    say()
    say("## The private server (--sample)")
    say()
    statement = os.path.join(args.data, "one-statement.ra")
    with open(statement, "w") as f:
        f.write("(sname): REST(s) WHERE city = 'London';\n")
    work = tempfile.mkdtemp(prefix="relsql-speed-")
    runs = 3 if q else 5
    try:
        cache = os.path.join(work, "cache")
        env_cache = dict(os.environ, XDG_CACHE_HOME=cache)
        no_folder = os.path.join(work, "not-a-folder")
        with open(no_folder, "w") as f:
            f.write("x\n")
        env_none = dict(os.environ, XDG_CACHE_HOME=no_folder)

        def cold():
            shutil.rmtree(cache, ignore_errors=True)
            return sample_run(relsql, statement, env_cache)

        cold_first, cold_whole = median_runs(cold, runs)
        none_first, none_whole = median_runs(lambda: sample_run(relsql, statement, env_none), runs)
        if args.before:
            before_first, before_whole = median_runs(
                lambda: sample_run(os.path.abspath(args.before), statement, env_none), runs)
        sample_run(relsql, statement, env_cache)
        warm_first, warm_whole = median_runs(lambda: sample_run(relsql, statement, env_cache),
                                             runs)
        say("`relsql --sample FILE` of one statement, wall clock, median of %d runs." % runs)
        say()
        say("| cache | first row | whole run | goal |")
        say("|---|---|---|---|")
        say("| template present (warm) | %.3f s | %.3f s | first row at most 0.3 s, whole run "
            "at most 0.4 s |" % (warm_first, warm_whole))
        say("| empty, the template made (cold) | %.3f s | %.3f s | as without a cache |" % (
            cold_first, cold_whole))
        say("| no cache folder (initdb, as before the cache) | %.3f s | %.3f s | |" % (
            none_first, none_whole))
        if args.before:
            say("| the earlier relsql `%s` | %.3f s | %.3f s | |" % (
                args.before_name, before_first, before_whole))
        goals.append(("`--sample` warm: first row at most 0.3 s", "%.3f s" % warm_first,
                      warm_first <= 0.3))
        goals.append(("`--sample` warm: whole run at most 0.4 s", "%.3f s" % warm_whole,
                      warm_whole <= 0.4))
        goals.append(("`--sample` cold: as without a cache (within 10%)",
                      "%.2f times" % (cold_whole / none_whole), cold_whole <= 1.1 * none_whole))
        if args.before:
            goals.append(("`--sample` cold: as the earlier relsql `%s` (within 10%%)" %
                          args.before_name, "%.2f times" % (cold_whole / before_whole),
                          cold_whole <= 1.1 * before_whole))

        # Grading: 30 files on the sample and on a database of edge cases on the throwaway
        # server that bench/speed.sh runs this under.
        if os.environ.get("PGHOST"):
            src = args.source
            quiet = dict(os.environ, PGOPTIONS="-c client_min_messages=warning")
            subprocess.run(["psql", "-q", "-X", "-c", "drop database if exists edgecases",
                            "-c", "create database edgecases"], check=True,
                           stdout=subprocess.DEVNULL, env=quiet)
            subprocess.run(["psql", "-q", "-X", "-d", "edgecases", "-f",
                            os.path.join(src, "examples/suppliers.sql"), "-f",
                            os.path.join(src, "examples/edgecases.sql")], check=True,
                           stdout=subprocess.DEVNULL, env=quiet)
            files = grading_files(work, 30)
            argv = [relsql, "--grade=" + os.path.join(src, "examples/exercise.ra"), "--sample",
                    "-d", "dbname=edgecases"] + files

            def grade():
                start = time.perf_counter()
                r = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                   env=env_cache)
                if r.returncode not in (0, 1):
                    raise SystemExit("--grade failed: %s" % r.stderr.decode())
                return (time.perf_counter() - start,)

            grade()
            (warm_grade,) = median_runs(grade, runs)

            def grade_cold():
                shutil.rmtree(cache, ignore_errors=True)
                return grade()

            (cold_grade,) = median_runs(grade_cold, runs)
            say()
            say("`relsql --grade=examples/exercise.ra --sample -d dbname=edgecases` of 30 "
                "files (4 answers each), wall clock, median of %d runs: %.3f s with the "
                "template present (goal: at most 0.4 s), %.3f s with an empty cache." % (
                    runs, warm_grade, cold_grade))
            goals.append(("`--grade --sample` of 30 files on 2 databases, warm: at most 0.4 s",
                          "%.3f s" % warm_grade, warm_grade <= 0.4))
        else:
            say()
            say("(The grading figure needs the throwaway server of bench/speed.sh: not measured.)")
    finally:
        shutil.rmtree(work, ignore_errors=True)

    ended = datetime.datetime.now(datetime.timezone.utc)
    page = [
        "# Speed",
        "",
        "Made by `bench/speed.sh` (do not edit by hand): the plain Release build of relsql "
        "%s, measured %s to %s UTC on %s; load average %s before, %s after%s." % (
            args.commit, started.strftime("%Y-%m-%d %H:%M"), ended.strftime("%H:%M"),
            machine(), load_before, load(), ", quick run" if q else ""),
        "",
        "## Goals",
        "",
        "| goal | figure | |",
        "|---|---|---|",
    ] + ["| %s | %s | %s |" % (g, f, verdict(ok)) for g, f, ok in goals] + [""] + lines + [""]
    with open(args.out, "w") as f:
        f.write("\n".join(page))
    print("wrote %s" % args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
