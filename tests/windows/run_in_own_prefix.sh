#!/usr/bin/env bash
# Runs one Windows program of the Windows layout under Wine, in a Wine prefix made afresh for it, on a virtual X
# screen of its own; the layout's data\ (Qt's and the libraries' DLLs) is on the program's DLL search path.
# Usage: run_in_own_prefix.sh <prefix> <layout folder> <program relative to the layout> [arguments...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$1 layout=$2 program=$3
shift 3
"$here/wine/make_wine_prefix.sh" "$prefix"
export WINEPATH="Z:${layout//\//\\}\\data"
exec "$here/../host/win32/run_under_wine.sh" "$prefix" "$layout/$program" "$@"
