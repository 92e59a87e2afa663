#!/usr/bin/env bash
# bsprender --batch over a collection of loose levels, add-on archives and the hostile entries such
# lists hold: every entry costs its own record only, names stay safe and inside the output folder,
# shards add up to the whole run, a second run makes only what is missing, a worker killed by a signal
# or stopped at --timeout costs only its record, and the catalogue opens in Chromium with every level.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

tool=${BSPVIEW_BINARY_DIR:-$(dirname "$E2E_PROGRAM")}/bsprender
here=$(dirname "${BASH_SOURCE[0]}")
check() { python3 "$here/batch_check.py" "$@"; }
[[ -x "$tool" ]] || e2e_fail "no bsprender at $tool"
data=$(bash "$here/../../scripts/levels.sh") || e2e_fail "could not unpack the levels"
fixtures="$E2E_WORK/collection"
list=$(python3 "$here/batch_fixtures.py" "$data" "$fixtures") || e2e_fail "could not write the fixtures"
options=(--textures "$data" --shaders --patches)
out="$E2E_ARTIFACTS/out"

"$tool" --batch "$list" -o "$out" -j 4 "${options[@]}" > "$E2E_ARTIFACTS/run1.out" 2> "$E2E_ARTIFACTS/run1.err"
status=$?
e2e_expect_eq "some levels refused: exit 1" 1 "$status"
check records "$out" > "$E2E_ARTIFACTS/records.txt"
e2e_expect_eq "the records" "$(cat <<'TXT'
addon/_..hidden drawn
addon/longlonglonglonglonglonglonglonglonglonglonglonglonglonglonglonglonglonglonglon-3aa553b7b09f285d drawn
addon/ps37ctf2 drawn
addon/tab_and_escape drawn
addon~2/ps37ctf2 drawn
damaged/@archive refused not a usable zip archive (Not a zip archive)
fifo/@archive refused it is not a regular file
folder/@archive refused it is a folder
loose/aggressor drawn
loose/am_lavactf drawn
loose/bad__2Jname refused the line holds control characters
loose/garbage refused bsprender: FIXTURES/loose/maps/garbage.bsp: the file of 100 bytes is shorter than its 144-byte header
loose/missing refused it can't be opened: No such file or directory
missing/@archive refused it can't be opened: No such file or directory
nolevels/@archive refused it holds no level (maps/<name>.bsp)
truncated/@archive refused not a usable zip archive (Not a zip archive)
TXT
)" "$(sed "s|$fixtures|FIXTURES|g" "$E2E_ARTIFACTS/records.txt")"
e2e_expect "the summary lists the refusals and the line listed twice" \
  bash -c "grep -c '^bsprender: refused: ' '$E2E_ARTIFACTS/run1.err' | grep -qx 9 &&
           grep -q 'line 15 names the same file as line 2' '$E2E_ARTIFACTS/run1.err'"
# Each add-on's own level is drawn, not the base data's loose one of the same name (ps37ctf2, 310 faces).
faces() { python3 -c "import json, sys; print(json.load(open(sys.argv[1]))['stats']['faces'])" "$1"; }
e2e_expect_eq "the first archive's ps37ctf2" "310" "$(faces "$out/addon/ps37ctf2.json")"
e2e_expect_eq "the second archive's ps37ctf2 (another level by that name)" "298" "$(faces "$out/addon~2/ps37ctf2.json")"
e2e_expect "every name is safe, no temporary file is left" check names "$out"
e2e_expect "nothing is written outside the output folder" \
  test -z "$(find "$E2E_WORK" "$E2E_ARTIFACTS" -newer "$list" -name '*escape*' -not -path "$out/*")"
e2e_expect "each drawn level has its picture and thumbnail, of the sizes its record gives" check sizes "$out"
e2e_expect_eq "stdout's summary" "levels=16 drawn=7 kept=0 refused=9 try_again=0" "$(cat "$E2E_ARTIFACTS/run1.out")"

# Three shards, one after the other, make what the single run made, byte for byte.
for shard in 0 1 2; do
  "$tool" --batch "$list" -o "$E2E_WORK/shards" --shard "$shard/3" "${options[@]}" > /dev/null 2>&1
done
e2e_expect "three shards make the single run's outputs" check same "$out" "$E2E_WORK/shards"

# Again: nothing is made; then a touched archive and a removed picture are made again, only they.
check mtimes "$out" > "$E2E_WORK/before.txt"
summary=$("$tool" --batch "$list" -o "$out" "${options[@]}" 2> /dev/null)
e2e_expect_eq "a second run keeps every output" "levels=16 drawn=0 kept=16 refused=9 try_again=0" "$summary"
e2e_expect "and touches none" diff "$E2E_WORK/before.txt" <(check mtimes "$out")
touch "$fixtures/second/addon.pk3"
rm "$out/loose/aggressor.png"
summary=$("$tool" --batch "$list" -o "$out" "${options[@]}" 2> /dev/null)
e2e_expect_eq "a newer source and a missing picture are made again" \
  "levels=16 drawn=2 kept=14 refused=9 try_again=0" "$summary"
changed=$(diff <(grep -v '^loose/aggressor\.\|^addon~2/' "$E2E_WORK/before.txt") \
  <(check mtimes "$out" | grep -v '^loose/aggressor\.\|^addon~2/') | wc -l)
e2e_expect_eq "nothing else was touched" 0 "$changed"
summary=$("$tool" --batch "$list" -o "$out" --force "${options[@]}" 2> /dev/null)
e2e_expect_eq "--force makes everything" "levels=16 drawn=7 kept=0 refused=9 try_again=0" "$summary"

# Workers ended from outside: one by SIGSEGV, one stopped (SIGSTOP) until --timeout kills it.
kill_out="$E2E_WORK/killed"
"$tool" --batch "$list" -o "$kill_out" -j 2 --timeout 3 "${options[@]}" > "$E2E_ARTIFACTS/kill.out" \
  2> "$E2E_ARTIFACTS/kill.err" &
parent=$!
segv="" stopped=""
for _ in $(seq 1 500); do
  for child in $(pgrep -P "$parent"); do
    if [[ -z $segv ]]; then
      kill -SEGV "$child" 2> /dev/null && segv=$child
    elif [[ -z $stopped && $child != "$segv" ]]; then
      kill -STOP "$child" 2> /dev/null && stopped=$child
    fi
  done
  [[ -n $segv && -n $stopped ]] && break
  sleep 0.01
done
wait "$parent"
status=$?
e2e_log "SIGSEGV to $segv, SIGSTOP to $stopped"
check records "$kill_out" > "$E2E_ARTIFACTS/killed.txt"
e2e_expect_eq "one record says SIGSEGV" 1 "$(grep -c 'refused signal SIGSEGV$' "$E2E_ARTIFACTS/killed.txt")"
e2e_expect_eq "one record says it was stopped at the timeout" 1 \
  "$(grep -c 'refused signal SIGKILL timed_out$' "$E2E_ARTIFACTS/killed.txt")"
e2e_expect_eq "the other levels are drawn" 5 "$(grep -c ' drawn$' "$E2E_ARTIFACTS/killed.txt")"
e2e_expect "the killed workers left no temporary file" check names "$kill_out"
e2e_expect "and no picture" check sizes "$kill_out"
e2e_expect_eq "exit 1" 1 "$status"
summary=$("$tool" --batch "$list" -o "$kill_out" "${options[@]}" 2> /dev/null)
e2e_expect_eq "a killed level's record is kept as a refusal" "levels=16 drawn=0 kept=16 refused=11 try_again=0" "$summary"

# Too little memory for a worker: each level costs its own record (or is left to try again), the run
# itself ends with 1 or 3, never by a signal, and leaves nothing half written.
head -n 3 "$list" > "$E2E_WORK/two.txt"
"$tool" --batch "$E2E_WORK/two.txt" -o "$E2E_WORK/memory" -j 2 --worker-memory 300 "${options[@]}" \
  > "$E2E_ARTIFACTS/memory.out" 2> "$E2E_ARTIFACTS/memory.err"
status=$?
e2e_log "under 300 MB: exit $status, $(cat "$E2E_ARTIFACTS/memory.out")"
e2e_expect "under a small --worker-memory the run ends with 1 or 3" test "$status" -eq 1 -o "$status" -eq 3
e2e_expect "and leaves no temporary file" check names "$E2E_WORK/memory"
orphans=$(find "$E2E_WORK/memory" -name '*.png' | while read -r png; do
  stem=${png%.png}
  stem=${stem%.thumb}
  [[ -f $stem.json ]] || echo "$png"
done)
e2e_expect "nor a picture without its record" test -z "$orphans"

# The catalogue: a page with every record, that Chromium opens with nothing from the network.
"$tool" --catalog "$out" > "$E2E_ARTIFACTS/catalog.out" 2>&1
e2e_expect_eq "the catalogue is written" 0 "$?"
e2e_expect "index.json holds every record" python3 -c "
import json, sys
levels = json.load(open('$out/index.json'))
sys.exit(0 if len(levels) == 16 and sum(l['drawn'] for l in levels) == 7 else 1)"
e2e_expect "the page loads nothing from elsewhere" bash -c "! grep -qiE 'https?://|src=\"//' '$out/index.html'"
chromium=$(command -v chromium || true)
[[ -n $chromium ]] || e2e_fail "chromium is not installed (scripts/deps.sh test)"
browser=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
  --disable-component-update --disable-sync --user-data-dir="$E2E_WORK/chromium")
[[ $(id -u) -eq 0 ]] && browser+=(--no-sandbox)
"$chromium" "${browser[@]}" --dump-dom "file://$out/index.html" > "$E2E_ARTIFACTS/dom.html" 2> "$E2E_ARTIFACTS/chromium.log"
e2e_expect "the page shows one row for every record, each with its name and thumbnail" \
  check dom "$E2E_ARTIFACTS/dom.html" "$out"
"$chromium" "${browser[@]}" --dump-dom "file://$out/index.html#sort=3-" > "$E2E_ARTIFACTS/dom-sorted.html" 2>> "$E2E_ARTIFACTS/chromium.log"
first=$(check dom "$E2E_ARTIFACTS/dom-sorted.html" "$out" | sed -n 's/^first: //p')
e2e_expect_eq "sorted by faces, most first" "aggressor" "$first"
"$chromium" "${browser[@]}" --window-size=1400,4000 --screenshot="$E2E_ARTIFACTS/catalog.png" \
  "file://$out/index.html" >> "$E2E_ARTIFACTS/chromium.log" 2>&1
e2e_expect "a screenshot is taken" test -s "$E2E_ARTIFACTS/catalog.png"
# The thumbnails are drawn: the page is not the page's background alone where they stand.
colours=$(convert "$E2E_ARTIFACTS/catalog.png" -crop 200x1400+0+100 -format "%k" info: 2> /dev/null)
e2e_log "colours in the thumbnails' column: $colours"
e2e_expect "the screenshot shows the thumbnails" test "${colours:-0}" -gt 1000
e2e_finish
