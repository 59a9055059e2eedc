#!/usr/bin/env bash
# bench/run.sh: builds Tovra, builds (or reuses) the benchmark trees and prints how close
# Tovra's passes come to what the platform itself can do, as a table with its goals.
# Measures the 32-bit product where the machine runs 32-bit code (scripts/runs32.sh decides);
# elsewhere its x86_64 twin, and the 32-bit memory figure is then computed from the twin's.
# TOVRA_BUILD names the build folder (default: build); TOVRA_BENCH_SIZES the tree sizes
# (default: 10000 100000 1000000); TOVRA_BENCH_REPS the repetitions of each figure (default 5);
# TOVRA_BENCH_MILLIONS the size of the tree of millions (default 5000000; 0 leaves it out).
source "$(dirname "$0")/../scripts/common.sh"
sizes=${TOVRA_BENCH_SIZES:-10000 100000 1000000}
reps=${TOVRA_BENCH_REPS:-5}
data=$top/bench/data
pick_runnable_build
echo "Benchmarking $target_label."
# Only what the benchmark runs: the benchmark program of that build and the code it links.
cmake -S "$top" -B "$build/$target" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-$target.cmake" -DTOVRA_TESTS=ON >/dev/null
cmake --build "$build/$target" -j "$(nproc)" --target tovra_bench

# The trees live on the real ext4 volume of the checkout and are kept between runs.
mkdir -p "$data"
for n in $(printf '%s\n' $sizes 20000 100000 | sort -un); do
  python3 "$top/bench/maketree.py" "$data/tree-$n" "$n"
done
# Recording names (about 40 characters, Japanese) for the memory of a candidate, and a tree
# of millions, which the 32-bit product must list, sort and pass.
python3 "$top/bench/maketree.py" --names recording "$data/names-100000" 100000
millions=${TOVRA_BENCH_MILLIONS:-5000000}
[ "$millions" != 0 ] && python3 "$top/bench/maketree.py" "$data/tree-$millions" "$millions"

# Record sizes of both builds, read from the assembly the two compilers make of a probe: the
# 32-bit memory figure is computed from them where it cannot be measured.
probe() {
  printf '#include "fs/store.h"\nextern const int EntryProbe = sizeof(FileEntry);\nextern const int NodeProbe = sizeof(FolderNode);\n' |
    "$1" -x c++ -std=c++17 -I"$top" -S -o - - |
    awk '/^_?(Entry|Node)Probe:/ {getline; printf "%s ", $2} END {print ""}'
}
read -r entry32 node32 < <(probe i686-w64-mingw32-g++-posix)
read -r entry64 node64 < <(probe x86_64-w64-mingw32-g++-posix)

source "$top/scripts/wine-env.sh"
trap wine_env_stop EXIT
wine_env_start "$build"
TOVRA_VOLUME_MB=${TOVRA_VOLUME_MB:-256} wine_volumes_start "$build"
ln -sfn "$data" "$WINEPREFIX/dosdevices/b:"

exe=$build/$target/bench/tovra_bench.exe
results=$build/bench-results.txt
: >"$results"
bench() {
  "$loader" "$exe" "$@" </dev/null 2>&1 | tr -d '\r' | tee -a "$results" | grep -v '^RESULT\|^RECORD' || true
}

for n in $sizes; do
  bench scan "B:\\tree-$n\\" "$n" "$reps"
  bench stages "B:\\tree-$n\\" "$n" 3
done

# Deletion consumes its tree: a fresh one of 10,000 files on the tmpfs volume T: each time,
# none larger than 16 MiB, so that a minimum within the settings' range (at most 1,048,576 MB)
# lies beyond every file and the pass deletes them all.
for _ in $(seq "$reps"); do
  for mode in floor pass pass-nolog listed; do
    python3 "$top/bench/maketree.py" --fresh --largest 16777216 "$TOVRA_VOLUME_DIR/del" 10000 >/dev/null
    bench delete 'T:\del\' 10000 "$mode"
  done
done

# The largest report as well: it opens, fills and closes with the program still running.
for _ in $(seq "$reps"); do
  bench report 'B:\tree-20000\' 20000
  bench report 'B:\tree-100000\' 100000
done

bench onepass 'B:\names-100000\' 100000 names
[ "$millions" != 0 ] && bench onepass "B:\\tree-$millions\\" "$millions" millions

python3 "$top/bench/summarize.py" "$results" "$entry32" "$node32" "$entry64" "$node64"
for n in $(printf '%s\n' $sizes 20000 100000 | sort -un); do
  echo "tree-$n: $(sed -n 2p "$data/tree-$n.stamp")"
done
echo "names-100000: $(sed -n 2p "$data/names-100000.stamp")"
