#!/usr/bin/env bash
# Runs a Windows benchmark under Wine as .ci/windows runs the programs, in
# the sandbox of .ci/wine-sandbox: the machine's serial ports are /dev/null,
# the prefix is fresh and its COM names lead nowhere, the X server is its
# own. Build the programs with make windows first.
# Usage: bench/run-wine.sh PROGRAM.exe [ARGS]
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 PROGRAM.exe [ARGS]" >&2; exit 2; }
# shellcheck source=../.ci/wine-sandbox
. "$(dirname "$0")/../.ci/wine-sandbox"
wine_namespace "$0" "$@"

work=$(mktemp -d /tmp/tunvale-bench-wine.XXXXXX)
finish() {
  status=$?
  wine_sandbox_end
  rm -rf "$work"
  exit "$status"
}
trap finish EXIT
wine_sandbox "$work"

# A figure over its target ends with 2 and has said so; anything else that
# fails shows the end of Wine's log.
status=0
wine "$@" 2>>"$work/wine.log" | tr -d "\r" || status=$?
if [ "$status" != 0 ] && [ "$status" != 2 ]; then
  grep -v "^[0-9a-f]*:\(err\|fixme\|warn\)" "$work/wine.log" | tail -n 5 >&2
fi
exit "$status"
