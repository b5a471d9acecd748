#!/usr/bin/env python3
"""Fails when qmllint, with the project's .qmllint.ini, reports a warning in any QML module of a build. The
modules and their lint invocations come from the build's qmllint/modules.json (written by CMake); the modules
are checked in parallel.

Usage: check_qml.py MODULES_JSON [-j JOBS] [MODULE...]   (the modules named, by target, or all)"""

import argparse
import concurrent.futures
import json
import os
import subprocess
import sys


def command(qmllint, qt_imports, module):
    args = [qmllint, "--bare"]
    for path in module["imports"] + [module["base"], qt_imports]:
        args += ["-I", path]
    for resource in module["resources"]:
        args += ["--resource", resource]
    return args + module["files"]


def lint(qmllint, qt_imports, module):
    """The module's findings, or None when it is clean."""
    done = subprocess.run(command(qmllint, qt_imports, module), cwd=module["directory"], capture_output=True,
                          text=True)
    if done.returncode == 0:
        return None
    return (done.stdout + done.stderr).strip() or f"qmllint ended with status {done.returncode}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("manifest")
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("modules", nargs="*")
    options = parser.parse_args()

    with open(options.manifest, encoding="utf-8") as file:
        manifest = json.load(file)
    modules = [m for m in manifest["modules"] if m["files"] and (not options.modules or m["module"] in options.modules)]
    if not modules:
        sys.exit(f"no QML module to lint in {options.manifest}")

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
        results = pool.map(lambda m: lint(manifest["qmllint"], manifest["qt_imports"], m), modules)
        for module, findings in zip(modules, results):
            if findings is not None:
                failed.append(module["module"])
                print(f"--- {module['module']} ({module['directory']})\n{findings}\n")
    if failed:
        sys.exit("qmllint warnings in: " + ", ".join(failed))
    print(f"qmllint: {len(modules)} QML modules clean")


if __name__ == "__main__":
    main()
