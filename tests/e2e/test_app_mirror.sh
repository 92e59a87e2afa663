#!/usr/bin/env bash
# The controls keep their meaning on the screen whether the picture is mirrored (the default) or
# shown as the game shows it (--unmirrored): D slides the scene to the left, A to the right, and a
# right-button drag to the right turns the view to the right, sliding the scene to the left.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/app_steps.sh"
e2e_init "$@"
app_need_levels
e2e_start_display

scene=("${APP_SCENE[@]}")
# How far the scene moved to the right between two shots (negative: to the left).
moved() { python3 "$E2E_LIB_DIR/image.py" shift "$1" "$2" 120 "${scene[@]}"; }
slid_left() { test "$(moved "$1" "$2")" -le -8; }
slid_right() { test "$(moved "$1" "$2")" -ge 8; }

start_viewer() {
  e2e_start "$APP_DATA" "$@" maps/oasago2.bsp
  e2e_wait_window || e2e_fail "no window ($*)"
  e2e_update_geometry
  e2e_focus
  app_wait_frames || e2e_fail "no frames ($*)"
  sleep 0.5
}

for mode in default --unmirrored; do
  if [[ "$mode" == default ]]; then start_viewer; else start_viewer "$mode"; fi
  before=$(app_shot "$mode-start")
  e2e_key d d d d
  sleep 0.4
  right=$(app_shot "$mode-d")
  e2e_expect "$mode: D slides the scene to the left ($(moved "$before" "$right"))" slid_left "$before" "$right"
  e2e_key a a a a a a a a
  sleep 0.4
  left=$(app_shot "$mode-a")
  e2e_expect "$mode: A slides it to the right ($(moved "$right" "$left"))" slid_right "$right" "$left"
  e2e_key d d d d
  sleep 0.4
  back=$(app_shot "$mode-back")
  app_drag 400 300 420 300 4
  sleep 0.4
  turned=$(app_shot "$mode-drag")
  e2e_expect "$mode: a drag to the right slides the scene to the left ($(moved "$back" "$turned"))" \
    slid_left "$back" "$turned"
  if [[ "$mode" == default ]]; then default_start=$before; else unmirrored_start=$before; fi
  if [[ "$mode" == --unmirrored ]]; then
    # A level opened through the File menu is shown the same way, from the opening pose again.
    app_open "$APP_DATA/maps/oasago2.bsp" || e2e_fail "File > Open failed"
    reopened=$(app_shot "$mode-reopened")
    e2e_expect "$mode: the level opened from the File menu is unmirrored too" \
      test "$(app_diff "$before" "$reopened" "${scene[@]}")" -lt 150
  fi
  e2e_key Escape
  e2e_wait_exit 10
  e2e_expect_eq "$mode: Escape ends the process with code 0" 0 "$E2E_STATUS"
done

# The same opening pose, mirrored: the two starting pictures are each other's mirror image.
# Whether column x mirrors to width - 1 - x or to width - x depends on the device's pixel centres.
flipped="$E2E_WORK/flipped.png"
rolled="$E2E_WORK/flipped-rolled.png"
convert "$unmirrored_start" -flop "$flipped"
convert "$flipped" -roll +1+0 "$rolled"
mirrored_diff() {
  local a b
  a=$(app_diff "$default_start" "$flipped" "${scene[@]}")
  b=$(app_diff "$default_start" "$rolled" 1 112 799 488)
  echo $((a < b ? a : b))
}
e2e_expect "the --unmirrored picture is the default one mirrored left to right ($(mirrored_diff) pixels differ)" \
  test "$(mirrored_diff)" -lt 4000
e2e_finish
