#!/usr/bin/env python3
"""The choice of a precompiled base for each header the build compiles alone
(scripts/header_bases.py), on a tree of headers written here. A base a header
does not include itself would declare for it what it forgot to include, so
the check could no longer fail on it: a header may start only from a base
every part of which it includes, directly or through its includes, outside
any #if; of several such, the one that spares it the most."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "header_bases.py")

TREE = {
    "lib/Types.h": "#pragma once\n#include <cstdint>\n",
    "lib/Text.h": '#pragma once\n#include "lib/Types.h"\n#include <string>\n',
    "lib/Big.h": '#pragma once\n#include "lib/Text.h"\n#include <vector>\n#include <map>\n',
    # Includes the large base through another header, beside it its own.
    "game/Through.h": '#pragma once\n#include "game/Near.h"\n',
    "game/Near.h": '#pragma once\n#include "Far.h"\n',
    "game/Far.h": '#pragma once\n#include "lib/Big.h"\n',
    # Uses a string, includes only the small base: it may not start from one
    # that would bring <string> or more.
    "game/Forgets.h": '#pragma once\n#include "lib/Types.h"\n',
    # The large base only where a macro asks: read or not, it admits none.
    "game/Maybe.h": '#pragma once\n#ifdef WANT_BIG\n#include "lib/Big.h"\n#endif\n#include <cstdint>\n',
    # Two headers that include each other.
    "game/Ping.h": '#pragma once\n#include "game/Pong.h"\n#include <string>\n',
    "game/Pong.h": '#pragma once\n#include "game/Ping.h"\n',
    "game/Both.h": "#pragma once\n#include <cstdint>\n#include <string>\n",
    "game/Alone.h": "#pragma once\nint alone();\n",
}
BASES = ["lib/Big.h", "lib/Text.h", "lib/Types.h", "<cstdint>|<string>", "<gtest/gtest.h>"]
# header -> the base it starts from (its place in BASES, 0 for none)
EXPECTED = {
    "game/Through.h": 1,
    "game/Far.h": 1,
    "game/Forgets.h": 3,
    "game/Maybe.h": 0,
    "game/Ping.h": 0,
    "game/Both.h": 4,
    "game/Alone.h": 0,
    # A base is no base of its own; the next largest it includes is.
    "lib/Big.h": 2,
    "lib/Text.h": 4,
    "lib/Types.h": 0,
}


class HeaderBases(unittest.TestCase):
    def run_script(self, root, bases):
        args = [sys.executable, SCRIPT, "--root", root, "--include", root]
        for base in bases:
            args += ["--base", base]
        args += [os.path.join(root, header) for header in EXPECTED]
        return subprocess.run(args, capture_output=True, text=True, check=False)

    def test_each_header_starts_from_a_base_it_includes(self):
        with tempfile.TemporaryDirectory() as root:
            for name, text in TREE.items():
                os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
                with open(os.path.join(root, name), "w", encoding="utf-8") as out:
                    out.write(text)
            run = self.run_script(root, BASES)
            self.assertEqual(run.returncode, 0, run.stderr)
            chosen = {}
            for line in run.stdout.split():
                number, path = line.split(":", 1)
                chosen[os.path.relpath(path, root)] = int(number)
            for header, base in EXPECTED.items():
                with self.subTest(header):
                    self.assertEqual(chosen.get(header), base)

            gone = self.run_script(root, BASES + ["lib/Gone.h"])
            self.assertNotEqual(gone.returncode, 0)
            self.assertIn("lib/Gone.h", gone.stderr)


if __name__ == "__main__":
    unittest.main()
