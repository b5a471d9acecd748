#!/usr/bin/env bash
# The Windows program whose root component cannot load (its layout without the QML module of Qt Quick Controls)
# ends with exit code 1 and says why: the QML engine's own errors follow "Cannot create the engine's view: ".
# Usage: root_failure_test.sh <prefix> <layout folder> <work folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$1 layout=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
# Links to the layout's files, the module left out.
cp -rs "$layout" "$work/Tembrel"
rm -rf "$work/Tembrel/data/qml/QtQuick/Controls"
status=0
"$here/run_in_own_prefix.sh" "$prefix" "$work/Tembrel" tembrel.exe >"$work/output" 2>&1 || status=$?
cat "$work/output"
if [ "$status" -ne 1 ]; then
  echo "FAILED: exit code $status, not 1" >&2
  exit 1
fi
if ! grep -A5 -F "Cannot create the engine's view: the root component did not load:" "$work/output" \
    | grep -q -F 'module "QtQuick.Controls'; then
  echo "FAILED: no reason of the QML engine after \"Cannot create the engine's view: \"" >&2
  exit 1
fi
