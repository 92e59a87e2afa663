#!/usr/bin/env bash
# The run command: installs what is missing, builds the viewer, unpacks OpenArena's levels and starts
# the viewer in that folder (so File > Open finds the levels on disk) with one level, as the game shows
# it (--game), its data the game's installed archives.
#   scripts/run.sh [level]     e.g. scripts/run.sh maps/oa_thor.bsp (default maps/oasago2.bsp)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/deps.sh" run
bash "$root/scripts/build.sh" release
data=$(bash "$root/scripts/levels.sh")
[[ $# -gt 0 ]] || set -- maps/oasago2.bsp
paks=${BSPVIEW_PAKS:-/usr/share/games/openarena/baseoa}
cd "$data"
exec "$root/build/release/bspview" --game --textures "$paks" "$@"
