#!/usr/bin/env python3
"""Makes the filled symbol face: the variable symbol font pinned at full fill and regular weight, saved as a
static TrueType face under a family name of its own, so that a view can ask for it by name."""

import sys

from fontTools.ttLib import TTFont
from fontTools.varLib import instancer

FAMILY = "Material Symbols Outlined Filled"


def main(source: str, target: str) -> int:
    font = instancer.instantiateVariableFont(TTFont(source), {"FILL": 1, "wght": 400})
    font.flavor = None  # plain TrueType: every platform's font loader takes it
    names = font["name"]
    for record in list(names.names):
        if record.nameID in (16, 17, 25):  # typographic family and style, variations prefix: gone with the axes
            names.removeNames(nameID=record.nameID)
    names.setName(FAMILY, 1, 3, 1, 0x409)
    names.setName("Regular", 2, 3, 1, 0x409)
    names.setName(FAMILY, 4, 3, 1, 0x409)
    names.setName(FAMILY.replace(" ", "") + "-Regular", 6, 3, 1, 0x409)
    font.save(target)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: filled_symbols.py VARIABLE_FONT OUTPUT.ttf")
    sys.exit(main(sys.argv[1], sys.argv[2]))
