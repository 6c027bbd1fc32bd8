#!/usr/bin/env bash
# Installs, from Debian's archive, everything Fonivar needs to build, run and test.
set -euo pipefail
packages=(
  cmake g++ make pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev
  librtmidi-dev libfluidsynth-dev libsdl2-dev libasound2-dev libsndfile1-dev libvorbis-dev
  fluid-soundfont-gm timgm6mb-soundfont
  midicsv openttd-openmsx python3
  dpkg-dev debootstrap
  qt6-base-dev libgl-dev xvfb xauth imagemagick xdotool
  dbus-daemon playerctl
  pulseaudio pulseaudio-utils fluidsynth
  jackd2 libjack-jackd2-dev
  lintian appstream gettext
  qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools linguist-qt6
  at-spi2-core python3-gi gir1.2-atspi-2.0 python3-pyatspi
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
