#!/usr/bin/env python3
"""The QML lint check over small modules of its own: clean ones pass, a planted warning fails it, and a module's
.qmllint.ini is honoured.

Usage: check_qml_test.py QMLLINT QT_QML_IMPORTS"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CHECKER = os.path.join(ROOT, "scripts", "check_qml.py")
QMLLINT, QT_IMPORTS = sys.argv[1], sys.argv[2]

CLEAN = "import QtQuick\n\nItem {\n    id: root\n    width: root.height\n}\n"
# A name that nothing in scope defines: an unqualified access.
UNQUALIFIED = "import QtQuick\n\nItem {\n    Item {\n        width: missingName\n    }\n}\n"


class LintCheck(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory(prefix="tembrel-qml-check-")
        self.addCleanup(folder.cleanup)
        self.folder = folder.name

    def module(self, name, files, settings=None):
        """A module folder holding `files` (name to text) and, if given, a .qmllint.ini."""
        directory = os.path.join(self.folder, name)
        os.makedirs(directory)
        for file, text in files.items():
            with open(os.path.join(directory, file), "w", encoding="utf-8") as out:
                out.write(text)
        if settings is not None:
            with open(os.path.join(directory, ".qmllint.ini"), "w", encoding="utf-8") as out:
                out.write(settings)
        return {"module": name, "directory": directory, "files": [os.path.join(directory, f) for f in files],
                "imports": [], "base": self.folder, "resources": []}

    def run_checker(self, modules):
        manifest = os.path.join(self.folder, "modules.json")
        with open(manifest, "w", encoding="utf-8") as out:
            json.dump({"qmllint": QMLLINT, "qt_imports": QT_IMPORTS, "modules": modules}, out)
        return subprocess.run([sys.executable, CHECKER, manifest, "-j", "2"], capture_output=True, text=True)

    def test_outcomes(self):
        cases = [
            ("clean modules pass", [("a", {"A.qml": CLEAN}, None), ("b", {"B.qml": CLEAN}, None)], 0, []),
            ("a warning in one of two modules fails it", [("a", {"A.qml": CLEAN}, None),
                                                          ("b", {"B.qml": CLEAN, "Bad.qml": UNQUALIFIED}, None)],
             1, ["Bad.qml:5:", "qmllint warnings in: b"]),
            ("a category the module's settings disable passes",
             [("a", {"Bad.qml": UNQUALIFIED}, "[Warnings]\nUnqualifiedAccess=disable\n")], 0, []),
            ("nothing to lint fails", [("a", {}, None)], 1, ["no QML module to lint"]),
        ]
        for title, modules, status, expected in cases:
            with self.subTest(title):
                self.setUp()
                result = self.run_checker([self.module(*m) for m in modules])
                output = result.stdout + result.stderr
                self.assertEqual(result.returncode, status, output)
                for text in expected:
                    self.assertIn(text, output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
