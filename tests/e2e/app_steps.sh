# Steps the application's end-to-end tests share: the level data, the File menu's Open through the
# real file dialog, the picture's regions and the process's memory. Source after lib.sh and e2e_init.

# The overlay: line 1 (frame rate) changes every second, line 2 is the camera position; the
# picture below the five lines shows the level alone.
APP_LINE2=(0 30 560 20)
APP_SCENE=(0 112 800 488)

# Sets APP_DATA to OpenArena's unpacked levels and textures; skips without the game data.
app_need_levels() {
  APP_DATA=$(e2e_levels)
  [[ -n "$APP_DATA" ]] || e2e_skip "no OpenArena data (BSPVIEW_DATA, or ctest's test_data fixture)"
}

# The id of a visible window other than the main window, wide enough to be the file chooser.
app_dialog_window() {
  local wid WIDTH HEIGHT X Y SCREEN WINDOW
  for wid in $(xdotool search --onlyvisible --name '.' 2> /dev/null); do
    [[ "$wid" == "$E2E_WID" ]] && continue
    eval "$(xdotool getwindowgeometry --shell "$wid" 2> /dev/null)" || continue
    if ((WIDTH >= 400 && HEIGHT >= 300)); then
      echo "$wid"
      return 0
    fi
  done
  return 1
}

app_no_dialog() { ! app_dialog_window > /dev/null; }

# Alt+F, then the Open item's mnemonic: the file dialog opens. Sets APP_DIALOG.
app_show_dialog() {
  e2e_focus
  e2e_key alt+f
  sleep 0.3
  e2e_key o
  e2e_wait_until 10 app_dialog_window > /dev/null || return 1
  APP_DIALOG=$(app_dialog_window)
  timeout 5 xdotool windowfocus --sync "$APP_DIALOG" 2> /dev/null || true
  sleep 0.2
}

# Opens PATH through the File menu and the dialog, typing the path as a user would; returns once the
# dialog has gone and the level had a moment to load and draw.
app_open() {
  local path=$1
  app_show_dialog || { e2e_log "the file dialog did not open"; return 1; }
  # A leading slash opens the chooser's location field; the rest of the path goes in there.
  xdotool type --delay 12 "$path"
  sleep 0.3
  e2e_key Return
  e2e_wait_until 20 app_no_dialog || { e2e_log "the file dialog did not close"; return 1; }
  e2e_focus
  app_wait_frames || { e2e_log "no frames after the dialog closed"; return 1; }
  sleep "${APP_SETTLE:-0.3}"
}

# Waits until frames flow again: the frame-rate line changes only when frames are presented, and
# loading a level holds the loop (and the last picture) until it is done.
app_wait_frames() {
  local before="$E2E_WORK/fps-before.png" after="$E2E_WORK/fps-after.png" i
  local x=$((E2E_WIN_X + E2E_CLIENT_X)) y=$((E2E_WIN_Y + E2E_CLIENT_Y + 8))
  import -window root -crop "300x22+$x+$y" +repage "$before" 2> /dev/null || return 1
  for ((i = 0; i < 200; i++)); do
    sleep 0.1
    import -window root -crop "300x22+$x+$y" +repage "$after" 2> /dev/null || return 1
    if [[ "$(compare -metric AE "$before" "$after" null: 2>&1 | cut -d' ' -f1)" != 0 ]]; then
      return 0
    fi
  done
  return 1
}

# Cancels the dialog with Escape.
app_cancel_dialog() {
  app_show_dialog || return 1
  e2e_key Escape
  e2e_wait_until 10 app_no_dialog
}

# A screenshot of the client area, printed as a path.
app_shot() { e2e_screenshot "$1" client; }

# A screenshot once what input asked for is on the screen: frames flow again (a frame is drawn
# only when no message waits), then two pictures 0.1 s apart agree below the frame-rate line.
app_settled_shot() {
  local a="$E2E_WORK/settle-a.png" b="$E2E_WORK/settle-b.png" i
  local x=$((E2E_WIN_X + E2E_CLIENT_X)) y=$((E2E_WIN_Y + E2E_CLIENT_Y))
  app_wait_frames > /dev/null || e2e_log "no frames while settling for $1"
  import -window root -crop "800x${E2E_CLIENT_HEIGHT}+$x+$y" +repage "$a" 2> /dev/null
  for ((i = 0; i < 50; i++)); do
    sleep 0.1
    import -window root -crop "800x${E2E_CLIENT_HEIGHT}+$x+$y" +repage "$b" 2> /dev/null
    (($(app_diff "$a" "$b" 0 30 800 570) < 20)) && break
    mv "$b" "$a"
  done
  app_shot "$1"
}

# Pixels that differ between two shots in a region (X Y W H), channel tolerance 24.
app_diff() { e2e_diff "$1" "$2" 24 "${@:3}"; }

# Pixels of the opaque-blue clear in a region.
app_blue() { e2e_count_color "$1" 0 0 255 8 "${@:2}"; }

# The resident memory of the program in kB.
app_rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$E2E_PID/status"; }

# The pointer to client coordinates, which may lie outside the client area (negative included):
# moved in root coordinates, as xdotool takes no negative window-relative position.
app_move() {
  xdotool mousemove $((E2E_WIN_X + E2E_CLIENT_X + $1)) $((E2E_WIN_Y + E2E_CLIENT_Y + $2))
}

# A right-button drag in client coordinates: press at (X1,Y1), STEPS moves, release at (X2,Y2).
app_drag() {
  local x1=$1 y1=$2 x2=$3 y2=$4 steps=${5:-10} i
  app_move "$x1" "$y1"
  sleep 0.05
  xdotool mousedown 3
  for ((i = 1; i <= steps; i++)); do
    sleep 0.02
    app_move $((x1 + (x2 - x1) * i / steps)) $((y1 + (y2 - y1) * i / steps))
  done
  sleep 0.05
  xdotool mouseup 3
}

# Pixels where the overlay's cyan text differs between two shots in a region (X Y W H): the text is
# drawn over the scene, so the scene behind it is masked out first.
app_text_mask() {
  convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -fuzz 5% -fill black +opaque '#00FFFF' \
    -fuzz 0 -fill white +opaque black "$6"
}
app_text_diff() {
  local a="$E2E_WORK/mask-a.png" b="$E2E_WORK/mask-b.png"
  app_text_mask "$1" "${@:3:4}" "$a"
  app_text_mask "$2" "${@:3:4}" "$b"
  compare -metric AE "$a" "$b" null: 2>&1 | cut -d' ' -f1
}
