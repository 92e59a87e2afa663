#!/usr/bin/env bash
# Runs a command on a private Xvfb of its own, so tests that run at the same time never share a
# display (keyboard focus and XTEST input are per display), and ctest needs no display of its own.
#   tests/with_display.sh COMMAND [ARGS...]
set -uo pipefail

work=$(mktemp -d "${TMPDIR:-/tmp}/bspview-display.XXXXXX")
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
server=$!
cleanup() {
  kill -TERM "$server" 2> /dev/null
  wait "$server" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT

for ((i = 0; i < 100; i++)); do
  grep -q '^[0-9]' "$work/display" && break
  if ! kill -0 "$server" 2> /dev/null; then
    cat "$work/xvfb.log" >&2
    echo "with_display: Xvfb did not start" >&2
    exit 1
  fi
  sleep 0.1
done
number=$(head -n1 "$work/display")
if [[ -z "$number" ]]; then
  echo "with_display: Xvfb gave no display number" >&2
  exit 1
fi
export DISPLAY=":$number"
"$@"
