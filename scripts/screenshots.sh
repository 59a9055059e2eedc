#!/usr/bin/env bash
# scripts/screenshots.sh: builds Tovra, starts it on an X display of its own and takes the
# pictures a user sees: the tray icon with its tooltip, the open tray menu, the settings
# dialog, the test report and the About box, then, in a second run over a folder of .ts
# recordings that the default extension list does not match, the warning image and the
# warning balloon, as PNG files in build/screenshots/.
# The tray menu is opened with the mouse and its items are chosen with the keyboard; the
# dialogs are stepped with tests/support/shotdriver.exe of the same build. Pictures the 32-bit
# product where the machine runs 32-bit code (scripts/runs32.sh decides), its x86_64 twin
# elsewhere, and says which.
source "$(dirname "$0")/common.sh"
"$top/scripts/build.sh"
pick_runnable_build
echo "Pictures of $target_label."

# A prefix, display and volume of their own, so no test state shows in the pictures.
env=$build/screenshots-env
source "$top/scripts/wine-env.sh"
trap wine_env_stop EXIT
TOVRA_OWN_DISPLAY=1 wine_env_start "$env"
wine_volumes_start "$env"
# Without a window manager Wine leaves the captions to nobody: it is told to draw them.
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Decorated"="N"\r\n' >"$WINEPREFIX/decorated.reg"
"$WINE64" regedit "$WINEPREFIX/decorated.reg" </dev/null >/dev/null 2>&1 || true

shots=$build/screenshots
app=$env/app
rm -rf "$shots" "$app" "$TOVRA_VOLUME_DIR/watch" "$TOVRA_VOLUME_DIR/tsonly"
mkdir -p "$shots" "$app" "$TOVRA_VOLUME_DIR/watch/empty" "$TOVRA_VOLUME_DIR/tsonly"
cp "$build/$target/tovra.exe" "$app/"
for i in 1 2 3; do
  truncate -s "${i}M" "$TOVRA_VOLUME_DIR/watch/録画$i.mpg"
  touch -d "2026-12-0$i 21:00" "$TOVRA_VOLUME_DIR/watch/録画$i.mpg"
done
# A recording's reception report and programme text go with it; a folder of recordings to keep.
truncate -s 4K "$TOVRA_VOLUME_DIR/watch/録画1.mpg.err" "$TOVRA_VOLUME_DIR/watch/録画1.program.txt"
mkdir -p "$TOVRA_VOLUME_DIR/watch/保存"
truncate -s 1M "$TOVRA_VOLUME_DIR/watch/保存/録画0.mpg"
touch -d "2026-11-30 21:00" "$TOVRA_VOLUME_DIR/watch/保存/録画0.mpg"
# The INI is Shift-JIS, as the program writes it; watching starts paused. The limits of age and
# size are set, so the report shows them and the reason a file would go for.
printf '[Folder]\r\nStop=1\r\nTargetFolder=T:\\watch\\\r\nFreeSpaceSize=10\r\nFindSubFolder=1\r\nDelSubFolder=1\r\nCompanionExt=err,program.txt\r\nKeepPattern=保存,*【保存】*\r\nMaxAgeDays=30\r\nMaxFolderSize=3\r\n' |
  iconv -f UTF-8 -t CP932 >"$app/tovra.ini"

driver() {
  "$loader" "$build/$target/tests/shotdriver.exe" "$@" </dev/null >/dev/null 2>&1 || echo "no dialog for: $*" >&2
}
shot() { sleep 1; import -window root "$shots/$1.png"; echo "$shots/$1.png"; }
# Wine's notification area is a small window at the top left; the icon is its first.
tray_click() { xdotool mousemove 13 32 click "$1"; sleep 1; }

(cd "$app" && "$loader" tovra.exe </dev/null >/dev/null 2>&1 &)
for _ in $(seq 100); do grep -q "Log Start" "$app/tovra.exe.log" 2>/dev/null && break; sleep 0.1; done
sleep 2
xdotool mousemove 13 32
sleep 2
import -window root -crop 200x80+0+0 "$shots/tray.png"; echo "$shots/tray.png"

tray_click 3
shot menu
xdotool key s
driver wait "設定"
shot settings
driver push "設定" 10110
driver wait "テスト結果"
shot report
driver push "テスト結果" 1
driver push "設定" 2
sleep 3

tray_click 3
xdotool key a
driver wait "バージョン情報"
shot about
driver push "バージョン情報" 1
sleep 1
driver close
sleep 2

# The warning: watching a folder of .ts recordings with the default list, below the minimum.
for _ in $(seq 50); do grep -q "Log End" "$app/tovra.exe.log" 2>/dev/null && break; sleep 0.2; done
for i in 1 2; do truncate -s "${i}M" "$TOVRA_VOLUME_DIR/tsonly/番組$i.ts"; done
printf '[Folder]\r\nStop=0\r\nTargetFolder=T:\\tsonly\\\r\nFreeSpaceSize=100\r\n' >"$app/tovra.ini"
rm -f "$app/tovra.exe.log"
xdotool mousemove 600 400
(cd "$app" && "$loader" tovra.exe </dev/null >/dev/null 2>&1 &)
for _ in $(seq 100); do grep -q "Log Start" "$app/tovra.exe.log" 2>/dev/null && break; sleep 0.1; done
sleep 1
import -window root -crop 200x80+0+0 "$shots/tray-warning.png"; echo "$shots/tray-warning.png"
# Wine's notification area shows the balloon a few seconds after it was sent, for ten seconds.
sleep 4
import -window root -crop 520x200+0+0 "$shots/balloon.png"; echo "$shots/balloon.png"
driver close
sleep 2
