#!/usr/bin/env python3
"""Times two builds of the regexp tool against each other in one sitting.

For each pattern of compare_tools.py, `regexp grepfiles -r` and `regexp grep
-rEo` of the OLD and the NEW binary run over the same corpus, first once
each to check that both print the same output, then in interleaved rounds
whose order alternates; then `grep -Eno` over a file of many matches and
`grep -c` through a pipe. Prints per command the median wall times and

    RATIO new_vs_old/<command>/<pattern> <new median / old median>

Exits 1 when the outputs differ.

usage: compare_builds.py OLD_REGEXP NEW_REGEXP [--rounds N] [--corpus DIR]
"""
import argparse
import filecmp
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare_tools  # noqa: E402


def timed(argv, out_path, stdin_path=None):
    """Wall seconds of one run, its output written to `out_path`."""
    with open(out_path, "wb") as out, open(stdin_path or os.devnull, "rb") as inp:
        start = time.perf_counter()
        proc = subprocess.run(argv, stdin=inp, stdout=out, stderr=subprocess.DEVNULL, env=compare_tools.ENV)
        wall = time.perf_counter() - start
    if proc.returncode not in (0, 1):
        sys.exit(f"failed ({proc.returncode}): {' '.join(argv)}")
    return wall


def piped(argv, source, out_path):
    """Wall seconds of `cat source | argv`, output to `out_path`."""
    with open(out_path, "wb") as out:
        start = time.perf_counter()
        cat = subprocess.Popen(["cat", source, source], stdout=subprocess.PIPE)
        proc = subprocess.run(argv, stdin=cat.stdout, stdout=out, stderr=subprocess.DEVNULL, env=compare_tools.ENV)
        cat.wait()
        wall = time.perf_counter() - start
    if proc.returncode not in (0, 1):
        sys.exit(f"failed ({proc.returncode}): {' '.join(argv)}")
    return wall


def compare(label, old_argv, new_argv, rounds, scratch, run):
    """Checks both print the same, then times them interleaved."""
    old_out, new_out = os.path.join(scratch, "old.out"), os.path.join(scratch, "new.out")
    run(old_argv, old_out)
    run(new_argv, new_out)
    if not filecmp.cmp(old_out, new_out, shallow=False):
        print(f"OUTPUT DIFFERS {label}")
        return None
    times = {"old": [], "new": []}
    for r in range(rounds):
        order = [("old", old_argv), ("new", new_argv)] if r % 2 == 0 else [("new", new_argv), ("old", old_argv)]
        for key, argv in order:
            times[key].append(run(argv, os.path.join(scratch, "timed.out")))
    old, new = statistics.median(times["old"]), statistics.median(times["new"])
    print(f"{label:58s} old {old:7.3f} s  new {new:7.3f} s  new/old {new / old:5.2f}")
    print(f"RATIO new_vs_old/{label} {new / old:.3f}")
    return new / old


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--corpus", default=os.path.join(tempfile.gettempdir(), "rc-bench-corpus"))
    args = parser.parse_args()
    compare_tools.build_corpus(args.corpus, "/usr/include")
    agree = True
    with tempfile.TemporaryDirectory() as scratch:
        for label, pattern, extra in compare_tools.PATTERNS:
            for tool in ("grepfiles", "tool_grep"):
                old = compare_tools.commands(args.old, args.corpus, pattern, extra)[tool]
                new = compare_tools.commands(args.new, args.corpus, pattern, extra)[tool]
                agree &= compare(f"{tool}/{label}", old, new, args.rounds, scratch, timed) is not None
        many = os.path.join(scratch, "many.txt")
        compare_tools.many_matches_file(many)
        for tool, argv in (("grep_many", ["grep", "-Eno", "[0-9]+", many]),
                           ("grep_many_c", ["grep", "-c", "costs", many])):
            agree &= compare(tool, [args.old] + argv, [args.new] + argv, args.rounds, scratch, timed) is not None
        pipe_argv = ["grep", "-c", "value"]
        agree &= compare("grep_pipe_c", [args.old] + pipe_argv, [args.new] + pipe_argv, args.rounds, scratch,
                         lambda argv, out: piped(argv, many, out)) is not None
    sys.exit(0 if agree else 1)


if __name__ == "__main__":
    main()
