#!/usr/bin/env bash
# bsprender as a thumbnail host or a script runs it: in a decimal-comma and a Turkish locale, with
# 2,000 archives under a descriptor limit of 256, under address-space limits, stopped by each signal
# that ends a process, with stdout closed, from a folder whose path is longer than PATH_MAX, with
# output names of up to 255 bytes and with a name full of terminal escapes. Each run draws the level
# or fails with one line, and never leaves a temporary file.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/app_steps.sh"
source "$(dirname "${BASH_SOURCE[0]}")/reliability_steps.sh"
e2e_init "$@"
app_need_levels
render=$(dirname "$E2E_PROGRAM")/bsprender
[[ -x "$render" ]] || e2e_fail "no bsprender beside $E2E_PROGRAM"
level=$APP_DATA/maps/oasago2.bsp
out=$E2E_WORK/out
mkdir -p "$out"

no_temporary() { ! compgen -G "$1/.*.tmp-*" > /dev/null; }
not_grep() { ! grep -q "$@"; }

# --- Locales: the same picture as in C ---------------------------------------------------------
locales=$E2E_WORK/locales
reliability_build_locales "$locales"
"$render" --level-data --shaders --spawn -o "$out/c.png" -- "$level" > /dev/null 2>&1 || e2e_fail "bsprender failed in C"
for locale in de_DE.UTF-8 tr_TR.UTF-8; do
  LOCPATH=$locales LC_ALL=$locale "$render" --level-data --shaders --spawn -o "$out/$locale.png" -- "$level" \
    > "$E2E_ARTIFACTS/$locale.stats" 2>&1
  e2e_expect "bsprender draws in $locale" test -s "$out/$locale.png"
  e2e_expect_eq "the picture in $locale is the one in C" 0 "$(e2e_diff "$out/c.png" "$out/$locale.png" 0)"
done

# --- 2,000 archives, 256 descriptors -----------------------------------------------------------
# The level itself is in one archive among 2,000 small ones; the textures are on disk.
many=$E2E_WORK/many
reliability_many_archives "$many" "$level"
(
  cd "$many" && ulimit -n 256 &&
    exec "$render" --archives --shaders --spawn -o "$out/archives.png" -- maps/oasago2.bsp
) > "$E2E_ARTIFACTS/archives.log" 2>&1
e2e_expect "bsprender reads 2,001 archives with 256 descriptors (archives.log)" test -s "$out/archives.png"
e2e_expect "no archive went unread (archives.log)" not_grep "cannot be opened" "$E2E_ARTIFACTS/archives.log"
e2e_expect_eq "the level from the archive draws as from the disk" 0 \
  "$(e2e_diff "$out/c.png" "$out/archives.png" 0)"

# --- Address-space limits on all cores ---------------------------------------------------------
for megabytes in 512 1024 2048; do
  (
    ulimit -v $((megabytes * 1024))
    exec "$render" --level-data --archives --shaders --spawn --thumbnail 256 -o "$out/limit.png" -- "$level"
  ) > "$E2E_ARTIFACTS/limit-$megabytes.log" 2>&1
  status=$?
  e2e_expect "under $megabytes MB bsprender draws or exits 1, never by a signal (status $status)" \
    test "$status" -le 1
  e2e_expect "under $megabytes MB a failure is one line" test "$(grep -c . "$E2E_ARTIFACTS/limit-$megabytes.log")" -le 1
  e2e_expect "under $megabytes MB no temporary file is left" no_temporary "$out"
  rm -f "$out/limit.png"
done

# --- Signals -----------------------------------------------------------------------------------
# A long run (many frames) is stopped once its temporary file exists; it must end by the signal and
# leave nothing. env --default-signal undoes the SIGINT/SIGQUIT that a background job ignores.
signals=(HUP INT QUIT ILL TRAP ABRT BUS FPE USR1 SEGV USR2 ALRM TERM STKFLT XCPU XFSZ VTALRM PROF IO PWR SYS
  RTMIN RTMAX)
for signal in "${signals[@]}"; do
  env --default-signal "$render" --frames 100000 -o "$out/signal.png" -- "$level" > /dev/null 2>&1 &
  pid=$!
  e2e_wait_until 20 compgen -G "$out/.signal.png.tmp-*" > /dev/null || e2e_log "no temporary file before SIG$signal"
  sleep 0.2
  kill -s "$signal" "$pid"
  wait "$pid"
  status=$?
  e2e_expect_eq "SIG$signal ends bsprender by that signal" $((128 + $(kill -l "$signal"))) "$status"
  e2e_expect "SIG$signal leaves no temporary file" no_temporary "$out"
  e2e_expect "SIG$signal leaves no image" test ! -e "$out/signal.png"
done

# --- A closed stdout costs the statistics line only ----------------------------------------------
set -o pipefail
"$render" --level-data -o "$out/piped.png" -- "$level" 2> "$E2E_ARTIFACTS/piped.log" | true
status=$?
set +o pipefail
e2e_expect_eq "with stdout's reader gone bsprender still exits 0" 0 "$status"
e2e_expect "and the image is written" test -s "$out/piped.png"

# --- Long paths --------------------------------------------------------------------------------
# Made one component at a time: no call takes the whole path.
deep_run() {
  cd "$E2E_WORK" || return 1
  mkdir -p deep && cd deep || return 1
  local component i
  component=$(printf 'd%.0s' {1..200})
  for ((i = 0; i < 22; i++)); do
    mkdir -p "$component" && cd "$component" || return 1
  done
  ln -sf "$APP_DATA"/* . || return 1
  echo "$(pwd | wc -c)" > "$E2E_WORK/deep-length"
  "$render" --level-data --shaders --spawn -o out.png -- maps/oasago2.bsp || return 1
  compgen -G ".*.tmp-*" > /dev/null && return 2
  cp out.png "$E2E_WORK/out/deep.png"
}
(deep_run) > "$E2E_ARTIFACTS/deep.log" 2>&1
status=$?
e2e_expect_eq "from a folder of $(cat "$E2E_WORK/deep-length") bytes the relative level and output are found, no temporary file left (deep.log)" 0 "$status"
e2e_expect_eq "with the textures of the level's own folder" 0 "$(e2e_diff "$out/c.png" "$out/deep.png" 0)"
for length in 244 250 255; do
  name=$(printf 'n%.0s' $(seq $((length - 4)))).png
  "$render" --level-data -o "$out/$name" -- "$level" > /dev/null 2> "$E2E_ARTIFACTS/name-$length.log"
  e2e_expect "an output name of $length bytes is written (name-$length.log)" test -s "$out/$name"
  rm -f "$out/$name"
done
e2e_expect "no temporary file is left by the long names" no_temporary "$out"

# --- Names with terminal escapes ---------------------------------------------------------------
hostile=$'\e]0;TITLE\a\e[2J'
"$render" -o "$out/x.png" -- "$out/$hostile.bsp" > /dev/null 2> "$E2E_ARTIFACTS/escaped.log"
e2e_expect "a refused level's name is printed without control characters" \
  not_grep -P '[\x00-\x08\x0b-\x1f\x7f]' "$E2E_ARTIFACTS/escaped.log"
e2e_expect "its escapes are written out" grep -qF '\x1b]0;TITLE\x07\x1b[2J' "$E2E_ARTIFACTS/escaped.log"
mkdir -p "$out/$hostile"
chmod 500 "$out/$hostile"
if [[ $(id -u) -ne 0 ]]; then
  "$render" -o "$out/$hostile/x.png" -- "$level" > /dev/null 2> "$E2E_ARTIFACTS/escaped-output.log"
  e2e_expect "an unwritable output's name is printed escaped" \
    not_grep -P '[\x00-\x08\x0b-\x1f\x7f]' "$E2E_ARTIFACTS/escaped-output.log"
fi
chmod 700 "$out/$hostile"
"$render" -o "$out/$hostile" -- "$level" > /dev/null 2> "$E2E_ARTIFACTS/escaped-folder.log"
e2e_expect "an output that is a folder is refused with its name escaped" \
  grep -qF "cannot write '$out/"'\x1b]0;TITLE\x07\x1b[2J'"': it is a folder" "$E2E_ARTIFACTS/escaped-folder.log"

e2e_finish
