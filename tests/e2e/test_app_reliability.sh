#!/usr/bin/env bash
# The viewer as a user's desktop starts it: in a decimal-comma and a Turkish locale, from a folder
# whose path is longer than PATH_MAX, with 2,000 archives in the data folder under a descriptor
# limit of 256, from the desktop entry's command line with a file named like an option, without a
# display, with a bogus one or one without GLX, and under a Wayland compositor whose seat has no
# keyboard. It draws the level as in C, or says in one line why it can't start.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/app_steps.sh"
source "$(dirname "${BASH_SOURCE[0]}")/reliability_steps.sh"
e2e_init "$@"
app_need_levels
level=$APP_DATA/maps/oasago2.bsp
options=(--level-data --shaders --spawn)
not_grep() { ! grep -q "$@"; }

# --- No display, a bogus one, one without GLX: one line, exit code 0 ---------------------------
no_display_line() {
  local log=$E2E_ARTIFACTS/$1.log
  shift
  timeout 30 env "$@" "$E2E_PROGRAM" "${options[@]}" "$level" > "$log" 2>&1
  local status=$?
  e2e_expect_eq "$name: the viewer ends with exit code 0" 0 "$status"
  e2e_expect_eq "$name: one line on stderr ($log)" 1 "$(grep -c . "$log")"
}
name="no display"
no_display_line no-display -u DISPLAY -u WAYLAND_DISPLAY
e2e_expect "$name: it says so" grep -q "bspview: cannot initialise the renderer: no display" \
  "$E2E_ARTIFACTS/no-display.log"
name="bogus display"
no_display_line bogus-display -u WAYLAND_DISPLAY DISPLAY=:9999
e2e_expect "$name: it names the display" grep -q "no display: ':9999' can't be opened" \
  "$E2E_ARTIFACTS/bogus-display.log"
E2E_XVFB_ARGS="-extension GLX" e2e_start_display
name="display without GLX"
no_display_line no-glx -u WAYLAND_DISPLAY
e2e_expect "$name: it says no GL context could be made" grep -q "no OpenGL 3.3 context for a window on display" \
  "$E2E_ARTIFACTS/no-glx.log"
e2e_stop_display

e2e_start_display

# --- Locales: the same picture as in C ---------------------------------------------------------
locales=$E2E_WORK/locales
reliability_build_locales "$locales"
shot_in_locale() {
  LOCPATH=$locales LC_ALL=$1 e2e_start "$E2E_WORK" "${options[@]}" "$level"
  e2e_wait_window || e2e_fail "no window in $1"
  sleep 1.5
  app_settled_shot "locale-$1"
  e2e_close_window "$E2E_WID"
  e2e_wait_exit 10
}
reference=$(shot_in_locale C)
for locale in de_DE.UTF-8 tr_TR.UTF-8; do
  shot=$(shot_in_locale "$locale")
  e2e_expect_eq "in $locale the level draws as in C" 0 "$(app_diff "$reference" "$shot" "${APP_SCENE[@]}")"
done
e2e_expect "no shader failed to compile (program.log)" not_grep "shader compile failed" "$E2E_ARTIFACTS/program.log"

# --- A start-up folder longer than PATH_MAX: the relative level and its textures are found ------
(
  cd "$E2E_WORK" && mkdir -p deep && cd deep || exit 1
  component=$(printf 'd%.0s' {1..200})
  for ((i = 0; i < 22; i++)); do
    mkdir -p "$component" && cd "$component" || exit 1
  done
  ln -sf "$APP_DATA"/* . || exit 1
  echo "== $(pwd | wc -c)-byte folder" >> "$E2E_ARTIFACTS/program.log"
  exec "$E2E_PROGRAM" "${options[@]}" maps/oasago2.bsp
) >> "$E2E_ARTIFACTS/program.log" 2>&1 &
E2E_PID=$!
e2e_wait_window || e2e_fail "no window from the long folder"
sleep 1.5
deep=$(app_settled_shot "long-folder")
e2e_expect_eq "from a folder longer than PATH_MAX the level draws with its textures" 0 \
  "$(app_diff "$reference" "$deep" "${APP_SCENE[@]}")"
e2e_close_window "$E2E_WID"
e2e_wait_exit 10

# --- 2,000 archives, 256 descriptors: the level from an archive, the file dialog ---------------
many=$E2E_WORK/many
reliability_many_archives "$many" "$level"
echo "== ulimit -n 256" >> "$E2E_ARTIFACTS/program.log"
(
  ulimit -n 256
  cd "$many" && exec "$E2E_PROGRAM" --archives --shaders --spawn maps/oasago2.bsp
) >> "$E2E_ARTIFACTS/program.log" 2>&1 &
E2E_PID=$!
e2e_wait_window || e2e_fail "no window with 2,001 archives and 256 descriptors"
sleep 1.5
archived=$(app_settled_shot "archives")
e2e_expect "the level from the archive covers the picture" test "$(app_blue "$archived" "${APP_SCENE[@]}")" -lt 20000
e2e_expect "the file dialog opens" app_show_dialog
e2e_key Escape
e2e_wait_until 10 app_no_dialog
e2e_expect "the viewer still runs after the dialog" e2e_running
e2e_close_window "$E2E_WID"
e2e_wait_exit 10
e2e_expect "no archive went unread (program.log)" not_grep "cannot be opened" "$E2E_ARTIFACTS/program.log"

# --- The desktop entry's command line with a file named like an option ----------------------------
entry=${BSPVIEW_SOURCE_DIR:?}/resources/desktop/bspview.desktop
exec_line=$(sed -n 's/^Exec=bspview //p' "$entry")
[[ -n "$exec_line" ]] || e2e_fail "no Exec line in $entry"
odd=$E2E_WORK/odd
mkdir -p "$odd/maps"
cp "$level" "$odd/maps/--help.bsp"
read -r -a entry_args <<< "${exec_line/\%f/--help.bsp}"
e2e_start "$odd/maps" "${entry_args[@]}"
e2e_expect "the entry's command opens a level named --help.bsp" e2e_wait_window 30
e2e_expect "it was not taken for --help" not_grep -i "^usage" "$E2E_ARTIFACTS/program.log"
[[ -n "$E2E_WID" ]] && e2e_close_window "$E2E_WID"
e2e_wait_exit 10
e2e_stop_display

# --- A Wayland compositor whose seat has no keyboard -------------------------------------------
if command -v weston > /dev/null; then
  runtime=$E2E_WORK/runtime
  mkdir -p "$runtime"
  chmod 700 "$runtime"
  XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --use-gl --socket=bspview-e2e --idle-time=0 \
    > "$E2E_ARTIFACTS/weston.log" 2>&1 &
  weston=$!
  e2e_wait_until 20 test -S "$runtime/bspview-e2e" || e2e_fail "weston did not start (weston.log)"
  echo "== weston" >> "$E2E_ARTIFACTS/program.log"
  XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=bspview-e2e GDK_BACKEND=wayland \
    timeout -s TERM 6 "$E2E_PROGRAM" "${options[@]}" "$level" > "$E2E_ARTIFACTS/wayland.log" 2>&1
  status=$?
  kill -TERM "$weston"
  wait "$weston" 2> /dev/null
  e2e_expect_eq "under weston the viewer runs until stopped" 124 "$status"
  e2e_expect "under weston no GTK critical or warning is printed (wayland.log)" \
    not_grep -E "CRITICAL|WARNING" "$E2E_ARTIFACTS/wayland.log"
else
  e2e_log "no weston (scripts/deps.sh test installs it): the Wayland start is not tried"
fi

e2e_finish
