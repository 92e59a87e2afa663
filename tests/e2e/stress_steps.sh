# Steps of the stress tests (test_app_stress_*.sh), which run at the same time, each on its own
# display: through the real File menu and dialog, every OpenArena level in turn (in two shards), a
# stream of malformed files, and the same level opened 50 times while the resident memory is sampled.
# Source after lib.sh and app_steps.sh, then call one stress_* function.

# Starts the viewer in the data folder on a display of its own.
stress_start() {
  e2e_init "$@"
  app_need_levels
  e2e_start_display
  # Short paths type faster into the dialog.
  ln -s "$APP_DATA/maps" "$E2E_WORK/m"
  e2e_start "$APP_DATA"
  e2e_wait_window || e2e_fail "no window"
}

# The overlay is drawn on every frame, level or not: cyan text in line 1 shows the loop is alive.
overlay_drawn() {
  local shot
  shot=$(app_shot "$1") || return 1
  test "$(e2e_count_color "$shot" 0 255 255 60 0 8 300 24)" -gt 20
}

# Escape ends the program with code 0, then the tally.
stress_finish() {
  e2e_key Escape
  e2e_wait_exit 10
  e2e_expect_eq "the program ends with code 0" 0 "$E2E_STATUS"
  e2e_finish
}

# Sampled once the level has been drawn for a while: what a load frees goes back a second after
# it, or once its first 30 frames have compiled their shaders if they come sooner.
settled_rss_kb() {
  sleep 2
  app_rss_kb
}

# stress_levels SHARD SHARDS: every SHARDS-th level from the SHARD-th (0-based), in name order,
# between two opens of oasago2: memory comes back when a level is replaced.
stress_levels() {
  local shard=$1 shards=$2 index=0 level name shot alone after_all
  app_open "$E2E_WORK/m/oasago2.bsp" || e2e_fail "opening oasago2 first failed"
  alone=$(settled_rss_kb)
  opened=0
  for level in "$APP_DATA"/maps/*.bsp; do
    index=$((index + 1))
    (((index - 1) % shards == shard)) || continue
    name=$(basename "$level" .bsp)
    if ! app_open "$E2E_WORK/m/$name.bsp"; then
      e2e_fail "opening $name through the dialog failed"
    fi
    e2e_running || e2e_fail "the program ended after opening $name"
    overlay_drawn "level-$name" || e2e_fail "no frame drawn after opening $name"
    shot=$(ls "$E2E_ARTIFACTS"/*-level-"$name".png)
    # Some opening poses look partly into the void, but every level shows some of itself.
    (($(app_blue "$shot" "${APP_SCENE[@]}") < 380000)) || e2e_fail "$name opened but nothing of it was drawn"
    opened=$((opened + 1))
  done
  e2e_expect "every one of the $opened levels opened without a crash" e2e_running
  app_open "$E2E_WORK/m/oasago2.bsp" || e2e_fail "opening oasago2 after the others failed"
  after_all=$(settled_rss_kb)
  printf 'oasago2 first: %s kB\nafter %s levels, oasago2: %s kB\n' "$alone" "$opened" "$after_all" \
    > "$E2E_ARTIFACTS/vmrss-replaced-kb.txt"
  e2e_log "VmRSS with oasago2 opened first: ${alone} kB; after $opened levels then oasago2: ${after_all} kB"
  # The device's textures, storages, arrays and buffers come back exactly (tests/bsp's level
  # sequence), and so does what the GL driver and the allocator held for them: within a tenth of
  # oasago2 opened first (measured 1-3% above it, on both presentation paths; a run's oasago2
  # first varies by about 1%).
  e2e_expect "oasago2 after the other levels holds at most a tenth more than oasago2 opened first (${alone} -> ${after_all} kB)" \
    test $((after_all * 10)) -le $((alone * 11))
}

stress_malformed() {
  local bad="$E2E_WORK/bad" file name
  python3 "$E2E_LIB_DIR/malformed_levels.py" "$APP_DATA/maps/oasago2.bsp" "$bad" > "$E2E_WORK/bad.list" ||
    e2e_fail "could not write the malformed levels"
  while read -r file; do
    name=$(basename "$file" .bsp)
    app_open "$file" || e2e_fail "the dialog failed on $name"
    e2e_running || e2e_fail "the program ended after the malformed file $name"
    overlay_drawn "malformed-$name" || e2e_fail "no frame drawn after the malformed file $name"
  done < "$E2E_WORK/bad.list"
  e2e_expect "$(wc -l < "$E2E_WORK/bad.list") malformed files refused or drawn without a crash" e2e_running
}

stress_memory() {
  # Memory over 50 opens of the same level.
  samples=()
  for ((i = 1; i <= 50; i++)); do
    app_open "$E2E_WORK/m/oasago2.bsp" || e2e_fail "open $i of oasago2 failed"
    samples+=("$(app_rss_kb)")
  done
  printf '%s\n' "${samples[@]}" > "$E2E_ARTIFACTS/vmrss-kb.txt"
  app_shot "after-50-opens" > /dev/null
  first=${samples[0]}
  tenth=${samples[9]}
  last=${samples[49]}
  e2e_log "VmRSS after open 1: ${first} kB, open 10: ${tenth} kB, open 50: ${last} kB"
  # Allocators and the GL driver settle during the first opens; from then on a leak of the level
  # (about 20 MB of arrays, lightmaps and textures for oasago2) would show at every open.
  e2e_expect "VmRSS does not grow from open 10 to open 50 (${tenth} -> ${last} kB)" \
    test $((last - tenth)) -lt 16384
}
