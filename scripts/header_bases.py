#!/usr/bin/env python3
"""Chooses, for each header the build compiles on its own (cmake/HeaderCheck.cmake),
a precompiled base that changes nothing of what its compile proves.

A header compiled alone spends almost all its time on the headers it
includes, the same few hundred for most of them. A base is one header,
precompiled once; a header's compile may start from it when the header
includes the base itself, directly or through the headers it includes: the
base's files would then be read anyway, and everything they declare is
declared before the header's own text either way. A header missing an
include still misses it with its base. A header that includes none of the
bases starts from nothing.

Only includes outside any #if count (one that may not be read cannot admit a
base), resolved as the compiler resolves them: a quoted name beside the
including file first, then in the include folders in their order. A base is
spelled as it is included: a path under an include folder ("Ui/View.h") or a
system header (<gtest/gtest.h>); several such joined by "|" make one base,
which a header may start from when it includes each of them.

Usage: header_bases.py --root DIR [--include DIR]... [--base NAME]... HEADER...
  prints "<n>:<header>" for every header: n is the base it starts from (1
  for the first --base), 0 for none. Among several bases it includes, a
  header takes the one that spares it the most files.
"""
import argparse
import os
import re
import sys

DIRECTIVE = re.compile(r"^\s*#\s*(\w+)\s*(.*)")


class Includes:
    def __init__(self, folders):
        self.folders = folders
        self.known = {}

    def resolve(self, name, beside):
        for folder in [beside] + self.folders:
            path = os.path.normpath(os.path.join(folder, name))
            if os.path.isfile(path):
                return path
        return None

    def direct(self, path):
        found = []
        depth = 0
        with open(path, errors="replace") as f:
            for line in f:
                match = DIRECTIVE.match(line)
                if not match:
                    continue
                word, rest = match.groups()
                if word in ("if", "ifdef", "ifndef"):
                    depth += 1
                elif word == "endif":
                    depth -= 1
                elif word == "include" and depth == 0:
                    rest = rest.strip()
                    if rest.startswith('"') and rest.count('"') >= 2:
                        resolved = self.resolve(rest[1:rest.index('"', 1)], os.path.dirname(path))
                        if resolved:
                            found.append(resolved)
                    elif rest.startswith("<") and ">" in rest:
                        # A system header: known by its name alone.
                        found.append(rest[:rest.index(">") + 1])
        return found

    def closure(self, path):
        """Every file the header includes, directly or not."""
        if path in self.known:
            return self.known[path]
        self.known[path] = set()  # an include cycle ends here
        reached = set()
        if not path.startswith("<"):
            for included in self.direct(path):
                reached.add(included)
                reached |= self.closure(included)
        self.known[path] = reached
        return reached


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--include", action="append", default=[])
    parser.add_argument("--base", action="append", default=[])
    parser.add_argument("headers", nargs="*")
    args = parser.parse_args()
    includes = Includes([os.path.abspath(f) for f in args.include])

    bases = []
    for spelled in args.base:
        parts = []
        for name in spelled.split("|"):
            if name.startswith("<"):
                parts.append(name)
                continue
            path = includes.resolve(name, args.root)
            if path is None:
                sys.exit("header_bases.py: the base %s is no header of the checkout" % name)
            parts.append(path)
        bases.append(parts)

    def weight(parts):
        # The files a base spares, itself included: a system header counts
        # for ten of the checkout's (its own includes are not followed).
        spared = set(parts)
        for part in parts:
            spared |= includes.closure(part)
        return sum(10 if name.startswith("<") else 1 for name in spared)

    for header in args.headers:
        header = os.path.normpath(os.path.abspath(header))
        reached = includes.closure(header)
        chosen, heaviest = 0, -1
        for number, parts in enumerate(bases, 1):
            if header not in parts and all(part in reached for part in parts) and weight(parts) > heaviest:
                chosen, heaviest = number, weight(parts)
        print("%d:%s" % (chosen, header))

if __name__ == "__main__":
    main()
