#!/usr/bin/env bash
# Builds the Debian package in BUILD (default build), checks what it holds and
# what it depends on, that lintian (with its informational tags) and
# appstreamcli report nothing, then, as root with debootstrap, installs it
# with apt-get in a clean Debian 12 root and renders the demo song there.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
passed=0
failed=0
check() {  # NAME, then the command that must succeed
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    echo "package: FAIL $name"
    failed=$((failed + 1))
  fi
}

rm -f "$build"/fonivar_*.deb
(cd "$build" && cpack -G DEB >/dev/null 2>&1)
deb=$(ls "$build"/fonivar_*.deb)
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
holds() {
  for f in usr/bin/fonivar usr/bin/fonivar-cli usr/share/applications/fonivar.desktop \
           usr/share/icons/hicolor/scalable/apps/fonivar.svg usr/share/man/man1/fonivar.1.gz \
           usr/share/man/man1/fonivar-cli.1.gz usr/share/mime/packages/fonivar.xml \
           usr/share/metainfo/org.fonivar.Fonivar.metainfo.xml usr/share/doc/fonivar/copyright \
           usr/share/doc/fonivar/changelog.Debian.gz \
           usr/share/locale/en/LC_MESSAGES/fonivar.mo usr/share/fonivar/translations/fonivar_en.qm; do
    grep -qx "./$f" <<<"$contents" || { echo "package: $f is missing"; return 1; }
  done
  # fonivar-cli's sound modules, in their folder under the library folder.
  for m in fonivar-sound.so fonivar-ports.so; do
    grep -qE "^\./usr/lib/([^/]+/)?fonivar/$m\$" <<<"$contents" || { echo "package: $m is missing"; return 1; }
  done
}
needs() {
  local depends recommends
  depends=$(dpkg-deb -f "$deb" Depends)
  recommends=$(dpkg-deb -f "$deb" Recommends)
  for d in libfluidsynth3 libqt6widgets6 libsdl2-2.0-0 libsndfile1 librtmidi6 libasound2 qt6-qpa-plugins; do
    grep -q "$d" <<<"$depends" || { echo "package: does not depend on $d ($depends)"; return 1; }
  done
  grep -q fluid-soundfont-gm <<<"$recommends" || { echo "package: does not recommend the SoundFont"; return 1; }
}
# Every tag lintian reports, errors, warnings and informational ones alike, is
# a failure; so is any remark of appstreamcli on the package's metainfo.
lintian_clean() {
  local report
  report=$(lintian --info --display-info "$deb" 2>&1 | grep -v '^N:' | grep -v 'running with root privileges' || true)
  [ -z "$report" ] || { echo "package: lintian reports:"; echo "$report"; return 1; }
}
appstream_valid() {
  local dir report
  dir=$(mktemp -d)
  dpkg-deb -x "$deb" "$dir"
  report=$(appstreamcli validate --no-net --explain "$dir"/usr/share/metainfo/*.metainfo.xml 2>&1) ||
    { echo "$report"; rm -rf "$dir"; return 1; }
  rm -rf "$dir"
  # Validation succeeds with warnings and infos: none is accepted.
  if grep -qE '^[EWI]: ' <<<"$report"; then echo "$report"; return 1; fi
}
check contents holds
check dependencies needs
if command -v lintian >/dev/null; then check lintian lintian_clean; else check "lintian is installed" false; fi
if command -v appstreamcli >/dev/null; then
  check appstream appstream_valid
else
  check "appstreamcli is installed" false
fi

installs_in() {
  local root=$1
  debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >"$root.log" 2>&1 ||
    { tail -5 "$root.log"; return 1; }
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  cp "$deb" "$root/tmp/fonivar.deb"
  cp demo/demo.mid "$root/tmp/demo.mid"
  chroot "$root" apt-get update -qq >/dev/null 2>&1
  chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    /tmp/fonivar.deb timgm6mb-soundfont >"$root.log" 2>&1 || { tail -5 "$root.log"; return 1; }
  chroot "$root" fonivar-cli devices | grep -q "Synth interno" || { echo "package: devices lists no synthesizer"; return 1; }
  # The installed sound module, through devices and render.
  chroot "$root" fonivar-cli devices --soundfonts | grep -q "SoundFont: /usr/share/sounds/sf2/" ||
    { echo "package: devices --soundfonts lists no SoundFont"; return 1; }
  # The installed catalogue, for a locale the root has not generated.
  { chroot "$root" env LANG=en_US.UTF-8 fonivar-cli dump /tmp/none.mid 2>&1 >/dev/null || true; } |
    grep -qx "Error: The file does not exist" || { echo "package: no English messages"; return 1; }
  chroot "$root" fonivar-cli render /tmp/demo.mid /tmp/demo.wav 2>/dev/null
  [ "$(stat -c %s "$root/tmp/demo.wav")" -gt 1000000 ] || { echo "package: the render is too short"; return 1; }
}
installs() {
  local root rc=0
  root=$(mktemp -d)
  installs_in "$root" || rc=1
  rm -rf "$root" "$root.log"
  return $rc
}
if [ "$(id -u)" -eq 0 ] && command -v debootstrap >/dev/null; then
  check "install in a clean Debian 12 root" installs
else
  echo "package: not root or no debootstrap: the package was not installed in a clean root"
fi
echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
