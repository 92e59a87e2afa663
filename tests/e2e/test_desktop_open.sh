#!/usr/bin/env bash
# A level opened as a double click in a file manager opens it: the program installed into a temporary
# prefix, its MIME type and menu entry registered there, then `gio open LEVEL` from an empty folder
# (the level's type, its default application, the entry's Exec with %f). The viewer shows the level
# with its textures, found from the level's own path (--level-data in the entry).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/app_steps.sh"
e2e_init "$@"
app_need_levels
for tool in gio update-mime-database update-desktop-database; do
  command -v "$tool" > /dev/null || e2e_fail "$tool is missing (scripts/deps.sh test)"
done

prefix=$E2E_WORK/prefix
cmake --install "${BSPVIEW_BINARY_DIR:?}" --prefix "$prefix" > "$E2E_ARTIFACTS/install.log" 2>&1 ||
  e2e_fail "cmake --install failed (install.log)"
export XDG_DATA_HOME=$E2E_WORK/data-home XDG_CONFIG_HOME=$E2E_WORK/config XDG_DATA_DIRS=$prefix/share:/usr/share
export PATH=$prefix/bin:$PATH
unset XDG_CURRENT_DESKTOP
update-mime-database "$prefix/share/mime" > /dev/null 2>&1 || e2e_fail "update-mime-database failed"
update-desktop-database "$prefix/share/applications" || e2e_fail "update-desktop-database failed"
e2e_start_display
empty=$E2E_WORK/empty
mkdir -p "$empty"
level=$APP_DATA/maps/oasago2.bsp

# The viewer that gio started is not our child: it is found by its window.
(cd "$empty" && gio open "$level") >> "$E2E_ARTIFACTS/program.log" 2>&1 || e2e_fail "gio open failed"
viewer_shown() { [[ -n "$(e2e_visible_window)" ]]; }
e2e_wait_until 20 viewer_shown || e2e_fail "no viewer window after gio open"
E2E_WID=$(e2e_visible_window)
E2E_PID=$(xdotool getwindowpid "$E2E_WID")
e2e_update_geometry
e2e_expect_eq "the program that opened is the installed viewer" "$prefix/bin/bspview" \
  "$(readlink "/proc/$E2E_PID/exe")"
e2e_expect "it was given the level" grep -qzx -- "$level" "/proc/$E2E_PID/cmdline"
sleep 1.5
opened=$(app_shot "opened-by-gio")
e2e_expect "the level covers the picture (blue: $(app_blue "$opened" "${APP_SCENE[@]}"))" \
  test "$(app_blue "$opened" "${APP_SCENE[@]}")" -lt 20000
e2e_close_window "$E2E_WID"
e2e_wait_exit 10 || e2e_fail "the viewer did not close"

# The same level and pose from the same empty folder without --level-data: no textures found. The
# opened picture must differ, or the textures were not found from the level's path.
e2e_start "$empty" --spawn "$level"
e2e_wait_window || e2e_fail "no window for the untextured reference"
sleep 1.5
untextured=$(app_shot "untextured-reference")
e2e_expect "textures were found from the level's path ($(app_diff "$opened" "$untextured" "${APP_SCENE[@]}") pixels differ)" \
  test "$(app_diff "$opened" "$untextured" "${APP_SCENE[@]}")" -gt 40000
e2e_close_window "$E2E_WID"
e2e_wait_exit 10

e2e_finish
