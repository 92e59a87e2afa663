#!/usr/bin/env bash
# bsprender --export read by the tools people take a level into: the Khronos glTF validator finds no
# error in the exports of three real levels (whole, .gltf with its files, only what the pose sees,
# with curved surfaces and shaders from the game's archives, and a level with nothing drawn),
# `assimp info` reads each, and Blender imports them with every mesh, material and image, two UV maps
# on every mesh, fronts that face the file's normals and the level's bounds under the documented axes.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

tool=${BSPVIEW_BINARY_DIR:-$(dirname "$E2E_PROGRAM")}/bsprender
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
checks="$here/../export"
paks=${BSPVIEW_PAKS:-/usr/share/games/openarena/baseoa}
levels=(oasago2 oa_thor am_underworks2)
validator_version=2.0.0-dev.3.10

[[ -x "$tool" ]] || e2e_fail "no bsprender at $tool"
[[ -f "$paks/pak6-patch088.pk3" ]] || e2e_skip "OpenArena levels are not installed"
for program in node npm blender assimp; do
  command -v "$program" > /dev/null || e2e_fail "$program is missing (scripts/deps.sh test installs it)"
done
data=$(bash "$here/../../scripts/levels.sh") || e2e_fail "could not unpack the levels"

# The validator is a library of the npm registry: installed once into the build folder.
modules="${BSPVIEW_BINARY_DIR:-$(dirname "$tool")}/gltf-validator"
if [[ ! -f "$modules/node_modules/gltf-validator/package.json" ]]; then
  mkdir -p "$modules"
  npm install --prefix "$modules" --no-audit --no-fund --loglevel=error "gltf-validator@$validator_version" \
    > "$E2E_ARTIFACTS/npm.log" 2>&1 || e2e_fail "npm could not install gltf-validator (see npm.log)"
fi

out="$E2E_ARTIFACTS/out"
mkdir -p "$out/gltf"
export_level() {  # NAME OUTPUT [OPTIONS...]
  local name=$1 output=$2
  shift 2
  (cd "$data" && "$tool" "maps/$name.bsp" --export "$output" "$@") > "$E2E_ARTIFACTS/$(basename "$output").log" 2>&1
}
for name in "${levels[@]}"; do
  e2e_expect "$name exports" export_level "$name" "$out/$name.glb"
done
e2e_expect "oasago2 exports as .gltf" export_level oasago2 "$out/gltf/oasago2.gltf"
e2e_expect "oasago2 exports what the pose sees" export_level oasago2 "$out/oasago2_visible.glb" --spawn --export-visible
e2e_expect "oasago2 exports scaled" export_level oasago2 "$out/oasago2_small.glb" --export-scale 0.03125
game="$E2E_ARTIFACTS/game"
mkdir -p "$game"
ln -sf "$paks/pak4-textures.pk3" "$paks/pak6-patch088.pk3" "$game/"
e2e_expect "oa_thor exports with patches and shaders from the archives" \
  bash -c "cd '$game' && '$tool' --archives --shaders --patches maps/oa_thor.bsp --export '$out/oa_thor_extras.glb'"
# Every level of the game exports, its curved surfaces too.
mkdir -p "$out/all"
exported_all() {
  local level failed=0
  for level in "$data"/maps/*.bsp; do
    (cd "$data" && "$tool" "maps/$(basename "$level")" --patches --export "$out/all/$(basename "$level" .bsp).glb") \
      > /dev/null 2>> "$E2E_ARTIFACTS/all.log" || { e2e_log "$level did not export"; failed=1; }
  done
  return $failed
}
e2e_expect "every level of the game exports with --patches" exported_all
# A level whose lumps are all empty loads, and draws nothing.
python3 -c "import struct, sys; open(sys.argv[1], 'wb').write(b'IBSP' + struct.pack('<i', 46) + bytes(136))" \
  "$out/nothing.bsp"
e2e_expect "a level with nothing drawn exports" bash -c "cd '$out' && '$tool' nothing.bsp --export nothing.glb"
# A JPEG goes into the file byte for byte.
same_jpeg() {
  python3 - "$out/oasago2.glb" "$data" <<'PY'
import json, struct, sys
data = open(sys.argv[1], 'rb').read()
length = struct.unpack_from('<I', data, 12)[0]
document = json.loads(data[20:20 + length])
binary = data[20 + length + 8:]
jpegs = [i for i in document['images'] if i['mimeType'] == 'image/jpeg']
for image in jpegs:
    view = document['bufferViews'][image['bufferView']]
    held = binary[view.get('byteOffset', 0):view.get('byteOffset', 0) + view['byteLength']]
    if held != open(f"{sys.argv[2]}/{image['name']}.jpg", 'rb').read():
        sys.exit(f"{image['name']} differs from its file")
print(f"{len(jpegs)} JPEG images as their files hold them")
sys.exit(0 if jpegs else 1)
PY
}
e2e_expect "oasago2's JPEG images are its files' bytes" same_jpeg
e2e_expect "no temporary file is left" test -z "$(find "$out" -name '.*tmp-*')"

files=("$out"/*.glb "$out/gltf/oasago2.gltf")
NODE_PATH="$modules/node_modules" node "$checks/validate_gltf.js" "${files[@]}" "$out"/all/*.glb \
  > "$E2E_ARTIFACTS/validator.txt" 2>&1
status=$?
cat "$E2E_ARTIFACTS/validator.txt"
e2e_expect "the glTF validator reports no errors" test "$status" -eq 0
all=("$out"/all/*.glb)
e2e_expect "the validator read every file" \
  test "$(grep -c ': errors=0 ' "$E2E_ARTIFACTS/validator.txt")" -eq "$((${#files[@]} + ${#all[@]}))"
count() {  # FILE FIELD: a figure of the validator's line for the file
  sed -n "s|^$out/$1: .* $2=\\([0-9]*\\).*|\\1|p" "$E2E_ARTIFACTS/validator.txt"
}
meshes=$(count oasago2.glb primitives)
full=$(count oasago2.glb triangles)
seen=$(count oasago2_visible.glb triangles)
e2e_expect "oa_thor's curved surfaces add triangles" \
  test "$(count oa_thor_extras.glb triangles)" -gt "$(count oa_thor.glb triangles)"
e2e_expect "the spawn point sees part of oasago2 ($seen of $full triangles)" \
  test "${seen:-0}" -gt 0 -a "${seen:-0}" -lt "${full:-0}"

for file in "${files[@]}"; do
  assimp info "$file" > "$E2E_ARTIFACTS/assimp-$(basename "$file").txt" 2>&1
  e2e_expect "assimp reads $(basename "$file")" test $? -eq 0
done
e2e_expect "assimp finds oasago2's meshes" \
  grep -q "^Meshes: *$meshes\$" "$E2E_ARTIFACTS/assimp-oasago2.glb.txt"

blender_check() {  # FILE LEVEL SCALE
  (cd "$data" && blender -b --factory-startup --python-exit-code 1 --python "$checks/blender_check.py" -- "$@") \
    > "$E2E_ARTIFACTS/blender-$(basename "$1").txt" 2>&1
  local status=$?
  grep '^blender_check' "$E2E_ARTIFACTS/blender-$(basename "$1").txt"
  return $status
}
for name in "${levels[@]}"; do
  e2e_expect "Blender imports $name whole" blender_check "$out/$name.glb" "maps/$name.bsp" 1
done
e2e_expect "Blender imports the .gltf with its files" blender_check "$out/gltf/oasago2.gltf" maps/oasago2.bsp 1
e2e_expect "Blender finds the scaled level scaled" blender_check "$out/oasago2_small.glb" maps/oasago2.bsp 0.03125
e2e_finish
