#!/usr/bin/env bash
# The main window: its caption, menu bar and blue client area; the three ways to quit end the process
# with exit code 0; a device that cannot be made ends it with exit code 0 before any window shows.
# The client area's native X window (the default) and the GtkGLArea path (BSPVIEW_GL_NATIVE_WINDOW=0)
# both show the frames and both refuse a device without GL; a window destroyed by another client and
# a display that goes away end the process without a crash.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"
e2e_start_display

empty_dir="$E2E_WORK/cwd"
mkdir -p "$empty_dir"

# The window: 800x600 client area under a menu bar, cleared to opaque blue.
e2e_start "$empty_dir"
e2e_wait_window || e2e_fail "the main window did not appear"
e2e_expect_eq "the client area is 800 wide" 800 "$E2E_WIN_W"
menu_height=$E2E_CLIENT_Y
e2e_expect "a menu bar (${menu_height} px) sits above the 600-row client area" \
  test "$menu_height" -ge 12 -a "$menu_height" -le 60

blue_enough() {
  local shot blue
  shot=$(e2e_screenshot "client" client) || return 1
  blue=$(e2e_count_color "$shot" 0 0 255 2)
  # The overlay text covers a little of it.
  ((blue * 10 >= E2E_CLIENT_W * E2E_CLIENT_H * 8))
}
e2e_expect "the client area shows the blue clear" e2e_wait_until 10 blue_enough

shot=$(e2e_screenshot "window")
menu_bar_blue=$(e2e_count_color "$shot" 0 0 255 2 0 0 "$E2E_WIN_W" "$menu_height")
e2e_expect_eq "the menu bar is not painted by the device" 0 "$menu_bar_blue"
# The bar's "File" label: dark pixels on the light bar.
label_pixels=$(e2e_count_color "$shot" 40 40 40 40 0 0 120 "$menu_height")
e2e_expect "the menu bar shows a label ($label_pixels dark pixels)" test "$label_pixels" -ge 15

# Alt+F opens the File menu; its popup covers part of the screen below the bar.
e2e_focus
before=$(e2e_screenshot "before-menu" root)
e2e_key alt+f
menu_opened() {
  local after changed
  after=$(e2e_screenshot "file-menu" root) || return 1
  changed=$(e2e_diff "$before" "$after" 16 "$E2E_WIN_X" $((E2E_WIN_Y + menu_height)) 300 200)
  ((changed > 2000))
}
e2e_expect "Alt+F opens the File menu" e2e_wait_until 5 menu_opened
e2e_key x
e2e_wait_exit 10
e2e_expect_eq "Alt+F, x (Exit) ends the process with code 0" 0 "$E2E_STATUS"

# Escape quits.
e2e_start "$empty_dir"
e2e_wait_window || e2e_fail "the main window did not appear (second start)"
e2e_focus
e2e_key Escape
e2e_wait_exit 10
e2e_expect_eq "Escape ends the process with code 0" 0 "$E2E_STATUS"

# The GtkGLArea path shows the frames too.
BSPVIEW_GL_NATIVE_WINDOW=0 e2e_start "$empty_dir"
e2e_wait_window || e2e_fail "the main window did not appear (GtkGLArea path)"
e2e_expect "the GtkGLArea path shows the blue clear" e2e_wait_until 10 blue_enough
e2e_focus
e2e_key Escape
e2e_wait_exit 10
e2e_expect_eq "Escape ends the GtkGLArea path's process with code 0" 0 "$E2E_STATUS"

# What the program printed since its last start.
log_of_last_start() { awk '/^== /{text=""} {text=text $0 "\n"} END{printf "%s", text}' "$E2E_ARTIFACTS/program.log"; }
quiet_log() { ! log_of_last_start | grep -Eiq "X Window System error|GL error|critical|segmentation|abort"; }

# Another client destroys the window while frames are being presented.
e2e_start "$empty_dir"
e2e_wait_window || e2e_fail "the main window did not appear (destroyed by another client)"
sleep 1
xdotool windowclose "$E2E_WID"
e2e_wait_exit 10
e2e_expect_eq "a window destroyed by another client ends the process with code 0" 0 "$E2E_STATUS"
e2e_expect "a window destroyed by another client leaves no X or GL error in the log" quiet_log

# A close request, as the window manager sends for the close box or Alt+F4.
e2e_start "$empty_dir"
e2e_wait_window || e2e_fail "the main window did not appear (third start)"
e2e_close_window
e2e_wait_exit 10
e2e_expect_eq "a close request ends the process with code 0" 0 "$E2E_STATUS"

# No device: GTK refuses to make GL contexts (GDK_GL=disable), or the display has no GLX at all; on
# either presentation path.
for native in 1 0; do
  GDK_GL=disable BSPVIEW_GL_NATIVE_WINDOW=$native e2e_start "$empty_dir"
  e2e_wait_exit 20
  e2e_expect_eq "without GL (GDK_GL=disable, native window $native) the process ends with code 0" 0 "$E2E_STATUS"
  e2e_expect_eq "without GL (GDK_GL=disable, native window $native) no window is shown" 0 "$E2E_WINDOW_SEEN"
done

# The display goes away under a running viewer: GDK ends the process, without a crash.
e2e_start "$empty_dir"
e2e_wait_window || e2e_fail "the main window did not appear (display going away)"
sleep 1
kill -TERM "$E2E_XVFB_PID"
wait "$E2E_XVFB_PID" 2> /dev/null
E2E_XVFB_PID=
e2e_wait_exit 10
e2e_expect "when the display goes away the process ends by itself, not by a signal (status $E2E_STATUS)" \
  test "$E2E_STATUS" != timeout -a "$E2E_STATUS" -lt 128
e2e_expect "when the display goes away the log has no GL error or crash" quiet_log

e2e_stop_display
E2E_XVFB_ARGS="-extension GLX" e2e_start_display
for native in 1 0; do
  BSPVIEW_GL_NATIVE_WINDOW=$native e2e_start "$empty_dir"
  e2e_wait_exit 20
  e2e_expect_eq "on a display without GLX (native window $native) the process ends with code 0" 0 "$E2E_STATUS"
  e2e_expect_eq "on a display without GLX (native window $native) no window is shown" 0 "$E2E_WINDOW_SEEN"
done

e2e_finish
