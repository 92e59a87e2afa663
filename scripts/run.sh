#!/usr/bin/env bash
# The run command: installs what is missing, builds the viewer, unpacks OpenArena's levels and starts
# the viewer in the data folder (it finds textures under its current directory) with one level.
#   scripts/run.sh [level]     e.g. scripts/run.sh maps/oa_thor.bsp (default maps/oasago2.bsp)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/deps.sh" run
bash "$root/scripts/build.sh" release
data=$(bash "$root/scripts/levels.sh")
[[ $# -gt 0 ]] || set -- maps/oasago2.bsp
cd "$data"
exec "$root/build/release/bspview" "$@"
