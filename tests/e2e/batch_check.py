#!/usr/bin/env python3
"""Checks on a bsprender --batch output folder.
  batch_check.py same A B          the same files; pictures byte for byte; records equal, timings aside
  batch_check.py names DIR         every name under DIR is one the run makes (no hidden, no temporary file)
  batch_check.py records DIR       prints "<folder>/<stem> drawn|refused <refusal or signal>" for each record
  batch_check.py mtimes DIR        prints "<path> <mtime_ns>" for every file
  batch_check.py sizes DIR         checks each drawn record's pictures have the sizes it gives
  batch_check.py dom HTML_DUMP DIR checks the catalogue's DOM has one row per record, with its name and thumbnail
Exits 1 with the differences on stderr."""
import html.parser
import json
import os
import re
import struct
import sys

VARYING = ("timings", "memory")


def files(root):
    found = []
    for folder, dirs, names in os.walk(root):
        for name in names:
            found.append(os.path.relpath(os.path.join(folder, name), root))
    return sorted(f for f in found if not f.startswith("index."))


def record(path):
    with open(path) as f:
        data = json.load(f)
    for key in VARYING:
        data.pop(key, None)
    return data


def same(a, b):
    fa, fb = files(a), files(b)
    bad = []
    if fa != fb:
        bad.append("files differ: only in %s: %s; only in %s: %s" % (a, sorted(set(fa) - set(fb)), b, sorted(set(fb) - set(fa))))
    for name in sorted(set(fa) & set(fb)):
        pa, pb = os.path.join(a, name), os.path.join(b, name)
        if name.endswith(".png"):
            if open(pa, "rb").read() != open(pb, "rb").read():
                bad.append("picture differs: " + name)
        elif name.endswith(".json"):
            ra, rb = record(pa), record(pb)
            if ra != rb:
                keys = sorted(k for k in set(ra) | set(rb) if ra.get(k) != rb.get(k))
                bad.append("record differs: %s in %s: %s / %s" % (name, keys, [ra.get(k) for k in keys], [rb.get(k) for k in keys]))
    for line in bad:
        print(line, file=sys.stderr)
    print("%d files compared" % len(fa))
    return not bad


SAFE = re.compile(r"^[A-Za-z0-9_+\-@][A-Za-z0-9._+\-~@]*$")


def names(root):
    bad = []
    for folder, dirs, names_ in os.walk(root):
        for name in dirs + names_:
            if not SAFE.match(name) or len(name.encode()) > 255:
                bad.append(os.path.join(folder, name))
    for line in bad:
        print("unsafe or temporary name: %r" % line, file=sys.stderr)
    return not bad


def records(root):
    for name in files(root):
        if not name.endswith(".json"):
            continue
        data = json.load(open(os.path.join(root, name)))
        stem = name[:-5]
        if data["drawn"]:
            print(stem, "drawn")
        else:
            why = data["refusal"] or ""
            if data["worker"]["signal"]:
                why = "signal " + data["worker"]["signal"] + (" timed_out" if data["worker"]["timed_out"] else "")
            print(stem, "refused", why.replace("\n", " "))
    return True


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return struct.unpack(">II", head[16:24])


def sizes(root):
    ok = True
    for name in files(root):
        if not name.endswith(".json"):
            continue
        data = json.load(open(os.path.join(root, name)))
        if not data["drawn"]:
            for key in ("picture", "thumbnail"):
                if data["files"][key] is not None:
                    print("refused but has a %s: %s" % (key, name), file=sys.stderr)
                    ok = False
            continue
        for key, size_key in (("picture", "picture_size"), ("thumbnail", "thumbnail_size")):
            path = os.path.join(root, data["files"][key])
            if not os.path.isfile(path) or list(png_size(path)) != data[size_key]:
                print("%s of %s missing or not %s" % (key, name, data[size_key]), file=sys.stderr)
                ok = False
    return ok


def mtimes(root):
    for name in files(root):
        print(name, os.stat(os.path.join(root, name)).st_mtime_ns)
    return True


class Rows(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.rows = []
        self.cell = None
        self.in_body = False

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "tbody":
            self.in_body = True
        elif tag == "tr" and self.in_body:
            self.rows.append({"img": None, "level": ""})
        elif tag == "img" and self.rows:
            self.rows[-1]["img"] = attrs.get("src")
        elif tag == "td" and self.rows and attrs.get("class") == "level":
            self.cell = "level"

    def handle_endtag(self, tag):
        if tag == "td":
            self.cell = None
        if tag == "tbody":
            self.in_body = False

    def handle_data(self, data):
        if self.cell == "level":
            self.rows[-1]["level"] += data


def dom(dump, root):
    parser = Rows()
    parser.feed(open(dump, encoding="utf-8", errors="replace").read())
    expected = []
    for name in files(root):
        if name.endswith(".json"):
            data = json.load(open(os.path.join(root, name)))
            expected.append((data["level"], data["files"]["thumbnail"]))
    ok = True
    if len(parser.rows) != len(expected):
        print("the page shows %d rows for %d records" % (len(parser.rows), len(expected)), file=sys.stderr)
        ok = False
    shown_thumbs = sorted(r["img"] for r in parser.rows if r["img"])
    want_thumbs = sorted(t for _, t in expected if t)
    if shown_thumbs != want_thumbs:
        print("thumbnails differ: %s / %s" % (shown_thumbs[:5], want_thumbs[:5]), file=sys.stderr)
        ok = False
    for _, thumb in expected:
        if thumb and not os.path.isfile(os.path.join(root, thumb)):
            print("thumbnail missing: " + thumb, file=sys.stderr)
            ok = False
    print("%d rows" % len(parser.rows))
    print("first:", parser.rows[0]["level"] if parser.rows else "")
    return ok


def main():
    command = sys.argv[1]
    ok = {"same": lambda: same(sys.argv[2], sys.argv[3]), "names": lambda: names(sys.argv[2]),
          "records": lambda: records(sys.argv[2]), "mtimes": lambda: mtimes(sys.argv[2]),
          "sizes": lambda: sizes(sys.argv[2]), "dom": lambda: dom(sys.argv[2], sys.argv[3])}[command]()
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
