#!/usr/bin/env bash
# Opening levels through the File menu and the real file dialog: the textured level appears in the
# opening pose, a second level replaces the first, a level chosen from another folder still finds its
# textures under the start-up directory, and a cancelled dialog changes nothing.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/app_steps.sh"
e2e_init "$@"
app_need_levels
e2e_start_display

scene=("${APP_SCENE[@]}")
line2=("${APP_LINE2[@]}")

# References started with the level on the command line, which opens it as Open does.
e2e_start "$APP_DATA" maps/oasago2.bsp
e2e_wait_window || e2e_fail "no window with a start-up level"
sleep 1.5
reference=$(app_shot "oasago2-start-up")
e2e_expect "the start-up level covers the picture (blue: $(app_blue "$reference" "${scene[@]}"))" \
  test "$(app_blue "$reference" "${scene[@]}")" -lt 20000
e2e_key Escape
e2e_wait_exit 10

# Without its textures (started elsewhere) the same level looks different: the textures come from
# the start-up directory.
untextured_dir="$E2E_WORK/empty"
mkdir -p "$untextured_dir"
e2e_start "$untextured_dir" "$APP_DATA/maps/oasago2.bsp"
e2e_wait_window || e2e_fail "no window started in an empty folder"
sleep 1.5
untextured=$(app_shot "oasago2-without-textures")
e2e_expect "the level without textures differs from the textured one" \
  test "$(app_diff "$reference" "$untextured" "${scene[@]}")" -gt 40000
e2e_key Escape
e2e_wait_exit 10

# The program started without a level: the blue clear and the overlay.
e2e_start "$APP_DATA"
e2e_wait_window || e2e_fail "no window"
sleep 0.5
empty=$(app_shot "no-level")
e2e_expect "without a level the picture is the blue clear" \
  test "$(app_blue "$empty" "${scene[@]}")" -gt 380000

e2e_expect "Alt+F, Open, typing the path and Return opens the level" app_open "$APP_DATA/maps/oasago2.bsp"
opened=$(app_shot "oasago2-opened")
e2e_expect "the opened level is the textured picture of the opening pose" \
  test "$(app_diff "$reference" "$opened" "${scene[@]}")" -lt 2000
e2e_expect "overlay line 2 shows the opening position" \
  test "$(app_text_diff "$reference" "$opened" "${line2[@]}")" -lt 30

# Cancel: nothing changes.
e2e_key w w w
sleep 0.5
moved=$(app_shot "moved")
e2e_expect "the dialog cancels with Escape" app_cancel_dialog
sleep 0.5
cancelled=$(app_shot "after-cancel")
e2e_expect "a cancelled Open keeps the level and the camera" \
  test "$(app_diff "$moved" "$cancelled" 0 30 800 570)" -lt 200

# A second level replaces the first and starts in the opening pose again.
e2e_expect "a second level opens" app_open "$APP_DATA/maps/oa_thor.bsp"
second=$(app_shot "oa_thor-opened")
e2e_expect "the second level replaces the first" \
  test "$(app_diff "$opened" "$second" "${scene[@]}")" -gt 40000
e2e_expect "the second level starts in the opening position" \
  test "$(app_text_diff "$opened" "$second" "${line2[@]}")" -lt 30

# A level in another folder: its textures are still found under the start-up directory.
elsewhere="$E2E_WORK/other folder"
mkdir -p "$elsewhere"
cp "$APP_DATA/maps/oasago2.bsp" "$elsewhere/copy.bsp"
e2e_expect "a level from another folder opens" app_open "$elsewhere/copy.bsp"
copied=$(app_shot "oasago2-from-another-folder")
e2e_expect "it is drawn with its textures, as from the start-up directory" \
  test "$(app_diff "$reference" "$copied" "${scene[@]}")" -lt 2000

# The same file twice: a fresh level in the opening pose each time.
e2e_key s s d
e2e_expect "the same file opens again" app_open "$elsewhere/copy.bsp"
again=$(app_shot "oasago2-again")
e2e_expect "opening the same file again gives the opening pose" \
  test "$(app_diff "$reference" "$again" "${scene[@]}")" -lt 2000

e2e_expect "the program still runs" e2e_running
e2e_key Escape
e2e_wait_exit 10
e2e_expect_eq "Escape with a level loaded ends the process with code 0" 0 "$E2E_STATUS"
e2e_finish
