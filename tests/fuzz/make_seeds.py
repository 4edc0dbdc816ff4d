#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into corpus/<target>/.

Paradox seeds come from the public sample tables in tests/fixtures/paradox-public and, when
a directory of a demo installation's tables is given (`wertal demo DIR`, then DIR/olmara/dane),
from a few demo tables with memo files and secondary indexes. INI seeds are written here.

    python3 tests/fuzz/make_seeds.py [DEMO_TABLE_DIR]
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
PUBLIC = os.path.join(ROOT, "tests", "fixtures", "paradox-public")
CORPUS = os.path.join(HERE, "corpus")

# Kind bytes of the container read by paradox_table_fuzz.cpp.
DB, PX, MB, X02, Y02, X03, Y03, XG0, YG0, VAL = range(10)
FLAG_PASSWORD = 1

# Seeds stay small: a table whose files pass this is taken without its memo file.
MAX_TABLE_BYTES = 64_000
MAX_DB_BYTES = 20_000
DEMO_TABLES = ["SPRAWOZD", "JBSPRAWAKT", "OKRESD", "USER", "RIGHTS"]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(target, name, data):
    d = os.path.join(CORPUS, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def tables_in(directory):
    """{base name: {upper-case extension: path}} of the table files in directory."""
    out = {}
    for name in sorted(os.listdir(directory)):
        base, dot, ext = name.rpartition(".")
        if dot:
            out.setdefault(base, {})[ext.upper()] = os.path.join(directory, name)
    return {b: f for b, f in out.items() if "DB" in f}


def container(files, flags):
    """The flags byte, then (kind, length, bytes) per file; secondary pairs get free slots."""
    entries = [(DB, files["DB"])]
    for ext, kind in (("PX", PX), ("MB", MB), ("VAL", VAL)):
        if ext in files:
            entries.append((kind, files[ext]))
    slots = [(X02, Y02), (X03, Y03)]
    for ext in sorted(files):
        if len(ext) == 3 and ext[0] == "X":
            x, y = (XG0, YG0) if ext[1] == "G" else slots.pop(0) if slots else (None, None)
            if x is None:
                continue
            entries.append((x, files[ext]))
            if "Y" + ext[1:] in files:
                entries.append((y, files["Y" + ext[1:]]))
    out = bytearray([flags])
    for kind, path in entries:
        data = read(path)
        out += struct.pack("<BI", kind, len(data)) + data
    return bytes(out)


def paradox_seeds(directory, prefix, tables=None):
    for base, files in tables_in(directory).items():
        if tables is not None and base not in tables:
            continue
        flags = FLAG_PASSWORD if "encrypt" in directory else 0
        if sum(os.path.getsize(p) for p in files.values()) > MAX_TABLE_BYTES:
            files = {e: p for e, p in files.items() if e != "MB"}
        if sum(os.path.getsize(p) for p in files.values()) > MAX_TABLE_BYTES:
            continue
        write("paradox_table", f"{prefix}-{base}", container(files, flags))
        if os.path.getsize(files["DB"]) <= MAX_DB_BYTES:
            write("paradox_db", f"{prefix}-{base}.db", read(files["DB"]))


def ini_seeds():
    polish = "Zażółć gęślą jaźń"
    text = (
        "[Wertal]\r\nDBPath=C:\\Olmara\\dane\r\nDBType = firebird-1.5 \r\nState=Yes\r\n"
        "Value=42\r\n; komentarz\r\nQuoted=\"  z odstępami  \"\r\n\r\n[Ścieżki]\r\nZażółć=" + polish + "\r\n"
    )
    seeds = {
        "cp1250.ini": text.encode("cp1250"),
        "utf8.ini": text.encode("utf-8"),
        "utf8-bom.ini": b"\xef\xbb\xbf" + text.encode("utf-8"),
        "utf16.ini": b"\xff\xfe" + text.encode("utf-16-le"),
        "lf-no-final-newline.ini": text.replace("\r\n", "\n").rstrip("\n").encode("utf-8"),
        "win.ini": b"; for 16-bit app support\r\n[fonts]\r\n[extensions]\r\n[mci extensions]\r\n"
                   b"[files]\r\n[Mail]\r\nMAPI=1\r\n[MIRTANO]\r\nTALBIS=C:\\Olmara\\OLMARA.INI\r\n",
        "olmara.ini": b"[configOlmara]\r\nPathData=C:\\Olmara\\dane\r\nGDBPath=\r\n\r\n[windows]\r\nload=\r\n",
        "duplicates.ini": b"[a]\r\nk=1\r\n[A]\r\nk=2\r\nK=3\r\n[a\r\n=x\r\n[]\r\n k = 'q' \r\n",
        "empty.ini": b"",
    }
    for name, data in seeds.items():
        write("profile", name, data)


def main():
    for sub in ("paradoxdriver/db", "paradoxdriver/encrypt", "paradoxdriver/fields",
                "paradoxdriver/joins", "rparadox"):
        paradox_seeds(os.path.join(PUBLIC, sub), "pub-" + sub.split("/")[-1])
    if len(sys.argv) > 1:
        paradox_seeds(sys.argv[1], "demo", DEMO_TABLES)
    ini_seeds()


if __name__ == "__main__":
    main()
