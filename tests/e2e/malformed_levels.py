#!/usr/bin/env python3
"""Writes malformed level files made from a real one: truncations, lumps pointing outside the file,
negative and huge sizes, indices out of range, a visibility header asking for too much, garbage.
Usage: malformed_levels.py REAL_LEVEL OUT_DIR; prints the files written."""
import os
import random
import struct
import sys

HEADER = 8 + 17 * 8


def lump(data, index):
    return struct.unpack_from("<ii", data, 8 + index * 8)


def set_lump(data, index, offset, length):
    struct.pack_into("<ii", data, 8 + index * 8, offset, length)


def main():
    source, out = sys.argv[1], sys.argv[2]
    real = open(source, "rb").read()
    os.makedirs(out, exist_ok=True)
    cases = {}
    cases["empty"] = b""
    cases["header-only"] = real[:HEADER]
    cases["short-header"] = real[:100]
    cases["half"] = real[: len(real) // 2]
    cases["garbage"] = random.Random(7).randbytes(300000)

    for name, change in [
        ("faces-outside", lambda d: set_lump(d, 13, len(real) + 4096, 104 * 10)),
        ("vertices-negative", lambda d: set_lump(d, 10, lump(d, 10)[0], -44)),
        ("lightmaps-huge", lambda d: set_lump(d, 14, lump(d, 14)[0], 0x7FFFFFF0)),
        ("nodes-offset-negative", lambda d: set_lump(d, 3, -100000, lump(d, 3)[1])),
    ]:
        data = bytearray(real)
        change(data)
        cases[name] = bytes(data)

    # Visibility header asking for far more rows than the lump holds.
    data = bytearray(real)
    vis_offset, vis_length = lump(data, 16)
    if vis_length >= 8:
        struct.pack_into("<ii", data, vis_offset, 0x10000, 0x10000)
        cases["visibility-too-big"] = bytes(data)

    # Faces whose indices point past their arrays.
    face_offset, face_length = lump(real, 13)
    for name, field, value in [("face-texture", 0, 1 << 20), ("face-vertices", 3, 1 << 24),
                               ("face-mesh", 5, -7), ("face-lightmap", 7, 5000)]:
        data = bytearray(real)
        for i in range(0, face_length // 104, 3):
            struct.pack_into("<i", data, face_offset + i * 104 + field * 4, value)
        cases[name] = bytes(data)

    # Nodes whose children and planes point anywhere.
    node_offset, node_length = lump(real, 3)
    data = bytearray(real)
    for i in range(node_length // 36):
        struct.pack_into("<iii", data, node_offset + i * 36, 1 << 20, 1 << 20, -(1 << 20))
    cases["nodes-wild"] = bytes(data)

    # Leaves whose runs of leaf faces leave the array.
    leaf_offset, leaf_length = lump(real, 4)
    data = bytearray(real)
    for i in range(leaf_length // 48):
        struct.pack_into("<ii", data, leaf_offset + i * 48 + 32, 1 << 28, 1 << 28)
    cases["leaves-wild"] = bytes(data)

    # Random bytes over a real level, in several places.
    rng = random.Random(46)
    for n in range(4):
        data = bytearray(real)
        for _ in range(200):
            at = rng.randrange(len(data))
            data[at] = rng.randrange(256)
        cases[f"flipped-{n}"] = bytes(data)

    for name, data in cases.items():
        path = os.path.join(out, name + ".bsp")
        with open(path, "wb") as f:
            f.write(data)
        print(path)


if __name__ == "__main__":
    main()
