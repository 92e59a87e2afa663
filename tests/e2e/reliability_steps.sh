# Fixtures both reliability tests build: locales with a decimal comma and a dotted I, and a data
# folder of 2,000 archives. Source after lib.sh and app_steps.sh (app_need_levels sets APP_DATA).

# Builds de_DE.UTF-8 and tr_TR.UTF-8 into FOLDER (use with LOCPATH=FOLDER); skips without localedef.
reliability_build_locales() {
  local folder=$1 name
  mkdir -p "$folder"
  for name in de_DE tr_TR; do
    localedef -i "$name" -f UTF-8 "$folder/$name.UTF-8" > /dev/null 2>&1 ||
      e2e_skip "localedef can't build $name.UTF-8 (scripts/deps.sh test installs locales)"
  done
  # The locales must be real, or the comparison proves nothing.
  e2e_expect_eq "the built German locale has a decimal comma" "," \
    "$(LOCPATH=$folder LC_ALL=de_DE.UTF-8 locale decimal_point)"
}

# FOLDER: the data folder's images (linked), 2,000 small archives and one holding LEVEL as
# maps/oasago2.bsp.
reliability_many_archives() {
  local folder=$1 level=$2 entry
  mkdir -p "$folder"
  for entry in "$APP_DATA"/*; do
    [[ "$(basename "$entry")" == maps ]] || ln -s "$entry" "$folder/"
  done
  python3 - "$folder" "$level" << 'PY'
import sys, zipfile
folder, level = sys.argv[1], sys.argv[2]
for i in range(2000):
    with zipfile.ZipFile(f"{folder}/addon{i:04d}.pk3", "w") as z:
        z.writestr(f"textures/addon{i}/note.txt", "x" * 64)
with zipfile.ZipFile(f"{folder}/pak-level.pk3", "w", zipfile.ZIP_DEFLATED) as z:
    z.write(level, "maps/oasago2.bsp")
PY
}
