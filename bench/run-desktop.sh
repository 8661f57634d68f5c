#!/usr/bin/env bash
# Runs a benchmark as on a desktop with a screen reader: a real X display
# (Xvfb), a session bus and the accessibility bus, Qt's bridge to it on.
# Needs Debian's xvfb and at-spi2-core. Usage: bench/run-desktop.sh PROGRAM [ARGS]
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 PROGRAM [ARGS]" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "$0: Xvfb is missing (apt-get install xvfb)" >&2; exit 1; }
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || { echo "$0: $launcher is missing (apt-get install at-spi2-core)" >&2; exit 1; }

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

export DISPLAY=$display QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
exec dbus-run-session -- bash -c '"$0" --launch-immediately & sleep 0.5; "${@}"' "$launcher" "$@"
