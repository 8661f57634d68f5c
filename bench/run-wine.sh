#!/usr/bin/env bash
# Runs a Windows benchmark under Wine as .ci/windows runs the programs: in a
# mount namespace of its own where every serial port of the machine
# (/dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*) is /dev/null, in a fresh prefix
# whose COM names lead to none of them, on an X server of its own (Xvfb).
# Needs wine, wine64 and xvfb; build the programs with make windows first.
# Usage: bench/run-wine.sh PROGRAM.exe [ARGS]
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 PROGRAM.exe [ARGS]" >&2; exit 2; }
if [ "${TUNVALE_WINE_NAMESPACE:-}" != 1 ]; then
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO="sudo --preserve-env=TUNVALE_WINE_NAMESPACE"
  export TUNVALE_WINE_NAMESPACE=1
  exec $SUDO unshare -m --propagation private "$0" "$@"
fi

shopt -s nullglob
null_id=$(stat -L -c %t:%T /dev/null)
ports=(/dev/ttyS* /dev/ttyUSB* /dev/ttyACM*)
for tty in "${ports[@]}"; do
  [ -c "$tty" ] && mount --bind /dev/null "$tty"
done
for tty in "${ports[@]}"; do
  if [ -c "$tty" ] && [ "$(stat -L -c %t:%T "$tty")" != "$null_id" ]; then
    echo "$0: $tty is still a real port in Wine's namespace; stopping" >&2
    exit 1
  fi
done

work=$(mktemp -d /tmp/tunvale-bench-wine.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
xvfb_pid=""
finish() {
  status=$?
  wineserver -k >/dev/null 2>&1 || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
  exit "$status"
}
trap finish EXIT

# The display first: Wine's desktop takes the one it starts with.
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$work/display" >"$work/wine.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
export DISPLAY=":$(cat "$work/display")"
wineboot -i >>"$work/wine.log" 2>&1
# Wine maps the machine's ports to COM names: none shall lead anywhere.
for link in "$WINEPREFIX"/dosdevices/com*; do
  rm -f "$link"
done
# A figure over its target ends with 2 and has said so; anything else that
# fails shows the end of Wine's log.
status=0
wine "$@" 2>>"$work/wine.log" | tr -d "\r" || status=$?
if [ "$status" != 0 ] && [ "$status" != 2 ]; then
  grep -v "^[0-9a-f]*:\(err\|fixme\|warn\)" "$work/wine.log" | tail -n 5 >&2
fi
exit "$status"
