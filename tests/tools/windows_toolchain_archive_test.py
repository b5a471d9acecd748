#!/usr/bin/env python3
"""The choice between the prebuilt Windows toolchain and a build from sources, over small archives of its own: each
case checks the choice and the one line that says why.

Usage: windows_toolchain_archive_test.py"""

import hashlib
import io
import os
import subprocess
import tarfile
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CHOOSER = os.path.join(ROOT, "scripts", "windows-toolchain-archive.sh")
ARCHIVE = "tembrel-windows-toolchain.tar.xz"
BUILT_AT = "/root/.cache/tembrel-windows"

# The recipe as setup-windows.sh lists it for a prefix: component, origin, options.
def recipe(prefix, qtbase_options="-DFEATURE_sql=OFF -DFEATURE_dbus=OFF", openssl="3.0.20-1~deb12u2"):
    return [
        ("zlib", "debian zlib 1:1.2.13.dfsg-1", "cmake defaults"),
        ("openssl", f"debian openssl {openssl}", f"mingw64 shared --prefix={prefix}/root --libdir=lib"),
        ("qtbase", "debian qt6-base 6.4.2+dfsg-10", qtbase_options),
        ("qcoro", "upstream qcoro-0.8.0.tar.xz sha256 0fa2", "-DBUILD_SHARED_LIBS=OFF"),
    ]


def manifest(rows):
    """A manifest as setup-windows.sh writes it: a header, one line per component, the run's total."""
    lines = ["component\tinstalled\tbuild time\torigin\toptions"]
    lines += [f"{name}\t2026-12-17T23:33:48Z\t7s\t{origin}\t{options}" for name, origin, options in rows]
    lines.append("total (this run)\t2026-12-17T23:52:36Z\t1163s")
    return "\n".join(lines) + "\n"


class ArchiveChoice(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory(prefix="tembrel-toolchain-archive-")
        self.addCleanup(folder.cleanup)
        self.folder = folder.name

    def archive_folder(self, rows, sum_of=None, with_archive=True):
        """A folder with an archive whose manifest lists `rows` and a SHA256SUMS of it (or of `sum_of`)."""
        folder = tempfile.mkdtemp(dir=self.folder)
        if not with_archive:
            return folder
        path = os.path.join(folder, ARCHIVE)
        with tarfile.open(path, "w:xz") as tar:
            for name, text in (("manifest.tsv", manifest(rows)), ("stamps/complete", "done\n"),
                               ("root/bin/qt-cmake", "#!/bin/sh\n")):
                data = text.encode()
                info = tarfile.TarInfo(name)
                info.size = len(data)
                tar.addfile(info, io.BytesIO(data))
        with open(path, "rb") as archive:
            digest = hashlib.sha256(sum_of if sum_of is not None else archive.read()).hexdigest()
        with open(os.path.join(folder, "SHA256SUMS"), "w", encoding="utf-8") as sums:
            sums.write(f"{digest}  {ARCHIVE}\n")
        return folder

    def choose(self, folder, prefix, rows):
        recipe_file = os.path.join(self.folder, "recipe.tsv")
        with open(recipe_file, "w", encoding="utf-8") as out:
            out.writelines(f"{name}\t{origin}\t{options}\n" for name, origin, options in rows)
        return subprocess.run([CHOOSER, folder, prefix, BUILT_AT, recipe_file], capture_output=True, text=True)

    def test_choice(self):
        built = recipe(BUILT_AT)
        other = "/tmp/elsewhere/tembrel-windows"
        cases = [
            ("the same recipe takes it", self.archive_folder(built), BUILT_AT, built, 0,
             "was built from this recipe"),
            ("a changed option builds", self.archive_folder(built), BUILT_AT,
             recipe(BUILT_AT, qtbase_options="-DFEATURE_sql=ON -DFEATURE_dbus=OFF"), 1,
             'another recipe (qtbase was built with the options "-DFEATURE_sql=OFF -DFEATURE_dbus=OFF" there, '
             '"-DFEATURE_sql=ON -DFEATURE_dbus=OFF" here)'),
            ("another Debian version builds", self.archive_folder(built), BUILT_AT,
             recipe(BUILT_AT, openssl="3.0.21-1~deb12u1"), 1,
             "another recipe (openssl comes from debian openssl 3.0.20-1~deb12u2 there, "
             "from debian openssl 3.0.21-1~deb12u1 here)"),
            ("a component the archive lacks builds", self.archive_folder(built[:-1]), BUILT_AT, built, 1,
             "another recipe (qcoro is not in it)"),
            ("a component the recipe dropped builds", self.archive_folder(built), BUILT_AT, built[:-1], 1,
             "another recipe (qcoro is in it but not in this recipe)"),
            ("a wrong sum builds", self.archive_folder(built, sum_of=b"another archive"), BUILT_AT, built, 1,
             f"{ARCHIVE} does not match its SHA256SUMS"),
            ("another prefix builds", self.archive_folder(built), other, recipe(other), 1,
             f"the prebuilt toolchain serves only at {BUILT_AT}, not at {other}"),
            ("no archive builds", self.archive_folder(built, with_archive=False), BUILT_AT, built, 1,
             "no prebuilt toolchain at"),
        ]
        for title, folder, prefix, rows, status, reason in cases:
            with self.subTest(title):
                result = self.choose(folder, prefix, rows)
                self.assertEqual(result.returncode, status, result.stdout + result.stderr)
                lines = result.stdout.splitlines()
                self.assertEqual(len(lines), 1, result.stdout)
                self.assertIn(reason, lines[0])


if __name__ == "__main__":
    unittest.main()
