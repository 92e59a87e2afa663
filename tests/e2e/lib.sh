# End-to-end harness: runs the real program on a private X display and drives it like a user.
# Source it from a test script (tests/e2e/test_*.sh, run by ctest with the program's path as $1):
#
#   source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
#   e2e_init "$@"                  # program path
#   e2e_start_display              # private Xvfb; exports DISPLAY
#   e2e_start "$dir" maps/x.bsp    # the program in $dir with arguments
#   e2e_wait_window || e2e_fail "no window"
#   ...
#   e2e_finish                     # exit 1 if any e2e_expect failed
#
# Set-up and teardown
#   e2e_init PROGRAM            checks the program, makes the artefact folder
#                               ${BSPVIEW_BINARY_DIR}/e2e-artifacts/<test>/ (emptied first) and the cleanup trap.
#   e2e_start_display           starts `Xvfb -screen 0 ${E2E_SCREEN:-1920x1080x24}` on a free display number
#                               picked at random from 200-999,
#                               with the extra server arguments in E2E_XVFB_ARGS (e.g. "-extension GLX" for a
#                               display without GL), waits until xdpyinfo answers, exports DISPLAY,
#                               GSETTINGS_BACKEND=memory and NO_AT_BRIDGE=1. There is no window manager:
#                               keyboard focus follows the pointer, so e2e_focus before sending keys.
#   e2e_stop_display            stops the program and the display (e2e_start_display may follow).
#   e2e_start DIR [ARGS...]     stops a program still running, then starts the program in DIR in the
#                               background (E2E_PID); its output goes to program.log in the artefact folder.
#                               Variables given before the call (`GDK_GL=disable e2e_start ...`) reach it.
#   e2e_finish                  prints the tally of e2e_expect and exits 0, or 1 if any failed.
# Windows
#   e2e_wait_window [SECONDS]   waits (default 60 s: a loaded machine is slow) for a visible window with the caption E2E_CAPTION; sets
#                               E2E_WID and the geometry (e2e_update_geometry). Fails if the program exits first.
#   e2e_update_geometry         sets E2E_WIN_X/Y/W/H (root coordinates) and the client area E2E_CLIENT_X/Y/W/H
#                               (window coordinates): the area under the menu bar, E2E_CLIENT_HEIGHT (600)
#                               rows high, as the window is fitted to its client size and has no frame here.
#   e2e_visible_window          prints the id of a visible window with the caption, if any.
#   e2e_focus                   moves the pointer into the client area and gives the window the keyboard focus.
#   e2e_close_window [WID]      asks the window to close as a window manager's close box does
#                               (WM_PROTOCOLS / WM_DELETE_WINDOW; `xdotool windowclose` would destroy it).
# Input (XTEST, to the focused window; coordinates in the client area)
#   e2e_key KEY...              xdotool key names: e2e_key alt+f x, e2e_key Escape, e2e_key space
#   e2e_keydown KEY / e2e_keyup KEY   hold and release (holding auto-repeats after ~0.66 s)
#   e2e_type TEXT               types text (e.g. into a file dialog)
#   e2e_mouse_move X Y          pointer to client coordinates
#   e2e_drag BUTTON X1 Y1 X2 Y2 [STEPS]   press at (X1,Y1), move in STEPS (10), release at (X2,Y2)
# Screenshots (kept in the artefact folder, numbered in order)
#   e2e_screenshot NAME [window|client|root]   takes one (default window) and prints its path
#   e2e_crop IMAGE X Y W H OUT  crops an image
# Measuring images (tests/e2e/image.py; regions are X Y W H in the image's pixels)
#   e2e_pixel IMAGE X Y                        prints "R G B"
#   e2e_count_color IMAGE R G B TOL [REGION]   prints the number of pixels within TOL on each channel
#   e2e_mean_color IMAGE [REGION]              prints the mean "R G B"
#   e2e_diff IMAGE1 IMAGE2 TOL [REGION]        prints the number of pixels differing by more than TOL
# Processes and checks
#   e2e_running                 true while the program runs
#   e2e_wait_exit [SECONDS]     waits (default 10 s) for the program to end; E2E_STATUS = its exit code, or
#                               "timeout" (return 1). E2E_WINDOW_SEEN=1 if a visible window with the caption
#                               appeared meanwhile.
#   e2e_wait_until SECONDS CMD...   repeats CMD every 0.2 s until it succeeds; 1 on timeout
#   e2e_expect DESCRIPTION CMD...   records PASS/FAIL of CMD (and a root screenshot on failure)
#   e2e_expect_eq DESCRIPTION EXPECTED ACTUAL
#   e2e_fail MESSAGE            records a failure and ends the test at once
#   e2e_skip MESSAGE            ends the test as skipped (exit 77): for data or a device this machine lacks
#   e2e_log MESSAGE             prints a line prefixed with the test name
# Data
#   e2e_levels                  prints the unpacked game data: BSPVIEW_DATA, else the folder ctest's test_data
#                               fixture wrote into BSPVIEW_LEVELS_FILE; nothing when there is none

E2E_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_CAPTION=${E2E_CAPTION:-"[Karuvel] BSP Viewer for D3D"}
E2E_CLIENT_HEIGHT=${E2E_CLIENT_HEIGHT:-600}
E2E_NAME=$(basename "${BASH_SOURCE[1]:-e2e}" .sh)
E2E_PID=
E2E_XVFB_PID=
E2E_WID=
E2E_STATUS=
E2E_WINDOW_SEEN=0
E2E_PASSED=0
E2E_FAILED=0

e2e_log() { echo "[$E2E_NAME] $*"; }

e2e_skip() {
  e2e_log "SKIP: $*"
  exit 77
}

# The tests read the data prepared before them; none unpacks it.
e2e_levels() {
  local folder=${BSPVIEW_DATA:-}
  if [[ -z "$folder" && -n "${BSPVIEW_LEVELS_FILE:-}" && -f "$BSPVIEW_LEVELS_FILE" ]]; then
    folder=$(head -n1 "$BSPVIEW_LEVELS_FILE")
  fi
  [[ -n "$folder" && -f "$folder/maps/oasago2.bsp" ]] && echo "$folder"
  return 0
}

e2e_init() {
  E2E_PROGRAM=${1:-}
  if [[ -z "$E2E_PROGRAM" || ! -x "$E2E_PROGRAM" ]]; then
    echo "[$E2E_NAME] FAIL: no program at ${E2E_PROGRAM:-(none given)}"
    exit 1
  fi
  E2E_PROGRAM=$(cd "$(dirname "$E2E_PROGRAM")" && pwd)/$(basename "$E2E_PROGRAM")
  local binary_dir=${BSPVIEW_BINARY_DIR:-$(dirname "$E2E_PROGRAM")}
  E2E_ARTIFACTS="$binary_dir/e2e-artifacts/$E2E_NAME"
  rm -rf "$E2E_ARTIFACTS"
  mkdir -p "$E2E_ARTIFACTS"
  E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/bspview-e2e.XXXXXX")
  trap e2e_cleanup EXIT
  trap 'exit 130' INT TERM
  local tool
  for tool in Xvfb xdpyinfo xdotool convert import python3; do
    command -v "$tool" > /dev/null || e2e_fail "$tool is missing (scripts/deps.sh test)"
  done
}

e2e_stop_program() {
  [[ -n "$E2E_PID" ]] || return 0
  if e2e_running; then
    kill -TERM "$E2E_PID" 2> /dev/null
    local i
    for ((i = 0; i < 20; i++)); do
      e2e_running || break
      sleep 0.1
    done
    e2e_running && kill -KILL "$E2E_PID" 2> /dev/null
  fi
  wait "$E2E_PID" 2> /dev/null
  E2E_PID=
}

e2e_stop_display() {
  e2e_stop_program
  if [[ -n "$E2E_XVFB_PID" ]]; then
    kill -TERM "$E2E_XVFB_PID" 2> /dev/null
    wait "$E2E_XVFB_PID" 2> /dev/null
    E2E_XVFB_PID=
  fi
}

e2e_cleanup() {
  local status=$?
  e2e_stop_display
  [[ -n "${E2E_WORK:-}" ]] && rm -rf "$E2E_WORK"
  [[ -n "${E2E_ARTIFACTS:-}" ]] && e2e_log "artefacts: $E2E_ARTIFACTS"
  exit "$status"
}

e2e_start_display() {
  local extra=() number="" candidate i
  [[ -n "${E2E_XVFB_ARGS:-}" ]] && read -r -a extra <<< "$E2E_XVFB_ARGS"
  # A display number picked at random from a high range, so tests started at the same time rarely
  # try the same one and none gets a number another test has just given back.
  for ((i = 0; i < 50; i++)); do
    [[ -n "$number" ]] && break
    candidate=$((200 + RANDOM % 800))
    [[ -e /tmp/.X$candidate-lock || -e /tmp/.X11-unix/X$candidate ]] && continue
    grep -q "/tmp/.X11-unix/X$candidate\$" /proc/net/unix 2> /dev/null && continue
    Xvfb ":$candidate" -screen 0 "${E2E_SCREEN:-1920x1080x24}" -nolisten tcp "${extra[@]}" \
      >> "$E2E_ARTIFACTS/xvfb.log" 2>&1 &
    E2E_XVFB_PID=$!
    local j
    for ((j = 0; j < 100; j++)); do
      [[ -S /tmp/.X11-unix/X$candidate ]] && break
      kill -0 "$E2E_XVFB_PID" 2> /dev/null || break
      sleep 0.1
    done
    # Ours when the lock names our server (two tests may have tried one number at once).
    if kill -0 "$E2E_XVFB_PID" 2> /dev/null && [[ -S /tmp/.X11-unix/X$candidate ]] &&
      [[ "$(tr -d ' \n' < "/tmp/.X$candidate-lock" 2> /dev/null)" == "$E2E_XVFB_PID" ]]; then
      number=$candidate
    else
      kill -TERM "$E2E_XVFB_PID" 2> /dev/null
      wait "$E2E_XVFB_PID" 2> /dev/null
      E2E_XVFB_PID=
    fi
  done
  [[ -n "$number" ]] || e2e_fail "Xvfb did not start (xvfb.log)"
  export DISPLAY=":$number" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
  e2e_wait_until 10 xdpyinfo > /dev/null 2>&1 || e2e_fail "display $DISPLAY does not answer"
  e2e_log "display $DISPLAY ${E2E_XVFB_ARGS:-}"
}

e2e_start() {
  local dir=$1
  shift
  e2e_stop_program  # one left running by a failed step
  E2E_WID=
  E2E_STATUS=
  E2E_WINDOW_SEEN=0
  echo "== $(date +%T) $E2E_PROGRAM $* (in $dir)" >> "$E2E_ARTIFACTS/program.log"
  (cd "$dir" && exec "$E2E_PROGRAM" "$@") >> "$E2E_ARTIFACTS/program.log" 2>&1 &
  E2E_PID=$!
}

# A child that has ended stays a zombie until waited for, and kill -0 still finds it.
e2e_running() {
  [[ -n "$E2E_PID" && -r /proc/$E2E_PID/stat ]] || return 1
  local stat
  stat=$(< "/proc/$E2E_PID/stat") || return 1
  stat=${stat##*) }
  [[ "${stat%% *}" != Z ]]
}

e2e_visible_window() {
  local pattern=${E2E_CAPTION//[/\\[}
  pattern=${pattern//]/\\]}
  xdotool search --onlyvisible --name "^${pattern}\$" 2> /dev/null | head -n1
}

e2e_wait_window() {
  local seconds=${1:-60} deadline wid
  deadline=$(($(date +%s%N) / 1000000 + seconds * 1000))
  while (($(date +%s%N) / 1000000 < deadline)); do
    wid=$(e2e_visible_window)
    if [[ -n "$wid" ]]; then
      E2E_WID=$wid
      E2E_WINDOW_SEEN=1
      e2e_update_geometry
      return 0
    fi
    if ! e2e_running; then
      local status=0
      wait "$E2E_PID" 2> /dev/null || status=$?
      e2e_log "the program ended before its window appeared (exit status $status)"
      return 1
    fi
    sleep 0.1
  done
  e2e_log "no window \"$E2E_CAPTION\" after ${seconds}s"
  return 1
}

e2e_update_geometry() {
  local WINDOW X Y WIDTH HEIGHT SCREEN
  eval "$(xdotool getwindowgeometry --shell "$E2E_WID")"
  E2E_WIN_X=$X E2E_WIN_Y=$Y E2E_WIN_W=$WIDTH E2E_WIN_H=$HEIGHT
  E2E_CLIENT_X=0
  E2E_CLIENT_W=$WIDTH
  E2E_CLIENT_H=$((HEIGHT < E2E_CLIENT_HEIGHT ? HEIGHT : E2E_CLIENT_HEIGHT))
  E2E_CLIENT_Y=$((HEIGHT - E2E_CLIENT_H))
}

e2e_focus() {
  # Not --sync: a move to where the pointer already is blocks for seconds.
  xdotool mousemove --window "$E2E_WID" $((E2E_CLIENT_X + E2E_CLIENT_W / 2)) $((E2E_CLIENT_Y + E2E_CLIENT_H / 2))
  timeout 5 xdotool windowfocus --sync "$E2E_WID" || e2e_log "could not confirm the focus"
  sleep 0.1
}

e2e_close_window() {
  python3 "$E2E_LIB_DIR/x11_close.py" "${1:-$E2E_WID}"
}

e2e_key() { xdotool key --delay 40 "$@"; }
e2e_keydown() { xdotool keydown "$@"; }
e2e_keyup() { xdotool keyup "$@"; }
e2e_type() { xdotool type --delay 30 "$1"; }

e2e_mouse_move() {
  xdotool mousemove --window "$E2E_WID" $((E2E_CLIENT_X + $1)) $((E2E_CLIENT_Y + $2))
}

e2e_drag() {
  local button=$1 x1=$2 y1=$3 x2=$4 y2=$5 steps=${6:-10} i
  e2e_mouse_move "$x1" "$y1"
  sleep 0.05
  xdotool mousedown "$button"
  for ((i = 1; i <= steps; i++)); do
    sleep 0.02
    e2e_mouse_move $((x1 + (x2 - x1) * i / steps)) $((y1 + (y2 - y1) * i / steps))
  done
  sleep 0.05
  xdotool mouseup "$button"
}

e2e_screenshot() {
  local name=$1 what=${2:-window} root path shots
  # Counted in a file: callers usually take the path from a $(...) subshell.
  shots=$(($(cat "$E2E_WORK/shots" 2> /dev/null || echo 0) + 1))
  echo "$shots" > "$E2E_WORK/shots"
  path=$(printf '%s/%02d-%s.png' "$E2E_ARTIFACTS" "$shots" "$name")
  root="$E2E_WORK/root.png"
  import -window root "$root" 2> /dev/null || { e2e_log "screenshot failed"; return 1; }
  case "$what" in
    root) mv "$root" "$path" ;;
    window) e2e_crop "$root" "$E2E_WIN_X" "$E2E_WIN_Y" "$E2E_WIN_W" "$E2E_WIN_H" "$path" ;;
    client) e2e_crop "$root" $((E2E_WIN_X + E2E_CLIENT_X)) $((E2E_WIN_Y + E2E_CLIENT_Y)) "$E2E_CLIENT_W" \
              "$E2E_CLIENT_H" "$path" ;;
    *) e2e_fail "e2e_screenshot: unknown area $what" ;;
  esac
  echo "$path"
}

e2e_crop() { convert "$1" -crop "${4}x${5}+${2}+${3}" +repage "$6"; }

e2e_pixel() { python3 "$E2E_LIB_DIR/image.py" pixel "$@"; }
e2e_count_color() { python3 "$E2E_LIB_DIR/image.py" count "$@"; }
e2e_mean_color() { python3 "$E2E_LIB_DIR/image.py" mean "$@"; }
e2e_diff() { python3 "$E2E_LIB_DIR/image.py" diff "$@"; }

e2e_wait_exit() {
  local seconds=${1:-10} deadline
  deadline=$(($(date +%s%N) / 1000000 + seconds * 1000))
  while e2e_running; do
    [[ -n "$(e2e_visible_window)" ]] && E2E_WINDOW_SEEN=1
    if (($(date +%s%N) / 1000000 >= deadline)); then
      E2E_STATUS=timeout
      e2e_log "the program still runs after ${seconds}s"
      return 1
    fi
    sleep 0.1
  done
  wait "$E2E_PID"
  E2E_STATUS=$?
  E2E_PID=
  return 0
}

e2e_wait_until() {
  local seconds=$1 deadline
  shift
  deadline=$(($(date +%s%N) / 1000000 + seconds * 1000))
  until "$@"; do
    (($(date +%s%N) / 1000000 < deadline)) || return 1
    sleep 0.2
  done
}

e2e_expect() {
  local description=$1
  shift
  if "$@"; then
    E2E_PASSED=$((E2E_PASSED + 1))
    e2e_log "PASS: $description"
  else
    E2E_FAILED=$((E2E_FAILED + 1))
    e2e_log "FAIL: $description"
    [[ -n "${DISPLAY:-}" ]] && e2e_screenshot "failure" root > /dev/null
  fi
}

e2e_expect_eq() {
  local description=$1 expected=$2 actual=$3
  e2e_expect "$description (expected '$expected', got '$actual')" test "$expected" = "$actual"
}

e2e_fail() {
  E2E_FAILED=$((E2E_FAILED + 1))
  e2e_log "FAIL: $*"
  [[ -n "${DISPLAY:-}" && -n "${E2E_XVFB_PID:-}" ]] && e2e_screenshot "failure" root > /dev/null
  [[ -f "${E2E_ARTIFACTS:-}/program.log" ]] && tail -n 20 "$E2E_ARTIFACTS/program.log"
  exit 1
}

e2e_finish() {
  e2e_log "$E2E_PASSED passed, $E2E_FAILED failed"
  [[ $E2E_FAILED -eq 0 ]] || exit 1
  exit 0
}
