#!/usr/bin/env bash
# scripts/release.sh: builds the 32-bit product and writes what a user downloads:
#   dist/tovra-<version>.zip         one folder tovra-<version>/ holding tovra.exe, readme.txt
#                                    (the Japanese manual, Shift-JIS, CR LF) and LICENSE.txt
#   dist/tovra-<version>.zip.sha256  its SHA-256, as sha256sum -c reads it
# The version comes from resources/version.h. The release fails when tovra.exe imports any DLL
# that is not part of Windows itself, or when the manual does not convert to Shift-JIS exactly.
#   --no-build   take the tovra.exe of the existing 32-bit build as it is (the tests do)
# TOVRA_BUILD names the build folder (default: build), TOVRA_DIST the output folder (default: dist).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TOVRA_BUILD:-$top/build}
dist=${TOVRA_DIST:-$top/dist}

fail() { echo "release: $*" >&2; exit 1; }

no_build=0
for arg in "$@"; do
  case $arg in
    --no-build) no_build=1 ;;
    *) echo "usage: scripts/release.sh [--no-build]" >&2; exit 2 ;;
  esac
done

# Windows system DLLs the product may import (every Windows has them); everything else is
# linked statically.
allowed_dlls=(kernel32.dll user32.dll gdi32.dll comctl32.dll shell32.dll ole32.dll advapi32.dll msvcrt.dll)

version_field() {
  sed -n "s/^#define $1 \(.*\)$/\1/p" "$top/resources/version.h" | tr -d '"[:space:]'
}
version=$(version_field TOVRA_VERSION_TEXT)
numbers="$(version_field TOVRA_VERSION_MAJOR).$(version_field TOVRA_VERSION_MINOR).$(version_field TOVRA_VERSION_PATCH)"
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "no version in resources/version.h"
[ "$version" = "$numbers" ] || fail "TOVRA_VERSION_TEXT $version does not match the numbers $numbers"

if [ "$no_build" -eq 0 ]; then
  "$top/scripts/install-deps.sh"
fi
if ! command -v zip >/dev/null; then
  if [ "$(id -u)" -ne 0 ]; then fail "install as root: zip"; fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends zip >/dev/null
fi

exe=$build/i686/tovra.exe
if [ "$no_build" -eq 0 ]; then
  # An existing build keeps its own settings (with or without tests); a fresh one builds the product alone.
  if [ ! -f "$build/i686/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$build/i686" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" -DTOVRA_TESTS=OFF >/dev/null
  fi
  cmake --build "$build/i686" -j "$(nproc)" --target tovra
fi
[ -f "$exe" ] || fail "no 32-bit product at $exe (build it with scripts/build.sh)"

# objdump speaks the locale's language; its English is what is read here.
header=$(LC_ALL=C i686-w64-mingw32-objdump -p "$exe")
grep -q 'file format pei-i386' <<<"$header" || fail "$exe is not a 32-bit Windows program"
mapfile -t imports < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$header" | tr '[:upper:]' '[:lower:]' | sort -u)
[ ${#imports[@]} -gt 0 ] || fail "no imports found in $exe"
for dll in "${imports[@]}"; do
  allowed=0
  for system in "${allowed_dlls[@]}"; do [ "$dll" = "$system" ] && allowed=1; done
  [ "$allowed" -eq 1 ] || fail "tovra.exe imports $dll, which is not among the Windows system DLLs allowed: ${allowed_dlls[*]}"
done

name=tovra-$version
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$name"

# Notepad on a Japanese Windows reads Shift-JIS with CR LF. The source must be plain UTF-8 with
# LF line ends, and must come back unchanged from Shift-JIS: a character the code page cannot
# hold, or holds only as a look-alike, fails the release instead of reaching the user garbled.
windows_text() {
  local source=$1 target=$2 encoding=$3
  ! grep -q $'\r' "$source" || fail "$source has CR line ends; keep it LF"
  [ -z "$(tail -c1 "$source")" ] || fail "$source does not end with a line end"
  if [ "$encoding" = CP932 ]; then
    iconv -f UTF-8 -t CP932 "$source" >"$stage/converted" || fail "$source does not convert to Shift-JIS"
    iconv -f CP932 -t UTF-8 "$stage/converted" | cmp -s - "$source" || fail "$source does not convert to Shift-JIS exactly"
  else
    LC_ALL=C grep -q $'[\x80-\xff]' "$source" && fail "$source is to be ASCII only"
    cp "$source" "$stage/converted"
  fi
  sed 's/$/\r/' "$stage/converted" >"$target"
  rm "$stage/converted"
}
windows_text "$top/resources/readme.txt" "$stage/$name/readme.txt" CP932
windows_text "$top/LICENSE" "$stage/$name/LICENSE.txt" ASCII
# Fixed times (the last commit's) and no Unix extras, so the same sources give the same zip.
stamp=$(git -C "$top" log -1 --format=%ct 2>/dev/null || date +%s)
cp "$exe" "$stage/$name/tovra.exe"
# The build keeps its symbols for debugging; the user gets the program without them. Strip
# stamps the program's header with SOURCE_DATE_EPOCH instead of the time of day.
SOURCE_DATE_EPOCH=$stamp i686-w64-mingw32-strip "$stage/$name/tovra.exe"
touch -d "@$stamp" "$stage/$name" "$stage/$name"/*
mkdir -p "$dist"
rm -f "$dist/$name.zip" "$dist/$name.zip.sha256"
(cd "$stage" && TZ=UTC zip -q -X -9 "$stage/$name.zip" "$name/" "$name/tovra.exe" "$name/readme.txt" "$name/LICENSE.txt")
mv "$stage/$name.zip" "$dist/$name.zip"
(cd "$dist" && sha256sum "$name.zip" >"$name.zip.sha256")

echo "$dist/$name.zip"
(cd "$stage/$name" && for f in tovra.exe readme.txt LICENSE.txt; do printf '  %-12s %9d bytes\n' "$f" "$(stat -c %s "$f")"; done)
echo "  imports: ${imports[*]}"
cat "$dist/$name.zip.sha256"
