#!/usr/bin/env bash
# Cross-builds the Windows toolchain (x86_64-w64-mingw32) the Windows build of Tembrel links against:
# zlib, OpenSSL 3, libcurl, libarchive, Qt (qtbase, qtdeclarative, qtsvg, Spanish catalogues), QCoro and
# QtKeychain. Everything is built from sources: Debian's source packages where Debian serves them, the
# upstream release archives in the third-party folder for the rest.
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

if [ -f "$stamps/complete" ]; then
  say "toolchain is complete in $prefix (nothing to do)"
  exit 0
fi

mkdir -p "$prefix" "$stamps" "$logs" "$downloads" "$sources" "$builds" "$root"
exec 9>"$prefix/.lock"
flock -n 9 || fail "another setup-windows run holds $prefix/.lock"

run_started=$(date +%s)
say "building into $prefix with $jobs jobs"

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

# ---------------------------------------------------------------------------------------------------------
# The toolchain file every component is configured with. It lives in the prefix: Qt records its path in the
# toolchain file it installs, so it must outlive any checkout of the repository.
toolchain=$prefix/toolchain.cmake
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

# ---------------------------------------------------------------------------------------------------------
# Sources.
apt_dir=$prefix/apt
apt_options=()
debian_updated=0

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
  apt_options=(
    -o "Dir::Etc::SourceList=$list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
    -o "Dir::Cache::archives=$apt_dir/cache/archives" -o "APT::Sandbox::User=root"
  )
}

# Downloads a Debian source package (once) and unpacks it with its Debian patches applied. Prints the
# unpacked folder.
debian_source() {
  local package=$1
  local dir=$downloads/debian/$package
  mkdir -p "$dir"
  if ! compgen -G "$dir/*.dsc" >/dev/null; then
    if ((!debian_updated)); then
      write_source_list
      say "updating the private source lists" >&2
      apt-get "${apt_options[@]}" -qq update >&2
      debian_updated=1
    fi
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

# Each build_<name> writes "origin<TAB>options" for the manifest to fd 3.
build_zlib() {
  local src
  src=$(debian_source zlib)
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
  cmake_component "$builds/zlib" "$src"
  printf 'debian zlib %s\tcmake defaults\n' "$(debian_version zlib)" >&3
}

build_openssl() {
  local src build=$builds/openssl
  src=$(debian_source openssl)
  local options=(mingw64 shared no-tests --cross-compile-prefix=$triplet- "--prefix=$root"
    "--openssldir=$root/ssl" --libdir=lib)
  if ! configured "$build" "$src ${options[*]}"; then
    fresh_build_dir "$build"
    (cd "$build" && CC=gcc-posix CXX=g++-posix perl "$src/Configure" "${options[@]}")
    echo "$src ${options[*]}" >"$build/.tembrel-configured"
  fi
  make -C "$build" -j "$jobs" build_sw
  make -C "$build" install_sw
  printf 'debian openssl %s\t%s\n' "$(debian_version openssl)" "${options[*]}" >&3
}

build_curl() {
  local src
  src=$(debian_source curl)
  # OpenSSL rather than Schannel: the client pins peers' self-signed certificates through
  # CURLOPT_SSL_CTX_FUNCTION, which only the OpenSSL backend offers; the engine links OpenSSL anyway.
  local options=(-DBUILD_SHARED_LIBS=ON -DCURL_USE_OPENSSL=ON -DCURL_USE_SCHANNEL=OFF -DCURL_ZLIB=ON -DHTTP_ONLY=ON
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DENABLE_MANUAL=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none)
  cmake_component "$builds/curl" "$src" "${options[@]}"
  printf 'debian curl %s\t%s\n' "$(debian_version curl)" "${options[*]}" >&3
}

build_libarchive() {
  local src
  src=$(debian_source libarchive)
  # zlib only: zip (stored and deflated) is what the application reads and writes. Digests come from
  # Windows' own CNG. Its configure step would run a test program to learn whether zlib wants ZLIB_WINAPI, which
  # a cross build cannot (CMake 3.25 crashes on it): the zlib built above does not.
  local options=(-DENABLE_ZLIB=ON -DENABLE_OPENSSL=OFF -DENABLE_CNG=ON -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF
    -DENABLE_BZip2=OFF -DENABLE_LZMA=OFF -DENABLE_LZ4=OFF -DENABLE_ZSTD=OFF -DENABLE_LZO=OFF -DENABLE_LIBB2=OFF
    -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_ICONV=OFF -DENABLE_PCREPOSIX=OFF -DENABLE_ACL=OFF
    -DENABLE_XATTR=OFF -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_TEST=OFF -DENABLE_WERROR=OFF
    -DZLIB_WINAPI_EXITCODE=1 -DZLIB_WINAPI_EXITCODE__TRYRUN_OUTPUT=)
  cmake_component "$builds/libarchive" "$src" "${options[@]}"
  printf 'debian libarchive %s\t%s\n' "$(debian_version libarchive)" "${options[*]}" >&3
}

build_qtbase() {
  local src
  src=$(debian_source qt6-base)
  # Off: SQL, D-Bus and printing (nothing links them); tablet events (Debian's tarball drops wintab.h, which
  # the Windows platform plug-in needs for them). OpenGL stays on (dynamic): the Windows platform plug-in
  # does not build without it. Qt's TLS is the OpenSSL built above, as on Linux.
  local options=(-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
    -DFEATURE_tabletevent=OFF -DINPUT_openssl=linked -DFEATURE_system_zlib=OFF)
  cmake_component "$builds/qtbase" "$src" "${options[@]}"
  printf 'debian qt6-base %s\t%s\n' "$(debian_version qt6-base)" "${options[*]}" >&3
}

build_qtdeclarative() {
  local src archive=qtdeclarative-everywhere-src-6.4.2.tar.xz
  src=$(upstream_source $archive)
  # The screens use only the Basic controls style; the other styles and the QML debugging, profiling, preview and
  # designer support are not built (about a third of the module).
  local options=(-no-feature-quickcontrols2-fusion -no-feature-quickcontrols2-imagine -no-feature-quickcontrols2-ios
    -no-feature-quickcontrols2-macos -no-feature-quickcontrols2-material -no-feature-quickcontrols2-universal
    -no-feature-quickcontrols2-windows -no-feature-qml-debug -no-feature-qml-profiler -no-feature-qml-preview
    -no-feature-quick-designer -no-feature-quick-particles)
  qt_module "$builds/qtdeclarative" "$src" "${options[@]}"
  printf 'upstream %s sha256 %s\t%s\n' $archive "$(upstream_sum $archive)" "${options[*]}" >&3
}

build_qtsvg() {
  local src archive=qtsvg-everywhere-src-6.4.2.tar.xz
  src=$(upstream_source $archive)
  # Qt's base carries its own zlib, but the zlib.h that qtsvg's sources find first is the one built above (it shares
  # Qt's install prefix): qtsvg links that zlib, whose header it was compiled with.
  local options=(-- "-DCMAKE_CXX_STANDARD_LIBRARIES=$root/lib/libzlib.dll.a")
  qt_module "$builds/qtsvg" "$src" "${options[@]}"
  printf 'upstream %s sha256 %s\t%s\n' $archive "$(upstream_sum $archive)" "${options[*]}" >&3
}

# Only the Spanish catalogues of the modules the application uses; English needs none. The host lrelease
# builds them: catalogues are the same on every platform.
build_qttranslations() {
  local src archive=qttranslations-everywhere-src-6.4.2.tar.xz
  src=$(upstream_source $archive)
  mkdir -p "$root/translations"
  local ts shipped=()
  for ts in qt_es qtbase_es qtdeclarative_es; do
    [ -f "$src/translations/$ts.ts" ] || continue
    /usr/lib/qt6/bin/lrelease "$src/translations/$ts.ts" -qm "$root/translations/$ts.qm"
    shipped+=("$ts.qm")
  done
  ((${#shipped[@]})) || fail "no Spanish catalogue in $archive"
  printf 'upstream %s sha256 %s\t%s\n' $archive "$(upstream_sum $archive)" "${shipped[*]}" >&3
}

build_qcoro() {
  local src archive=qcoro-0.8.0.tar.xz
  src=$(upstream_source $archive)
  # Static: as a DLL it exports only the classes it marks, and not their nested awaiters (QCoroTimer's, for one),
  # which the application's coroutines call.
  local options=(-DUSE_QT_VERSION=6 -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DQCORO_BUILD_EXAMPLES=OFF
    -DQCORO_WITH_QTDBUS=OFF -DQCORO_WITH_QTWEBSOCKETS=OFF -DQCORO_WITH_QTQUICK=OFF -DQCORO_WITH_QML=OFF)
  qt_cmake_component "$builds/qcoro" "$src" "${options[@]}"
  printf 'upstream %s sha256 %s\t%s\n' $archive "$(upstream_sum $archive)" "${options[*]}" >&3
}

build_qtkeychain() {
  local src archive=qtkeychain-0.13.2.tar.xz
  src=$(upstream_source $archive)
  # On Windows QtKeychain keeps secrets in the credential store (wincred) by default.
  local options=(-DBUILD_WITH_QT6=ON -DBUILD_SHARED_LIBS=ON -DUSE_CREDENTIAL_STORE=ON -DBUILD_TRANSLATIONS=OFF
    -DBUILD_TEST_APPLICATION=OFF -DBUILD_TESTING=OFF)
  qt_cmake_component "$builds/qtkeychain" "$src" "${options[@]}"
  printf 'upstream %s sha256 %s\t%s\n' $archive "$(upstream_sum $archive)" "${options[*]}" >&3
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

fetch_debian_sources
[ -f "$manifest" ] || printf 'component\tinstalled\tbuild time\torigin\toptions\n' >"$manifest"
# Qt's base links OpenSSL; curl and libarchive do not need Qt and build beside it. QCoro, QtKeychain, qtsvg and the
# catalogues need only Qt's base: the two small libraries come first, the other two build beside qtdeclarative.
component zlib
component openssl
components_beside qtbase curl libarchive
component qcoro
component qtkeychain
components_beside qtdeclarative qtsvg qttranslations

# The unpacked sources are kept until every component is in; the downloads stay (they are small).
rm -rf "${sources:?}" "${builds:?}"
elapsed=$(($(date +%s) - run_started))
printf 'total (this run)\t%s\t%ss\n' "$(date -u +%FT%TZ)" "$elapsed" >>"$manifest"
date -u +%FT%TZ >"$stamps/complete"
say "toolchain complete in $prefix (this run took $((elapsed / 60)) min)"
exit 0
}
