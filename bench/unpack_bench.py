#!/usr/bin/env python3
"""UNPACK against unzip on the same files, in one run (not run in CI).

A generated tree (text that deflates about 3:1 and incompressible data,
files from a few hundred bytes to a few megabytes) is packed by qvzip with
deflate and RELATIVE paths, one spec a folder, and zipped by `zip -r -D -6`.
Then, three times and alternating, `qvzip MD UNPACK DATA.QVZ * out\\\\*.*`
and `unzip -q` extract it into fresh folders; the best times, their ratio
and each program's peak memory are printed, and the two trees compared.

    bench/unpack_bench.py [--qvzip build/qvzip] [--megabytes 110] [--work /tmp]
"""
import argparse
import filecmp
import os
import random
import shutil
import subprocess
import sys
import time

WORDS = [b"archive ", b"member ", b"header ", b"deflate ", b"stored ", b"volume ", b"quorvane ", b"extract ",
         b"listing ", b"folder ", b"name ", b"size ", b"\n", b"1998 ", b"time ", b"crc "]


def text_bytes(size, rng):
    parts, total = [], 0
    while total < size:
        word = WORDS[rng.randrange(16)]
        if rng.randrange(8) == 0:
            word += str(rng.randrange(100000)).encode() + b" "
        parts.append(word)
        total += len(word)
    return b"".join(parts)[:size]


def make_tree(tree, total):
    rng = random.Random(12345)
    made, n, folders = 0, 0, set()
    while made < total:
        folder = os.path.join("D%d" % (n % 20), "S%d" % (n % 7))
        folders.add(folder)
        os.makedirs(os.path.join(tree, folder), exist_ok=True)
        size = 200 + rng.randrange(4000000 if n % 10 == 5 else 120000)
        noise = n % 2 == 1
        data = os.urandom(size) if noise else text_bytes(size, rng)
        with open(os.path.join(tree, folder, "F%d.%s" % (n, "BIN" if noise else "TXT")), "wb") as f:
            f.write(data)
        made += size
        n += 1
    return sorted(folders), n


def timed(command, cwd):
    """Runs command; its wall time in seconds and peak resident memory in MB.
    GNU time measures the memory: a child forked from Python would count
    Python's own pages until its exec."""
    report = os.path.join(cwd, "time.txt")
    start = time.monotonic()
    result = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + command, cwd=cwd,
                            stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    elapsed = time.monotonic() - start
    if result.returncode != 0:
        sys.exit("failed: %s" % " ".join(command))
    with open(report) as f:
        kilobytes = int(f.read().split()[-1])
    return elapsed, kilobytes / 1024.0


def same_trees(a, b):
    compare = filecmp.dircmp(a, b)
    if compare.left_only or compare.right_only or compare.diff_files or compare.funny_files:
        return False
    _, mismatch, errors = filecmp.cmpfiles(a, b, compare.common_files, shallow=False)
    if mismatch or errors:
        return False
    return all(same_trees(os.path.join(a, d), os.path.join(b, d)) for d in compare.common_dirs)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser()
    parser.add_argument("--qvzip", default=os.path.join(root, "build", "qvzip"))
    parser.add_argument("--megabytes", type=int, default=110)
    parser.add_argument("--work", default="/tmp")
    args = parser.parse_args()
    qvzip = os.path.abspath(args.qvzip)

    work = os.path.join(args.work, "qvzip-unpack-bench")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    tree = os.path.join(work, "tree")
    folders, count = make_tree(tree, args.megabytes << 20)
    with open(os.path.join(work, "list.txt"), "w") as f:
        for folder in folders:
            f.write("tree\\%s\\*.*\n" % folder.replace("/", "\\"))
    subprocess.run([qvzip, "RELATIVE", "PACK", "^list.txt", "DATA.QVZ"], cwd=work, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["zip", "-q", "-r", "-D", "-6", "TREE.ZIP", "tree"], cwd=work, check=True)
    print("files: %d in %d folders, %.1f MB" % (count, len(folders), args.megabytes))
    print("pack: %.1f MB, zip archive: %.1f MB" % (os.path.getsize(os.path.join(work, "DATA.QVZ")) / 2**20,
                                                  os.path.getsize(os.path.join(work, "TREE.ZIP")) / 2**20))

    best = {"UNPACK": (1e9, 0.0), "unzip -q": (1e9, 0.0)}
    for _ in range(3):
        for name in best:
            out = os.path.join(work, "out")
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
            subprocess.run(["sync"])
            if name == "UNPACK":
                command = [qvzip, "MD", "UNPACK", "DATA.QVZ", "*", "out\\\\*.*"]
            else:
                command = ["unzip", "-q", "-o", "TREE.ZIP", "-d", "out"]
            seconds, peak = timed(command, work)
            best[name] = (min(best[name][0], seconds), max(best[name][1], peak))
            if not same_trees(os.path.join(out, "tree"), tree):
                sys.exit("%s did not give back the tree" % name)
    for name, (seconds, peak) in best.items():
        print("%-9s %.3f s, peak memory %.1f MB" % (name + ":", seconds, peak))
    print("ratio UNPACK / unzip: %.3f" % (best["UNPACK"][0] / best["unzip -q"][0]))
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
