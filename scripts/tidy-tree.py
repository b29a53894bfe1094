#!/usr/bin/env python3
"""Runs clang-tidy (.clang-tidy at the checkout's root) on every source file
the project builds and fails on any finding, in the file or in a header of
the checkout it includes.

Parsing the standard library and the test framework costs most of a
clang-tidy run, so the sources are judged in batches: the files of one target
(the same compiler flags) are included a few at a time by a generated batch
file, and each batch is one clang-tidy run. A batch that does not compile as
one (two files with the same internal name) is judged file by file. A finding
is told once, however many batches include its header.

Usage: tidy-tree.py --build DIR [--jobs N] [--batch N] [--changed [BASE]] [FOLDER...]
  --build    a build folder with compile_commands.json; the batch files are
             written to its lint/ folder
  --jobs     clang-tidy runs at once (default 3)
  --batch    files per batch (default 48; 1 judges each file alone)
  --changed  only the sources changed since BASE (default: the merge base of
             HEAD with main or origin/main), and the sources of the same name
             as changed headers; whole files are judged
  FOLDER     only the sources in these folders (of the checkout)
"""
import argparse
import collections
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import time

from source_batches import clash_free

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Only the code the project builds is judged (not tools' generated code).
FOLDERS = ("engine/", "platform/", "network/", "Game/", "Common/", "MainMenu/", "progression/", "shell/", "tests/")
FINDING = re.compile(r"^(\S+?):(\d+):(\d+): (?:warning|error): (.*)$")


def git(*args):
    return subprocess.run(["git", "-C", ROOT, *args], capture_output=True, text=True)


def changed_files(base):
    if not base:
        for ref in ("main", "origin/main"):
            run = git("merge-base", "HEAD", ref)
            if run.returncode == 0 and run.stdout.strip():
                base = run.stdout.strip()
                break
    if not base:
        return None
    run = git("diff", "--name-only", "--diff-filter=AMR", base, "--", "*.cpp", "*.h")
    if run.returncode != 0:
        sys.exit("git diff failed: " + run.stderr)
    return [os.path.join(ROOT, p) for p in run.stdout.split()]


def folder_checks(path):
    """The Checks line of the nearest .clang-tidy between the file and the
    checkout's root (not the root's own): a batch file lives in the build
    folder, so clang-tidy would not find it, and it is passed on with
    --checks, which adds to the root's list."""
    folder = os.path.dirname(path)
    while folder.startswith(ROOT + os.sep):
        config = os.path.join(folder, ".clang-tidy")
        if os.path.exists(config):
            with open(config) as f:
                for line in f:
                    if line.startswith("Checks:"):
                        return line.split(":", 1)[1].strip().strip("'\"")
        folder = os.path.dirname(folder)
    return ""


# A precompiled header's options (the test programs', tests/CMakeLists.txt),
# each after -Xclang, with the number of -Xclang pairs it takes: a file is
# judged on its own includes, not on the headers its target precompiles.
PCH_OPTIONS = {"-include-pch": 2, "-include": 2, "-fno-pch-timestamp": 1}


UNITY_INCLUDE = re.compile(r'^#include "([^"]+)"$', re.M)


def sources_of(path):
    """The sources a compile command compiles: a unity batch of the build
    (cmake/BuildSpeed.cmake) stands for the files it includes."""
    if os.path.basename(os.path.dirname(path)) != "Unity" or not os.path.basename(path).startswith("unity_"):
        return [path]
    with open(path) as f:
        return [os.path.normpath(p) for p in UNITY_INCLUDE.findall(f.read())]


def units_of(database):
    """(file, flags, directory) of every source in FOLDERS; flags are the
    folder's own checks and then the compile command without the output and
    input names and without precompiled headers, so that the files of one
    target share them."""
    units, seen = [], set()
    for entry in database:
        compiled = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        # A file several targets compile (with their own defines) is judged
        # once, with the first target's flags.
        paths = [p for p in sources_of(compiled) if os.path.relpath(p, ROOT).startswith(FOLDERS) and p not in seen]
        if not paths:
            continue
        seen.update(paths)
        args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        flags, skip = [], 0
        for i, arg in enumerate(args):
            if skip:
                skip -= 1
            elif arg == "-Xclang" and i + 1 < len(args) and args[i + 1] in PCH_OPTIONS:
                skip = 2 * PCH_OPTIONS[args[i + 1]] - 1
            elif arg == "-Winvalid-pch":
                continue
            elif arg == "-o":
                skip = 1
            elif arg != "-c" and os.path.normpath(os.path.join(entry["directory"], arg)) != compiled:
                flags.append(arg)
        # A precompiled header spelled some other way would hide a missing
        # include from the judgement: stop rather than judge with it.
        if any("cmake_pch" in flag or flag.endswith((".pch", ".gch")) for flag in flags):
            sys.exit(f"{compiled}: a precompiled header is left in its flags: {' '.join(flags)}")
        units += [(path, (folder_checks(path),) + tuple(flags), entry["directory"]) for path in paths]
    return units


USED = set()


def batch_source(part, folder):
    """The file a clang-tidy run parses for these sources: the source itself,
    or a generated file including them all (named after its contents, so an
    unchanged batch keeps its file)."""
    if len(part) == 1:
        return part[0]
    text = "".join(f'#include "{p}"\n' for p in part)
    source = os.path.join(folder, "batch-" + hashlib.sha1(text.encode()).hexdigest()[:12] + ".cpp")
    USED.add(source)
    if not os.path.exists(source):
        with open(source, "w") as f:
            f.write(text)
    return source


def batches_of(units, size):
    """The units grouped by compile flags, in batches of at most `size`
    files that define no name twice: [(sources, flags, directory)]."""
    groups = collections.defaultdict(list)
    for path, flags, directory in units:
        groups[(flags, directory)].append(path)
    batches = []
    # The largest groups first, so that the runs end together.
    for (flags, directory), paths in sorted(groups.items(), key=lambda g: (-len(g[1]), g[0])):
        # A name one file of a batch hides from another can only change what
        # is found in the batch (one that then fails to compile is split and
        # judged again), so only clashing definitions part the files here:
        # fewer, larger runs.
        batches += [(sources, flags, directory) for sources in clash_free(paths, size, hiding=False)]
    return batches


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--batch", type=int, default=48)
    parser.add_argument("--changed", nargs="?", const="", default=None)
    parser.add_argument("folders", nargs="*")
    args = parser.parse_args()

    tidy = shutil.which("clang-tidy")
    if not tidy:
        print("clang-tidy is missing (scripts/install-deps.sh installs it)")
        return 1
    with open(os.path.join(args.build, "compile_commands.json")) as f:
        units = units_of(json.load(f))
    if args.folders:
        prefixes = tuple(os.path.join(ROOT, f.rstrip("/")) + os.sep for f in args.folders)
        units = [u for u in units if u[0].startswith(prefixes)]
    if args.changed is not None:
        changed = changed_files(args.changed or os.environ.get("QV_TIDY_BASE"))
        if changed is None:
            print("no main branch to compare with: nothing to check")
            return 0
        wanted = set()
        for path in changed:
            stem, ext = os.path.splitext(path)
            wanted.update([path] if ext != ".h" else [stem + ".cpp"])
        units = [u for u in units if u[0] in wanted]
        if not units:
            print("no source the build compiles changed: nothing to check")
            return 0

    folder = os.path.join(os.path.abspath(args.build), "lint")
    os.makedirs(folder, exist_ok=True)
    batches = batches_of(units, max(1, args.batch))
    command = [tidy, "--quiet", "--warnings-as-errors=*"]

    def judge(part, flags, directory):
        # The folder's own checks, then the compile command after "--",
        # without the compiler itself.
        checks = ["--checks=" + flags[0]] if flags[0] else []
        source = batch_source(part, folder)
        # Findings in the batch's own sources only (as when each is the main
        # file); headers are not judged.
        only = "--header-filter=^(" + "|".join(re.escape(p) for p in part) + ")$"
        result = subprocess.run(command + checks + [only, source, "--", *flags[2:], "-Wno-unknown-warning-option"],
                                cwd=directory, capture_output=True, text=True)
        # What is said about the batch file itself (its includes of .cpp
        # files) is left out, with the lines that show it.
        output, keep = [], True
        for line in result.stdout.splitlines():
            if (m := FINDING.match(line)) or line.startswith(source + ":"):
                keep = not line.startswith(source + ":") or len(part) == 1
            if keep:
                output.append(line)
        findings = [l for l in output if FINDING.match(l)]
        # A batch whose files clash with each other (the same internal name
        # in two files) is split before the first file with an error, and
        # each part is judged again.
        errors = [m.group(1) for l in findings if "[clang-diagnostic-error]" in l and (m := FINDING.match(l))]
        if len(part) > 1 and errors:
            cut = min((part.index(e) for e in errors if e in part[1:]), default=len(part) // 2)
            outputs = [judge(half, flags, directory) for half in (part[:cut], part[cut:])]
            return [l for o in outputs for l in o[0]], [f for o in outputs for f in o[1]]
        failure = [] if result.returncode == 0 or findings or len(output) < len(result.stdout.splitlines()) else \
            [(result.stderr.rstrip() or "clang-tidy failed") + " (" + ", ".join(part) + ")"]
        return output, failure

    start = time.monotonic()
    seen, failures = set(), []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        runs = [pool.submit(judge, *batch) for batch in batches]
        for run in concurrent.futures.as_completed(runs):
            output, failure = run.result()
            failures += failure
            keep = False
            for line in output:
                if FINDING.match(line):
                    keep = line not in seen
                    seen.add(line)
                if keep:
                    print(line, flush=True)
    # Batch files of earlier runs go.
    for name in os.listdir(folder):
        if os.path.join(folder, name) not in USED:
            os.remove(os.path.join(folder, name))
    for failure in failures:
        print(failure)
    print(f"clang-tidy: {len(units)} source(s) in {len(batches)} run(s), {len(seen)} finding(s), "
          f"{time.monotonic() - start:.0f} s")
    return 1 if seen or failures else 0


if __name__ == "__main__":
    sys.exit(main())
