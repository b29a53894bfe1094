#!/usr/bin/env python3
"""Groups source files into batches that can be compiled as one file (a
unity batch of the build, a clang-tidy run of scripts/tidy-tree.py) and mean
what they mean alone.

What a file defines is read from the start of its lines, in this code's
layout: its own helpers, types and constants (in an unnamed namespace or
not), type aliases and variables. A file joins a batch only when none of the
names it defines is defined or even spelled in the batch's files, and none
of the names they define is spelled in it: two definitions of one name would
not compile, and a name one file defines would hide, in the files after it,
what that name means to them (a constant of a shared header, a local that
now shadows it).

Usage (the build): source_batches.py --size N FILE...
  prints "<batch>:<file>" for every file, the batches numbered from 0.
"""
import argparse
import re

DEFINES = re.compile(r"^(?=[A-Za-z_])(?!namespace\b|using namespace\b|extern\b|TEST)(?:(?:static|inline|constexpr|const|thread_local|template\s*<[^>]*>)\s+)*"
                     r"(?:(?:struct|class|enum(?:\s+class)?|union)\s+(\w+)|using\s+(\w+)\s*="
                     r"|[\w:<>,*&]+(?: [\w:<>,*&]+)*?[ *&]+(\w+)\s*(?:\(|=|\[|\{|;))", re.M)
# A function given C linkage (a sanitizer's hook): one name for the whole
# program, so two such files never share a batch.
EXTERN_C = re.compile(r'^extern\s+"C"[^\n]*?(\w+)\s*\([^()\n]*\)\s*(?:\{|;|$)', re.M)
KEYWORDS = {"main", "namespace", "return", "if", "for", "while", "switch", "else", "delete", "new", "operator"}


# Comments and the texts of string literals: what a file says there names
# nothing.
PROSE = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"', re.S)
IDENTIFIER = re.compile(r"\b[A-Za-z_]\w*")


def names_of(path):
    """What the file defines at file level, and every name it spells."""
    try:
        with open(path, errors="replace") as f:
            text = f.read()
    except OSError:
        return set(), set()
    defined = ({next(g for g in m.groups() if g) for m in DEFINES.finditer(text)} |
               set(EXTERN_C.findall(text))) - KEYWORDS
    return defined, set(IDENTIFIER.findall(PROSE.sub(" ", text)))


def clash_free(paths, size, hiding=True):
    """The paths (in sorted order) in batches of at most `size` files, none
    of which spells a name another one defines (with hiding=False: none of
    which defines a name another one defines, for a batch whose meaning may
    differ a little from its files' as long as it compiles):
    [[path, ...], ...]."""
    batches = []  # [sources, names defined, names spelled]
    for path in sorted(paths):
        defined, spelled = names_of(path)
        clashes = spelled if hiding else defined
        home = next((b for b in batches if len(b[0]) < size and not b[1] & clashes
                     and not (hiding and b[2] & defined)), None)
        if home is None:
            home = [[], set(), set()]
            batches.append(home)
        home[0].append(path)
        home[1] |= defined
        home[2] |= spelled
    return [sources for sources, _, _ in batches]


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
