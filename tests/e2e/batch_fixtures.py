#!/usr/bin/env python3
"""Writes a collection for bsprender --batch: real levels loose and in add-on archives, and the hostile
entries a list of downloaded levels holds (missing files, a folder, a FIFO, a level listed twice, an
archive with no level, damaged archives, control characters in a line, two archives defining the same
level, member names with '..', '\\', control characters and too long).
Usage: batch_fixtures.py DATA_FOLDER OUT_DIR; DATA_FOLDER holds maps/*.bsp. Writes OUT_DIR/list.txt."""
import os
import shutil
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))


def main():
    data, out = sys.argv[1], os.path.abspath(sys.argv[2])
    maps = os.path.join(data, "maps")
    small = ["aggressor", "am_lavactf", "ps37ctf2", "oa_bases3"]
    levels = os.path.join(out, "loose", "maps")
    os.makedirs(levels, exist_ok=True)
    for name in small[:2]:
        shutil.copyfile(os.path.join(maps, name + ".bsp"), os.path.join(levels, name + ".bsp"))
    real = open(os.path.join(maps, small[2] + ".bsp"), "rb").read()
    other = open(os.path.join(maps, small[3] + ".bsp"), "rb").read()
    # Not a level at all: refused by the loader, in its own record.
    open(os.path.join(levels, "garbage.bsp"), "wb").write(real[:100])

    def pk3(path, members):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
            for name, data in members:
                info = zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0))
                info.compress_type = zipfile.ZIP_DEFLATED
                z.writestr(info, data)

    # One add-on with a level of the same name as the other add-on's, and names no file system should see.
    pk3(os.path.join(out, "packs", "addon.pk3"), [
        ("maps/ps37ctf2.bsp", real),
        ("maps/..hidden.bsp", other),
        ("maps/tab\tand\x1bescape.bsp", other),
        ("maps/" + "long" * 70 + ".bsp", other),
        ("maps/..\\..\\escape.bsp", other),      # a path, not a level's name: not listed
        ("maps/sub/nested.bsp", other),          # not directly in maps/: not a level the game lists
        ("readme.txt", b"not a level"),
    ])
    # Another archive of the same file name, defining a level of the same name.
    pk3(os.path.join(out, "second", "addon.pk3"), [("maps/ps37ctf2.bsp", other)])
    pk3(os.path.join(out, "packs", "nolevels.pk3"), [("textures/x/y.tga", b"\0" * 18)])
    open(os.path.join(out, "packs", "damaged.pk3"), "wb").write(b"PK\x03\x04" + os.urandom(3000))
    whole = open(os.path.join(out, "second", "addon.pk3"), "rb").read()
    open(os.path.join(out, "packs", "truncated.pk3"), "wb").write(whole[: len(whole) // 2])
    os.makedirs(os.path.join(out, "packs", "folder.pk3"), exist_ok=True)
    fifo = os.path.join(out, "packs", "fifo.pk3")
    if not os.path.exists(fifo):
        os.mkfifo(fifo)

    lines = [
        "# a collection: loose levels, add-ons, and what goes wrong in such lists",
        os.path.join(levels, "aggressor.bsp"),
        os.path.join(levels, "am_lavactf.bsp"),
        os.path.join(levels, "garbage.bsp"),
        os.path.join(out, "packs", "addon.pk3"),
        os.path.join(out, "second", "addon.pk3"),
        os.path.join(out, "packs", "nolevels.pk3") + "\r",  # a CRLF line
        os.path.join(out, "packs", "damaged.pk3"),
        os.path.join(out, "packs", "truncated.pk3"),
        os.path.join(out, "packs", "folder.pk3"),
        os.path.join(out, "packs", "fifo.pk3"),
        os.path.join(out, "packs", "missing.pk3"),
        os.path.join(levels, "missing.bsp"),
        "",
        os.path.join(levels, "..", "maps", "aggressor.bsp"),  # listed twice, by another path
        os.path.join(levels, "bad\x1b[2Jname.bsp"),
    ]
    with open(os.path.join(out, "list.txt"), "w", newline="") as f:
        f.write("\n".join(lines) + "\n")
    print(os.path.join(out, "list.txt"))


if __name__ == "__main__":
    main()
