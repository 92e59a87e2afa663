#!/usr/bin/env bash
# What 16 external 512x512 lightmaps cost a first load, against what 16 surface textures of that size
# cost. From OpenArena's oasago2 (scripts/levels.sh), two levels are written into a scratch folder:
#   ext.bsp  the lightmap lump emptied, every lit face naming one of lightmaps 0-15, with
#            ext/lm_0000.tga .. lm_0015.tga (24-bit, 512x512) beside it;
#   tex.bsp  texture records 0-15 renamed to bench/tex_NN, with bench/tex_NN.tga (24-bit, 512x512).
# Each figure is bsprender's load_ms in a fresh process, median of RUNS (default 7).
#   bench/external_lightmaps.sh [BSPRENDER]   (default build/release/bsprender)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bsprender=${1:-$root/build/release/bsprender}
runs=${RUNS:-7}
data=${BSPVIEW_DATA:-$("$root/scripts/levels.sh")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$data/maps/oasago2.bsp" "$work" <<'PY'
import os, struct, sys
source, work = sys.argv[1], sys.argv[2]
real = bytearray(open(source, "rb").read())
def lump(d, i): return struct.unpack_from("<ii", d, 8 + i * 8)
def tga(path, seed):
    side = 512
    row = bytes((x * 7 + seed * 31) & 0xFF for x in range(side * 3))
    with open(path, "wb") as f:
        f.write(struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, side, side, 24, 0x20))
        for y in range(side):
            f.write(row[y % 3:] + row[:y % 3])

ext = bytearray(real)
offset, length = lump(ext, 13)
drawn = 0
for i in range(length // 104):
    at = offset + i * 104
    kind, index = struct.unpack_from("<i", ext, at + 2 * 4)[0], struct.unpack_from("<i", ext, at + 7 * 4)[0]
    if kind in (1, 3) and index >= 0:
        struct.pack_into("<i", ext, at + 7 * 4, drawn % 16)
        drawn += 1
struct.pack_into("<ii", ext, 8 + 14 * 8, lump(ext, 14)[0], 0)
os.makedirs(f"{work}/maps/ext")
open(f"{work}/maps/ext.bsp", "wb").write(ext)
for i in range(16):
    tga(f"{work}/maps/ext/lm_{i:04d}.tga", i)

tex = bytearray(real)
offset, length = lump(tex, 1)
for i in range(min(16, length // 72)):
    name = f"bench/tex_{i:02d}".encode()
    tex[offset + i * 72: offset + i * 72 + 64] = name + bytes(64 - len(name))
open(f"{work}/maps/tex.bsp", "wb").write(tex)
for folder in ("with", "without"):
    os.makedirs(f"{work}/{folder}")
    os.symlink(os.path.join(os.path.dirname(os.path.dirname(source)), "textures"), f"{work}/{folder}/textures")
os.makedirs(f"{work}/with/bench")
for i in range(16):
    tga(f"{work}/with/bench/tex_{i:02d}.tga", 100 + i)
PY

load_ms() { "$bsprender" "$@" | sed -n 's/.*load_ms=\([0-9.]*\).*/\1/p'; }
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

# The four runs take turns, so a change in the machine's load falls on all of them alike.
without=() with=() absent=() present=()
for ((i = 0; i < runs; i++)); do
  without+=("$(load_ms "$work/maps/ext.bsp" --textures "$work/without")")
  with+=("$(load_ms "$work/maps/ext.bsp" --textures "$work/without" --external-lightmaps)")
  absent+=("$(load_ms "$work/maps/tex.bsp" --textures "$work/without")")
  present+=("$(load_ms "$work/maps/tex.bsp" --textures "$work/with")")
done
without=$(median "${without[@]}") with=$(median "${with[@]}")
absent=$(median "${absent[@]}") present=$(median "${present[@]}")
echo "external lightmaps: load_ms without the option $without, with it $with (16 files of 512x512)"
echo "surface textures:   load_ms without the 16 images $absent, with them $present (16 files of 512x512)"
awk -v a="$without" -v b="$with" -v c="$absent" -v d="$present" \
  'BEGIN {printf "cost of 16 lightmaps %.1f ms, of 16 textures %.1f ms\n", b - a, d - c}'
