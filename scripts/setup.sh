#!/usr/bin/env bash
# Installs the Debian packages the viewer and its tests need (only those missing),
# configures into build/ (or $KESTRO_BUILD_DIR) and builds with all cores.
# Usage: scripts/setup.sh [extra cmake -D options...]
#        scripts/setup.sh --packages-only     (install what is missing, configure nothing)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

packages=(
    build-essential cmake ninja-build ccache pkg-config
    qt6-base-dev qt6-webengine-dev qt6-tools-dev qt6-l10n-tools
    libsdl2-dev libsqlite3-dev libssl-dev
    libavformat-dev libavcodec-dev libavutil-dev libswscale-dev ffmpeg
    libgtest-dev
    xvfb xauth xdotool imagemagick x11-utils openbox wmctrl
    clang-14 libclang-rt-14-dev clang-format
    fonts-noto-cjk
    locales libxml2-utils dosfstools e2fsprogs libblkid-dev
    mpv
    go-md2man groff-base man-db librsvg2-bin
    dpkg-dev lintian desktop-file-utils appstream shared-mime-info libglib2.0-bin
)

missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then
        sudo=sudo
    else
        sudo=
    fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ "${1:-}" = "--packages-only" ]; then
    exit 0
fi

build=${KESTRO_BUILD_DIR:-$top/build}
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
if [ ! -f "$build/build.ninja" ] || [ $# -gt 0 ]; then
    cmake -S "$top" -B "$build" -G Ninja "${launcher[@]}" "$@" >/dev/null
fi
cmake --build "$build" -j "$(nproc)"
