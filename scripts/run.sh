#!/usr/bin/env bash
# scripts/run.sh: builds Tovra and starts it under Wine, in ./run/ at the top of the checkout.
# The program lives in the notification area (top left of the X display); stop it with
# its menu's 終了 (Exit), or with: WINEPREFIX=$PWD/run/wineprefix /usr/lib/wine/wineserver64 -k
# Runs the 32-bit product where the machine runs 32-bit code (scripts/runs32.sh decides), its
# x86_64 twin elsewhere, and says which.
source "$(dirname "$0")/common.sh"
"$top/scripts/build.sh"

pick_runnable_build
echo "Running $target_label."
run=$top/run
mkdir -p "$run/watch"
cp "$build/$target/tovra.exe" "$run/tovra.exe"
source "$top/scripts/wine-env.sh"
trap wine_env_stop EXIT
had_display=${DISPLAY:-}
wine_env_start "$run"
[ -n "$had_display" ] || echo "No display: started Xvfb on $DISPLAY (screenshot: DISPLAY=$DISPLAY import -window root shot.png)"

# First run: watch ./run/watch (drive Z: is the Linux root). Watching starts paused.
if [ ! -f "$run/tovra.ini" ]; then
  watch_win="Z:$(echo "$run/watch/" | tr '/' '\\')"
  printf '[Folder]\r\nTargetFolder=%s\r\n' "$watch_win" >"$run/tovra.ini"
fi

echo "Tovra runs from $run: settings $run/tovra.ini, log $run/tovra.exe.log, watched folder $run/watch"
echo "Stop it from its tray menu (終了) or with: WINEPREFIX=$WINEPREFIX /usr/lib/wine/wineserver64 -k"
cd "$run"
"$loader" ./tovra.exe
