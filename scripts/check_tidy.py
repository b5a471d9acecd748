#!/usr/bin/env python3
"""Fails when clang-tidy, with the checks of .clang-tidy, finds anything in a C++ source that a build compiles
and git tracks (so generated moc, resource and registration sources are left out). The sources are checked in
parallel. A source found clean is remembered under a key made of the tool, the configuration, its compile command
and the contents of every file it includes (as the build's ninja log lists them), and is not checked again while
that key stays the same.

Usage: check_tidy.py BUILD_DIR [-j JOBS] [SOURCE...]   (the sources given, or all)"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

TIDY = "clang-tidy-19"
ROOT = Path(__file__).resolve().parent.parent
# Findings are reported for the project's own headers only, never for generated or system ones.
HEADER_FILTER = "^" + str(ROOT) + "/(app|platform|host|tests|bench)/"
CACHE = Path(os.environ.get("XDG_CACHE_HOME") or Path.home() / ".cache") / "tembrel" / "clang-tidy"


def tracked_sources():
    listed = subprocess.run(["git", "ls-files", "*.cpp"], cwd=ROOT, check=True, capture_output=True, text=True)
    return {str(ROOT / line) for line in listed.stdout.splitlines()}


def object_deps(build):
    """Maps each object file to the files its last compile read, as ninja recorded them."""
    listed = subprocess.run(["ninja", "-C", str(build), "-t", "deps"], check=True, capture_output=True, text=True)
    deps, current = {}, None
    for line in listed.stdout.splitlines():
        if not line.strip():
            current = None
        elif not line.startswith(" "):
            current = line.split(":", 1)[0] if "(VALID)" in line else None
            if current:
                deps[current] = []
        elif current:
            deps[current].append(line.strip())
    return deps


def output_of(command):
    words = shlex.split(command)
    return words[words.index("-o") + 1] if "-o" in words else None


class Hasher:
    def __init__(self, build):
        self.build = build
        self.known = {}

    def file(self, name):
        if name not in self.known:
            try:
                self.known[name] = hashlib.sha256((self.build / name).read_bytes()).hexdigest()
            except OSError:
                self.known[name] = "missing"
        return self.known[name]


def cache_key(entry, deps, hasher, salt):
    """The key of a clean result, or None when the build has not recorded what the source includes."""
    files = deps.get(output_of(entry["command"]))
    if not files:
        return None
    key = hashlib.sha256(salt)
    key.update(entry["command"].replace(str(ROOT), "@").encode())
    for name in files:
        key.update(name.replace(str(ROOT), "@").encode() + b"\0" + hasher.file(name).encode())
    return key.hexdigest()


def tidy(build, source):
    run = subprocess.run([TIDY, "-p", str(build), "--quiet", "--header-filter=" + HEADER_FILTER, source],
                         capture_output=True, text=True)
    findings = run.returncode != 0 or "warning:" in run.stdout or "error:" in run.stdout
    return findings, run.stdout + run.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", type=Path)
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count())
    parser.add_argument("only", nargs="*", type=Path)
    args = parser.parse_intermixed_args()
    build = args.build.resolve()
    if not shutil.which(TIDY):
        print(f"{TIDY} is missing: run scripts/setup.sh", file=sys.stderr)
        return 1

    sources = tracked_sources()
    if args.only:
        sources &= {str(path.resolve()) for path in args.only}
    entries = {}
    for entry in json.loads((build / "compile_commands.json").read_text()):
        path = str((Path(entry["directory"]) / entry["file"]).resolve())
        if path in sources:
            entries[path] = entry
    if not entries:
        print(f"no tracked sources in {build}/compile_commands.json", file=sys.stderr)
        return 1

    version = subprocess.run([TIDY, "--version"], check=True, capture_output=True, text=True).stdout
    salt = (version + (ROOT / ".clang-tidy").read_text() + HEADER_FILTER.replace(str(ROOT), "@")).encode()
    deps, hasher = object_deps(build), Hasher(build)
    keys = {path: cache_key(entry, deps, hasher, salt) for path, entry in entries.items()}
    pending = sorted(path for path, key in keys.items() if not (key and (CACHE / key).exists()))

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        runs = {pool.submit(tidy, build, path): path for path in pending}
        for done in concurrent.futures.as_completed(runs):
            path = runs[done]
            findings, text = done.result()
            if findings:
                failed += 1
                print(f"== {os.path.relpath(path, ROOT)}\n{text}", flush=True)
            elif keys[path]:
                CACHE.mkdir(parents=True, exist_ok=True)
                (CACHE / keys[path]).touch()

    print(f"clang-tidy: {len(entries)} sources, {len(entries) - len(pending)} unchanged since found clean, "
          f"{failed} with findings")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
