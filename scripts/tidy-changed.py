#!/usr/bin/env python3
"""Runs clang-tidy (.clang-tidy at the checkout's root) on what changed since
the merge base with the main branch, and fails on any finding in a changed
line. Lines nobody touched are not judged, so old code does not block new
code; with nothing changed it passes at once.

Usage: tidy-changed.py --build DIR [--base REF] [--jobs N]
  --build  a build folder with compile_commands.json
  --base   what the change is measured against (default: $QV_TIDY_BASE, else
           the merge base of HEAD with main or origin/main)
"""
import argparse
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Only the code the project builds is judged (not tools' generated code).
FOLDERS = ("engine/", "platform/", "network/", "Game/", "Common/", "MainMenu/", "progression/", "shell/", "tests/")
HUNK = re.compile(r"^@@ -\d+(?:,\d+)? \+(\d+)(?:,(\d+))? @@")


def git(*args):
    return subprocess.run(["git", "-C", ROOT, *args], capture_output=True, text=True)


def find_base(explicit):
    if explicit:
        return explicit
    for ref in ("main", "origin/main"):
        run = git("merge-base", "HEAD", ref)
        if run.returncode == 0 and run.stdout.strip():
            return run.stdout.strip()
    return None


def changed_lines(base):
    """File -> list of [first, last] changed line ranges (working tree against base)."""
    run = git("diff", "-U0", "--no-color", "--diff-filter=AMR", base, "--", "*.cpp", "*.h")
    if run.returncode != 0:
        sys.exit("git diff failed: " + run.stderr)
    ranges, current = {}, None
    for line in run.stdout.splitlines():
        if line.startswith("+++ "):
            path = line[4:]
            current = path[2:] if path.startswith("b/") else None
            if current and not current.startswith(FOLDERS):
                current = None
        elif current and (m := HUNK.match(line)):
            start, count = int(m.group(1)), int(m.group(2) or 1)
            if count:
                ranges.setdefault(current, []).append([start, start + count - 1])
    return ranges


def units_for(changed, compiled):
    """The translation units to run: each changed source, and for a changed
    header the source of the same name (or, failing that, none)."""
    units = set()
    for path in changed:
        full = os.path.join(ROOT, path)
        if full in compiled:
            units.add(full)
        elif path.endswith(".h"):
            stem = os.path.splitext(full)[0]
            for ext in (".cpp", ".c"):
                if stem + ext in compiled:
                    units.add(stem + ext)
    return sorted(units)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--base", default=os.environ.get("QV_TIDY_BASE"))
    parser.add_argument("--jobs", type=int, default=3)
    args = parser.parse_args()

    base = find_base(args.base)
    if base is None:
        print("no main branch to compare with: nothing to check")
        return 0
    changed = changed_lines(base)
    if not changed:
        print("no C++ lines changed since " + base[:12])
        return 0
    tidy = shutil.which("clang-tidy")
    if not tidy:
        print("clang-tidy is missing (scripts/install-deps.sh installs it)")
        return 1
    database = os.path.join(args.build, "compile_commands.json")
    with open(database) as f:
        compiled = {os.path.normpath(os.path.join(e["directory"], e["file"])) for e in json.load(f)}
    units = units_for(changed, compiled)
    if not units:
        print("changed lines only in files no unit compiles: nothing to check")
        return 0
    line_filter = json.dumps([{"name": os.path.join(ROOT, p), "lines": r} for p, r in changed.items()])
    command = [tidy, "-p", args.build, "--quiet", "--warnings-as-errors=*", "--line-filter=" + line_filter,
               "--header-filter=" + re.escape(ROOT) + "/(?!build/).*", "--extra-arg=-Wno-unknown-warning-option"]

    def run(unit):
        return unit, subprocess.run(command + [unit], capture_output=True, text=True)

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for unit, result in pool.map(run, units):
            findings = [l for l in result.stdout.splitlines() if ": error: " in l or ": warning: " in l]
            if result.returncode != 0 or findings:
                failed += 1
                print(result.stdout.rstrip())
                if result.returncode != 0 and not findings:
                    print(result.stderr.rstrip())
    print(f"clang-tidy: {len(units)} unit(s) for {len(changed)} changed file(s) since {base[:12]}, "
          f"{failed} with findings")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
