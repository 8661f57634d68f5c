#!/usr/bin/env bash
# Makes dist/screenshots/windows-window.png: Tunvale.exe under Wine, in a
# virtual desktop on an X server of its own (Xvfb), with examples/melody.RTN
# open and a refused note typed into row 3, cropped to the window. Needs
# `make windows` first, and root or sudo: Wine runs in a mount namespace in
# which the machine's serial ports are /dev/null, as in .ci/windows (the
# window opens no port here, but a fresh prefix maps COM1 to /dev/ttyS0).
# Packages: wine64 wine xvfb imagemagick.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ "${1:-}" != --in-namespace ]; then
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO=sudo
  exec $SUDO unshare -m --propagation private "$0" --in-namespace
fi
for tty in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM*; do
  [ -c "$tty" ] && mount --bind /dev/null "$tty"
done

work=$(mktemp -d /tmp/tunvale-screenshot.XXXXXX)
xvfb_pid=""
finish() {
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap finish EXIT
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
export DISPLAY=":$(cat "$work/display")"
wineboot -i >/dev/null 2>&1
for link in "$WINEPREFIX"/dosdevices/com*; do
  rm -f "$link"
done
winpath() { local p; p=$(readlink -f "$1"); echo "Z:${p//\//\\}"; }

# A virtual desktop, so that Wine draws the window's frame.
wine explorer /desktop=Tunvale,720x640 >/dev/null 2>&1 &
sleep 2
wine explorer /desktop=Tunvale,720x640 build-windows/bin/win32_window.exe "$(winpath build-windows/bin/Tunvale.exe)" \
  show "$(winpath examples/melody.RTN)" 6 >"$work/show.out" 2>/dev/null &
for _ in $(seq 100); do
  grep -q '^frame' "$work/show.out" 2>/dev/null && break
  sleep 0.1
done
sleep 1
read -r _ left top right bottom < <(tr -d '\r' <"$work/show.out" | grep '^frame')
import -window root "$work/root.png"
convert "$work/root.png" -crop "$((right - left))x$((bottom - top))+$left+$top" +repage \
  dist/screenshots/windows-window.png
echo "dist/screenshots/windows-window.png: $((right - left)) x $((bottom - top))"
