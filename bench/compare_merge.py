#!/usr/bin/env python3
"""Times `regexp merge` against `sed -E` on the date rewrite and measures its
peak memory on a 2 GiB pipe.

The rewrite turns every YYYY-MM-DD into DD.MM.YYYY:

    regexp merge '([0-9]{4})-([0-9]{2})-([0-9]{2})' '$3.$2.$1' FILE
    sed -E 's/([0-9]{4})-([0-9]{2})-([0-9]{2})/\\3.\\2.\\1/g' FILE

over a generated log-like file (LC_ALL=C for both, output to a regular
file). Both outputs are checked to be byte for byte the same, then the two
run in interleaved rounds whose order alternates. Prints

    RATIO merge_dates_vs_sed <regexp wall / sed wall>   (medians)
    # ... the CPU times (user + system) and their ratio, for a loaded machine
    PEAKMEM merge_2GiB_pipe <MiB>   (maximum resident set size, /usr/bin/time -v)

The pipe is the file repeated up to 2 GiB by `head -c`, merged to
/dev/null; sed's peak on the same pipe is printed beside it. Exits 1 when
the outputs differ.

usage: compare_merge.py REGEXP [--quick] [--dir DIR] [--size-mib N] [--rounds N] [--pipe-mib N]
"""
import argparse
import os
import random
import re
import resource
import statistics
import subprocess
import sys
import time

EXPRESSION = "([0-9]{4})-([0-9]{2})-([0-9]{2})"
ENV = dict(os.environ, LC_ALL="C")


def generate(path, size_mib, seed=5):
    """Log-like lines, each starting with a date, a third with a second one."""
    if os.path.exists(path) and os.path.getsize(path) >= size_mib << 20:
        return
    rng = random.Random(seed)
    words = "the quick brown fox jumps over lazy dog status ok error warn user id".split()
    with open(path + ".partial", "w") as f:
        written = 0
        while written < size_mib << 20:
            line = f"{rng.randint(1990, 2030)}-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d} "
            line += " ".join(rng.choice(words) for _ in range(rng.randint(3, 12)))
            if rng.random() < 0.3:
                line += f" since {rng.randint(1990, 2030)}-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}"
            line += "\n"
            f.write(line)
            written += len(line)
    os.rename(path + ".partial", path)


def commands(regexp, path):
    return {
        "regexp": [regexp, "merge", EXPRESSION, "$3.$2.$1", path],
        "sed": ["sed", "-E", f"s/{EXPRESSION}/\\3.\\2.\\1/g", path],
    }


def timed(argv, out_path):
    """Wall and CPU seconds (user + system) of one run, output to `out_path`."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    with open(out_path, "wb") as out:
        start = time.perf_counter()
        subprocess.run(argv, stdout=out, env=ENV, check=True)
        wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def peak_mib(argv, source, pipe_mib):
    """Peak RSS of `argv` reading `source` repeated to `pipe_mib` MiB on a pipe."""
    # A bounded loop that also ends once head has gone (cat then fails).
    times = (pipe_mib << 20) // os.path.getsize(source) + 2
    feed = f"for i in $(seq {times}); do cat '{source}' || break; done | head -c {pipe_mib << 20}"
    shell = f"{feed} | /usr/bin/time -v {' '.join(quote(a) for a in argv)} >/dev/null"
    proc = subprocess.run(["bash", "-o", "pipefail", "-c", shell], env=ENV, stderr=subprocess.PIPE, text=True)
    found = re.search(r"Maximum resident set size \(kbytes\): (\d+)", proc.stderr)
    if not found:
        sys.exit("no peak memory reported:\n" + proc.stderr)
    return int(found.group(1)) / 1024


def quote(arg):
    return "'" + arg.replace("'", "'\\''") + "'"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("regexp")
    parser.add_argument("--quick", action="store_true", help="64 MiB, 3 rounds, a 512 MiB pipe")
    parser.add_argument("--dir", default="build/bench", help="where the generated file is kept")
    parser.add_argument("--size-mib", type=int, default=256)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--pipe-mib", type=int, default=2048)
    args = parser.parse_args()
    if args.quick:
        args.size_mib, args.rounds, args.pipe_mib = 64, 3, 512
    os.makedirs(args.dir, exist_ok=True)
    path = os.path.join(args.dir, f"dates-{args.size_mib}MiB.txt")
    generate(path, args.size_mib)
    regexp = os.path.abspath(args.regexp)
    argvs = commands(regexp, path)
    outs = {k: os.path.join(args.dir, f"merge-{k}.out") for k in argvs}
    for key, argv in argvs.items():
        timed(argv, outs[key])  # also warms the page cache
    if open(outs["regexp"], "rb").read() != open(outs["sed"], "rb").read():
        print("MISMATCH merge_dates_vs_sed: the outputs differ")
        return 1
    walls = {k: [] for k in argvs}
    cpus = {k: [] for k in argvs}
    for r in range(args.rounds):
        for key in (list(argvs) if r % 2 == 0 else list(reversed(list(argvs)))):
            wall, cpu = timed(argvs[key], outs[key])
            walls[key].append(wall)
            cpus[key].append(cpu)
    wall = {k: statistics.median(v) for k, v in walls.items()}
    cpu = {k: statistics.median(v) for k, v in cpus.items()}
    print(f"# {args.size_mib} MiB, {args.rounds} interleaved rounds; wall medians regexp {wall['regexp']:.3f}s, "
          f"sed {wall['sed']:.3f}s; CPU medians regexp {cpu['regexp']:.3f}s, sed {cpu['sed']:.3f}s "
          f"(CPU ratio {cpu['regexp'] / cpu['sed']:.2f}); load {os.getloadavg()[0]:.1f}")
    print(f"RATIO merge_dates_vs_sed {wall['regexp'] / wall['sed']:.2f}")
    ours = peak_mib(argvs["regexp"][:-1], path, args.pipe_mib)
    theirs = peak_mib(argvs["sed"][:-1], path, args.pipe_mib)
    print(f"# {args.pipe_mib} MiB pipe: sed peaks at {theirs:.1f} MiB")
    print(f"PEAKMEM merge_{args.pipe_mib}MiB_pipe {ours:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
