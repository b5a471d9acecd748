#!/usr/bin/env python3
"""Fails when a source file includes against the direction its area may use.

The layers, from the bottom: platform; the core areas (below them i18n and utils; discovery below transfer);
the engine wiring (app/core/engine), the one place that sees both discovery and transfer; the platform hooks;
the shared widgets and theme (below the engine's wiring: they see texts, formatters and peer kinds only); the
router; one area per feature, which uses another feature only where its link line says so; the start-up and the
shell above every feature; the application library's entry; the host. Each area may include its own files and
those of the areas it uses, directly or through another. Below the screens no file includes a Qt Gui, QML or
Quick header, but for the platform's image codec and the clipboard hook.

Usage: check_includes.py ROOT [--qt-headers DIR]
  ROOT         the repository folder (its app/, host/ and platform/ are read)
  --qt-headers the folder holding QtCore/, QtGui/, ... (by default found through qmake6's QT_INSTALL_HEADERS)
Prints one line per wrong include and exits 1 when there is any.
"""

import argparse
import os
import re
import subprocess
import sys

# Path prefixes below the repository folder, longest first where they nest. An include names a file by its path
# below the repository ("platform/...", "host/...", "app/...") or below app/ ("core/...", "i18n/...").
AREAS = [
    ("platform/image/", "platform/image"),
    ("platform/", "platform"),
    ("app/app_entry.h", "entry"),
    ("app/i18n/", "i18n"),
    ("app/core/i18n/", "i18n"),
    ("app/core/utils/", "utils"),
    ("app/core/services/preferences/", "preferences"),
    ("app/core/services/security/", "security"),
    ("app/core/services/native_channels/", "native_channels"),
    ("app/core/services/discovery/records/", "discovery/records"),
    ("app/core/services/discovery/native/", "discovery/native"),
    ("app/core/services/discovery/service/", "discovery/service"),
    ("app/core/services/discovery/settings/", "discovery/settings"),
    ("app/core/services/transfer/records/", "transfer/records"),
    ("app/core/services/transfer/files/", "transfer/files"),
    ("app/core/services/transfer/receive/", "transfer/receive"),
    ("app/core/services/transfer/web/", "transfer/web"),
    ("app/core/services/transfer/send/", "transfer/send"),
    ("app/core/services/transfer/service/", "transfer/service"),
    ("app/core/engine/", "engine"),
    ("app/core/services/sharing/", "sharing"),
    ("app/core/services/clipboard/", "clipboard"),
    ("app/core/services/background/", "background"),
    ("app/core/widgets/", "ui"),
    ("app/core/theme/", "ui"),
    ("app/core/routing/", "routing"),
    ("app/startup/", "startup"),
    ("app/shell/", "shell"),
    ("app/app_shell", "app"),
    ("app/main.cpp", "app"),
    ("app/qml/", "app"),
    ("host/", "host"),
]

# The areas each area uses directly, as its library's link line states them.
USES = {
    "platform": [],
    "platform/image": ["platform"],
    # The contract between the host and the application library: plain C, below everything that names it.
    "entry": [],
    "i18n": ["platform"],
    "utils": ["i18n"],
    "preferences": ["utils"],
    "security": ["utils"],
    "native_channels": ["i18n", "entry", "platform/image"],
    "discovery/records": ["utils", "platform/image"],
    "discovery/native": ["discovery/records"],
    "discovery/service": ["discovery/native"],
    "discovery/settings": ["discovery/records"],
    "transfer/records": ["discovery/records"],
    "transfer/files": ["utils"],
    "transfer/receive": ["transfer/records", "transfer/files", "security"],
    "transfer/web": ["transfer/receive"],
    "transfer/send": ["transfer/records", "transfer/files", "discovery/service"],
    "transfer/service": ["transfer/receive", "transfer/send"],
    "engine": ["transfer/service", "transfer/web", "discovery/settings", "preferences"],
    # The hooks to what differs by platform.
    "sharing": ["platform"],
    "clipboard": ["platform"],
    "background": ["platform"],
    # The theme and the shared widgets: texts, formatters and the peer kinds, never the engine.
    "ui": ["utils", "discovery/records"],
    "routing": ["engine", "ui", "sharing"],
    # Above the features: the start-up (which creates the engine's queue model); the shell makes every feature's
    # page (the features found are added to its uses).
    "startup": ["routing", "background"],
    "shell": [],
    "app": ["shell", "startup", "entry"],
    "host": ["entry", "platform/image"],
}

# Every folder below app/features/ is an area of its own, "features/<folder>", that uses the router (and through
# it the engine and the widgets). What else a feature uses, another feature among them, its link line and this
# table say.
FEATURES = "app/features/"
FEATURE_USES = {
    "background": ["background"],
    "home": ["features/background"],
    "send": ["native_channels", "clipboard", "sharing"],
    "settings": ["native_channels"],
}

# Areas that may include the Qt modules of the screens: the screens and what sits above them, the clipboard hook,
# the host, and the platform's image codec; every feature too.
SCREEN_AREAS = {"platform/image", "clipboard", "ui", "startup", "shell", "app", "host"}
SCREEN_QT_MODULES = re.compile(r"^Qt(Gui|Qml\w*|Quick\w*|Widgets|OpenGL\w*)$")

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.MULTILINE)


def reachable(uses):
    """Every area an area may include, itself among them. Fails on a cycle, which the table must never hold."""
    closure = {}

    def visit(area, path):
        if area in path:
            raise SystemExit("the area table has a cycle: " + " -> ".join(path + [area]))
        if area not in closure:
            found = {area}
            for used in uses[area]:
                found |= visit(used, path + [area])
            closure[area] = found
        return closure[area]

    for area in uses:
        visit(area, [])
    return closure


def layout(root):
    """The areas' uses with the features found below the root's app/features/ and the shell above them all."""
    folder = os.path.join(root, FEATURES)
    features = sorted(name for name in os.listdir(folder) if os.path.isdir(os.path.join(folder, name)))
    uses = {area: list(used) for area, used in USES.items()}
    for name in features:
        uses["features/" + name] = ["routing"] + FEATURE_USES.get(name, [])
    uses["shell"] = ["features/" + name for name in features]
    return uses


def area_of(path):
    if path.startswith(FEATURES):
        return "features/" + path[len(FEATURES):].split("/", 1)[0]
    for prefix, area in AREAS:
        if path == prefix or path.startswith(prefix):
            return area
    return None


def area_of_include(name):
    """The area of a quoted include: a path below the repository or below app/."""
    return area_of(name) or area_of("app/" + name)


def screen_headers(qt_headers):
    """The bare Qt header names (QImage, QQmlEngine, ...) of the screens' modules."""
    names = {}
    for module in os.listdir(qt_headers):
        if SCREEN_QT_MODULES.match(module):
            folder = os.path.join(qt_headers, module)
            for name in os.listdir(folder):
                if not name.endswith(".h") and os.path.isfile(os.path.join(folder, name)):
                    names.setdefault(name, module)
    return names


def default_qt_headers():
    try:
        return subprocess.run(["qmake6", "-query", "QT_INSTALL_HEADERS"], capture_output=True, text=True,
                              check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        raise SystemExit("Qt's header folder not found: pass --qt-headers")


def check(root, qt_headers):
    closure = reachable(layout(root))
    gui = screen_headers(qt_headers)
    faults = []
    for top in ("platform", "app", "host"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root)
                area = area_of(path)
                if area not in closure:
                    faults.append(f"{path}: in no area of the layout")
                    continue
                with open(os.path.join(root, path), encoding="utf-8") as source:
                    text = source.read()
                for match in INCLUDE.finditer(text):
                    kind, included = match.groups()
                    line = text.count("\n", 0, match.start()) + 1
                    if kind == '"':
                        target = area_of_include(included)
                        if target is not None and target not in closure[area]:
                            faults.append(f"{path}:{line}: {area} may not include {included} ({target})")
                    elif area not in SCREEN_AREAS and not area.startswith("features/"):
                        module = gui.get(included.split("/")[0]) or (
                            included.split("/")[0] if SCREEN_QT_MODULES.match(included.split("/")[0]) else None)
                        if module:
                            faults.append(f"{path}:{line}: {area} may not include <{included}> ({module})")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root")
    parser.add_argument("--qt-headers")
    args = parser.parse_args()
    faults = check(args.root, args.qt_headers or default_qt_headers())
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) against the layout's direction", file=sys.stderr)
        return 1
    print("every include follows the layout's direction")
    return 0


if __name__ == "__main__":
    sys.exit(main())
