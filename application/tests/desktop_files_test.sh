#!/usr/bin/env bash
# The desktop's view of the program, checked with the desktop's own tools: the
# desktop entry and the MIME types are valid, and a desktop whose database is
# built from the system's types and ours alone resolves real ADV, SER and FITS
# files to types that the entry claims, so that a file manager offers the
# program for each of them.
#
# Usage: desktop_files_test.sh RESOURCES_DIR
# Exits 77 (skipped) where a tool is missing.
set -uo pipefail

resources=${1:?usage: desktop_files_test.sh RESOURCES_DIR}
entry=$resources/tavrin-video-tools.desktop
types=$resources/tavrin-video-tools.xml
system_types=/usr/share/mime/packages/freedesktop.org.xml

for tool in desktop-file-validate xmllint update-mime-database update-desktop-database gio; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done
if [ ! -f "$system_types" ]; then
  echo "SKIP: $system_types is missing"
  exit 77
fi

passed=0
failed=0
pass() { passed=$((passed + 1)); }
fail() {
  echo "FAIL: $*"
  failed=$((failed + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Hints and warnings count: a desktop may ignore an entry it only warns about.
if report=$(desktop-file-validate "$entry" 2>&1) && [ -z "$report" ]; then pass; else fail "desktop-file-validate: $report"; fi
if report=$(xmllint --noout "$types" 2>&1); then pass; else fail "xmllint: $report"; fi

# The user's and the system's own types and associations stay out: only the
# freedesktop.org types and ours, so that the result holds on any desktop.
data=$work/data
mkdir -p "$data/mime/packages" "$data/applications" "$work/config" "$work/bin" "$work/files"
cp "$system_types" "$types" "$data/mime/packages/"
export XDG_DATA_HOME=$data XDG_DATA_DIRS=$work/none XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/none
export GIO_USE_VFS=local
# update-mime-database reports a type it cannot read, and leaves it out, on stderr.
if report=$(update-mime-database "$data/mime" 2>&1) && [ -z "$report" ]; then pass; else fail "update-mime-database: $report"; fi

# The desktop lists only programs it finds on the PATH.
cp "$entry" "$data/applications/"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/tavrin-video-tools"
chmod +x "$work/bin/tavrin-video-tools"
export PATH=$work/bin:$PATH
update-desktop-database "$data/applications"

files=$work/files
zeros() { head -c "$1" /dev/zero; }
# A SER header: the file id, then 164 bytes (all zero is as good as any for
# the type), then one 4 x 3 frame of 8-bit pixels.
ser() { { printf 'LUCAM-RECORDER'; zeros 164; zeros 12; } >"$1"; }
# A FITS image: one 2880-byte block of 80-character cards, one of data.
fits() {
  {
    for card in 'SIMPLE  =                    T' 'BITPIX  =                    8' 'NAXIS   =                    2' \
      'NAXIS1  =                    4' 'NAXIS2  =                    3' 'END'; do
      printf '%-80s' "$card"
    done
    printf '%-2400s' ''
    zeros 2880
  } >"$1"
}
ser "$files/night.ser"
ser "$files/NIGHT.SER"
ser "$files/renamed-ser.bin"
{ printf 'FSTF'; zeros 60; } >"$files/occultation.adv"
fits "$files/m42.fits"
fits "$files/m42.fit"
fits "$files/m42.fts"
fits "$files/M42.FITS"
fits "$files/m42_00001.fit"
printf 'observing notes\n' >"$files/notes.bin"

content_type() { gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'; }

# file, then the types it may resolve to (FITS is application/fits, with
# image/fits as an alias, in current databases; image/fits itself in older ones).
fits_types='application/fits image/fits'
cases=(
  "night.ser|video/ser"
  "NIGHT.SER|video/ser"
  "renamed-ser.bin|video/ser"
  "occultation.adv|application/x-adv-document"
  "m42.fits|$fits_types"
  "m42.fit|$fits_types"
  "m42.fts|$fits_types"
  "M42.FITS|$fits_types"
  "m42_00001.fit|$fits_types"
)
resolved=()
for row in "${cases[@]}"; do
  name=${row%%|*}
  allowed=${row#*|}
  type=$(content_type "$files/$name")
  if [[ " $allowed " == *" $type "* ]]; then
    pass
    resolved+=("$type")
  else
    fail "$name resolved to '$type', not one of: $allowed"
  fi
done
notes_type=$(content_type "$files/notes.bin")
case $notes_type in
  video/ser | application/x-adv-document | application/fits | image/fits) fail "notes.bin resolved to $notes_type" ;;
  *) pass ;;
esac

# Every type a recording resolved to offers the program; a type it does not
# claim does not, which shows the check can tell them apart.
offers() {
  local listing
  listing=$(gio mime "$1" 2>/dev/null)
  grep -q 'tavrin-video-tools\.desktop' <<<"$listing"
}
for type in $(printf '%s\n' "${resolved[@]}" | sort -u); do
  if offers "$type"; then pass; else fail "the desktop does not offer the program for $type"; fi
done
if offers image/png; then fail "the desktop offers the program for image/png"; else pass; fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
