#!/usr/bin/env bash
# tests/support/unpack-release.sh BUILD WORK FOLDER: set-up of test_release. Makes the release
# zip from the 32-bit product already built in BUILD/i686 (scripts/release.sh --no-build, into
# WORK/dist), checks its SHA-256 file, and unpacks it into WORK/FOLDER, emptied first, as a user
# would unpack it anywhere.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$1 work=$2 folder=$3
rm -rf "${work:?}/dist"
TOVRA_BUILD=$build TOVRA_DIST=$work/dist "$top/scripts/release.sh" --no-build
zip=$(ls "$work"/dist/tovra-*.zip)
(cd "$work/dist" && sha256sum -c --quiet "$(basename "$zip").sha256")
rm -rf "${work:?}/$folder"
mkdir -p "$work/$folder"
python3 -m zipfile -e "$zip" "$work/$folder"
echo "unpacked into $work/$folder"
