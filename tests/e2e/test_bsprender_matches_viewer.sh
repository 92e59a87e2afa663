#!/usr/bin/env bash
# The headless bsprender and the windowed viewer draw the same opening frame of a real level:
# the viewer under Xvfb, started on maps/oasago2.bsp, against `bsprender --overlay` at the same pose.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

tool=${BSPVIEW_BINARY_DIR:-$(dirname "$E2E_PROGRAM")}/bsprender
level=maps/oasago2.bsp
# A channel may differ by this much and still count as equal; this many pixels may differ beyond it.
tolerance=8
max_differing=480  # 0.1% of 800x600

[[ -x "$tool" ]] || e2e_fail "no bsprender at $tool"
data=$(e2e_levels)
[[ -n "$data" ]] || e2e_skip "no OpenArena data (BSPVIEW_DATA, or ctest's test_data fixture)"

# The tool needs no display; run it before there is one.
rendered="$E2E_ARTIFACTS/bsprender.png"
stats=$(cd "$data" && "$tool" "$level" --overlay -o "$rendered") || e2e_fail "bsprender failed"
e2e_log "bsprender: $stats"

e2e_start_display
e2e_start "$data" "$level"
e2e_wait_window || e2e_fail "no window"
e2e_expect_eq "client area width" 800 "$E2E_CLIENT_W"
e2e_expect_eq "client area height" 600 "$E2E_CLIENT_H"
# Loading takes well under a second; give the frames time to reach the screen.
sleep 2
e2e_running || e2e_fail "the viewer ended"
shown=$(e2e_screenshot viewer client) || e2e_fail "no screenshot"

# Line 1 of the overlay shows the frame rate, which differs: mask its band in both pictures.
mask=(-fill black -draw "rectangle 0,9 799,31")
convert "$shown" "${mask[@]}" "$E2E_ARTIFACTS/viewer-masked.png"
convert "$rendered" "${mask[@]}" "$E2E_ARTIFACTS/bsprender-masked.png"
differing=$(e2e_diff "$E2E_ARTIFACTS/viewer-masked.png" "$E2E_ARTIFACTS/bsprender-masked.png" "$tolerance") \
  || e2e_fail "could not compare the pictures"
e2e_log "pixels differing by more than $tolerance: $differing (allowed $max_differing)"
e2e_expect "bsprender --overlay draws the viewer's opening frame" test "$differing" -le "$max_differing"
# The comparison means something only if the frame shows the level, not just the clear colour.
blue=$(e2e_count_color "$rendered" 0 0 255 0)
e2e_expect "the frame shows the level ($blue clear pixels)" test "$blue" -lt 48000
e2e_finish
