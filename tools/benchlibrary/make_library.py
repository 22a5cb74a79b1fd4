#!/usr/bin/python3
"""Makes a library of distinct font faces for the benchmarks, once, in a cache folder.

Every face is a renamed copy of a font file from Debian's fonts-* packages: the same outlines
and tables with a family name, full name, unique ID and PostScript name of its own, so that the
program sees as many different faces (and families) as there are files. Copies of one source get
the suffixes " B01", " B02", ...; sources whose PostScript name another source already has are
used once only. Collections (.ttc, .otc) and files over 1 MB are left out, so that every file is
one face and the folder stays within a few GB.

The result is <out>/fonts/NNN/*.ttf|otf (150 files a folder, as a real library spreads over
folders) and <out>/faces.txt, written last, holding the face count. A folder whose faces.txt
already holds the asked-for count is kept as it is. Prints the folder's path.

Usage: make_library.py [--faces 20000] [--fonts /usr/share/fonts] [--jobs 4] --out FOLDER
Needs Debian's python3-fonttools (scripts/bench-library installs it)."""
import argparse
import logging
import multiprocessing
import os
import shutil
import sys

from fontTools.ttLib import TTFont

VERSION = 1  # raise when the files made change, so that old caches are made again
FILES_PER_FOLDER = 150
MAX_SOURCE_BYTES = 1024 * 1024
# Name IDs that carry the family: family, unique ID, full name, PostScript name, typographic
# family, WWS family, variations PostScript name prefix.
FAMILY_NAME_IDS = (1, 4, 16, 21)


def source_files(root):
    files = []
    for folder, _, names in os.walk(root):
        for name in names:
            if name.lower().endswith((".ttf", ".otf")):
                path = os.path.join(folder, name)
                if os.path.getsize(path) <= MAX_SOURCE_BYTES:
                    files.append(path)
    files.sort()
    return files


def postscript_name(path):
    try:
        font = TTFont(path, lazy=True, fontNumber=0)
        name = font["name"].getDebugName(6)
        font.close()
        return name
    except Exception:  # not a font fontTools can read: left out
        return None


def renamed_postscript(name, suffix):
    # "NotoSans-Bold" -> "NotoSansB03-Bold": the family part changes, the style part stays.
    family, dash, style = name.partition("-")
    return (family + suffix.replace(" ", "") + dash + style)[:63]


def make_copy(task):
    source, target, suffix = task
    font = TTFont(source, lazy=True)
    table = font["name"]
    old_ps = table.getDebugName(6) or os.path.splitext(os.path.basename(source))[0]
    new_ps = renamed_postscript(old_ps, suffix)
    for record in table.names:
        if record.nameID in FAMILY_NAME_IDS:
            record.string = record.toUnicode() + suffix
        elif record.nameID == 6:
            record.string = new_ps
        elif record.nameID == 3:
            record.string = record.toUnicode() + suffix
        elif record.nameID == 25:
            record.string = record.toUnicode() + suffix.replace(" ", "")
    font.save(target)
    font.close()
    return target


def main():
    # fontTools warns about odd time stamps in many Debian fonts; the copies keep them as they are.
    logging.getLogger("fontTools").setLevel(logging.ERROR)
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--faces", type=int, default=20000)
    parser.add_argument("--fonts", default="/usr/share/fonts")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    marker = os.path.join(args.out, "faces.txt")
    wanted = "%d v%d" % (args.faces, VERSION)
    if os.path.exists(marker) and open(marker).read().strip() == wanted:
        print(args.out)
        return 0

    with multiprocessing.Pool(args.jobs) as pool:
        files = source_files(args.fonts)
        names = pool.map(postscript_name, files, chunksize=32)
        sources, seen = [], set()
        for path, name in zip(files, names):
            if name and name not in seen:
                seen.add(name)
                sources.append(path)
        if not sources:
            print("make_library: no usable font files under " + args.fonts, file=sys.stderr)
            return 1

        fonts = os.path.join(args.out, "fonts")
        shutil.rmtree(args.out, ignore_errors=True)
        tasks = []
        for index in range(args.faces):
            source = sources[index % len(sources)]
            copy = index // len(sources) + 1
            folder = os.path.join(fonts, "%03d" % (index // FILES_PER_FOLDER))
            os.makedirs(folder, exist_ok=True)
            stem, extension = os.path.splitext(os.path.basename(source))
            target = os.path.join(folder, "%s-B%02d%s" % (stem, copy, extension.lower()))
            tasks.append((source, target, " B%02d" % copy))
        for done, _ in enumerate(pool.imap_unordered(make_copy, tasks, chunksize=16), 1):
            if done % 1000 == 0:
                print("make_library: %d of %d faces" % (done, args.faces), file=sys.stderr)

    with open(marker, "w") as out:
        out.write(wanted + "\n")
    print(args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
