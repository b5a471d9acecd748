#!/usr/bin/env bash
# Installs everything Tembrel needs to build, run and test on Debian 12. Idempotent: when every package is
# already there it only checks and returns.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config git clang lld libclang-rt-14-dev clang-format clang-tidy-19
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools qt6-tools-dev
  qml6-module-qtqml qml6-module-qtqml-workerscript qml6-module-qtquick qml6-module-qtquick-controls
  qml6-module-qtquick-layouts qml6-module-qtquick-templates qml6-module-qtquick-window
  qml6-module-qtquick-dialogs qml6-module-qtqml-models qml6-module-qt-labs-platform qml6-module-qtquick-shapes
  qml6-module-qt-labs-folderlistmodel
  libqt6svg6 qt6-qpa-plugins qt6-translations-l10n
  qcoro-qt6-dev libssl-dev openssl curl libcurl4-openssl-dev libboost-dev libarchive-dev nlohmann-json3-dev
  qtkeychain-qt6-dev libgtest-dev libgmock-dev googletest
  dbus dbus-x11 gnome-keyring libsecret-tools libglib2.0-bin
  xvfb xauth x11-utils xdotool desktop-file-utils libxcb1-dev
  iproute2 procps python3 wrk nginx-light linux-perf valgrind
  fonts-noto-color-emoji python3-fonttools python3-brotli
  mingw-w64 wine wine64 icoutils
  nodejs chromium
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "[setup] installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # nginx is only the benchmarks' yardstick, which they start on loopback themselves: its package must not start a
  # server of the system's own on every address.
  policy=/usr/sbin/policy-rc.d
  own_policy=
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' >"$policy" && chmod +x "$policy" && own_policy=1
  fi
  installed=0
  apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}" || installed=$?
  if [ -n "$own_policy" ]; then rm -f "$policy"; fi
  if [ "$installed" != 0 ]; then exit "$installed"; fi
  if [[ " ${missing[*]} " == *" nginx-light "* ]] && command -v systemctl >/dev/null; then
    systemctl disable nginx >/dev/null 2>&1 || true
  fi
fi

# Fonts and the browser driver come from npm; package-lock.json pins them.
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  echo "[setup] npm ci"
  npm ci --no-audit --no-fund --loglevel=error
fi
