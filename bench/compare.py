#!/usr/bin/env python3
"""PACK and UNPACK against zip, unzip, 7-Zip and raw zlib, on four corpora (not run in CI).

Corpora, made deterministically from files on this machine (sorted walks):
  tree   about 90 MB in about 7,000 files: headers from /usr/include, Perl and
         Python sources from /usr/share/perl*, /usr/lib/python3*
  large  one 150 MB text file: those sources concatenated (repeated if short)
  libs   about 80 MB of shared libraries from /usr/lib/x86_64-linux-gnu/*.so*
  tiny   5,000 files under 1 KB (small sources, then heads of larger ones)
Files are renamed Dnnn/Fnnnnn.EXT, 400 to a folder, so that no letter-case
rule of the program can confuse two names.

For each corpus, rounds alternate `qvzip RELATIVE PACK ^list OUT.QVZ` with
`zip -r -q -6`, then `qvzip MD UNPACK OUT.QVZ * out\\*.*` with `unzip -q`,
and `qvzip MD UNPACK OUT.ZIP` (the zip -r -6 archive, from within out/) with
`unzip -q` of the same archive, then the floors' reading and tar -x. The
second peer, 7-Zip, runs in the same rounds: `7z a -tzip -mx=5` beside zip
and `7z x` of zip's archive beside unzip. With --base (another build, say
main's), its PACK and UNPACK run in the same rounds too. Every
output is checked first: each unpacked tree equals the corpus byte for byte,
and two PACK runs give the same pack file. Raw zlib is python's zlib module
(the system's libz), level 6 zlib-wrapped compress and decompress file by
file, timed with time.process_time around the calls only.

Floors: raw deflate plus the CPU time of merely reading every file (find |
xargs cat), and raw inflate plus that of merely creating and writing every
file (tar -x of an uncompressed tar); no PACK or UNPACK can go below them.

Times are medians of N rounds (peak memory: the largest). Ratios use CPU
time (user + system, from wait4 on /usr/bin/time running the command), which a shared machine
disturbs far less than wall time; wall times are printed beside them. Peak
memory is GNU time's maximum resident set.

    bench/compare.py [--qvzip build-perf/qvzip] [--base other/qvzip] [--work /tmp]
                     [--rounds 5] [--corpora tree,large,libs,tiny]
"""
import argparse
import filecmp
import glob
import math
import os
import shutil
import subprocess
import sys
import time
import zlib

MB = 1 << 20


def walk_sorted(roots, accept):
    for root in roots:
        for folder, dirs, names in os.walk(root):
            dirs.sort()
            for name in sorted(names):
                path = os.path.join(folder, name)
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                if accept(path):
                    yield path


SOURCE_ROOTS = (["/usr/include"] + sorted(glob.glob("/usr/share/perl*")) +
                sorted(glob.glob("/usr/lib/python3*")))
SOURCE_EXT = (".h", ".hpp", ".pm", ".pl", ".pod", ".py")


def source_files():
    return walk_sorted(SOURCE_ROOTS, lambda p: p.endswith(SOURCE_EXT))


def pick_tree():
    picked, total = [], 0
    for path in source_files():
        size = os.path.getsize(path)
        if size == 0 or size > 2 * MB:
            continue
        picked.append((path, None))
        total += size
        if total >= 90 * MB or len(picked) >= 7000:
            break
    return picked


def pick_libs():
    picked, total = [], 0
    for path in sorted(glob.glob("/usr/lib/x86_64-linux-gnu/*.so*")):
        if os.path.islink(path) or not os.path.isfile(path):
            continue
        size = os.path.getsize(path)
        if size == 0 or size > 12 * MB or total + size > 80 * MB:
            continue
        picked.append((path, None))
        total += size
    return picked


def pick_tiny():
    picked = []
    for path in source_files():
        if 0 < os.path.getsize(path) < 1024:
            picked.append((path, None))
            if len(picked) == 5000:
                return picked
    # Not enough small files: heads of larger ones, 1 to 1000 bytes.
    for n, path in enumerate(source_files()):
        if os.path.getsize(path) >= 1024:
            picked.append((path, 1 + (n * 397) % 1000))
            if len(picked) == 5000:
                break
    return picked


def copy_head(source, target, limit):
    with open(source, "rb") as f:
        data = f.read() if limit is None else f.read(limit)
    with open(target, "wb") as f:
        f.write(data)


def make_corpus(name, corpus):
    """Writes the corpus under corpus/; returns the list of its folders."""
    os.makedirs(corpus)
    if name == "large":
        os.makedirs(os.path.join(corpus, "D000"))
        made = 0
        with open(os.path.join(corpus, "D000", "F00000.TXT"), "wb") as out:
            while made < 150 * MB:
                for path in source_files():
                    with open(path, "rb") as f:
                        data = f.read(150 * MB - made)
                    out.write(data)
                    made += len(data)
                    if made >= 150 * MB:
                        break
        return ["D000"]
    picked = {"tree": pick_tree, "libs": pick_libs, "tiny": pick_tiny}[name]()
    folders = []
    for n, (path, limit) in enumerate(picked):
        folder = "D%03d" % (n // 400)
        if n % 400 == 0:
            os.makedirs(os.path.join(corpus, folder))
            folders.append(folder)
        ext = "".join(c for c in os.path.splitext(path)[1][1:4].upper() if c.isalnum())
        copy_head(path, os.path.join(corpus, folder, "F%05d%s" % (n, "." + ext if ext else "")), limit)
    return folders


def corpus_files(corpus):
    for folder, dirs, names in os.walk(corpus):
        dirs.sort()
        for name in sorted(names):
            yield os.path.join(folder, name)


def timed(command, cwd, report_dir=None):
    """Runs command under GNU time: (wall s, CPU s, peak MB)."""
    report = os.path.join(report_dir or cwd, "time.txt")
    start = time.monotonic()
    child = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", report] + command, cwd=cwd,
                             stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    # wait4 gives CPU time to the microsecond (GNU time prints hundredths),
    # the command's and that of time itself, a millisecond or less.
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit("failed: %s" % " ".join(command))
    with open(report) as f:
        kb = f.read().split()[-1]
    return wall, usage.ru_utime + usage.ru_stime, int(kb) / 1024.0


def same_trees(a, b):
    compare = filecmp.dircmp(a, b)
    if compare.left_only or compare.right_only or compare.diff_files or compare.funny_files:
        return False
    _, mismatch, errors = filecmp.cmpfiles(a, b, compare.common_files, shallow=False)
    if mismatch or errors:
        return False
    return all(same_trees(os.path.join(a, d), os.path.join(b, d)) for d in compare.common_dirs)


def raw_zlib(corpus, rounds):
    """Median CPU seconds of zlib level 6 compress and of decompress, file by file."""
    datas = []
    for path in corpus_files(corpus):
        with open(path, "rb") as f:
            datas.append(f.read())
    deflates, inflates = [], []
    streams = []
    for _ in range(rounds):
        streams = []
        start = time.process_time()
        for data in datas:
            streams.append(zlib.compress(data, 6))
        deflates.append(time.process_time() - start)
        start = time.process_time()
        for stream in streams:
            zlib.decompress(stream)
        inflates.append(time.process_time() - start)
    return median(deflates), median(inflates), sum(len(s) for s in streams)


def median(values):
    values = sorted(values)
    middle = len(values) // 2
    return values[middle] if len(values) % 2 else (values[middle - 1] + values[middle]) / 2


def best(samples):
    """Median wall, median CPU, largest peak of a list of (wall, cpu, peak)."""
    return median([s[0] for s in samples]), median([s[1] for s in samples]), max(s[2] for s in samples)


def run_corpus(name, qvzip, work, rounds, base=None):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    corpus = os.path.join(work, "c")
    folders = make_corpus(name, corpus)
    files = list(corpus_files(corpus))
    size = sum(os.path.getsize(p) for p in files)
    with open(os.path.join(work, "list.txt"), "w") as f:
        for folder in folders:
            f.write("c\\%s\\*.*\n" % folder)

    pack, zipped, unpack, unzipped, unpack_zip = [], [], [], [], []
    zipped7, unzipped7, base_pack, base_unpack = [], [], [], []
    read_all, tar_x = [], []
    # The floors of the design: raw zlib plus only reading the files (PACK),
    # or plus only creating and writing them, as tar -x does (UNPACK). They
    # run in the same rounds as the programs, so that the state of the disk
    # and the machine is the same for both.
    subprocess.run(["tar", "-cf", "FLOOR.TAR", "c"], cwd=work, check=True)
    previous = None
    for r in range(rounds):
        for target in ("OUT.QVZ", "OUT.ZIP", "OUT7.ZIP", "BASE.QVZ"):
            if os.path.exists(os.path.join(work, target)):
                os.remove(os.path.join(work, target))
        subprocess.run(["sync"])
        pack.append(timed([qvzip, "RELATIVE", "PACK", "^list.txt", "OUT.QVZ"], work))
        zipped.append(timed(["zip", "-r", "-q", "-6", "OUT.ZIP", "c"], work))
        zipped7.append(timed(["7z", "a", "-tzip", "-mx=5", "-bd", "OUT7.ZIP", "c"], work))
        if base:
            base_pack.append(timed([base, "RELATIVE", "PACK", "^list.txt", "BASE.QVZ"], work))
        with open(os.path.join(work, "OUT.QVZ"), "rb") as f:
            packed = f.read()
        if previous is not None and packed != previous:
            sys.exit("%s: two PACK runs gave different pack files" % name)
        previous = packed
        for tool, samples, command in (
                ("UNPACK", unpack, [qvzip, "MD", "UNPACK", "OUT.QVZ", "*", "out\\\\*.*"]),
                ("unzip", unzipped, ["unzip", "-q", "-o", "OUT.ZIP", "-d", "out"]),
                ("7z x", unzipped7, ["7z", "x", "-y", "-bd", "-oout", "OUT.ZIP"])) + (
                (("base UNPACK", base_unpack, [base, "MD", "UNPACK", "BASE.QVZ", "*", "out\\\\*.*"]),)
                if base else ()):
            out = os.path.join(work, "out")
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
            subprocess.run(["sync"])
            samples.append(timed(command, work))
            if not same_trees(os.path.join(out, "c"), corpus):
                sys.exit("%s: %s did not give back the corpus" % (name, tool))
        # The zip archive's members keep their stored case; the marker \\ would
        # upper-case their folders, so UNPACK runs within out/.
        out = os.path.join(work, "out")
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        subprocess.run(["sync"])
        unpack_zip.append(timed([qvzip, "MD", "UNPACK", "../OUT.ZIP"], out, report_dir=work))
        if not same_trees(os.path.join(out, "c"), corpus):
            sys.exit("%s: UNPACK of the zip archive did not give back the corpus" % name)
        subprocess.run(["sync"])
        read_all.append(timed(["sh", "-c", "find c -type f -print0 | xargs -0 cat > /dev/null"], work))
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        subprocess.run(["sync"])
        tar_x.append(timed(["tar", "-xf", "FLOOR.TAR", "-C", "out"], work))
    shutil.rmtree(os.path.join(work, "out"), ignore_errors=True)
    zd, zi, zbytes = raw_zlib(corpus, rounds)
    result = {
        "files": len(files), "bytes": size,
        "pack": best(pack), "zip": best(zipped), "unpack": best(unpack), "unzip": best(unzipped),
        "unpack_zip": best(unpack_zip),
        "zlib_deflate": zd, "zlib_inflate": zi, "zlib_bytes": zbytes,
        "read_all": best(read_all), "tar_x": best(tar_x),
        "pack_size": os.path.getsize(os.path.join(work, "OUT.QVZ")),
        "zip7": best(zipped7), "unzip7": best(unzipped7), "zip7_size": os.path.getsize(os.path.join(work, "OUT7.ZIP")),
        "base_pack": best(base_pack) if base else None, "base_unpack": best(base_unpack) if base else None,
        "base_size": os.path.getsize(os.path.join(work, "BASE.QVZ")) if base else None,
        "zip_size": os.path.getsize(os.path.join(work, "OUT.ZIP")),
    }
    shutil.rmtree(work, ignore_errors=True)
    return result


ZIP_GOAL = 0.7  # UNPACK of a zip archive / unzip of it, every corpus
GOALS = {  # corpus: (PACK/zlib, UNPACK/unzip)
    "tree": (1.05, 0.80), "large": (1.05, 0.80), "libs": (1.05, 0.80), "tiny": (1.3, 0.80)}
FLOOR_GOAL = 1.15  # UNPACK over its floor, raw inflate plus tar -x


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser()
    parser.add_argument("--qvzip", default=os.path.join(root, "build", "qvzip"))
    parser.add_argument("--base", default=None)
    parser.add_argument("--work", default="/tmp")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--corpora", default="tree,large,libs,tiny")
    args = parser.parse_args()
    qvzip = os.path.abspath(args.qvzip)
    base = os.path.abspath(args.base) if args.base else None
    for tool in ("zip", "unzip", "7z", "/usr/bin/time"):
        if shutil.which(tool) is None:
            sys.exit("needs %s" % tool)
    work = os.path.join(args.work, "qvzip-compare")

    print("raw zlib: python %s zlib %s (runtime %s), process_time around the calls" %
          (sys.version.split()[0], zlib.ZLIB_VERSION, zlib.ZLIB_RUNTIME_VERSION))
    print("ratios on CPU seconds (user+sys, wait4), medians of %d rounds; wall seconds in brackets" % args.rounds)
    print("(a deflater on worker threads adds their CPU seconds; its gain shows in the wall ratios)")
    print("load average at the start: %.2f %.2f %.2f" % os.getloadavg())
    print()
    header = ("%-6s %6s %7s | %-15s %-15s %-6s %6s %5s | %-15s %-15s %-6s %6s %5s | %6s %6s %5s | %6s %6s"
              % ("corpus", "files", "MB", "PACK cpu(wall)", "zip cpu(wall)", "zlib-d", "P/zlib", "P/zip",
                 "UNPACK cpu(wall)", "unzip cpu(wall)", "zlib-i", "U/unz", "U/zli",
                 "packMB", "zipMB", "p/z", "PACKpk", "UNPpk"))
    print(header)
    print("-" * len(header))
    ratios = {"PACK/zlib": [], "PACK/zip": [], "UNPACK/unzip": [], "size/zip": [], "UNPACK zip/unzip": []}
    zip_lines = []
    verdicts = []
    floors = []
    peers = []
    for name in args.corpora.split(","):
        r = run_corpus(name, qvzip, work, args.rounds, base)
        peers.append("%-6s 7z a -tzip -mx=5 %.3f s (%.2f wall, %.1f MB, peak %.1f MB): PACK/7z %.3f; "
                     "7z x %.3f s (%.2f wall, peak %.1f MB): UNPACK/7z %.3f, UNPACK zip/7z %.3f; "
                     "PACK/zip %.3f (wall %.3f; goal <= 0.50), UNPACK/unzip %.3f (goal <= %.2f)" % (
                         name, r["zip7"][1], r["zip7"][0], r["zip7_size"] / MB, r["zip7"][2],
                         r["pack"][1] / r["zip7"][1], r["unzip7"][1], r["unzip7"][0], r["unzip7"][2],
                         r["unpack"][1] / r["unzip7"][1], r["unpack_zip"][1] / r["unzip7"][1],
                         r["pack"][1] / r["zip"][1], r["pack"][0] / r["zip"][0], r["unpack"][1] / r["unzip"][1],
                         0.75 if name == "tiny" else 0.50))
        if base:
            peers.append("%-6s base PACK %.3f s (%.2f wall, %d bytes, peak %.1f MB), UNPACK %.3f s (%.2f wall, "
                         "peak %.1f MB): PACK new/base %.3f (wall %.3f), UNPACK new/base %.3f, size new/base %.4f" % (
                             name, r["base_pack"][1], r["base_pack"][0], r["base_size"], r["base_pack"][2],
                             r["base_unpack"][1], r["base_unpack"][0], r["base_unpack"][2],
                             r["pack"][1] / r["base_pack"][1], r["pack"][0] / r["base_pack"][0],
                             r["unpack"][1] / r["base_unpack"][1], r["pack_size"] / r["base_size"]))
        p_z = r["pack"][1] / r["zlib_deflate"]
        p_zip = r["pack"][1] / r["zip"][1]
        u_unz = r["unpack"][1] / r["unzip"][1]
        u_zli = r["unpack"][1] / r["zlib_inflate"]
        s_zip = r["pack_size"] / r["zip_size"]
        ratios["PACK/zlib"].append(p_z)
        ratios["PACK/zip"].append(p_zip)
        ratios["UNPACK/unzip"].append(u_unz)
        ratios["size/zip"].append(s_zip)
        u_zip = r["unpack_zip"][1] / r["unzip"][1]
        ratios["UNPACK zip/unzip"].append(u_zip)
        zip_lines.append("%-6s UNPACK of the zip archive %.3f s (%.2f wall), unzip %.3f s (%.2f wall): "
                         "%.3f (goal <= %.2f) %s; peak %.1f MB" % (
                             name, r["unpack_zip"][1], r["unpack_zip"][0], r["unzip"][1], r["unzip"][0], u_zip,
                             ZIP_GOAL, "ok" if u_zip <= ZIP_GOAL else "MISSED", r["unpack_zip"][2]))
        print("%-6s %6d %7.1f | %6.3f (%6.2f) %6.3f (%6.2f) %6.3f %6.3f %5.2f | %6.3f (%6.2f) %6.3f (%6.2f) "
              "%6.3f %6.3f %5.2f | %6.1f %6.1f %5.3f | %6.1f %6.1f" % (
                  name, r["files"], r["bytes"] / MB,
                  r["pack"][1], r["pack"][0], r["zip"][1], r["zip"][0], r["zlib_deflate"], p_z, p_zip,
                  r["unpack"][1], r["unpack"][0], r["unzip"][1], r["unzip"][0], r["zlib_inflate"], u_unz, u_zli,
                  r["pack_size"] / MB, r["zip_size"] / MB, s_zip, r["pack"][2], r["unpack"][2]),
              flush=True)
        floor_p = (r["zlib_deflate"] + r["read_all"][1]) / r["zlib_deflate"]
        floor_u = (r["zlib_inflate"] + r["tar_x"][1]) / r["unzip"][1]
        u_floor = r["unpack"][1] / (r["zlib_inflate"] + r["tar_x"][1])
        floors.append("%-6s read all files %.3f s, tar -x %.3f s: PACK/zlib floor %.3f, UNPACK/unzip floor %.3f, "
                      "UNPACK/floor %.3f (goal <= %.2f) %s" % (
                          name, r["read_all"][1], r["tar_x"][1], floor_p, floor_u, u_floor, FLOOR_GOAL,
                          "ok" if u_floor <= FLOOR_GOAL else "MISSED"))
        gp, gu = GOALS[name]
        verdicts.append("%-6s PACK/zlib %.3f (goal <= %.2f) %s; UNPACK/unzip %.3f (goal <= %.2f) %s; "
                        "size/zip %.3f %s" % (
                            name, p_z, gp, "ok" if p_z <= gp else "MISSED", u_unz, gu,
                            "ok" if u_unz <= gu else "MISSED", s_zip, "ok" if s_zip <= 1 else "MISSED"))
    print()
    print("columns: P/zlib = PACK / raw deflate, P/zip = PACK / zip -6, U/unz = UNPACK / unzip,")
    print("U/zli = UNPACK / raw inflate, p/z = pack size / zip archive size, *pk = peak MB")
    print()
    print("floors: raw deflate + reading every file (find | xargs cat), over raw deflate;")
    print("raw inflate + writing every file (tar -x of an uncompressed tar), over unzip")
    for line in floors:
        print(line)
    print()
    print("UNPACK of a zip -r -6 archive of the corpus against unzip -q of the same archive (CPU seconds):")
    for line in zip_lines:
        print(line)
    print()
    print("7-Zip as the second peer (CPU seconds)%s:" % (" and the base build" if base else ""))
    for line in peers:
        print(line)
    print()
    for line in verdicts:
        print(line)
    print()
    print("load average at the end: %.2f %.2f %.2f" % os.getloadavg())
    print("geometric means: " + ", ".join(
        "%s %.3f" % (k, math.exp(sum(math.log(x) for x in v) / len(v))) for k, v in ratios.items() if v))


if __name__ == "__main__":
    main()
