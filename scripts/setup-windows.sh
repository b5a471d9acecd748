#!/usr/bin/env bash
# Cross-builds the Windows toolchain (x86_64-w64-mingw32) the Windows build of Tembrel links against:
# zlib, OpenSSL 3, libcurl, libarchive, Qt (qtbase, qtdeclarative, qtsvg, Spanish catalogues), QCoro and
# QtKeychain. Everything is built from sources: Debian's source packages where Debian serves them, the
# upstream release archives in the third-party folder for the rest. A prebuilt toolchain that this script made
# (../shared/windows-toolchain) is unpacked instead when it serves the prefix and was built from this recipe.
#
# Idempotent and resumable: each component is stamped once installed and is never built again; a run that is
# stopped keeps the component's build folder and continues where the build left off. A second run with every
# stamp in place only checks and returns.
#
# Environment:
#   TEMBREL_WINDOWS_PREFIX       where everything goes (default ${XDG_CACHE_HOME:-$HOME/.cache}/tembrel-windows)
#   TEMBREL_WINDOWS_THIRD_PARTY  folder with the upstream archives and their SHA256SUMS
#                                (default ../shared/third-party beside the repository)
#   TEMBREL_WINDOWS_JOBS         parallel build jobs (default: the number of cores)
#   TEMBREL_WINDOWS_PREBUILT     folder with the prebuilt toolchain tembrel-windows-toolchain.tar.xz and its
#                                SHA256SUMS (default ../shared/windows-toolchain beside the repository)
#   TEMBREL_WINDOWS_PREBUILT_PREFIX  the prefix it was built for, the only one it serves (default
#                                /root/.cache/tembrel-windows, where the shared one was made)
#   TEMBREL_WINDOWS_PREBUILT_ONLY=1  take the prebuilt toolchain or stop with exit code 3; never build from sources
#
# Layout of the prefix: root/ (the installed toolchain; root/bin/qt-cmake drives Windows builds),
# stamps/<component> (one per installed component; stamps/qtbase once Qt's base is in, stamps/complete at the
# end), logs/<component>.log, manifest.tsv (what was built, from what, with which options, how long it took).
set -euo pipefail
shopt -s inherit_errexit

# The whole script is one block, so that bash has read all of it before it starts: a long run is not upset by
# an edit to this file.
{
repo=$(cd "$(dirname "$0")/.." && pwd)
prefix=${TEMBREL_WINDOWS_PREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/tembrel-windows}
third_party=${TEMBREL_WINDOWS_THIRD_PARTY:-$repo/../shared/third-party}
jobs=${TEMBREL_WINDOWS_JOBS:-$(nproc)}
triplet=x86_64-w64-mingw32
root=$prefix/root
stamps=$prefix/stamps
logs=$prefix/logs
downloads=$prefix/downloads
sources=$prefix/src
builds=$prefix/build
manifest=$prefix/manifest.tsv

say() { echo "[setup-windows] $*"; }
fail() {
  say "error: $*" >&2
  exit 1
}

# The toolchain file every component is configured with. It lives in the prefix: Qt records its path in the
# toolchain file it installs, so it must outlive any checkout of the repository (and a prebuilt toolchain comes
# without it).
toolchain=$prefix/toolchain.cmake
write_toolchain_file() {
  cat >"$toolchain.new" <<EOF
# Written by setup-windows.sh. Cross-compiles for 64-bit Windows with the -posix mingw-w64 compilers (the
# default ones use win32 threads, which leave std::thread and std::mutex out) and finds libraries only in the
# mingw root and in the toolchain's own root.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triplet-gcc-posix)
set(CMAKE_CXX_COMPILER $triplet-g++-posix)
set(CMAKE_RC_COMPILER $triplet-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triplet $root)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
  if cmp -s "$toolchain.new" "$toolchain"; then rm "$toolchain.new"; else mv "$toolchain.new" "$toolchain"; fi
}

if [ -f "$stamps/complete" ]; then
  write_toolchain_file
  say "toolchain is complete in $prefix (nothing to do)"
  exit 0
fi

mkdir -p "$prefix" "$stamps" "$logs" "$downloads" "$sources" "$builds" "$root"
exec 9>"$prefix/.lock"
flock -n 9 || fail "another setup-windows run holds $prefix/.lock"

run_started=$(date +%s)

# ---------------------------------------------------------------------------------------------------------
# Host packages: the cross compilers, and the host tools Qt's cross build takes from the Linux Qt.
host_packages=(
  mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix dpkg-dev perl make cmake ninja-build xz-utils ccache
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev-tools qt6-shadertools-dev qt6-shader-baker qt6-l10n-tools
)
missing=()
for p in "${host_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  say "installing host packages: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" ||
    fail "could not install ${missing[*]} (run apt-get update first?)"
fi
host_qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev | sed 's/+.*//')
[ "$host_qt_version" = 6.4.2 ] || fail "the host Qt is $host_qt_version; the cross build needs 6.4.2"

write_toolchain_file

# ---------------------------------------------------------------------------------------------------------
# Sources.
apt_dir=$prefix/apt
apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
  -o "Dir::Cache::archives=$apt_dir/cache/archives" -o "APT::Sandbox::User=root"
)

# deb-src lines for the Debian archive the machine itself uses (deb822 or one-line sources; its release suite
# only: the mirrors here serve no source packages for the update and security suites), written to a private
# list: the machine's own lists are never touched.
write_source_list() {
  local list=$apt_dir/sources.list
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  : >"$list.new"
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]\+/deb-src /p' "$f" | grep -E '/debian/? ' |
      grep -vE ' [a-z]+-(updates|security|backports) ' >>"$list.new" || true
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk '
      function flush() {
        if (types ~ /(^| )deb( |$)/) {
          n = split(uris, u, " "); m = split(suites, s, " ")
          for (i = 1; i <= n; i++) for (j = 1; j <= m; j++)
            if (u[i] ~ /\/debian\/?$/ && s[j] !~ /-(updates|security|backports)$/) printf "deb-src %s%s %s %s\n", (key != "" ? "[signed-by=" key "] " : ""), u[i], s[j], comps
        }
        types = uris = suites = comps = key = ""
      }
      /^[[:space:]]*$/ { flush(); next }
      /^#/ { next }
      /^Types:/ { sub(/^Types:[[:space:]]*/, ""); types = $0 }
      /^URIs:/ { sub(/^URIs:[[:space:]]*/, ""); uris = $0 }
      /^Suites:/ { sub(/^Suites:[[:space:]]*/, ""); suites = $0 }
      /^Components:/ { sub(/^Components:[[:space:]]*/, ""); comps = $0 }
      /^Signed-By:/ { sub(/^Signed-By:[[:space:]]*/, ""); key = $0 }
      END { flush() }
    ' "$f" >>"$list.new"
  done
  [ -s "$list.new" ] || fail "no Debian entry in the machine's apt sources to take deb-src lines from"
  mv "$list.new" "$list"
}

# Once per run (subshells included: $$ is the run's own): the private lists say which source packages Debian serves.
update_debian_lists() {
  [ "$(cat "$apt_dir/updated-by" 2>/dev/null)" != $$ ] || return 0
  write_source_list
  say "updating the private source lists" >&2
  apt-get "${apt_options[@]}" -qq update >&2 || fail "apt-get update of the private source lists failed"
  echo $$ >"$apt_dir/updated-by"
}

# Downloads a Debian source package (once) and unpacks it with its Debian patches applied. Prints the
# unpacked folder.
debian_source() {
  local package=$1
  local dir=$downloads/debian/$package
  mkdir -p "$dir"
  if ! compgen -G "$dir/*.dsc" >/dev/null; then
    update_debian_lists
    say "downloading the Debian source package $package" >&2
    rm -rf "$dir.partial"
    mkdir -p "$dir.partial"
    (cd "$dir.partial" && apt-get "${apt_options[@]}" -qq source --download-only "$package" >&2)
    mv "$dir.partial"/* "$dir"/ && rmdir "$dir.partial"
  fi
  local dsc
  dsc=$(ls "$dir"/*.dsc | head -n 1)
  local unpacked=$sources/$package
  if [ ! -f "$unpacked/.tembrel-unpacked" ]; then
    rm -rf "$unpacked" "$unpacked.partial"
    dpkg-source --no-check -x "$dsc" "$unpacked.partial" >&2
    touch "$unpacked.partial/.tembrel-unpacked"
    mv "$unpacked.partial" "$unpacked"
  fi
  echo "$unpacked"
}

debian_version() {
  sed -n 's/^Version: //p' "$(ls "$downloads/debian/$1"/*.dsc | head -n 1)"
}

third_party_checked=0
# Unpacks an upstream archive from the third-party folder after checking it against SHA256SUMS. Prints the
# unpacked folder.
upstream_source() {
  local archive=$1 name=${1%.tar.*}
  local unpacked=$sources/$name
  if [ ! -f "$unpacked/.tembrel-unpacked" ]; then
    [ -d "$third_party" ] || fail "no third-party folder at $third_party (set TEMBREL_WINDOWS_THIRD_PARTY)"
    [ -f "$third_party/$archive" ] || fail "$third_party/$archive is missing"
    if ((!third_party_checked)); then
      (cd "$third_party" && sha256sum --quiet -c SHA256SUMS) >&2 || fail "$third_party does not match its SHA256SUMS"
      third_party_checked=1
    fi
    rm -rf "$unpacked" "$sources/.partial-$name"
    mkdir -p "$sources/.partial-$name"
    tar -xf "$third_party/$archive" -C "$sources/.partial-$name" >&2
    mv "$sources/.partial-$name/$name" "$unpacked"
    rmdir "$sources/.partial-$name"
    touch "$unpacked/.tembrel-unpacked"
  fi
  echo "$unpacked"
}

upstream_sum() {
  [ -f "$third_party/SHA256SUMS" ] || return 0
  awk -v f="$1" '$2 == f || $2 == "*" f { print $1 }' "$third_party/SHA256SUMS"
}

# ---------------------------------------------------------------------------------------------------------
# Build steps. A build folder is configured from scratch unless its configure step finished with the same
# options; after that a rerun only continues the build.
configured() { # <build dir> <configure command line>
  [ -f "$1/.tembrel-configured" ] && [ "$(cat "$1/.tembrel-configured")" = "$2" ]
}
fresh_build_dir() {
  rm -rf "$1"
  mkdir -p "$1"
}

# <configure step> <build dir> <source dir> <options...>: configures (once per set of options), builds, installs.
build_in() {
  local configure=$1 build=$2 source=$3
  shift 3
  if ! configured "$build" "$source $*"; then
    fresh_build_dir "$build"
    "$configure" "$build" "$source" "$@"
    echo "$source $*" >"$build/.tembrel-configured"
  fi
  cmake --build "$build" --parallel "$jobs"
  cmake --install "$build"
}

configure_cmake() {
  cmake -S "$2" -B "$1" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$root" "${@:3}"
}
configure_qt_module() { (cd "$1" && "$root/bin/qt-configure-module" "$2" "${@:3}"); }
configure_qt_cmake() {
  "$root/bin/qt-cmake" -S "$2" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$root" "${@:3}"
}

cmake_component() { build_in configure_cmake "$@"; }       # a plain CMake project
qt_module() { build_in configure_qt_module "$@"; }         # a Qt module, configured by the installed qtbase
qt_cmake_component() { build_in configure_qt_cmake "$@"; } # a CMake project that finds the cross-built Qt

# ---------------------------------------------------------------------------------------------------------
# The recipe: for each component, where its sources come from and what it is built with. recipe_<name> sets
# `origin` and `options`; build_<name> builds with those and the manifest records them, and a prebuilt toolchain
# is taken only when its manifest lists the same.

# Debian's version of a source package: the one downloaded, or else the one apt would download.
debian_origin() {
  local package=$1 version dsc
  if compgen -G "$downloads/debian/$package/*.dsc" >/dev/null; then
    version=$(debian_version "$package")
  else
    update_debian_lists
    dsc=$(apt-get "${apt_options[@]}" -qq source --print-uris "$package" | awk '$2 ~ /\.dsc$/ { print $2; exit }')
    # The file name leaves out the epoch; apt's record of the same version has it.
    version=$(apt-cache "${apt_options[@]}" showsrc --only-source "$package" | sed -n 's/^Version: //p' |
      while read -r v; do [ "${package}_${v#*:}.dsc" != "$dsc" ] || echo "$v"; done | head -n 1)
    [ -n "$version" ] || fail "apt names no source package $package"
  fi
  echo "debian $package $version"
}
upstream_origin() { echo "upstream $1 sha256 $(upstream_sum "$1")"; }
# The archive named in an upstream origin.
origin_archive() { echo "$origin" | awk '{ print $2 }'; }

recipe_zlib() {
  origin=$(debian_origin zlib)
  options=()
}

recipe_openssl() {
  origin=$(debian_origin openssl)
  options=(mingw64 shared no-tests "--cross-compile-prefix=$triplet-" "--prefix=$root" "--openssldir=$root/ssl"
    --libdir=lib)
}

recipe_curl() {
  origin=$(debian_origin curl)
  # OpenSSL rather than Schannel: the client pins peers' self-signed certificates through
  # CURLOPT_SSL_CTX_FUNCTION, which only the OpenSSL backend offers; the engine links OpenSSL anyway.
  options=(-DBUILD_SHARED_LIBS=ON -DCURL_USE_OPENSSL=ON -DCURL_USE_SCHANNEL=OFF -DCURL_ZLIB=ON -DHTTP_ONLY=ON
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DENABLE_MANUAL=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none)
}

recipe_libarchive() {
  origin=$(debian_origin libarchive)
  # zlib only: zip (stored and deflated) is what the application reads and writes. Digests come from
  # Windows' own CNG. Its configure step would run a test program to learn whether zlib wants ZLIB_WINAPI, which
  # a cross build cannot (CMake 3.25 crashes on it): the zlib built above does not.
  options=(-DENABLE_ZLIB=ON -DENABLE_OPENSSL=OFF -DENABLE_CNG=ON -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF
    -DENABLE_BZip2=OFF -DENABLE_LZMA=OFF -DENABLE_LZ4=OFF -DENABLE_ZSTD=OFF -DENABLE_LZO=OFF -DENABLE_LIBB2=OFF
    -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_ICONV=OFF -DENABLE_PCREPOSIX=OFF -DENABLE_ACL=OFF
    -DENABLE_XATTR=OFF -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_TEST=OFF -DENABLE_WERROR=OFF
    -DZLIB_WINAPI_EXITCODE=1 -DZLIB_WINAPI_EXITCODE__TRYRUN_OUTPUT=)
}

recipe_qtbase() {
  origin=$(debian_origin qt6-base)
  # Off: SQL, D-Bus and printing (nothing links them); tablet events (Debian's tarball drops wintab.h, which
  # the Windows platform plug-in needs for them). OpenGL stays on (dynamic): the Windows platform plug-in
  # does not build without it. Qt's TLS is the OpenSSL built above, as on Linux.
  options=(-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
    -DFEATURE_tabletevent=OFF -DINPUT_openssl=linked -DFEATURE_system_zlib=OFF)
}

recipe_qcoro() {
  origin=$(upstream_origin qcoro-0.8.0.tar.xz)
  # Static: as a DLL it exports only the classes it marks, and not their nested awaiters (QCoroTimer's, for one),
  # which the application's coroutines call.
  options=(-DUSE_QT_VERSION=6 -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DQCORO_BUILD_EXAMPLES=OFF
    -DQCORO_WITH_QTDBUS=OFF -DQCORO_WITH_QTWEBSOCKETS=OFF -DQCORO_WITH_QTQUICK=OFF -DQCORO_WITH_QML=OFF)
}

recipe_qtkeychain() {
  origin=$(upstream_origin qtkeychain-0.13.2.tar.xz)
  # On Windows QtKeychain keeps secrets in the credential store (wincred) by default.
  options=(-DBUILD_WITH_QT6=ON -DBUILD_SHARED_LIBS=ON -DUSE_CREDENTIAL_STORE=ON -DBUILD_TRANSLATIONS=OFF
    -DBUILD_TEST_APPLICATION=OFF -DBUILD_TESTING=OFF)
}

recipe_qtdeclarative() {
  origin=$(upstream_origin qtdeclarative-everywhere-src-6.4.2.tar.xz)
  # The screens use only the Basic controls style; the other styles and the QML debugging, profiling, preview and
  # designer support are not built (about a third of the module).
  options=(-no-feature-quickcontrols2-fusion -no-feature-quickcontrols2-imagine -no-feature-quickcontrols2-ios
    -no-feature-quickcontrols2-macos -no-feature-quickcontrols2-material -no-feature-quickcontrols2-universal
    -no-feature-quickcontrols2-windows -no-feature-qml-debug -no-feature-qml-profiler -no-feature-qml-preview
    -no-feature-quick-designer -no-feature-quick-particles)
}

recipe_qtsvg() {
  origin=$(upstream_origin qtsvg-everywhere-src-6.4.2.tar.xz)
  # Qt's base carries its own zlib, but the zlib.h that qtsvg's sources find first is the one built above (it shares
  # Qt's install prefix): qtsvg links that zlib, whose header it was compiled with.
  options=(-- "-DCMAKE_CXX_STANDARD_LIBRARIES=$root/lib/libzlib.dll.a")
}

# Only the Spanish catalogues of the modules the application uses; English needs none.
recipe_qttranslations() {
  origin=$(upstream_origin qttranslations-everywhere-src-6.4.2.tar.xz)
  options=(qt_es.qm qtbase_es.qm qtdeclarative_es.qm)
}

# The recipe's origin and options as the manifest records them.
recipe_record() { printf '%s\t%s\n' "$origin" "${options[*]:-cmake defaults}"; }

# ---------------------------------------------------------------------------------------------------------
# Each build_<name> builds with its recipe and writes the recipe's record for the manifest to fd 3.
build_zlib() {
  local src origin options
  src=$(debian_source zlib)
  recipe_zlib
  # Debian's source drops win32/, whose zlib1.rc zlib's CMake build compiles into the DLL: a version resource
  # of our own stands in.
  if [ ! -f "$src/win32/zlib1.rc" ]; then
    mkdir -p "$src/win32"
    cat >"$src/win32/zlib1.rc" <<'RC'
#include <winver.h>
1 VERSIONINFO
FILEVERSION 1, 2, 13, 0
PRODUCTVERSION 1, 2, 13, 0
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904E4"
    BEGIN
      VALUE "FileDescription", "zlib data compression library"
      VALUE "FileVersion", "1.2.13"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1252
  END
END
RC
  fi
  cmake_component "$builds/zlib" "$src" "${options[@]}"
  recipe_record >&3
}

build_openssl() {
  local src build=$builds/openssl origin options
  src=$(debian_source openssl)
  recipe_openssl
  if ! configured "$build" "$src ${options[*]}"; then
    fresh_build_dir "$build"
    (cd "$build" && CC=gcc-posix CXX=g++-posix perl "$src/Configure" "${options[@]}")
    echo "$src ${options[*]}" >"$build/.tembrel-configured"
  fi
  make -C "$build" -j "$jobs" build_sw
  make -C "$build" install_sw
  recipe_record >&3
}

# A Debian source package built by the given step with its component's recipe.
build_debian() { # <component> <source package> <build step>
  local src origin options
  src=$(debian_source "$2")
  "recipe_$1"
  "$3" "$builds/$1" "$src" "${options[@]}"
  recipe_record >&3
}
build_curl() { build_debian curl curl cmake_component; }
build_libarchive() { build_debian libarchive libarchive cmake_component; }
build_qtbase() { build_debian qtbase qt6-base cmake_component; }

# An upstream archive built by the given step with its component's recipe.
build_upstream() { # <component> <build step>
  local src origin options
  "recipe_$1"
  src=$(upstream_source "$(origin_archive)")
  "$2" "$builds/$1" "$src" "${options[@]}"
  recipe_record >&3
}
build_qcoro() { build_upstream qcoro qt_cmake_component; }
build_qtkeychain() { build_upstream qtkeychain qt_cmake_component; }
build_qtdeclarative() { build_upstream qtdeclarative qt_module; }
build_qtsvg() { build_upstream qtsvg qt_module; }

# The host lrelease builds the catalogues: they are the same on every platform.
build_qttranslations() {
  local src origin options catalogue
  recipe_qttranslations
  src=$(upstream_source "$(origin_archive)")
  mkdir -p "$root/translations"
  for catalogue in "${options[@]}"; do
    [ -f "$src/translations/${catalogue%.qm}.ts" ] || fail "no ${catalogue%.qm}.ts in $(origin_archive)"
    /usr/lib/qt6/bin/lrelease "$src/translations/${catalogue%.qm}.ts" -qm "$root/translations/$catalogue"
  done
  recipe_record >&3
}

component() {
  local name=$1
  if [ -f "$stamps/$name" ]; then
    say "$name: installed"
    return
  fi
  local log=$logs/$name.log started record
  started=$(date +%s)
  say "$name: building (log: $log)"
  {
    echo "=== $(date -u '+%F %T') UTC: $name"
  } >>"$log"
  # A background subshell, so that set -e holds inside the build step (it does not in a tested command).
  (
    set -e
    "build_$name"
  ) >>"$log" 2>&1 3>"$prefix/.record-$name" &
  if ! wait $!; then
    say "$name: failed; the end of its log:" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
  record=$(cat "$prefix/.record-$name")
  rm -f "$prefix/.record-$name"
  local seconds=$(($(date +%s) - started))
  printf '%s\t%s\t%ss\t%s\n' "$name" "$(date -u +%FT%TZ)" "$seconds" "$record" >>"$manifest"
  printf '%s\n' "$record" >"$stamps/$name"
  rm -rf "${builds:?}/$name"
  say "$name: installed in ${seconds}s"
}

# Runs the named components side by side (each one in the background) and fails if any of them failed.
components_beside() {
  local name pid pids=() failed=0
  for name in "$@"; do
    component "$name" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
  ((!failed)) || fail "a component failed (see its log above)"
}

# Debian's sources are fetched and unpacked one after another before any build starts: apt locks its lists, and
# the components that build side by side would otherwise fetch at the same time.
fetch_debian_sources() {
  local entry
  for entry in zlib:zlib openssl:openssl qtbase:qt6-base curl:curl libarchive:libarchive; do
    [ -f "$stamps/${entry%%:*}" ] || debian_source "${entry#*:}" >/dev/null
  done
}

# The components in the order they are built; those of one entry build side by side. Qt's base links OpenSSL; curl
# and libarchive do not need Qt and build beside it. QCoro, QtKeychain, qtsvg and the catalogues need only Qt's
# base: the two small libraries come first, the other two build beside qtdeclarative.
stages=(zlib openssl "qtbase curl libarchive" qcoro qtkeychain "qtdeclarative qtsvg qttranslations")

# ---------------------------------------------------------------------------------------------------------
# The shared prebuilt toolchain was made by this script at root's default prefix; its CMake, pkg-config and qmake
# files name that prefix, so it serves there only.
prebuilt=${TEMBREL_WINDOWS_PREBUILT:-$repo/../shared/windows-toolchain}
prebuilt_prefix=${TEMBREL_WINDOWS_PREBUILT_PREFIX:-/root/.cache/tembrel-windows}

# What this run would build, one "component<TAB>origin<TAB>options" line each.
recipe_rows() {
  local stage name origin options
  for stage in "${stages[@]}"; do
    for name in $stage; do
      "recipe_$name"
      printf '%s\t%s\n' "$name" "$(recipe_record)"
    done
  done
}

# Unpacks the prebuilt toolchain when it serves here and ends the run; otherwise says why and returns.
take_prebuilt() {
  local rows=$prefix/.recipe.tsv reason status=0
  recipe_rows >"$rows"
  reason=$("$repo/scripts/windows-toolchain-archive.sh" "$prebuilt" "$prefix" "$prebuilt_prefix" "$rows") || status=$?
  rm -f "$rows"
  case $status in
    0) say "$reason: taking it" ;;
    1)
      if [ "${TEMBREL_WINDOWS_PREBUILT_ONLY:-}" = 1 ]; then
        say "$reason: not building from sources (TEMBREL_WINDOWS_PREBUILT_ONLY=1)"
        exit 3
      fi
      say "$reason: building from sources"
      return
      ;;
    *) fail "could not check the prebuilt toolchain in $prebuilt" ;;
  esac
  # Unpacked aside and moved in with the stamps last, so that a stopped unpack never leaves a complete stamp.
  local staging=$prefix/.prebuilt
  rm -rf "$staging"
  mkdir -p "$staging"
  tar -xJf "$prebuilt/tembrel-windows-toolchain.tar.xz" -C "$staging"
  rm -rf "${root:?}" "${stamps:?}" "$manifest" "${sources:?}" "${builds:?}"
  mv "$staging/root" "$root"
  mv "$staging/manifest.tsv" "$manifest"
  mv "$staging/stamps" "$stamps"
  rmdir "$staging"
  say "toolchain unpacked into $prefix in $(($(date +%s) - run_started))s"
  exit 0
}

take_prebuilt
say "building into $prefix with $jobs jobs"
fetch_debian_sources
[ -f "$manifest" ] || printf 'component\tinstalled\tbuild time\torigin\toptions\n' >"$manifest"
for stage in "${stages[@]}"; do
  # shellcheck disable=SC2086 # a stage's names, split
  components_beside $stage
done

# The unpacked sources are kept until every component is in; the downloads stay (they are small).
rm -rf "${sources:?}" "${builds:?}"
elapsed=$(($(date +%s) - run_started))
printf 'total (this run)\t%s\t%ss\n' "$(date -u +%FT%TZ)" "$elapsed" >>"$manifest"
date -u +%FT%TZ >"$stamps/complete"
say "toolchain complete in $prefix (this run took $((elapsed / 60)) min)"
exit 0
}
