#!/usr/bin/env python3
"""Checks that the code's folders depend one way.

Every folder belongs to a layer; a file may include headers of its own layer
and of the layers below it, never of a layer above it, and never of a peer
(two folders on the same level stay apart). A lower folder reaches a higher
one only through a callback or slot that the higher one installs. The order,
from the bottom:

    platform/                                   the platform layers
    engine/src/system                           files, XML, settings, resources, timer
    engine/src/input, Sound, graphics; network/ the devices the engine drives
    engine/src/Ui                               views and controls
    engine/src/logic, engine/src/*.h            engine root, frame driver, registries
    Common/                                     the game's shared panels and services
    Game/                                       the level
    progression/                                map, shop, awards
    MainMenu/                                   the main menu and its panels
    shell/                                      start-up and the screen switcher
                                                (the composition root: nothing
                                                includes it)

A few files stay apart from others of their own layer (APART below): the XML
parser (engine/src/system/XML*) includes nothing of the keeper of the
per-user folder's files (engine/src/system/keeper/), of their contract
(UserFiles.h) or of the words to the player (PlayerNotice.h).

A library's internal headers (PRIVATE below) are included only from inside
their own folder and from that folder's tests.

Usage: check-layers.py [--root DIR]   (default: the checkout above this script)
Exit status 0 when clean, 1 with one line per fault otherwise.
"""
import argparse
import os
import re
import sys

# (level, folder) from the bottom; folders on one level are peers.
LAYERS = [
    (0, "platform"),
    (1, "engine/src/system"),
    (2, "engine/src/input"),
    (2, "engine/src/Sound"),
    (2, "engine/src/graphics"),
    (2, "network"),
    (3, "engine/src/Ui"),
    (4, "engine/src/logic"),
    (4, "engine/src"),
    (5, "Common"),
    (6, "Game"),
    (7, "progression"),
    (8, "MainMenu"),
    (9, "shell"),
]
# Headers internal to one library folder: the backends' shared parts.
PRIVATE = [
    "platform/graphics/DeviceCore.h",
    "platform/graphics/DeviceObjects.h",
    "platform/graphics/gl/",
    "platform/image/ImageInternal.h",
    "platform/input/InputDeviceBase.h",
    "platform/particles/EffectDocument.h",
]
# Files that stay apart from others of their own layer: (files, what they may
# not include, why). The XML parser parses: the rules of the per-user folder's
# files (their keeper, their contract, the words to the player) are not its
# business; the keeper installs itself as the parser's reader of that folder.
APART = [
    (
        "engine/src/system/XML",
        ["engine/src/system/keeper/", "engine/src/system/UserFiles.h", "engine/src/system/PlayerNotice.h"],
        "the XML parser knows no player files",
    ),
]
# Include roots, as the build passes them.
INCLUDE_ROOTS = ["", "engine/src"]
SOURCE_EXT = (".h", ".hpp", ".cpp", ".c")

INCLUDE_RE = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"([^"]+)"', re.M)


def layer_of(rel):
    """The (level, folder) a repository-relative path belongs to, or None."""
    best = None
    for level, folder in LAYERS:
        if rel == folder or rel.startswith(folder + "/"):
            # engine/src itself holds only its own top-level files.
            if folder == "engine/src" and "/" in rel[len(folder) + 1:]:
                continue
            if best is None or len(folder) > len(best[1]):
                best = (level, folder)
    return best


def sources(root):
    for level, folder in LAYERS:
        base = os.path.join(root, folder)
        if not os.path.isdir(base):
            continue
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith(SOURCE_EXT):
                    rel = os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")
                    if layer_of(rel) == (level, folder):
                        yield rel


def private_owner(path):
    """The folder a private header belongs to, or None for a public one."""
    for entry in PRIVATE:
        if path == entry or (entry.endswith("/") and path.startswith(entry)):
            return os.path.dirname(entry.rstrip("/")) if entry.endswith("/") else os.path.dirname(entry)
    return None


def private_faults(root):
    """Includes of internal headers from outside their library and its tests."""
    faults = []
    for base in ("", "tests", "bench", "fuzz"):
        top = os.path.join(root, base) if base else root
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames[:] = sorted(d for d in dirnames if not (base == "" and d in ("tests", "bench", "fuzz", "build", ".git")))
            for name in sorted(filenames):
                if not name.endswith(SOURCE_EXT):
                    continue
                rel = os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")
                with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for m in INCLUDE_RE.finditer(text):
                    target = resolve(root, rel, m.group(1))
                    owner = target and private_owner(target)
                    if not owner:
                        continue
                    if rel.startswith(owner + "/") or rel.startswith("tests/" + owner + "/"):
                        continue
                    line = text.count("\n", 0, m.start()) + 1
                    faults.append(f"{rel}:{line}: includes {m.group(1)}: internal to {owner}")
    return faults


def resolve(root, rel, target):
    """The repository-relative file an include names, or None (a system header)."""
    candidates = [os.path.join(os.path.dirname(rel), target)]
    candidates += [os.path.join(r, target) for r in INCLUDE_ROOTS]
    for c in candidates:
        path = os.path.normpath(c)
        if os.path.isfile(os.path.join(root, path)):
            return path.replace(os.sep, "/")
    return None


def apart_faults(root, rel, text):
    """Includes of a file kept apart (APART) of what it may not include."""
    faults = []
    for prefix, banned, why in APART:
        if not rel.startswith(prefix):
            continue
        for m in INCLUDE_RE.finditer(text):
            target = resolve(root, rel, m.group(1))
            if target and any(target == b or (b.endswith("/") and target.startswith(b)) for b in banned):
                line = text.count("\n", 0, m.start()) + 1
                faults.append(f"{rel}:{line}: includes {m.group(1)}: {why}")
    return faults


def check(root):
    faults = []
    for rel in sources(root):
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            text = f.read()
        here = layer_of(rel)
        faults += apart_faults(root, rel, text)
        for m in INCLUDE_RE.finditer(text):
            line = text.count("\n", 0, m.start()) + 1
            target = resolve(root, rel, m.group(1))
            if target is None:
                continue
            there = layer_of(target)
            if there is None or there == here:
                continue
            if there[0] > here[0]:
                faults.append(f"{rel}:{line}: includes {m.group(1)}: {there[1]} is above {here[1]}")
            elif there[0] == here[0] and not (
                {here[1], there[1]} == {"engine/src", "engine/src/logic"}
            ):
                faults.append(f"{rel}:{line}: includes {m.group(1)}: {there[1]} and {here[1]} are peers")
    return faults + private_faults(root)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    default_root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--root", default=default_root)
    args = parser.parse_args()
    faults = check(args.root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} layering fault(s); see scripts/check-layers.py for the order", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
