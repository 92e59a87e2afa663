#!/usr/bin/env python3
"""Writes small synthetic level files into a folder, as seeds for the level fuzzer."""
import struct
import sys
from pathlib import Path


def level(faces, leaves, leaf_faces, mesh, vertex_count, nodes, planes, textures=1, lightmaps=1, vis=None,
          names=None, magic=b"IBSP"):
    lumps = [b""] * 17
    names = names or [b"textures/fuzz/t%d" % i for i in range(textures)]
    lumps[1] = b"".join(struct.pack("<64sii", name, 0, 0) for name in names)
    lumps[2] = b"".join(struct.pack("<4f", *p) for p in planes)
    lumps[3] = b"".join(struct.pack("<9i", p, a, b, 0, 0, 0, 0, 0, 0) for p, a, b in nodes)
    lumps[4] = b"".join(struct.pack("<12i", c, 0, 0, 0, 0, 0, 0, 0, f, n, 0, 0)[:48] for c, f, n in leaves)
    lumps[5] = struct.pack("<%di" % len(leaf_faces), *leaf_faces)
    lumps[10] = b"".join(struct.pack("<10f4B", i, i * 2, 0, 0.5, 0.5, 0.1, 0.9, 0, 0, 1, 9, 9, 9, 9)
                         for i in range(vertex_count))
    lumps[11] = struct.pack("<%di" % len(mesh), *mesh)
    # A face of ten numbers ends with its patch width and height.
    lumps[13] = b"".join(struct.pack("<8i72x", *f) if len(f) == 8 else struct.pack("<8i64x2i", *f) for f in faces)
    lumps[14] = bytes(range(256)) * (49152 * lightmaps // 256)
    if vis is not None:
        clusters, per, rows = vis
        lumps[16] = struct.pack("<ii", clusters, per) + bytes(rows)
    body = b""
    directory = []
    offset = 144
    for lump in lumps:
        directory.append((offset + len(body), len(lump)))
        body += lump + b"\0" * (-len(lump) % 4)
    header = magic + struct.pack("<i", 46) + b"".join(struct.pack("<ii", o, n) for o, n in directory)
    return header + body


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    quad = [0, 1, 2, 0, 2, 3]
    faces = [(0, 0, 1, 0, 4, 0, 6, 0), (0, 0, 3, 0, 4, 0, 6, -1), (0, 0, 2, 0, 4, 0, 6, 0)]
    planes = [(1, 0, 0, 0), (0, 1, 0, 0)]
    nodes = [(0, 1, -3), (1, -1, -2)]
    leaves = [(0, 0, 2), (1, 1, 2), (-1, 2, 1)]
    seeds = {
        "two_nodes.bsp": level(faces, leaves, [0, 1, 1, 2, 0], quad, 4, nodes, planes, vis=(3, 1, [1, 3, 7])),
        "no_vis.bsp": level(faces, leaves, [0, 1, 1, 2, 0], quad, 4, nodes, planes),
        "empty.bsp": level([], [], [], [], 0, [], []),
        "no_nodes.bsp": level(faces[:1], leaves[:1], [0], quad, 4, [], [], vis=(1, 1, [1])),
        # Names the run folder holds (an image, a FIFO) and names that leave it.
        "names.bsp": level(faces, leaves, [0, 1, 1, 2, 0], quad, 4, nodes, planes,
                           names=[b"textures/fuzz/t0", b"textures/fuzz/pipe", b"../outside", b"/tmp/outside",
                                  b"textures\\..\\..\\outside"]),
        # Many faces rereading one run of indices.
        "shared.bsp": level([(0, 0, 1, 0, 4, 0, 600, -1)] * 64, [(0, 0, 64)], list(range(64)), quad * 100, 4,
                            [], []),
        "foreign_magic.bsp": level(faces[:1], leaves[:1], [0], quad, 4, [], [], magic=b"\xff\xd8\xff\xe0"),
        "patch.bsp": level(faces[:1] + [(0, 0, 2, 4, 15, 0, 0, 0, 5, 3)], leaves, [0, 1, 1, 0, 1], quad, 19, nodes,
                           planes, vis=(3, 1, [1, 3, 7])),
    }
    for name, data in seeds.items():
        (out / name).write_bytes(data)


if __name__ == "__main__":
    main()
