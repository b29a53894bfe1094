#!/usr/bin/env python3
"""The layering check against small trees written here: it must fail on an
include that points up or sideways and pass on the ones that point down."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers.py")

# name, files of the tree (path -> text), expected exit status, text the report must hold
CASES = [
    ("down from Ui to system passes",
     {"engine/src/system/Types.h": "", "engine/src/Ui/View.h": '#include "system/Types.h"\n'}, 0, ""),
    ("system including Ui fails",
     {"engine/src/system/XML.h": '#include "Ui/View.h"\n', "engine/src/Ui/View.h": ""}, 1,
     "engine/src/system/XML.h:1: includes Ui/View.h: engine/src/Ui is above engine/src/system"),
    ("graphics including logic fails",
     {"engine/src/graphics/G.cpp": '\n#include "logic/Logic.h"\n', "engine/src/logic/Logic.h": ""}, 1,
     "engine/src/graphics/G.cpp:2: includes logic/Logic.h"),
    ("platform including the engine fails",
     {"platform/x/A.h": '#include "system/Types.h"\n', "engine/src/system/Types.h": ""}, 1,
     "engine/src/system is above platform"),
    ("engine including the game fails",
     {"engine/src/logic/E.cpp": '#include "Game/level/Level.h"\n', "Game/level/Level.h": ""}, 1,
     "Game is above engine/src/logic"),
    ("peers stay apart",
     {"engine/src/Sound/S.cpp": '#include "graphics/Resource.h"\n', "engine/src/graphics/Resource.h": ""}, 1,
     "are peers"),
    ("game folders including each other in a circle fail",
     {"Common/A.cpp": '#include "Game/B.h"\n', "Game/B.h": '#include "Common/A.h"\n', "Common/A.h": ""}, 1,
     "Common/A.cpp:1: includes Game/B.h: Game is above Common"),
    ("the game folders include downwards, down into the engine",
     {"shell/S.cpp": '#include "MainMenu/M.h"\n#include "progression/P.h"\n#include "Common/C.h"\n',
      "MainMenu/M.h": '#include "progression/P.h"\n#include "Game/G.h"\n',
      "progression/P.h": '#include "Game/G.h"\n#include "Common/C.h"\n',
      "Game/G.h": '#include "Common/C.h"\n#include "logic/Logic.h"\n',
      "Game/Tutorial/T.cpp": '#include "Game/G.h"\n',
      "Common/C.h": '#include "Ui/View.h"\n', "engine/src/Ui/View.h": "", "engine/src/logic/Logic.h": ""}, 0, ""),
    ("a subfolder of a game folder is judged as its folder",
     {"Game/Tutorial/T.cpp": '#include "Game/G.h"\n\n#include "progression/Map.h"\n', "Game/G.h": "",
      "progression/Map.h": ""}, 1,
     "Game/Tutorial/T.cpp:3: includes progression/Map.h: progression is above Game"),
    ("engine root header sees the logic folder",
     {"engine/src/Storage.h": '#include "logic/Engine.h"\n', "engine/src/logic/Engine.h": '#include "Storage.h"\n'}, 0, ""),
    ("system and unknown headers are not judged",
     {"engine/src/system/A.cpp": '#include <vector>\n#include "missing/Nowhere.h"\n'}, 0, ""),
    ("an include relative to the file's folder",
     {"engine/src/input/I.cpp": '#include "../Ui/View.h"\n', "engine/src/Ui/View.h": ""}, 1,
     "engine/src/Ui is above engine/src/input"),
    ("an internal header from the engine fails",
     {"engine/src/graphics/G.cpp": '#include "platform/graphics/DeviceCore.h"\n',
      "platform/graphics/DeviceCore.h": ""}, 1,
     "engine/src/graphics/G.cpp:1: includes platform/graphics/DeviceCore.h: internal to platform/graphics"),
    ("an internal header from another platform library fails",
     {"platform/sound/S.cpp": '#include "platform/image/ImageInternal.h"\n', "platform/image/ImageInternal.h": ""}, 1,
     "internal to platform/image"),
    ("an internal header inside its library and from its tests passes",
     {"platform/graphics/NullDevice.cpp": '#include "platform/graphics/DeviceObjects.h"\n',
      "platform/graphics/gl/GLDevice.cpp": '#include "platform/graphics/DeviceObjects.h"\n',
      "tests/platform/graphics/DeviceTests.cpp": '#include "platform/graphics/DeviceObjects.h"\n',
      "platform/graphics/DeviceObjects.h": ""}, 0, ""),
    ("a test of another folder may not reach in",
     {"tests/engine/src/graphics/T.cpp": '#include "platform/graphics/gl/GLShaders.h"\n',
      "platform/graphics/gl/GLShaders.h": ""}, 1,
     "internal to platform/graphics"),
]

# The game folders from the bottom; each may include only those before it,
# and nothing includes the last (the composition root).
GAME_ORDER = ["Common", "Game", "progression", "MainMenu", "shell"]
for low, lower in enumerate(GAME_ORDER):
    for higher in GAME_ORDER[low + 1:]:
        CASES.append((f"{lower} including {higher} fails",
                      {f"{lower}/A.cpp": f'#include "{lower}/A.h"\n#include "{higher}/B.h"\n',
                       f"{lower}/A.h": "", f"{higher}/B.h": ""}, 1,
                      f"{lower}/A.cpp:2: includes {higher}/B.h: {higher} is above {lower}"))


class CheckLayers(unittest.TestCase):
    def test_cases(self):
        for name, files, status, text in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                for rel, content in files.items():
                    path = os.path.join(root, rel)
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    with open(path, "w") as f:
                        f.write(content)
                run = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)
                self.assertEqual(run.returncode, status, run.stdout + run.stderr)
                self.assertIn(text, run.stdout)


if __name__ == "__main__":
    unittest.main()
