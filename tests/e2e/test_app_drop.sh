#!/usr/bin/env bash
# A file dropped on the window, as a file manager drops it (XDND, a text/uri-list of file:// URIs,
# sent to the toplevel: tests/e2e/xdnd_drop.py), opens as File > Open would: several files open the
# first; a drop of no local file, or of another kind of data, changes nothing.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/app_steps.sh"
e2e_init "$@"
app_need_levels
e2e_start_display

scene=("${APP_SCENE[@]}")
log="$E2E_ARTIFACTS/program.log"
# Drops at the middle of the client area (the client's own native window lies there).
drop() {
  python3 "$E2E_LIB_DIR/xdnd_drop.py" "$E2E_WID" $((E2E_WIN_X + E2E_CLIENT_X + 400)) \
    $((E2E_WIN_Y + E2E_CLIENT_Y + 300)) "$@"
}
uri() { python3 -c 'import pathlib, sys; print(pathlib.Path(sys.argv[1]).as_uri())' "$1"; }

# The reference: oasago2 from the command line, which opens it as File > Open does.
e2e_start "$APP_DATA" maps/oasago2.bsp
e2e_wait_window || e2e_fail "no window with a start-up level"
reference=$(app_settled_shot "oasago2-start-up")
e2e_key Escape
e2e_wait_exit 10

# No level, then two files dropped: the first opens (its path has a space, and the URI escapes it).
spaced="$E2E_WORK/a level"
mkdir -p "$spaced"
cp "$APP_DATA/maps/oasago2.bsp" "$spaced/oasago2 copy.bsp"
e2e_start "$APP_DATA"
e2e_wait_window || e2e_fail "no window"
e2e_focus
empty=$(app_settled_shot "no-level")
e2e_expect "without a level the picture is the blue clear" test "$(app_blue "$empty" "${scene[@]}")" -gt 380000
answer=$(drop text/uri-list "$(uri "$spaced/oasago2 copy.bsp")" "$(uri "$APP_DATA/maps/oa_thor.bsp")")
e2e_expect_eq "the drop of two files is taken" "finished 1" "$answer"
dropped=$(app_settled_shot "dropped")
differing=$(app_diff "$reference" "$dropped" "${scene[@]}")
e2e_expect "the first file dropped is shown as File > Open shows it ($differing pixels differ)" test "$differing" -lt 200

# Drops of no local file: nothing changes, and nothing is said.
lines=$(wc -l < "$log")
answer=$(drop text/uri-list "http://example.com/maps/oa_thor.bsp" "sftp://elsewhere$APP_DATA/maps/oa_thor.bsp")
e2e_expect_eq "a drop of remote URIs is refused when it arrives" "finished 0" "$answer"
answer=$(drop text/plain "$APP_DATA/maps/oa_thor.bsp")
e2e_expect_eq "plain text is not taken at all" "refused" "$answer"
after=$(app_settled_shot "after-non-file-drops")
differing=$(app_diff "$dropped" "$after" "${scene[@]}")
e2e_expect "the level stays after drops of no local file ($differing pixels differ)" test "$differing" -lt 200
e2e_expect_eq "no line on stderr for them" "$lines" "$(wc -l < "$log")"

# A dropped file that is not a level: refused with the one refusal line, as File > Open refuses it.
answer=$(drop text/uri-list "$(uri "$APP_DATA/textures")")
e2e_expect_eq "a dropped folder is taken" "finished 1" "$answer"
e2e_wait_until 10 grep -q "bspview: $APP_DATA/textures: not a regular file" "$log" ||
  e2e_expect "a dropped folder is refused by the refusal line" false
e2e_expect "the window still runs" e2e_running
e2e_key Escape
e2e_wait_exit 10
e2e_expect_eq "Escape ends the process with code 0" 0 "$E2E_STATUS"
e2e_finish
