#!/usr/bin/env bash
# Decides whether scripts/setup-windows.sh may take a prebuilt toolchain archive instead of building from sources:
# prints the reason in one line and exits 0 to take the archive, 1 to build from sources.
#   windows-toolchain-archive.sh <archive folder> <prefix> <archive's prefix> <recipe file>
# The archive folder holds tembrel-windows-toolchain.tar.xz (root/, stamps/, manifest.tsv) and its SHA256SUMS. The
# archive serves only at the prefix it was built for: its CMake and pkg-config files name it. The recipe file holds
# what the script would build at the prefix, one "component<TAB>origin<TAB>options" line per component, as its
# manifest records them; the archive is taken only when its manifest lists exactly those.
set -euo pipefail
shopt -s inherit_errexit

[ $# = 4 ] || {
  echo "usage: $0 <archive folder> <prefix> <archive's prefix> <recipe file>" >&2
  exit 2
}
folder=$1 prefix=$2 archive_prefix=$3 recipe=$4
name=tembrel-windows-toolchain.tar.xz
archive=$folder/$name

refuse() {
  echo "$*"
  exit 1
}

[ -f "$archive" ] || refuse "no prebuilt toolchain at $archive"
[ "$prefix" = "$archive_prefix" ] || refuse "the prebuilt toolchain serves only at $archive_prefix, not at $prefix"
[ -f "$folder/SHA256SUMS" ] || refuse "no SHA256SUMS beside $archive"
(cd "$folder" && grep -E "^[0-9a-f]{64} [ *]$name\$" SHA256SUMS | sha256sum --quiet -c - >/dev/null 2>&1) ||
  refuse "$archive does not match its SHA256SUMS"
listed=$(tar -xJOf "$archive" manifest.tsv 2>/dev/null) || refuse "$archive holds no manifest.tsv"

# The manifest's columns are component, installed, build time, origin, options; its first line names them and its
# last one gives the run's total. The first component whose origin or options differ, or that only one side has,
# is the reason.
difference=$(
  awk -F '\t' '
    NR == FNR { want[$1] = $2 "\t" $3; order[++n] = $1; next }
    FNR == 1 || $1 ~ /^total/ { next }
    { have[$1] = $4 "\t" $5 }
    END {
      for (i = 1; i <= n; i++) {
        c = order[i]
        if (!(c in have)) { print c " is not in it"; exit }
        split(want[c], w, "\t"); split(have[c], h, "\t")
        if (w[1] != h[1]) { print c " comes from " h[1] " there, from " w[1] " here"; exit }
        if (w[2] != h[2]) { print c " was built with the options \"" h[2] "\" there, \"" w[2] "\" here"; exit }
        delete have[c]
      }
      for (c in have) { print c " is in it but not in this recipe"; exit }
    }
  ' "$recipe" - <<<"$listed"
)
[ -z "$difference" ] || refuse "the prebuilt toolchain was built from another recipe ($difference)"
echo "the prebuilt toolchain $archive was built from this recipe"
