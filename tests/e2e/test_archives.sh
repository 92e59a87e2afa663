#!/usr/bin/env bash
# The viewer started in a folder that holds only the installed game's .pk3 files, with --archives and
# --shaders: it opens the level from the archives and shows the frame bsprender draws from them.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

tool=${BSPVIEW_BINARY_DIR:-$(dirname "$E2E_PROGRAM")}/bsprender
paks=${BSPVIEW_PAKS:-/usr/share/games/openarena/baseoa}
level=maps/oasago2.bsp
tolerance=8
max_differing=480  # 0.1% of 800x600

[[ -x "$tool" ]] || e2e_fail "no bsprender at $tool"
[[ -f "$paks/pak6-patch088.pk3" && -f "$paks/pak4-textures.pk3" ]] || e2e_skip "OpenArena data is not installed"
folder="$E2E_ARTIFACTS/game"
mkdir -p "$folder"
ln -s "$paks/pak4-textures.pk3" "$paks/pak6-patch088.pk3" "$folder/"

rendered="$E2E_ARTIFACTS/bsprender.png"
stats=$(cd "$folder" && "$tool" --archives --shaders "$level" --overlay -o "$rendered") || e2e_fail "bsprender failed"
e2e_log "bsprender: $stats"

e2e_start_display
# The shader clock held at bsprender's 0, so animated surfaces match.
e2e_start "$folder" --archives --shaders --time 0 "$level"
if ! e2e_wait_window; then
  if ! e2e_running && e2e_wait_exit 1 && [[ $E2E_STATUS == 0 ]]; then
    e2e_skip "the viewer could not make its device here"
  fi
  e2e_fail "no window"
fi
sleep 2
e2e_running || e2e_fail "the viewer ended"
shown=$(e2e_screenshot viewer client) || e2e_fail "no screenshot"
e2e_expect "the viewer said nothing on stderr" test "$(grep -cv '^== ' "$E2E_ARTIFACTS/program.log")" -eq 0

# The frame-rate line differs: mask its band in both pictures.
mask=(-fill black -draw "rectangle 0,9 799,31")
convert "$shown" "${mask[@]}" "$E2E_ARTIFACTS/viewer-masked.png"
convert "$rendered" "${mask[@]}" "$E2E_ARTIFACTS/bsprender-masked.png"
differing=$(e2e_diff "$E2E_ARTIFACTS/viewer-masked.png" "$E2E_ARTIFACTS/bsprender-masked.png" "$tolerance") \
  || e2e_fail "could not compare the pictures"
e2e_log "pixels differing by more than $tolerance: $differing (allowed $max_differing)"
e2e_expect "the viewer shows the level from the archives as bsprender draws it" test "$differing" -le "$max_differing"
blue=$(e2e_count_color "$rendered" 0 0 255 0)
e2e_expect "the frame shows the level ($blue clear pixels)" test "$blue" -lt 48000
e2e_finish
