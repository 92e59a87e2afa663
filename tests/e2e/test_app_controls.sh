#!/usr/bin/env bash
# Keys and mouse look on a real level: W/S, A/D and R/F move the position of overlay line 2 by equal
# steps per key message, holding W keeps moving, Space toggles wireframe and back, a right-button
# drag turns the view without moving, a drag that leaves the window turns by its true (signed)
# movement and ends where the button comes up; Exit and closing the window end with code 0.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/app_steps.sh"
e2e_init "$@"
app_need_levels
e2e_start_display

scene=("${APP_SCENE[@]}")
line2=("${APP_LINE2[@]}")
# Everything but the frame-rate line.
steady=(0 30 800 570)

e2e_start "$APP_DATA" maps/oasago2.bsp
e2e_wait_window || e2e_fail "no window"
# Away from the screen's corner, so the pointer can leave the window on every side.
timeout 5 xdotool windowmove --sync "$E2E_WID" 300 200 2> /dev/null || xdotool windowmove "$E2E_WID" 300 200
sleep 0.5
e2e_update_geometry
e2e_focus
start=$(app_settled_shot "start")

same() { test "$(app_diff "$1" "$2" "${@:3}")" -lt "${APP_SAME:-150}"; }
differs() { test "$(app_diff "$1" "$2" "${@:3}")" -gt "${APP_DIFFERS:-300}"; }
# Overlay line 2, the text alone (the scene behind it changes as the camera moves).
same_position() { test "$(app_text_diff "$1" "$2" "${line2[@]}")" -lt 30; }
moved_position() { test "$(app_text_diff "$1" "$2" "${line2[@]}")" -gt 40; }

# Counts chosen so that the coordinate changes length on the way (50 -> 5, 60 -> 5, 60 -> 105):
# overlay line 2 then differs by far more than a digit's pixels.
for step in "w s 9" "d a 11" "r f 9"; do
  read -r there back count <<< "$step"
  keys() { local i; for ((i = 0; i < count; i++)); do echo "$1"; done; }
  e2e_key $(keys "$there")
  moved=$(app_settled_shot "key-$there")
  e2e_expect "$there x$count changes overlay line 2" moved_position "$start" "$moved"
  e2e_expect "$there x$count changes the picture" differs "$start" "$moved" "${scene[@]}"
  e2e_key $(keys "$back")
  returned=$(app_settled_shot "key-$back")
  e2e_expect "$back x$count brings line 2 back exactly: equal steps per key message" \
    same_position "$start" "$returned"
  e2e_expect "$back x$count brings the picture back" same "$start" "$returned" "${steady[@]}"
done

# Q/E roll by equal steps the other way round.
e2e_key q q q
rolled=$(app_settled_shot "roll-q")
e2e_expect "q rolls the view" differs "$start" "$rolled" "${scene[@]}"
e2e_expect "rolling keeps the position" same_position "$start" "$rolled"
e2e_key e e e
e2e_expect "e rolls it back" same "$start" "$(app_settled_shot "roll-e")" "${steady[@]}"

# Held W: auto-repeated key messages keep moving.
e2e_keydown w
sleep 0.9
first=$(app_shot "w-held-1")
sleep 0.6
second=$(app_shot "w-held-2")
e2e_keyup w
sleep 0.3
e2e_expect "holding W moves on (line 2 changes while held)" moved_position "$first" "$second"
e2e_expect "and had moved from the start" moved_position "$start" "$first"
e2e_key Escape
e2e_wait_exit 10
e2e_expect_eq "Escape ends the process with code 0" 0 "$E2E_STATUS"

# Fresh start for the fill mode and the mouse.
e2e_start "$APP_DATA" maps/oasago2.bsp
e2e_wait_window || e2e_fail "no window (second start)"
timeout 5 xdotool windowmove --sync "$E2E_WID" 300 200 2> /dev/null || xdotool windowmove "$E2E_WID" 300 200
sleep 0.5
e2e_update_geometry
e2e_focus
solid=$(app_settled_shot "solid")
e2e_key space
sleep 0.5
wire=$(app_settled_shot "wireframe")
solid_blue=$(app_blue "$solid" "${scene[@]}")
wire_blue=$(app_blue "$wire" "${scene[@]}")
e2e_expect "Space shows wireframe: the blue clear shows between edges ($solid_blue -> $wire_blue)" \
  test "$wire_blue" -gt $((solid_blue + 50000))
e2e_key space
sleep 0.5
e2e_expect "Space again is solid" same "$solid" "$(app_settled_shot "solid-again")" "${steady[@]}"

# A horizontal drag turns about the up axis only; the same drag back returns the view.
app_drag 300 300 420 300
turned=$(app_settled_shot "drag-right")
e2e_expect "a right-button drag turns the view" differs "$solid" "$turned" "${scene[@]}"
e2e_expect "a drag does not move the camera" same_position "$solid" "$turned"
app_drag 420 300 300 300
sleep 0.4
e2e_expect "the drag back returns the view" same "$solid" "$(app_settled_shot "drag-back")" "${steady[@]}"

# Out of the window to the left, released there (client x below 0), then back the same distance.
app_drag 120 300 -80 300 8
outside=$(app_settled_shot "released-outside")
e2e_expect "a drag released outside turned the view" differs "$solid" "$outside" "${scene[@]}"
# The drag ended with the release: plain movement over the window turns nothing.
app_move 600 200
sleep 0.2
app_move 200 500
sleep 0.4
e2e_expect "after a release outside, pointer movement turns nothing" \
  same "$outside" "$(app_settled_shot "moved-after-release")" "${steady[@]}"
app_drag 100 300 300 300 8
sleep 0.4
e2e_expect "the negative positions counted as small steps: the view is back" \
  same "$solid" "$(app_settled_shot "drag-outside-back")" "${steady[@]}"

# Above the window too (client y below 0, the menu bar and beyond), and back.
app_drag 400 150 400 -60 8
sleep 0.2
app_drag 400 100 400 310 8
sleep 0.4
e2e_expect "a drag above the window and back returns the view" \
  same "$solid" "$(app_settled_shot "drag-above-back")" "${steady[@]}"

# Exit from the menu.
e2e_focus
e2e_key alt+f
sleep 0.3
e2e_key x
e2e_wait_exit 10
e2e_expect_eq "File > Exit ends the process with code 0" 0 "$E2E_STATUS"

# Closing the window.
e2e_start "$APP_DATA" maps/oasago2.bsp
e2e_wait_window || e2e_fail "no window (third start)"
sleep 1
e2e_close_window
e2e_wait_exit 10
e2e_expect_eq "closing the window with a level loaded ends the process with code 0" 0 "$E2E_STATUS"
e2e_finish
