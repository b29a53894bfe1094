#!/usr/bin/env python3
"""The goals check that ends `make bench`, against folders of benchmark
outputs written here: it must fail on a goal missed or not measured, pass on
goals met or tied, and say how many were tied."""
import os
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "bench-goals.sh")

MET = "  start-up ratio   1.1 x  [1 .. 1.2] n=7  (goal: at most 1.25) met\n"
MISSED = "  start-up ratio   1.3 x  [1.2 .. 1.4] n=7  (goal: at most 1.25) NOT met\n"
NO_FIGURE = "  fill: GL calls per draw   0  [0 .. 0] n=0  (goal: at most 10 per sprite batch) no figure\n"
TIED = ("  one-sprite ratio   1.004 x  [0.7 .. 1.2] n=101  (goal: one-sprite frame at most 1x SDL's renderer;"
        " the median's 95% interval [0.98 .. 1.03]) a tie\n")
NOT_LINEAR = "  update cost linear in animals, 50 to 400    NOT met\n"

# name, outputs (file -> text), expected exit status, texts the report must hold
CASES = [
    ("every goal met passes", {"a.out": MET, "b.out": MET}, 0, ["Goals"]),
    ("a goal missed fails", {"a.out": MET, "b.out": MISSED}, 1, ["1 goal(s) missed or not measured"]),
    ("a goal with no figure fails", {"a.out": NO_FIGURE}, 1, ["1 goal(s) missed or not measured"]),
    ("a tie passes and is counted", {"a.out": MET + TIED}, 0, ["a tie", "1 goal(s) a tie with their contender"]),
    ("a tie does not hide a miss", {"a.out": TIED + MISSED}, 1, ["1 goal(s) missed or not measured"]),
    ("the animals' cost not linear fails", {"a.out": NOT_LINEAR}, 1, ["1 goal(s) missed or not measured"]),
    ("no outputs at all fails", {}, 1, ["no benchmark output"]),
]


class BenchGoals(unittest.TestCase):
    def test_cases(self):
        for name, outputs, status, texts in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                for file, text in outputs.items():
                    with open(os.path.join(folder, file), "w", encoding="utf-8") as out:
                        out.write(text)
                run = subprocess.run(["bash", SCRIPT, folder], capture_output=True, text=True, check=False)
                self.assertEqual(run.returncode, status, run.stdout + run.stderr)
                for text in texts:
                    self.assertIn(text, run.stdout)


if __name__ == "__main__":
    unittest.main()
