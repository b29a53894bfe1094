#!/usr/bin/env python3
"""Fails when a fuzz target's checked-in corpus is not replayed by the suite.

The FuzzReplay.* tests (tests/CMakeLists.txt, qv_fuzz_replay) replay the
folders listed in --replayed, one a line, each with everything under it. Two
things must lie inside one of them:
  - every folder under fuzz/<target folder>/corpus that holds a file;
  - with --targets (the fuzz build's fuzz-targets.txt), the seed folders each
    target runs on, as the smoke run picks them, where they are checked in
    (under --fuzz): the folders the target names, else the first of its
    candidates that holds a file.
So a new target, or a new corpus of one, fails here until it is replayed.
"""
import argparse
import os
import sys


def has_files(folder):
    for _root, _dirs, files in os.walk(folder):
        if any(not name.startswith(".") for name in files):
            return True
    return False


def inside(path, folders):
    path = os.path.realpath(path)
    for folder in folders:
        folder = os.path.realpath(folder)
        if path == folder or path.startswith(folder + os.sep):
            return True
    return False


def corpus_folders(fuzz):
    """The folders under fuzz/*/corpus that hold a file themselves."""
    found = []
    for name in sorted(os.listdir(fuzz)):
        corpus = os.path.join(fuzz, name, "corpus")
        if not os.path.isfile(os.path.join(fuzz, name, "CMakeLists.txt")) or not os.path.isdir(corpus):
            continue
        for root, dirs, files in os.walk(corpus):
            dirs.sort()
            if any(not f.startswith(".") for f in files):
                found.append(root)
    return found


def target_seeds(manifest):
    """(program, seed folders) of each target, as scripts/fuzz-smoke.sh picks them."""
    with open(manifest, encoding="utf-8") as lines:
        for line in lines:
            line = line.rstrip("\n")
            if not line:
                continue
            fields = line.split("\t")
            program = fields[0]
            named = [f for f in (fields[1] if len(fields) > 1 else "").split(";") if f]
            candidates = [f for f in (fields[2] if len(fields) > 2 else "").split(";") if f]
            if named:
                yield program, named
                continue
            first = next((c for c in candidates if has_files(c)), None)
            yield program, [first] if first else []


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--fuzz", required=True, help="the fuzz/ folder of the sources")
    parser.add_argument("--replayed", required=True, help="the folders the replays take, one a line")
    parser.add_argument("--targets", help="the fuzz build's fuzz-targets.txt")
    args = parser.parse_args()

    with open(args.replayed, encoding="utf-8") as lines:
        replayed = [line.strip() for line in lines if line.strip()]
    faults = []
    corpora = corpus_folders(args.fuzz)
    for folder in corpora:
        if not inside(folder, replayed):
            faults.append(f"{os.path.relpath(folder, os.path.dirname(args.fuzz))} is not replayed")
    targets = 0
    if args.targets:
        if not os.path.isfile(args.targets):
            faults.append(f"no list of fuzz targets at {args.targets}")
        else:
            for program, seeds in target_seeds(args.targets):
                targets += 1
                for seed in seeds:
                    if inside(seed, [args.fuzz]) and not inside(seed, replayed):
                        faults.append(f"{os.path.basename(program)}: its seeds {seed} are not replayed")
    for fault in faults:
        print(f"{fault}: add a qv_fuzz_replay line for it in tests/CMakeLists.txt", file=sys.stderr)
    print(f"{len(corpora)} corpus folders and {targets} targets checked against "
          f"{len(replayed)} replayed folders: {len(faults)} not replayed")
    return 1 if faults or not corpora else 0


if __name__ == "__main__":
    sys.exit(main())
