#!/usr/bin/env bash
# F12 saves the frame as drawn, overlay included: a PNG equal to the window's client area on the
# screen (the frame-rate line aside), in the XDG pictures folder when the user has one, else in the
# start-up folder, named after the level and the time, one line on stderr naming it; a second F12
# within the same second gets a name of its own and leaves the first file as it was.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/app_steps.sh"
e2e_init "$@"
app_need_levels
e2e_start_display

log="$E2E_ARTIFACTS/program.log"
saved_files() { grep -o 'screenshot saved as .*' "$log" | sed 's/^screenshot saved as //'; }
saved_count() { saved_files | wc -l; }
have_saved() { (($(saved_count) >= $1)); }

# A user whose xdg-user-dirs name a pictures folder.
pictures="$E2E_WORK/Pictures"
mkdir -p "$pictures" "$E2E_WORK/config"
printf 'XDG_PICTURES_DIR="%s"\n' "$pictures" > "$E2E_WORK/config/user-dirs.dirs"
XDG_CONFIG_HOME="$E2E_WORK/config" e2e_start "$APP_DATA" maps/oasago2.bsp
e2e_wait_window || e2e_fail "no window"
sleep 1.5
e2e_focus
e2e_key F12
e2e_wait_until 10 have_saved 1 || e2e_fail "no line names a screenshot"
shot=$(saved_files | head -n1)
screen=$(e2e_screenshot "screen" client)
cp "$shot" "$E2E_ARTIFACTS/saved.png" 2> /dev/null
e2e_expect "the file lies in the pictures folder, named after the level and the time ($shot)" \
  bash -c "[[ '$shot' =~ ^$pictures/oasago2-[0-9]{8}-[0-9]{6}\.png$ ]]"
size=$(identify -format '%wx%h' "$shot" 2> /dev/null)
e2e_expect_eq "the PNG has the client area's size" "800x600" "$size"
# Below the frame-rate line (rows 0-29) the saved frame is the one on the screen.
differing=$(e2e_diff "$shot" "$screen" 2 0 30 800 570)
e2e_expect_eq "the saved frame equals the screen below the frame-rate line" 0 "$differing"
cyan=$(e2e_count_color "$shot" 0 255 255 40 0 30 400 80)
e2e_expect "the overlay is in the saved frame ($cyan cyan pixels)" test "$cyan" -ge 100
e2e_expect_eq "one line per screenshot" 1 "$(saved_count)"

# Two more at once: each gets a name of its own; the first file stays as it was.
before=$(md5sum < "$shot")
e2e_key F12 F12
e2e_wait_until 10 have_saved 3 || e2e_fail "the second and third screenshots were not saved"
e2e_expect_eq "three distinct files" 3 "$(saved_files | sort -u | wc -l)"
for file in $(saved_files); do
  e2e_expect "$file exists" test -s "$file"
done
e2e_expect_eq "the first file is unchanged" "$before" "$(md5sum < "$shot")"
e2e_expect_eq "no temporary file is left" 0 "$(find "$pictures" -name '.*' -type f | wc -l)"
e2e_key Escape
e2e_wait_exit 10
e2e_expect_eq "Escape ends the process with code 0" 0 "$E2E_STATUS"

# No pictures folder: the start-up folder, even after --textures moved the current folder away.
startup="$E2E_WORK/startup"
mkdir -p "$startup"
mkdir -p "$E2E_WORK/bare-config"
XDG_CONFIG_HOME="$E2E_WORK/bare-config" HOME="$E2E_WORK/home" e2e_start "$startup" --textures "$APP_DATA" maps/oasago2.bsp
e2e_wait_window || e2e_fail "no window without a pictures folder"
sleep 1
e2e_focus
e2e_key F12
e2e_wait_until 10 have_saved 4 || e2e_fail "no screenshot without a pictures folder"
last=$(saved_files | tail -n1)
e2e_expect "without a pictures folder it goes to the start-up folder ($last)" \
  bash -c "[[ '$last' =~ ^$startup/oasago2-[0-9]{8}-[0-9]{6}\.png$ ]] && test -s '$last'"
e2e_key Escape
e2e_wait_exit 10
e2e_finish
