#!/usr/bin/env bash
# Makes dist/screenshots/windows-window.png: Tunvale.exe under Wine, in a
# virtual desktop on an X server of its own (Xvfb), with examples/melody.RTN
# open and a refused note typed into row 3, cropped to the window. Needs
# `make windows` first, and root or sudo: Wine runs in the sandbox of
# .ci/wine-sandbox, where the machine's serial ports are /dev/null (the
# window opens no port here, but a fresh prefix maps COM1 to /dev/ttyS0).
# Packages: wine64 wine xvfb imagemagick.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=../../.ci/wine-sandbox
. .ci/wine-sandbox
wine_namespace "$0" "$@"

work=$(mktemp -d /tmp/tunvale-screenshot.XXXXXX)
finish() {
  wine_sandbox_end
  rm -rf "$work"
}
trap finish EXIT
wine_sandbox "$work"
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
