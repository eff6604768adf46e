#!/usr/bin/env python3
"""Measures the compiler against the decoding floor on generated packs.

    run_bench.py --build DIR [--work DIR] [--runs N] [--scales 1,4] [--tiles 64,128]

For every tile size and scale it generates the pack (bench/gen_pack.py, kept
between runs while the generator and its arguments stay the same), then runs
`paksmith PAK`, `decode_floor` and `paksmith CHECK` in turn, N times each after
one warm-up run of each, and prints the medians, the ratio PAK / floor, the
time of CHECK beside PAK's (CHECK must find the pack clean), the peak memory of
both, the output size, the growth from the smallest to the largest scale and
the decodes per distinct sheet, followed by the goals and whether they hold.
Peak memory is the program's maximum resident set size, as /usr/bin/time
reports it.
"""

import argparse
import hashlib
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MIB = 1 << 20


def run(argv, cwd, env=None, keep_stdout=False):
    """Runs a program; returns (seconds, peak RSS in bytes, stderr text, stdout
    text when `keep_stdout`, else ""). The
    program is started through /usr/bin/time, whose own memory is small, since
    a child forked from this Python process would count Python's memory as its
    peak."""
    with tempfile.NamedTemporaryFile(mode="r") as rss:
        wrapped = ["/usr/bin/time", "-f", "%M", "-o", rss.name] + argv if os.path.exists("/usr/bin/time") else argv
        start = time.perf_counter()
        proc = subprocess.run(wrapped, cwd=cwd, env=env, stdout=subprocess.PIPE if keep_stdout else subprocess.DEVNULL,
                              stderr=subprocess.PIPE)
        seconds = time.perf_counter() - start
        if proc.returncode != 0:
            sys.exit("run_bench: %s failed with status %d:\n%s" % (" ".join(argv), proc.returncode,
                                                                   proc.stderr.decode()))
        text = rss.read().strip()
        peak = int(text.split()[-1]) * 1024 if text else 0
    return seconds, peak, proc.stderr.decode(), proc.stdout.decode() if keep_stdout else ""


def known_types(paksmith):
    out = subprocess.run([paksmith, "QUIET", "CAPABILITIES"], capture_output=True, text=True, check=True).stdout
    return [line.strip() for line in out.splitlines() if line.startswith("   ")]


def ensure_pack(work, tile, scale, seed, types, jobs):
    pack = os.path.join(work, "pack%d-s%g" % (tile, scale))
    with open(os.path.join(HERE, "gen_pack.py"), "rb") as f:
        generator = hashlib.sha256(f.read()).hexdigest()
    stamp = {"generator": generator, "tile": tile, "scale": scale, "seed": seed, "types": sorted(types)}
    stamp_path = os.path.join(pack, "STAMP")
    if os.path.exists(stamp_path):
        with open(stamp_path) as f:
            if json.load(f) == stamp:
                return pack
    subprocess.run(["rm", "-rf", pack], check=True)
    print("generating %s ..." % pack, flush=True)
    out = subprocess.run([sys.executable, os.path.join(HERE, "gen_pack.py"), pack, "--tile", str(tile),
                          "--scale", str(scale), "--seed", str(seed), "--types", ",".join(types),
                          "--jobs", str(jobs)], capture_output=True, text=True, check=True).stdout
    stamp["summary"] = out.strip()
    with open(os.path.join(pack, "SUMMARY"), "w") as f:
        f.write(out)
    with open(stamp_path, "w") as f:
        json.dump({k: v for k, v in stamp.items() if k != "summary"}, f)
    return pack


def pack_counts(pack):
    """Objects and sheets, from the generator's summary line."""
    with open(os.path.join(pack, "SUMMARY")) as f:
        words = f.read().split()
    return int(words[1]), int(words[words.index("sheets,") - 1])


def measure(build, work, pack, tile, runs):
    paksmith = os.path.join(build, "paksmith")
    floor = os.path.join(build, "decode_floor")
    out = os.path.join(work, "out%d.pak" % tile)
    command = "PAK" if tile == 64 else "PAK%d" % tile
    env = dict(os.environ)
    pak_cmd = [paksmith, "--stats", "QUIET", command, out, "./"]
    floor_cmd = [floor, "--tile", str(tile), pack]
    check_cmd = [paksmith, "QUIET", "CHECK" if tile == 64 else "CHECK%d" % tile, "./"]

    def run_pak():
        # The previous output is removed first, outside the timing: replacing
        # a large file makes the file system free the old one within the
        # compiler's rename, a cost of the file system (about 0.3 s for 600 MB
        # here), not of compiling.
        if os.path.exists(out):
            os.unlink(out)
        return run(pak_cmd, pack, env)

    run_pak()
    run(floor_cmd, pack)
    run(check_cmd, pack)
    pak, flo, chk = [], [], []
    stats = None
    for _ in range(runs):
        pak.append(run_pak())
        flo.append(run(floor_cmd, pack))
        chk.append(run(check_cmd, pack, keep_stdout=True))
    summary = chk[-1][3].strip().splitlines()[-1] if chk[-1][3].strip() else ""
    for line in pak[-1][2].splitlines():
        if line.startswith("sheet cache:"):
            w = line.split()
            stats = (int(w[2]), int(w[5]), int(w[9]), int(w[13]))
    return {
        "pak": statistics.median(r[0] for r in pak), "floor": statistics.median(r[0] for r in flo),
        "check": statistics.median(r[0] for r in chk), "check_clean": summary.startswith("0 errors, 0 warnings"),
        "pak_rss": max(r[1] for r in pak), "floor_rss": max(r[1] for r in flo),
        "output": os.path.getsize(out), "decodes": stats[0], "sheets": stats[1],
        "cache_peak": stats[2], "budget": stats[3],
    }


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", required=True, help="directory with paksmith and decode_floor")
    ap.add_argument("--work", default=None, help="directory for packs and outputs (default BUILD/bench)")
    ap.add_argument("--runs", type=int, default=5, help="timed runs of each program (at least 1)")
    ap.add_argument("--scales", default="1,4")
    ap.add_argument("--tiles", default="64,128")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    a = ap.parse_args()
    if a.runs < 1:
        ap.error("--runs must be at least 1")
    build = os.path.abspath(a.build)
    work = os.path.abspath(a.work or os.path.join(build, "bench"))
    os.makedirs(work, exist_ok=True)
    types = known_types(os.path.join(build, "paksmith"))
    scales = [float(s) for s in a.scales.split(",")]
    tiles = [int(t) for t in a.tiles.split(",")]

    results = {}
    for tile in tiles:
        for scale in scales:
            pack = ensure_pack(work, tile, scale, a.seed, types, a.jobs)
            print("measuring tile %d, scale %g (%d runs each) ..." % (tile, scale, a.runs), flush=True)
            r = measure(build, work, pack, tile, a.runs)
            r["objects"], r["pack_sheets"] = pack_counts(pack)
            results[(tile, scale)] = r

    print()
    print("%d cores, %s; object types: %s" % (os.cpu_count(), time.strftime("%Y-%m-%d"), ",".join(types)))
    print()
    header = ("| tile | scale | objects | sheets | PAK s | floor s | PAK/floor | CHECK s | PAK peak MiB "
              "| floor peak MiB | output MiB | decodes per sheet |")
    print(header)
    print("|" + "|".join("---" for _ in range(12)) + "|")
    for (tile, scale), r in sorted(results.items()):
        print("| %d | %g | %d | %d | %.2f | %.2f | %.3f | %.2f | %.0f | %.0f | %.0f | %.2f |" % (
            tile, scale, r["objects"], r["sheets"], r["pak"], r["floor"], r["pak"] / r["floor"], r["check"],
            r["pak_rss"] / MIB, r["floor_rss"] / MIB, r["output"] / MIB, r["decodes"] / r["sheets"]))
    print()
    ok = True
    lo, hi = min(scales), max(scales)
    for tile in tiles:
        small, big = results.get((tile, lo)), results.get((tile, hi))
        ratio = big["pak"] / big["floor"]
        growth = big["pak"] / small["pak"] if hi != lo else 1.0
        limit_growth = 1.1 * hi / lo
        memory_limit = big["floor_rss"] + big["budget"] + 64 * MIB
        checks = [
            ("PAK/floor at scale %g <= 1.15" % hi, ratio <= 1.15, "%.3f" % ratio),
            ("each sheet decoded once", all(results[(tile, s)]["decodes"] == results[(tile, s)]["sheets"]
                                            for s in scales), ""),
            ("growth %g -> %g <= %.1f x" % (lo, hi, limit_growth), growth <= limit_growth,
             "%.2f x (floor %.2f x)" % (growth, big["floor"] / small["floor"] if hi != lo else 1.0)),
            ("peak <= floor peak + budget + 64 MiB", big["pak_rss"] <= memory_limit,
             "%.0f <= %.0f MiB" % (big["pak_rss"] / MIB, memory_limit / MIB)),
            ("CHECK at scale %g <= PAK" % lo, small["check"] <= small["pak"],
             "%.2f <= %.2f s" % (small["check"], small["pak"])),
            ("CHECK finds every pack clean", all(results[(tile, s)]["check_clean"] for s in scales), ""),
        ]
        for name, good, detail in checks:
            ok = ok and good
            print("tile %d: %-40s %s %s" % (tile, name, "yes" if good else "NO ", detail))
    with open(os.path.join(work, "results.json"), "w") as f:
        json.dump({"%d/%g" % k: v for k, v in results.items()}, f, indent=1)
    print("all goals hold" if ok else "some goals do not hold")
    return 0


if __name__ == "__main__":
    sys.exit(main())
