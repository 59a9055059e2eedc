#!/usr/bin/env bash
# scripts/build.sh: builds the 32-bit product (build/i686) and its 64-bit twin (build/x86_64)
# from the same sources. The twin always gets its tests, since wine64 runs it on any machine;
# the product gets them where the machine runs 32-bit code (scripts/runs32.sh), else the
# product's executable alone is built.
# TOVRA_BUILD names the build folder (default: build).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TOVRA_BUILD:-$top/build}
jobs=$(nproc)
source "$top/scripts/runs32.sh"
if runs_32bit_code; then
  cmake -S "$top" -B "$build/i686" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" -DTOVRA_TESTS=ON >/dev/null
  cmake --build "$build/i686" -j "$jobs"
else
  cmake -S "$top" -B "$build/i686" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" -DTOVRA_TESTS=OFF >/dev/null
  cmake --build "$build/i686" -j "$jobs" --target tovra
fi
cmake -S "$top" -B "$build/x86_64" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-x86_64.cmake" -DTOVRA_TESTS=ON >/dev/null
cmake --build "$build/x86_64" -j "$jobs"
