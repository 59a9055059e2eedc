#!/usr/bin/env bash
# bench/logbytes.sh BUILD OUT: writes into the folder OUT what the passes of the build folder
# BUILD (build/i686, say) write, timestamps taken off, so that two builds' bytes can be compared
# with `diff -r OUT1 OUT2`: a change that must not change what the program writes shows none.
#   tree.txt           a fresh benchmark tree of 10,000 files on the small volume T: the report
#                      of a test pass, then the log of a real pass that keeps the minimum and of
#                      one that deletes every candidate
#   test_<name>.txt    every log line and report line that the passes of that test program
#                      wrote (test_exactnames' hostile trees, and the other pass tests)
# Runs the product where the machine runs 32-bit code, else the x86_64 twin (give its BUILD).
# Each program runs alone from one fixed folder on a volume of its own, whose free space is
# made the same whatever the program's size: the paths and figures a test shows of its own
# folder are then the same for every build. TOVRA_LOGBYTES_TESTS names the test programs.
source "$(dirname "$0")/../scripts/common.sh"
[ $# -eq 2 ] || { echo "usage: bench/logbytes.sh BUILD OUT" >&2; exit 2; }
from=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
tests=${TOVRA_LOGBYTES_TESTS:-test_exactnames test_pass test_freed test_emptyfolders test_widenames}
pick_runnable_build
case $from in */x86_64) loader=/usr/lib/wine/wine64 ;; esac
env=$build/logbytes
source "$top/scripts/wine-env.sh"
wine_env_start "$env"
wine_volumes_start "$env"
home=$env/home
raw=$env/raw
mkdir -p "$home" "$raw"
mountpoint -q "$home" || mount -t tmpfs -o size=64m tmpfs "$home"
trap 'wine_env_stop; umount "$home" || umount -l "$home" || true' EXIT
run=$home/run
# The program alone, a file beside it, and a pad that makes the volume's use 32 MB.
place() {
  find "$home" -mindepth 1 -delete
  mkdir "$run"
  cp "$1" "$run/"
  printf '0123456789' >"$run/neighbour.dat"
  fallocate -l $((32 * 1048576 - $(df --output=used -B1 "$home" | tail -1))) "$home/pad"
}

windows() { echo "Z:$1" | tr '/' '\\'; }
# Lines as the log or the report holds them: CR LF as LF, the 22-byte time prefix taken off.
strip() { LC_ALL=C tr -d '\r' <"$1" | LC_ALL=C sed -E 's#^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} : ##' >"$2"; }

find "$TOVRA_VOLUME_DIR" "$TOVRA_SMALL_VOLUME_DIR" -mindepth 1 -delete
python3 "$top/bench/maketree.py" --fresh "$TOVRA_VOLUME_DIR/tree" 10000 >/dev/null
place "$from/bench/tovra_bench.exe"
rm -f "$raw"/*.raw
(cd "$run" && "$loader" tovra_bench.exe record 'T:\tree\' 10000 "$(windows "$raw/tree.raw")" </dev/null)
strip "$raw/tree.raw" "$out/tree.txt"
for t in $tests; do
  find "$TOVRA_VOLUME_DIR" "$TOVRA_SMALL_VOLUME_DIR" -mindepth 1 -delete
  place "$from/tests/$t.exe"
  (cd "$run" && TOVRA_LOG_KEEP=$(windows "$raw/$t.raw") "$loader" "$t.exe" </dev/null | tail -1)
  strip "$raw/$t.raw" "$out/$t.txt"
done
wc -c "$out"/*.txt
