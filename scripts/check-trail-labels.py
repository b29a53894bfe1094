#!/usr/bin/env python3
"""Checks that the error trail's labels name the functions they stand in.

Every QV_CATCH("label") and rethrowWithTrace("label") of a source file
appends its label to the error trail; a label shaped like a function name
("void cFoo::bar(Int _x)", "cFoo::bar") must name the function it stands in:
the same name, and the same class where both give one. Labels that are no
function name (a statement, a place) are left alone, as are the functions
defined inside class bodies and the labels put together in macros.

Some labels keep the text the trail has always carried for a function that
was renamed or split since (other programs and the players' reports read the
trail as it is): KEPT lists them, by file and label.

Usage: check-trail-labels.py [--root DIR]   (default: the checkout above this script)
Exit status 0 when clean, 1 with one line per fault otherwise.
"""
import argparse
import os
import re
import sys

FOLDERS = ("platform", "engine", "network", "Common", "Game", "progression", "MainMenu", "shell")

# (file, label): labels that keep their established trail text.
KEPT = {
    ("Game/buildings/ProductionHouse.cpp", "void cProductionHouse::takePlace(void *_data)"),
    ("Game/buildings/ProductionHouse.cpp", "cProductionHouse::setInverceX"),
    ("Game/Tutorial/Tip.cpp", "void cTip::loadXML(iXML *xml_doc)"),
    ("Game/Tutorial/Tip.cpp", "void cTip::process()"),
    ("Game/Tutorial/Tip.cpp", "void cTip::onButtonOk(cView *_sender)"),
    ("Game/effects/BreakingEffect.cpp", "Bool cBreakingEffect::destroyFunc(cBreakingParticle *_particle)"),
    ("engine/src/Ui/Control.cpp", "const iGraphics::sSprite& cControl::getSprite()"),
    ("engine/src/Ui/TextMoney.cpp", "cTextMoney::getWidth"),
    ("engine/src/graphics/DeviceResources.cpp", "void cGraphics::releaseResource(const SHADER &_res)"),
    ("engine/src/graphics/GraphicsBatch.cpp", "Release() block"),
    ("engine/src/system/Log.cpp", "void cLog::printf (const char *str, ...)"),
    ("engine/src/system/Log.cpp", "void cLog::printf (const wchar_t *str, ...)"),
    ("engine/src/system/StringManager.cpp", "cStringManager::~cStringManager()"),
}

# A function definition at the start of a line: its (qualified) name before "(".
DEFINITION = re.compile(
    r"^(?:[A-Za-z_][\w:<>,*&\s]*?[\s*&])?((?:[A-Za-z_]\w*(?:<[^>]*>)?::)*~?[A-Za-z_]\w*|operator\S+)\s*\(")
LABEL = re.compile(r'(?:QV_CATCH|rethrowWithTrace)\(\s*"((?:[^"\\]|\\.)*)"')
# A label shaped like a function: an optional return type, then the name.
LABEL_NAME = re.compile(r"^(?:(?:const\s+)?[\w:<>*&,]+[\s*&]+)?((?:\w+(?:<[^>]*>)?::)*~?\w+)\s*(?:\(|$)")
NOT_DEFINITIONS = ("#", "//", "}", "{", "namespace", "using", "typedef", "template", "class ", "struct ", "enum ",
                   "static_assert", "extern", "return", "if ", "for ", "while ", "switch ")
STATEMENTS = {"for", "if", "while", "switch", "return", "catch"}


def plain(name):
    return re.sub(r"<[^>]*>", "", name)


def names_agree(label, function):
    label, function = plain(label).split("::"), plain(function).split("::")
    if label[-1] != function[-1]:
        return False
    # Where both name a class, it is the same.
    return len(label) < 2 or len(function) < 2 or label[-2] == function[-2]


def check_file(root, relative):
    faults = []
    function = None
    with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            if line.strip() and not line[0].isspace() and not line.startswith(NOT_DEFINITIONS):
                found = DEFINITION.match(line)
                if found and not line.rstrip().endswith(";") and found.group(1) not in STATEMENTS:
                    function = found.group(1)
            # A label put together in a macro is checked where it is used.
            if line.rstrip().endswith("\\"):
                continue
            for match in LABEL.finditer(line):
                label = match.group(1)
                shaped = LABEL_NAME.match(label.strip())
                if not shaped or shaped.group(1) in STATEMENTS or function is None:
                    continue
                if names_agree(shaped.group(1), function) or (relative, label) in KEPT:
                    continue
                faults.append(f'{relative}:{number}: the label "{label}" stands in {function}')
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    root = parser.parse_args().root
    faults = []
    for folder in FOLDERS:
        for directory, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if name.endswith(".cpp"):
                    relative = os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/")
                    faults.extend(check_file(root, relative))
    for fault in sorted(faults):
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
