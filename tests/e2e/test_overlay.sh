#!/usr/bin/env bash
# The overlay over the blue clear: five cyan lines 20 pixels apart, the two Korean help lines drawn as
# Hangul, and a frame rate that leaves 0.000000 once the first second of frames has passed.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"
e2e_start_display

empty_dir="$E2E_WORK/cwd"
mkdir -p "$empty_dir"

# Start and take the first picture at once: the first period of the frame-rate counter lasts a second.
e2e_start "$empty_dir"
e2e_wait_window || e2e_fail "the main window did not appear"
first_frame() {
  first=$(e2e_screenshot "first" client) || return 1
  (($(e2e_count_color "$first" 0 0 255 2 0 110 800 490) > 0))
}
e2e_wait_until 10 first_frame || e2e_fail "no frame was drawn"
sleep 2.5
later=$(e2e_screenshot "later" client)

# Line k (1..5) is drawn at y = 10 + 20 (k - 1), x = 1, in opaque cyan.
band() { echo "0 $((10 + 20 * ($1 - 1))) 400 20"; }
for line in 1 2 3 4 5; do
  cyan=$(e2e_count_color "$later" 0 255 255 40 $(band "$line"))
  e2e_expect "overlay line $line is drawn in cyan ($cyan pixels)" test "$cyan" -ge 40
done
below=$(e2e_count_color "$later" 0 255 255 40 0 110 800 490)
e2e_expect_eq "nothing cyan below the fifth line" 0 "$below"
blue=$(e2e_count_color "$later" 0 0 255 2 0 110 800 490)
e2e_expect_eq "the rest of the client area is the blue clear" $((800 * 490)) "$blue"

# Lines 2 to 5 do not change from frame to frame without a level; line 1 does once a second has passed.
for line in 2 3 4 5; do
  changed=$(e2e_diff "$first" "$later" 8 $(band "$line"))
  e2e_expect_eq "overlay line $line stays as it was" 0 "$changed"
done
changed=$(e2e_diff "$first" "$later" 8 $(band 1))
e2e_expect "the frame rate in line 1 changes after the first second ($changed pixels)" test "$changed" -gt 0

# The Korean lines: Hangul glyphs, not missing-glyph boxes. Two boxes' outlines with the brackets
# ink about 130 pixels of the first 60 columns; the two Hangul syllables with them about 240.
korean=$(e2e_count_color "$later" 0 255 255 60 0 50 60 20)   # "[이동]"
e2e_expect "line 3 starts with Hangul ink ($korean pixels)" test "$korean" -ge 170
korean=$(e2e_count_color "$later" 0 255 255 60 0 70 60 20)   # "[회전]"
e2e_expect "line 4 starts with Hangul ink ($korean pixels)" test "$korean" -ge 170

e2e_key Escape
e2e_wait_exit 10
e2e_expect_eq "Escape ends the process with code 0" 0 "$E2E_STATUS"
e2e_finish
