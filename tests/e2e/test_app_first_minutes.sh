#!/usr/bin/env bash
# A newcomer's first minutes: --help and bad arguments answer on the terminal without a window; a level
# that can't be opened says so and leaves the empty window; a level whose images are not found says
# where they were looked for; --textures and --level-data name the data folder; --spawn starts inside
# the level, for the command line's level and the File menu's; the dialog closes by Escape silently.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/app_steps.sh"
e2e_init "$@"
app_need_levels
e2e_start_display

scene=("${APP_SCENE[@]}")
log="$E2E_ARTIFACTS/program.log"
: >> "$log"
empty_dir="$E2E_WORK/empty"
mkdir -p "$empty_dir"

# The program's output since the last start, its own "==" header left out.
log_mark() { MARK=$(wc -l < "$log"); }
log_since() { tail -n +$((MARK + 2)) "$log"; }

# Runs the program with separate stdout and stderr and waits for it to end, watching for a window.
run_without_window() {
  E2E_WINDOW_SEEN=0
  (cd "$APP_DATA" && exec "$E2E_PROGRAM" "$@") > "$E2E_WORK/out" 2> "$E2E_WORK/err" &
  E2E_PID=$!
  e2e_wait_exit 10
}

for help in --help -h; do
  run_without_window "$help"
  e2e_expect_eq "$help exits with 0" 0 "$E2E_STATUS"
  e2e_expect "$help opens no window" test "$E2E_WINDOW_SEEN" = 0
  e2e_expect "$help prints the usage on stdout" grep -q '^usage: bspview' "$E2E_WORK/out"
  for listed in --textures --level-data --spawn --archives Keys: Escape; do
    e2e_expect "the usage lists $listed" grep -q -- "$listed" "$E2E_WORK/out"
  done
  e2e_expect "$help prints nothing on stderr" test ! -s "$E2E_WORK/err"
done

bad_cases=("--bogus|--bogus" "--spawn=yes|--spawn" "--textures|--textures" "a.bsp b.bsp|more than one level"
  "--textures $empty_dir/nowhere|nowhere" "--level-data --textures $APP_DATA|--level-data")
for case in "${bad_cases[@]}"; do
  read -r -a args <<< "${case%%|*}"
  names=${case#*|}
  run_without_window "${args[@]}"
  e2e_expect_eq "'${args[*]}' exits with 2" 2 "$E2E_STATUS"
  e2e_expect "'${args[*]}' opens no window" test "$E2E_WINDOW_SEEN" = 0
  e2e_expect_eq "'${args[*]}' prints one line on stderr" 1 "$(wc -l < "$E2E_WORK/err")"
  e2e_expect "the line names '$names' and points to --help" \
    grep -q -- "^bspview: .*$names.*(see bspview --help)\$" "$E2E_WORK/err"
  e2e_expect "'${args[*]}' prints nothing on stdout" test ! -s "$E2E_WORK/out"
done

# A typo in the level's name: its one line, and the window with no level.
log_mark
e2e_start "$APP_DATA" maps/oasago22.bsp
e2e_wait_window || e2e_fail "no window for a missing level"
sleep 0.5
missing=$(app_shot "missing-level")
e2e_expect "a missing level leaves the blue clear" test "$(app_blue "$missing" "${scene[@]}")" -gt 380000
e2e_expect_eq "a missing level prints one line" 1 "$(log_since | wc -l)"
e2e_expect "the line names the level" grep -q '^bspview: maps/oasago22.bsp: ' <(log_since)
e2e_key Escape
e2e_wait_exit 10

# The reference: started in the data folder, the opening pose of the textured level.
e2e_start "$APP_DATA" maps/oasago2.bsp
e2e_wait_window || e2e_fail "no window in the data folder"
sleep 1.5
reference=$(app_shot "oasago2-reference")
e2e_key Escape
e2e_wait_exit 10

# Started elsewhere: one line says where the images were looked for and how to name the folder.
log_mark
e2e_start "$empty_dir" "$APP_DATA/maps/oasago2.bsp"
e2e_wait_window || e2e_fail "no window started elsewhere"
sleep 1
e2e_expect_eq "a level without its images prints one line" 1 "$(log_since | wc -l)"
e2e_expect "the line says where images were looked for and names both options" \
  grep -q "none of its images was found under $empty_dir .*--textures DIR.*--level-data" <(log_since)
e2e_key Escape
e2e_wait_exit 10

# The data folder named: --textures from elsewhere, and --level-data from the level's own maps/ folder.
for way in textures level-data; do
  log_mark
  if [[ $way == textures ]]; then
    e2e_start "$empty_dir" --textures "$APP_DATA" "$APP_DATA/maps/oasago2.bsp"
  else
    e2e_start "$APP_DATA/maps" --level-data oasago2.bsp
  fi
  e2e_wait_window || e2e_fail "no window with --$way"
  sleep 1.5
  shot=$(app_shot "oasago2-$way")
  e2e_expect "with --$way the level is drawn with its images" \
    test "$(app_diff "$reference" "$shot" "${scene[@]}")" -lt 2000
  e2e_expect "with --$way nothing is printed" test "$(log_since | wc -l)" = 0
  e2e_key Escape
  e2e_wait_exit 10
done

# am_lavaarena's opening pose sees the void; its spawn point stands inside.
e2e_start "$APP_DATA" maps/am_lavaarena.bsp
e2e_wait_window || e2e_fail "no window for am_lavaarena"
sleep 1.5
opening=$(app_shot "am_lavaarena-opening")
e2e_expect "am_lavaarena's opening pose shows the void" test "$(app_blue "$opening" "${scene[@]}")" -gt 60000
e2e_key Escape
e2e_wait_exit 10

log_mark
e2e_start "$APP_DATA" --spawn maps/am_lavaarena.bsp
e2e_wait_window || e2e_fail "no window with --spawn"
sleep 1.5
spawned=$(app_shot "am_lavaarena-spawn")
e2e_expect "from its spawn point the level covers the picture" \
  test "$(app_blue "$spawned" "${scene[@]}")" -lt 20000
e2e_expect "a level opened through the File menu starts at its spawn point too" \
  app_open "$APP_DATA/maps/oa_shouse.bsp"
shouse=$(app_shot "oa_shouse-spawn")
e2e_expect "oa_shouse from its spawn point covers the picture" \
  test "$(app_blue "$shouse" "${scene[@]}")" -lt 20000
for i in 1 2 3; do
  e2e_expect "the dialog closes by Escape ($i)" app_cancel_dialog
  sleep 0.3
done
e2e_key Escape
e2e_wait_exit 10
e2e_expect "neither --spawn nor the dialog printed anything" test "$(log_since | wc -l)" = 0

e2e_finish
