#!/usr/bin/env python3
"""Packs of two builds (say main's zlib engine and this one) against each other
and against Python's zlib (not run in CI).

On each corpus of compare.py: both builds PACK the same files; each pack is
unpacked by both builds and every tree compared with the corpus byte for
byte; every deflated entry of both packs is inflated by Python's zlib alone
and compared with its file. Prints the two pack sizes.

    bench/cross_engines.py --old /tmp/main-build/qvzip --new build/qvzip
                           [--work /tmp] [--corpora tree,large,libs,tiny]
"""
import argparse
import os
import shutil
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare  # noqa: E402


def number(data, pos):
    """One number of the item encoding: (value, next position)."""
    total, shift = 0, 0
    while True:
        b = data[pos]
        pos += 1
        total += (b & 0x7F) << shift
        shift += 7
        if b < 0x80 or shift > 32:
            break
    return (-total if b == 0 else total), pos


def entries(data):
    """(method, path, deflated bytes) of each file entry of a one-volume pack."""
    if data[:8] != b"QUORVANE":
        sys.exit("not a pack file")
    pos = 8
    while data[pos] >= 0x20:
        pos += 1
    pos += 8  # 0D 0A 1A, flags, header value
    while data[pos] != 0:
        pos += 1 + data[pos]  # key name
        _, pos = number(data, pos)  # L
        if data[pos] != 0xCF:
            sys.exit("unexpected type byte %02x at %d" % (data[pos], pos))
        pos += 1
        method, path, blocks = None, None, []
        while data[pos] != 0:
            t = data[pos]
            pos += 1
            if t in (0x06, 0x07):
                value, pos = number(data, pos)
                if t == 0x06:
                    method = value
            elif t == 0x46:
                count, pos = number(data, pos)
                for _ in range(count):
                    _, pos = number(data, pos)
            elif t == 0x08:
                pos += 1 + data[pos]
            elif t == 0x09:
                path = data[pos + 1:pos + 1 + data[pos]].decode("latin-1")
                pos += 1 + data[pos]
            elif t == 0xCE:
                while data[pos] != 0:
                    n, pos = number(data, pos)
                    blocks.append(data[pos:pos + n])
                    pos += n
                pos += 1
            else:
                sys.exit("unexpected item %02x at %d" % (t, pos - 1))
        pos += 1
        yield method, path, b"".join(blocks)


def check_with_zlib(pack, corpus_root):
    checked = 0
    with open(pack, "rb") as f:
        data = f.read()
    for method, path, stream in entries(data):
        if method != 3:
            continue
        with open(os.path.join(corpus_root, path.replace("\\", "/")), "rb") as f:
            if zlib.decompress(stream) != f.read():
                sys.exit("%s: %s inflates differently with Python's zlib" % (pack, path))
        checked += 1
    return checked


def run_corpus(name, builds, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    corpus = os.path.join(work, "c")
    folders = compare.make_corpus(name, corpus)
    with open(os.path.join(work, "list.txt"), "w") as f:
        for folder in folders:
            f.write("c\\%s\\*.*\n" % folder)
    sizes = {}
    for label, qvzip in builds.items():
        pack = "%s.QVZ" % label.upper()
        subprocess.run([qvzip, "RELATIVE", "PACK", "^list.txt", pack], cwd=work, check=True,
                       stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        sizes[label] = os.path.getsize(os.path.join(work, pack))
        entries_checked = check_with_zlib(os.path.join(work, pack), work)
        for reader, unpacker in builds.items():
            out = os.path.join(work, "out")
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
            subprocess.run([unpacker, "MD", "UNPACK", pack, "*", "out\\\\*.*"], cwd=work, check=True,
                           stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
            if not compare.same_trees(os.path.join(out, "c"), corpus):
                sys.exit("%s: the %s pack unpacked by %s differs from the corpus" % (name, label, reader))
        print("%-6s %s pack: %d bytes, %d deflated entries equal under Python's zlib, "
              "unpacked equal by %s" % (name, label, sizes[label], entries_checked, " and ".join(builds)),
              flush=True)
    shutil.rmtree(work, ignore_errors=True)
    return sizes


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--old", required=True)
    parser.add_argument("--new", required=True)
    parser.add_argument("--work", default="/tmp")
    parser.add_argument("--corpora", default="tree,large,libs,tiny")
    args = parser.parse_args()
    builds = {"old": os.path.abspath(args.old), "new": os.path.abspath(args.new)}
    work = os.path.join(args.work, "qvzip-cross")
    print("python zlib %s" % zlib.ZLIB_RUNTIME_VERSION)
    for name in args.corpora.split(","):
        sizes = run_corpus(name, builds, work)
        print("%-6s new/old size %.4f %s" % (name, sizes["new"] / sizes["old"],
                                             "ok" if sizes["new"] <= sizes["old"] else "LARGER"), flush=True)


if __name__ == "__main__":
    main()
