#!/usr/bin/env python3
"""Small measurements on screenshots, through ImageMagick's raw RGB output.
  image.py pixel IMAGE X Y                          -> "R G B"
  image.py count IMAGE R G B TOLERANCE [X Y W H]    -> number of pixels within TOLERANCE on every channel
  image.py mean IMAGE [X Y W H]                     -> "R G B", the mean colour
  image.py diff IMAGE1 IMAGE2 TOLERANCE [X Y W H]   -> number of pixels that differ by more than TOLERANCE
  image.py shift IMAGE1 IMAGE2 MAXIMUM [X Y W H]    -> how far the picture moved to the right from IMAGE1 to
                                                       IMAGE2, in pixels (negative: to the left), within MAXIMUM
A region is given in the image's pixels and is clipped to the image."""
import subprocess
import sys


def load(path, region=None):
    """Returns (width, height, bytes) of the image, or of its region, as 8-bit RGB."""
    command = ["convert", path]
    if region:
        x, y, w, h = region
        command += ["-crop", f"{w}x{h}+{x}+{y}", "+repage"]
    info = subprocess.run(command + ["-format", "%w %h", "info:"], capture_output=True, text=True, check=True)
    width, height = (int(v) for v in info.stdout.split()[:2])
    raw = subprocess.run(command + ["-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return width, height, raw


def region_of(args):
    return tuple(int(v) for v in args) if len(args) == 4 else None


def count(raw, colour, tolerance):
    if tolerance == 0:
        target = bytes(colour)
        return sum(1 for i in range(0, len(raw), 3) if raw[i:i + 3] == target)
    r0, g0, b0 = colour
    total = 0
    for i in range(0, len(raw), 3):
        if abs(raw[i] - r0) <= tolerance and abs(raw[i + 1] - g0) <= tolerance and abs(raw[i + 2] - b0) <= tolerance:
            total += 1
    return total


def shift(path1, path2, maximum, region, scale=4):
    """The horizontal offset, in whole pixels of the images, that best lays IMAGE2 over IMAGE1: the
    grey levels are compared at a quarter of the size, over the columns both images still cover."""
    def grey(path):
        command = ["convert", path]
        if region:
            x, y, w, h = region
            command += ["-crop", f"{w}x{h}+{x}+{y}", "+repage"]
        command += ["-scale", f"{100 // scale}%", "-colorspace", "Gray"]
        info = subprocess.run(command + ["-format", "%w %h", "info:"], capture_output=True, text=True, check=True)
        width, height = (int(v) for v in info.stdout.split()[:2])
        raw = subprocess.run(command + ["-depth", "8", "gray:-"], capture_output=True, check=True).stdout
        return width, height, raw
    width, height, a = grey(path1)
    _, _, b = grey(path2)
    reach = max(1, maximum // scale)
    best, best_cost = 0, None
    for moved in range(-reach, reach + 1):
        cost = 0
        for y in range(height):
            row = y * width
            for x in range(reach, width - reach):
                cost += abs(b[row + x] - a[row + x - moved])
        if best_cost is None or cost < best_cost:
            best, best_cost = moved, cost
    return best * scale


def main(argv):
    command, path = argv[1], argv[2]
    if command == "pixel":
        _, _, raw = load(path, (int(argv[3]), int(argv[4]), 1, 1))
        print(raw[0], raw[1], raw[2])
    elif command == "count":
        colour = [int(v) for v in argv[3:6]]
        _, _, raw = load(path, region_of(argv[7:11]))
        print(count(raw, colour, int(argv[6])))
    elif command == "mean":
        _, _, raw = load(path, region_of(argv[3:7]))
        n = max(1, len(raw) // 3)
        print(*(round(sum(raw[c::3]) / n) for c in range(3)))
    elif command == "diff":
        region = region_of(argv[5:9])
        w1, h1, a = load(path, region)
        w2, h2, b = load(argv[3], region)
        if (w1, h1) != (w2, h2):
            sys.exit(f"image.py: sizes differ: {w1}x{h1} and {w2}x{h2}")
        tolerance = int(argv[4])
        print(sum(1 for i in range(0, len(a), 3)
                  if max(abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]), abs(a[i + 2] - b[i + 2])) > tolerance))
    elif command == "shift":
        print(shift(path, argv[3], int(argv[4]), region_of(argv[5:9])))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
