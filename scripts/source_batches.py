#!/usr/bin/env python3
"""Groups source files into batches that can be compiled as one file (a
unity batch of the build, a clang-tidy run of scripts/tidy-tree.py): no two
files of a batch define the same name at file level.

What a file defines is read from the start of its lines, in this code's
layout: its own helpers, types and constants (in an unnamed namespace or
not), type aliases and variables. Two files that define one name go to
different batches.

Usage (the build): source_batches.py --size N FILE...
  prints "<batch>:<file>" for every file, the batches numbered from 0.
"""
import argparse
import re

DEFINES = re.compile(r"^(?=[A-Za-z_])(?!namespace\b|using namespace\b|extern\b|TEST)(?:(?:static|inline|constexpr|const|thread_local|template\s*<[^>]*>)\s+)*"
                     r"(?:(?:struct|class|enum(?:\s+class)?|union)\s+(\w+)|using\s+(\w+)\s*="
                     r"|[\w:<>,*&]+(?: [\w:<>,*&]+)*?[ *&]+(\w+)\s*(?:\(|=|\[|\{|;))", re.M)
KEYWORDS = {"main", "namespace", "return", "if", "for", "while", "switch", "else", "delete", "new", "operator"}


def defined_names(path):
    try:
        with open(path, errors="replace") as f:
            text = f.read()
    except OSError:
        return set()
    return {next(g for g in m.groups() if g) for m in DEFINES.finditer(text)} - KEYWORDS


def clash_free(paths, size):
    """The paths (in sorted order) in batches of at most `size` files that
    define no name twice: [[path, ...], ...]."""
    batches = []  # [sources, names]
    for path in sorted(paths):
        names = defined_names(path)
        home = next((b for b in batches if len(b[0]) < size and not b[1] & names), None)
        if home is None:
            home = [[], set()]
            batches.append(home)
        home[0].append(path)
        home[1] |= names
    return [sources for sources, _ in batches]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", type=int, default=16)
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    for number, batch in enumerate(clash_free(args.files, max(1, args.size))):
        for path in batch:
            print(f"{number}:{path}")


if __name__ == "__main__":
    main()
